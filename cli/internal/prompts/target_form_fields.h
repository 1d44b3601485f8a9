// One question of a target's generation settings (`TargetFormField`), the set of them for one
// target (`TargetFormFields`, through which a question reads another's current answer), and
// the form field each becomes (`HuhField`). After the form, every record's `Value` holds the
// answer: a flag or a text the form wrote into.
//
//   prompts::TargetFormFields fields;
//   auto rec = fields.Add(existing, "go", "Petstore", &quickstart, configField);
//   if (!rec) return rec.error();
//   auto field = (*rec)->HuhField(fields);                // none: cannot be shown
//   ... run the form ...
//   std::string answer = (*rec)->GetValueString();
//
// Validation patterns compile with RE2; an answer must contain a match somewhere.
// Thread-safety: description and suggestion functions run on the form's thread and only read
// the set.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/internal/prompts/sources.h"
#include "config/configuration.h"
#include "support/errors.h"
#include "support/term/form.h"

namespace re2 {
class RE2;
}

namespace cli::prompts {

// The placeholder code-hosting host of the Go and CLI defaults.
inline constexpr std::string_view kCodeHost = "github.com";

struct TargetFormField;
class TargetFormFields;

// The holder of an answer: a flag or a text the form writes into, an integer default (asked
// as text once the form field is built), any other default (no form field), or nothing.
using FieldValue = std::variant<std::monostate, std::shared_ptr<bool>, std::shared_ptr<std::string>, std::int64_t,
                                support::reflect::AnyValue>;

struct TargetFormField {
  std::function<std::string(const FieldValue&)> DescriptionFunc;
  std::string Name;
  std::function<std::vector<std::string>(const TargetFormFields&)> SuggestionsFunc;
  std::string Title;
  FieldValue Value;
  std::function<FieldValue(const TargetFormFields&)> ValueFunc;
  std::shared_ptr<re2::RE2> ValidationRegex;
  std::string ValidationMessage;

  void SetDescriptionFunc(std::string description);
  support::Error SetValidationRegex(const std::optional<std::string>& pattern);
  void SetValidationMessage(const std::optional<std::string>& message);
  // A flag or text (copied), or a holder of one (bound); anything else leaves `Value`.
  void SetValue(const support::reflect::AnyValue& value);
  void SetValue(FieldValue value);
  std::string GetValueString() const;
  // The form field for the record, or none when its value cannot be asked.
  std::shared_ptr<support::term::Field> HuhField(const TargetFormFields& set);
};

support::Error SetValidationRegex(TargetFormField* field, const std::optional<std::string>& pattern);

class TargetFormFields {
 public:
  support::Result<std::shared_ptr<TargetFormField>> Add(const ::config::LanguageConfig* existing, std::string_view targetLanguage,
                                                        std::string_view sdkName, const Quickstart* quickstart,
                                                        const ::config::SDKGenConfigField& field);
  std::shared_ptr<TargetFormField> GetField(std::string_view name) const;
  const std::map<std::string, std::shared_ptr<TargetFormField>, std::less<>>& All() const { return fields_; }

 private:
  std::map<std::string, std::shared_ptr<TargetFormField>, std::less<>> fields_;
};

support::Result<std::shared_ptr<TargetFormField>> NewTargetFormField(const TargetFormFields& set, const ::config::LanguageConfig* existing,
                                                                     std::string_view targetLanguage, std::string_view sdkName,
                                                                     const Quickstart* quickstart,
                                                                     const ::config::SDKGenConfigField& field);

// The package name of a Go module path: its last element without "-go", "-go-sdk", "-sdk"
// endings, ASCII letters and digits only, lower case.
std::string goModulePathToPackageName(std::string_view modulePath);

}  // namespace cli::prompts
