// Validation of the document, its info, source descriptions, workflow ids and component keys.
#include <re2/re2.h>

#include <cctype>
#include <set>
#include <string>

#include "openapi/arazzo/arazzo.h"
#include "openapi/internal/version/version.h"
#include "openapi/validation/validation.h"

namespace openapi::arazzo {

namespace {

namespace v = validation;
using Errors = std::vector<support::Error>;

constexpr std::string_view kMinVersion = "1.0.0";
constexpr std::string_view kMaxVersion = "1.0.1";
constexpr std::string_view kComponentKeyPattern = R"(^[a-zA-Z0-9\.\-_]+$)";

const RE2& ComponentKeyPattern() {
  static const RE2 re{std::string(kComponentKeyPattern)};
  return re;
}

template <class Core, class Prop>
support::Error At(std::string_view rule, support::Error cause, const Core& core, const Prop& prop) {
  return v::NewValueError(v::SeverityError, rule, std::move(cause), core, prop);
}

void ValidateInfo(const Info& info, Errors& out) {
  const core::Info* c = info.GetCore();
  if (!c) return;
  if (c->Title.Present && info.Title.empty())
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("`info.title` is required"), *c, c->Title));
  if (c->Version.Present && info.Version.empty())
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("`info.version` is required"), *c, c->Version));
}

// A URI reference: no whitespace or control characters, a scheme (when there is one) of
// letters, digits, "+", "-" and ".", starting with a letter.
support::Error ParseURIReference(std::string_view url) {
  for (unsigned char ch : url)
    if (ch <= 0x20 || ch == 0x7f || ch == '<' || ch == '>' || ch == '"' || ch == '\\' || ch == '^' || ch == '`' ||
        ch == '{' || ch == '|' || ch == '}')
      return support::Errorf("invalid character %q in url", std::string(1, static_cast<char>(ch)));
  std::size_t colon = url.find(':');
  std::size_t slash = url.find_first_of("/?#");
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    std::string_view scheme = url.substr(0, colon);
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0])))
      return support::Errorf("missing protocol scheme");
    for (unsigned char ch : scheme)
      if (!std::isalnum(ch) && ch != '+' && ch != '-' && ch != '.') return support::Errorf("invalid scheme %q", std::string(scheme));
  }
  return {};
}

void ValidateSourceDescription(const SourceDescription& sd, Errors& out) {
  const core::SourceDescription* c = sd.GetCore();
  if (!c) return;
  if (c->Name.Present && sd.Name.empty())
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("sourceDescription.name is required"), *c, c->Name));
  if (c->URL.Present) {
    if (sd.URL.empty()) {
      out.push_back(At(v::RuleValidationRequiredField, support::Errorf("sourceDescription.url is required"), *c, c->URL));
    } else if (support::Error err = ParseURIReference(sd.URL)) {
      out.push_back(At(v::RuleValidationInvalidFormat,
                       support::Errorf("sourceDescription.url is not a valid url/uri according to RFC 3986: %w", err),
                       *c, c->URL));
    }
  }
  if (sd.Type.str() != SourceDescriptionTypeOpenAPI && sd.Type.str() != SourceDescriptionTypeArazzo)
    out.push_back(At(v::RuleValidationAllowedValues,
                     support::Errorf("sourceDescription.type must be one of [`%s`]", "openapi, arazzo"), *c, c->Type));
}

template <class Map, class Prop>
void ValidateComponentKeys(std::string_view name, const std::shared_ptr<Map>& map, const core::Components& c,
                           const Prop& prop, Errors& out) {
  if (!map) return;
  map->Keys()([&](const std::string& key) {
    if (!RE2::FullMatch(key, ComponentKeyPattern()))
      out.push_back(v::NewMapKeyError(v::SeverityError, v::RuleValidationInvalidFormat,
                                      support::Errorf("components.%s key must be a valid key [`%s`]: `%s`",
                                                      std::string(name), std::string(kComponentKeyPattern), key),
                                      c, prop, key));
    return true;
  });
}

}  // namespace

std::vector<support::Error> Arazzo::Validate(const support::Context&) const {
  Errors out;
  const core::Arazzo* c = GetCore();
  if (!c) return out;
  if (auto ver = version::Parse(this->Arazzo); !ver) {
    out.push_back(At(v::RuleValidationInvalidFormat,
                     support::Errorf("arazzo.version is invalid `%s`: %w", this->Arazzo, ver.error()), *c, c->Arazzo));
  } else if (*ver < *version::Parse(kMinVersion) || *ver > *version::Parse(kMaxVersion)) {
    out.push_back(At(v::RuleValidationSupportedVersion,
                     support::Errorf("arazzo.version only Arazzo versions between `%s` and `%s` are supported",
                                     std::string(kMinVersion), std::string(kMaxVersion)),
                     *c, c->Arazzo));
  }
  ValidateInfo(Info, out);
  std::set<std::string> names;
  for (std::size_t i = 0; i < SourceDescriptions.size(); ++i) {
    const auto& sd = SourceDescriptions[i];
    if (!sd) continue;
    ValidateSourceDescription(*sd, out);
    if (!names.insert(sd->Name).second)
      out.push_back(v::NewSliceError(v::SeverityError, v::RuleValidationDuplicateKey,
                                     support::Errorf("sourceDescription.name `%s` is not unique", sd->Name), *c,
                                     c->SourceDescriptions, static_cast<int>(i)));
  }
  std::set<std::string> ids;
  for (std::size_t i = 0; i < Workflows.size(); ++i) {
    const auto& wf = Workflows[i];
    if (!wf) continue;
    if (!ids.insert(wf->WorkflowID).second)
      out.push_back(v::NewSliceError(v::SeverityError, v::RuleValidationDuplicateKey,
                                     support::Errorf("workflow.workflowId `%s` is not unique", wf->WorkflowID), *c,
                                     c->Workflows, static_cast<int>(i)));
  }
  if (Components) {
    if (const core::Components* cc = Components->GetCore()) {
      ValidateComponentKeys("inputs", Components->Inputs, *cc, cc->Inputs, out);
      ValidateComponentKeys("parameters", Components->Parameters, *cc, cc->Parameters, out);
      ValidateComponentKeys("successActions", Components->SuccessActions, *cc, cc->SuccessActions, out);
      ValidateComponentKeys("failureActions", Components->FailureActions, *cc, cc->FailureActions, out);
    }
  }
  return out;
}

}  // namespace openapi::arazzo
