/*
 * Reads the polling extension from an extension map into value records and rejects bad input with
 * plain errors. Control runs from `HandlePollingExtension` through `parsePolling` to
 * `PollingOption::UnmarshalYAML`, whose criteria lists are decoded through
 * `PollingCriterion::UnmarshalYAML`. The levels wrap errors from below with their own context, so
 * a message reads from the extension down to the bad key. Both unmarshal methods assign to the
 * object only after their last check.
 */
#include "generator/internal/extensions/polling.h"

#include "generator/internal/extensions/extensions.h"
#include "support/reflect/codec.h"
#include "support/yaml/decode.h"

namespace generator::extensions {

VANTOREL_RECORD(PollingCriterion, "extensions.PollingCriterion", VANTOREL_FIELD(Condition, "yaml:condition,omitempty"),
                VANTOREL_FIELD(Context, "yaml:context,omitempty"), VANTOREL_FIELD(Type, "yaml:type,omitempty"));
VANTOREL_RECORD(PollingOption, "extensions.PollingOption", VANTOREL_FIELD(DelaySeconds, "yaml:delaySeconds,omitempty"),
                VANTOREL_FIELD(FailureCriteria, "yaml:failureCriteria,omitempty"),
                VANTOREL_FIELD(IntervalSeconds, "yaml:intervalSeconds,omitempty"), VANTOREL_FIELD(Name, "yaml:name"),
                VANTOREL_FIELD(LimitCount, "yaml:limitCount,omitempty"),
                VANTOREL_FIELD(SuccessCriteria, "yaml:successCriteria,omitempty"));
VANTOREL_RECORD(Polling, "extensions.Polling", VANTOREL_FIELD(Options, "yaml:options"));

namespace {

namespace yaml = support::yaml;
namespace criterion = ::openapi::arazzo::criterion;

// Follows aliases and document wrappers, however nested, until another kind of node is reached. An
// empty document, or an alias without a target, yields null, so callers must check.
const yaml::Node* Resolved(const yaml::Node* n) {
  while (n && (n->Kind == yaml::Kind::Alias || n->Kind == yaml::Kind::Document)) {
    n = n->Kind == yaml::Kind::Alias ? n->Alias().get() : (n->Content.empty() ? nullptr : n->Content[0].get());
  }
  return n;
}

// The three texts of a criterion's input form.
struct CriterionInput {
  // Optional texts tell an absent key from an empty one: a missing type becomes `simple`, whereas
  // an empty type string is rejected as unsupported.
  std::optional<std::string> Condition;
  std::optional<std::string> Context;
  std::optional<std::string> Type;
};
VANTOREL_RECORD(CriterionInput, "extensions.criterionInput", VANTOREL_FIELD(Condition, "yaml:condition"),
                VANTOREL_FIELD(Context, "yaml:context"), VANTOREL_FIELD(Type, "yaml:type"));
}  // namespace

support::Error PollingCriterion::UnmarshalYAML(const yaml::Node& node) {
  CriterionInput in;
  if (support::Error err = yaml::Decode(node, in)) return err;
  if (!in.Condition) return support::New("condition is required for polling criterion");
  const std::string type = in.Type.value_or("simple");
  if (type != "regex" && type != "simple") {
    return support::Errorf("unsupported criterion type '%s': only 'simple' and 'regex' are supported", type);
  }
  std::optional<::openapi::expression::Expression> context;
  if (in.Context) context = ::openapi::expression::Expression(*in.Context);
  criterion::Condition condition;
  if (type == "regex") {
    if (!context) return support::New("context is required for regex criterion type");
    // A pattern is stored whole, with the condition's expression and operator left at their
    // defaults; what it is matched against comes from the context, which is why that is required.
    condition.Value = *in.Condition;
  } else {
    auto parsed = criterion::newCondition(*in.Condition);
    if (!parsed) return support::Errorf("failed to parse condition '%s': %w", *in.Condition, parsed.error());
    // The parser can succeed without producing a condition, for instance for `statusCode == 200`
    // with its `$` missing, so the inner value is checked before it is moved out.
    if (!*parsed) return support::Errorf("condition '%s' could not be parsed", *in.Condition);
    condition = std::move(**parsed);
  }
  Type = type;
  Condition = std::move(condition);
  Context = std::move(context);
  return {};
}

support::Error PollingOption::UnmarshalYAML(const yaml::Node& node) {
  if (node.Kind != yaml::Kind::Mapping) {
    return support::Errorf("expected mapping node, got %v", static_cast<std::uint32_t>(node.Kind));
  }
  PollingOption out;
  // Defaults go in before the keys are read, so an explicit `delaySeconds: 0` survives and is not
  // taken for a missing value.
  out.DelaySeconds = 1;
  out.IntervalSeconds = 1;
  out.LimitCount = 60;
  // Mapping content alternates key and value. Unknown and non-scalar keys are skipped, and a
  // repeated key overwrites what the earlier one set.
  for (std::size_t i = 0; i + 1 < node.Content.size(); i += 2) {
    const yaml::Node* key = Resolved(node.Content[i].get());
    if (!key || key->Kind != yaml::Kind::Scalar) continue;
    const yaml::Node& value = *node.Content[i + 1];
    const std::string& k = key->Value;
    // `min` is inclusive: `limitCount: 0` fails against 1, while `delaySeconds: 0` passes against
    // 0. The field is written only after both checks.
    auto number = [&](std::optional<std::int64_t>& field, std::int64_t min, const char* tooSmall) -> support::Error {
      std::int64_t v = 0;
      if (support::Error err = yaml::Decode(value, v)) return support::Errorf("failed to decode %s: %w", k, err);
      if (v < min) return support::New(tooSmall);
      field = v;
      return {};
    };
    support::Error err;
    if (k == "name") {
      std::string name;
      if (support::Error e = yaml::Decode(value, name)) return support::Errorf("failed to decode name: %w", e);
      out.Name = std::move(name);
    } else if (k == "limitCount") {
      err = number(out.LimitCount, 1, "limitCount must be greater than zero");
    } else if (k == "delaySeconds") {
      err = number(out.DelaySeconds, 0, "delaySeconds must be greater than or equal to zero");
    } else if (k == "intervalSeconds") {
      err = number(out.IntervalSeconds, 0, "intervalSeconds must be greater than or equal to zero");
    } else if (k == "successCriteria" || k == "failureCriteria") {
      PollingCriteria criteria;
      if (support::Error e = yaml::Decode(value, criteria)) return support::Errorf("failed to decode %s: %w", k, e);
      (k == "successCriteria" ? out.SuccessCriteria : out.FailureCriteria) = std::move(criteria);
    }
    if (err) return err;
  }
  // Checked after the loop because keys may come in any order; a missing and an empty name are
  // treated alike.
  if (out.Name.empty()) return support::New("name must be a non-empty string");
  if (out.SuccessCriteria.empty()) return support::New("at least one successCriteria must be defined");
  *this = std::move(out);
  return {};
}

support::Result<Polling> parsePolling(const yaml::Node& node) {
  if (node.Kind != yaml::Kind::Sequence) return std::unexpected(UnsupportedKind(node));
  Polling out;
  for (std::size_t i = 0; i < node.Content.size(); ++i) {
    const yaml::Node* entry = Resolved(node.Content[i].get());
    PollingOption option;
    // An entry that resolves to nothing is reported like a wrong node kind, with 0 as the kind.
    support::Error err = entry ? option.UnmarshalYAML(*entry) : support::New("expected mapping node, got 0");
    if (err) return std::unexpected(support::Errorf("failed to parse polling option %d: %w", static_cast<int>(i), err));
    out.Options.push_back(std::move(option));
  }
  return out;
}

support::Result<std::optional<Polling>> Extensions::HandlePollingExtension(const ExtensionMap* ext) const {
  // A null or empty map means no polling, not an error.
  if (::openapi::extensions::Len(ext) == 0) return std::optional<Polling>();
  auto [node, found] = findExtension(ext, Extension::Polling);
  if (!found || !node) return std::optional<Polling>();
  auto p = parsePolling(*node);
  if (!p) return std::unexpected(support::Errorf("failed to parse extension value: %w", p.error()));
  return std::optional<Polling>(std::move(*p));
}

}  // namespace generator::extensions
