/*
 * Checks servers and their variables, and turns a URL template into a plain URL. Server::Validate
 * parses a non-empty URL without an opening brace as it stands; one with a brace goes through
 * resolveServerVariables first and is parsed only when that gave no errors. The variables then run
 * their own Validate, which holds the default against the enum. Both Validate methods gather
 * findings in a local list and set Valid from it as their last step.
 */
#include "openapi/openapi/server.h"

#include <algorithm>

#include "openapi/openapi/validation_helpers.h"
#include "openapi/validation/validation.h"
#include "support/url/url.h"
#include "support/text/strings.h"

namespace openapi::openapi {

namespace v = validation;
using detail::AddFinding;
using detail::Findings;
using detail::Present;

VANTOREL_RECORD(ServerVariable, "openapi.ServerVariable", VANTOREL_BASE(marshaller::Model<core::ServerVariable>, ""),
                VANTOREL_FIELD(Default, "key:default"), VANTOREL_FIELD(Enum, "key:enum"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(Server, "openapi.Server", VANTOREL_BASE(marshaller::Model<core::Server>, ""),
                VANTOREL_FIELD(URL, "key:url"), VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Name, "key:name"), VANTOREL_FIELD(Variables, "key:variables"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

namespace {

// The next placeholder `{name}` (a brace, one or more characters other than a closing brace,
// a closing brace) at or after `from`: its start and the index of its closing brace.
bool NextPlaceholder(std::string_view text, std::size_t from, std::size_t& open, std::size_t& close) {
  for (std::size_t i = text.find('{', from); i != std::string_view::npos; i = text.find('{', i + 1)) {
    // An empty pair is no placeholder: in "{}/{a}" the first pair has j == i + 1 and is passed
    // over, so the match is open 3, close 5.
    const std::size_t j = text.find('}', i + 1);
    // With no closing brace after this opening one, no later opening brace can have one either, so
    // the search ends here.
    if (j == std::string_view::npos) return false;
    if (j > i + 1) {
      open = i;
      close = j;
      return true;
    }
  }
  return false;
}

// A name captured from "{{var}}" is "{var"; it is shown as "{var}".
std::string DisplayName(std::string_view name) {
  if (!name.empty() && name.front() == '{') return "{" + std::string(name.substr(1)) + "}";
  return std::string(name);
}

}  // namespace

std::string doubleCurlyBraceHint(std::string_view serverURL) {
  // The whole URL is searched, not just the placeholder at fault, so a doubled brace anywhere adds
  // the hint to each undefined name.
  if (serverURL.find("{{") != std::string_view::npos || serverURL.find("}}") != std::string_view::npos)
    return ". Use single curly braces for variable substitution";
  return "";
}

std::pair<std::string, std::vector<support::Error>> resolveServerVariables(std::string_view serverURL,
                                                                           const ServerVariableMap* variables) {
  std::vector<support::Error> errs;
  // Tested before looking for placeholders, so even a text without one gets this error when the
  // map is null or empty. Validate calls this only for a URL that holds an opening brace.
  if (!variables || variables->Len() == 0) {
    errs.push_back(support::New("serverURL contains variables but no variables are defined"));
    return {"", std::move(errs)};
  }
  std::string out;
  out.reserve(serverURL.size());
  std::size_t done = 0, open = 0, close = 0;
  while (NextPlaceholder(serverURL, done, open, close)) {
    out.append(serverURL.substr(done, open - done));
    const std::string name(serverURL.substr(open + 1, close - open - 1));
    auto [variable, found] = variables->Get(name);
    // An error does not stop the loop, so one call reports each bad placeholder.
    if (!found) {
      errs.push_back(support::Errorf("server variable `%s` is not defined%s", DisplayName(name),
                                     doubleCurlyBraceHint(serverURL)));
    } else if (!variable || variable->Default.empty()) {
      errs.push_back(support::Errorf("server variable `%s` has no default value", DisplayName(name)));
    } else {
      out.append(variable->Default);
    }
    done = close + 1;
  }
  // After an error the text in out has gaps where values are lacking, so it is dropped.
  if (!errs.empty()) return {"", std::move(errs)};
  out.append(serverURL.substr(done));
  return {std::move(out), {}};
}

std::shared_ptr<extensions::Extensions> Server::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

std::vector<support::Error> Server::Validate(const support::Context& ctx, std::span<const v::Option> opts) {
  Findings findings;
  const core::Server* c = detail::CoreOf(*this);
  if (Present(c, &core::Server::URL)) {
    const auto invalid_uri = [&](const support::Error& err) {
      AddFinding(findings, v::RuleValidationInvalidFormat, support::Errorf("`server.url` is not a valid uri: %w", err),
                 c, &core::Server::URL);
    };
    // An empty URL is a relative reference to the document's own location.
    if (URL.empty()) {
    } else if (URL.find('{') == std::string::npos) {
      if (auto parsed = support::url::Parse(URL); !parsed) invalid_uri(parsed.error());
    } else {
      auto [resolved, errs] = resolveServerVariables(URL, Variables.get());
      // Moving the errors out leaves the vector's size as it was, so errs.empty() below still
      // tells whether the template was resolved.
      for (auto& err : errs) AddFinding(findings, v::RuleValidationInvalidSyntax, std::move(err), c, &core::Server::URL);
      // The URL as written comes first: the one with its variables at their defaults is not
      // text the user can find in the document.
      if (errs.empty())
        if (auto parsed = support::url::Parse(resolved); !parsed) {
          std::string reason = parsed.error().Message();
          // The parser's message may open by quoting the resolved URL, which the finding already
          // shows; that prefix is cut, and a message that starts otherwise is kept whole.
          if (const std::string prefix = support::Sprintf("parse %q: ", resolved); reason.starts_with(prefix))
            reason.erase(0, prefix.size());
          AddFinding(findings, v::RuleValidationInvalidFormat,
                     support::Errorf("`server.url` is not a valid uri: `%s` (with its variables at their defaults: "
                                     "`%s`): %s",
                                     URL, resolved, reason),
                     c, &core::Server::URL);
        }
    }
  }
  detail::ValidateObjects(Variables.get(), ctx, opts, findings);
  // Must follow all the checks, since validity is worked out from the findings gathered so far.
  detail::SetValidity(Valid, c, findings);
  return findings;
}

std::vector<support::Error> ServerVariable::Validate(const support::Context&, std::span<const v::Option>) {
  Findings findings;
  const core::ServerVariable* c = detail::CoreOf(*this);
  // An enum that is given but empty allows nothing, so it is reported for whatever default; an
  // enum that is absent is not checked.
  if (Present(c, &core::ServerVariable::Enum) && std::find(Enum.begin(), Enum.end(), Default) == Enum.end()) {
    // The list is joined before it is quoted, so one pair of backticks encloses all the values:
    // `a, b`.
    const std::string list = support::text::Join(Enum, ", ");
    AddFinding(findings, v::RuleValidationAllowedValues,
               support::Errorf("serverVariable.default must be one of [`%s`]", list), c,
               &core::ServerVariable::Default);
  }
  detail::SetValidity(Valid, c, findings);
  return findings;
}

}  // namespace openapi::openapi
