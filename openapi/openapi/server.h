// A server of the API (`Server`): a URL or URL template whose `{name}` placeholders take the
// defaults of its variables (`ServerVariable`).
//
//   auto [url, errs] = resolveServerVariables("https://{region}.example.com", server.Variables.get());
//   // "https://eu.example.com" when the variable region defaults to eu
//
// Validation checks that the URL (resolved when it is a template) is a URI reference, that
// every placeholder names a variable with a default, and each variable's default against its
// enum.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/model.h"
#include "openapi/openapi/core/server.h"
#include "openapi/openapi/core/server_variable.h"
#include "openapi/openapi/fwd.h"
#include "openapi/validation/options.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::openapi {

struct ServerVariable : marshaller::Model<core::ServerVariable> {
  std::string Default;
  std::vector<std::string> Enum;
  std::optional<std::string> Description;
  std::shared_ptr<extensions::Extensions> Extensions;

  const std::string& GetDefault() const { return Default; }
  const std::vector<std::string>& GetEnum() const { return Enum; }
  std::string GetDescription() const { return Description.value_or(""); }

  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(ServerVariable);

struct Server : marshaller::Model<core::Server> {
  std::string URL;
  std::optional<std::string> Description;
  std::optional<std::string> Name;
  std::shared_ptr<ServerVariableMap> Variables;
  std::shared_ptr<extensions::Extensions> Extensions;

  const std::string& GetURL() const { return URL; }
  std::string GetDescription() const { return Description.value_or(""); }
  std::string GetName() const { return Name.value_or(""); }
  const std::shared_ptr<ServerVariableMap>& GetVariables() const { return Variables; }
  // The extensions, or a new empty set (not stored) when there are none.
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});
};
VANTOREL_DECLARE(Server);

// The template with every placeholder replaced by its variable's default, in one pass from
// left to right (a default is never searched for placeholders itself); or the empty text and
// one plain error per placeholder that names no variable or one without a default, in the
// order of the template. With no variables at all: the one error "serverURL contains
// variables but no variables are defined".
std::pair<std::string, std::vector<support::Error>> resolveServerVariables(std::string_view serverURL,
                                                                           const ServerVariableMap* variables);
// ". Use single curly braces for variable substitution" when `serverURL` holds "{{" or "}}".
std::string doubleCurlyBraceHint(std::string_view serverURL);

}  // namespace openapi::openapi
