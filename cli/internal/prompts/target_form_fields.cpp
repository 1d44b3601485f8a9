/*
 * Turns one generation setting into a question and the question into a form field. A record starts
 * from the catalogue default, is overridden by an existing setting, and in a quickstart is
 * overridden again by values derived from the SDK name, the template or the given package name.
 * Values that depend on another answer are stored as functions and worked out when the form field
 * is built, by reading the other record from the shared set. The form writes straight into the
 * record's holder, so records and set must outlive the fields built from them.
 */
#include "cli/internal/prompts/target_form_fields.h"

#include <re2/re2.h>

#include <cctype>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/prompts/naming.h"

namespace cli::prompts {

namespace term = support::term;
namespace sr = support::reflect;

namespace {

constexpr std::string_view kGoModulePathDocs = "https://go.dev/ref/mod#module-path";
constexpr std::string_view kGoPackageDocs = "https://go.dev/ref/spec#Packages";

std::string B(std::string_view text) { return charm::styles::StrongStyle.Render(std::string(text)); }


std::shared_ptr<std::string> Text(std::string v) { return std::make_shared<std::string>(std::move(v)); }

// Flags and texts get a fresh holder that a form can write into. Both integer widths become int64.
// Other kinds, such as lists, are kept as they are, and HuhField later yields no field for them.
FieldValue FromDefault(const sr::AnyValue& v) {
  if (v.Empty() || v.IsNil()) return std::monostate{};
  if (const bool* b = v.As<bool>()) return std::make_shared<bool>(*b);
  if (const std::string* s = v.As<std::string>()) return Text(*s);
  if (const std::int64_t* i = v.As<std::int64_t>()) return *i;
  if (const int* i = v.As<int>()) return static_cast<std::int64_t>(*i);
  return v;
}

// A setting that is missing from the set reads as empty, just like one that holds no text, so
// callers need no separate check.
std::string TextOf(const TargetFormFields& set, std::string_view name) {
  auto f = set.GetField(name);
  return f ? f->GetValueString() : std::string();
}

}  // namespace

// Fills the first "%s" of the description with the current value; later ones stay as they are. An
// empty text shows as UNSET, so "%s_<SETTING>" reads "UNSET_<SETTING>". A value that is neither
// text, flag nor integer simply removes the placeholder.
void TargetFormField::SetDescriptionFunc(std::string description) {
  DescriptionFunc = [description = std::move(description)](const FieldValue& value) -> std::string {
    const std::size_t at = description.find("%s");
    if (at == std::string::npos) return description;
    std::string arg;
    if (const auto* t = std::get_if<std::shared_ptr<std::string>>(&value); t && *t) {
      arg = **t;
      if (arg.empty()) arg = "UNSET";
    } else if (const auto* b = std::get_if<std::shared_ptr<bool>>(&value); b && *b) {
      arg = **b ? "true" : "false";
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
      arg = std::to_string(*i);
    }
    return description.substr(0, at) + arg + description.substr(at + 2);
  };
}

support::Error SetValidationRegex(TargetFormField* field, const std::optional<std::string>& pattern) {
  if (field == nullptr) return support::New("cannot set validation regex on nil TargetFormField");
  return field->SetValidationRegex(pattern);
}

support::Error TargetFormField::SetValidationRegex(const std::optional<std::string>& pattern) {
  // No pattern means no change: a regex set earlier stays in place.
  if (!pattern) return {};
  std::string p = *pattern;
  for (std::size_t at = p.find("\\u002f"); at != std::string::npos; at = p.find("\\u002f", at)) p.replace(at, 6, "/");
  // Quiet stops RE2 from logging a bad pattern; the failure is returned as an error instead, and
  // the previous regex is kept.
  auto re = std::make_shared<re2::RE2>(p, re2::RE2::Quiet);
  if (!re->ok()) return support::Errorf("error compiling validation regex %s: %w", p, support::New(re->error()));
  ValidationRegex = std::move(re);
  return {};
}

void TargetFormField::SetValidationMessage(const std::optional<std::string>& message) {
  if (message) ValidationMessage = *message;
}

void TargetFormField::SetValue(const sr::AnyValue& value) {
  if (const bool* b = value.As<bool>()) {
    Value = std::make_shared<bool>(*b);
  } else if (const std::string* s = value.As<std::string>()) {
    Value = Text(*s);
  }
}

// Shares the caller's holder instead of copying its content, so what the form writes is also seen
// by the caller.
void TargetFormField::SetValue(FieldValue value) {
  if (std::holds_alternative<std::shared_ptr<bool>>(value) || std::holds_alternative<std::shared_ptr<std::string>>(value)) {
    Value = std::move(value);
  }
}

std::string TargetFormField::GetValueString() const {
  if (const auto* t = std::get_if<std::shared_ptr<std::string>>(&Value); t && *t) return **t;
  return "";
}

std::shared_ptr<term::Field> TargetFormField::HuhField(const TargetFormFields& set) {
  // Runs on each call and replaces the holder. A field built by an earlier call stays bound to the
  // old holder, so build the field after the answers it depends on are known.
  if (ValueFunc) Value = ValueFunc(set);
  if (auto* flag = std::get_if<std::shared_ptr<bool>>(&Value); flag && *flag) {
    auto confirm = term::NewConfirm();
    // The confirm gets a raw pointer into the holder; replacing `Value` while the form is in use
    // would leave it dangling.
    confirm->Value(flag->get());
    if (!Title.empty()) confirm->Title(Title);
    if (DescriptionFunc) confirm->Description(DescriptionFunc(Value));
    return confirm;
  }
  // Must come before the text lookup below: it swaps an integer such as 4 for the text "4", and
  // from then on the record holds text.
  if (const auto* i = std::get_if<std::int64_t>(&Value)) Value = Text(std::to_string(*i));
  auto* text = std::get_if<std::shared_ptr<std::string>>(&Value);
  if (text == nullptr || !*text) return nullptr;
  auto input = charm::NewInput(text->get());
  input->Title(Title.empty() ? "Choose a " + Name : Title);
  if (DescriptionFunc) {
    auto describe = DescriptionFunc;
    // Sharing the holder lets the description follow the text while the user types, unlike the
    // confirm's description above, which is computed once.
    std::shared_ptr<std::string> holder = *text;
    input->DescriptionFunc([describe, holder](const std::string&) { return describe(FieldValue(holder)); });
  } else {
    charm::WithInline(input);
  }
  if (SuggestionsFunc) {
    auto suggest = SuggestionsFunc;
    // The set is captured by reference, so it must live as long as the input. In return,
    // suggestions see the answers of other records as they change.
    input->SuggestionsFunc([suggest, &set](const std::string&) { return suggest(set); });
  }
  if (ValidationRegex) {
    auto re = ValidationRegex;
    std::string message = ValidationMessage;
    input->Validate([re, message](const std::string& v) -> support::Error {
      // The match may lie anywhere in the trimmed answer, so a pattern that must cover all of it
      // needs its own ^ and $.
      if (re2::RE2::PartialMatch(Trim(v), *re)) return {};
      return support::New(message);
    });
  }
  return input;
}

std::shared_ptr<TargetFormField> TargetFormFields::GetField(std::string_view name) const {
  auto it = fields_.find(name);
  return it == fields_.end() ? nullptr : it->second;
}

support::Result<std::shared_ptr<TargetFormField>> TargetFormFields::Add(const config::LanguageConfig* existing,
                                                                        std::string_view targetLanguage, std::string_view sdkName,
                                                                        const Quickstart* quickstart,
                                                                        const config::SDKGenConfigField& field) {
  auto rec = NewTargetFormField(*this, existing, targetLanguage, sdkName, quickstart, field);
  if (!rec) return rec;
  // Set and caller share one record. A second setting of the same name replaces the first, and a
  // failed one leaves the set untouched.
  fields_[(*rec)->Name] = *rec;
  return rec;
}

support::Result<std::shared_ptr<TargetFormField>> NewTargetFormField(const TargetFormFields&, const config::LanguageConfig* existing,
                                                                     std::string_view lang, std::string_view sdkName,
                                                                     const Quickstart* quickstart,
                                                                     const config::SDKGenConfigField& field) {
  auto rec = std::make_shared<TargetFormField>();
  rec->Name = field.Name;
  rec->Value = FromDefault(field.DefaultValue);
  std::string description = field.Description.value_or("");
  if (existing) {
    if (auto it = existing->Cfg.find(rec->Name); it != existing->Cfg.end()) rec->SetValue(it->second);
  }
  rec->SetValidationMessage(field.ValidationMessage);
  if (support::Error err = rec->SetValidationRegex(field.ValidationRegex)) {
    return std::unexpected(support::Errorf("error setting validation regex for field %s: %w", rec->Name, err));
  }
  if (quickstart) {
    const Defaults& d = quickstart->Defaults;
    const bool hasPackage = d.PackageName && !d.PackageName->empty();
    // A template's package name wins over the SDK name as the base of the derived names below.
    const std::string base =
        quickstart->IsUsingTemplate && d.TemplateData ? d.TemplateData->PackageName : std::string(sdkName);
    const std::string& key = rec->Name;
    if (key == "cliName" && lang == "cli") {
      rec->Title = "What should the CLI binary be called?";
      description = "The name of the binary on the command line. Users will run commands with " + B("%s <command>");
    } else if (key == "modulePath" && lang == "go") {
      description = "Root module path. To install your SDK, users will execute " + B("go get %s") +
                    "\nFor additional information: " + std::string(kGoModulePathDocs);
      // Replaces the default and also a value taken from the existing settings, as do the other
      // quickstart assignments below.
      rec->Value = Text(hasPackage ? *d.PackageName : std::string(kCodeHost) + "/my-company/company-go-sdk");
    } else if (key == "packageName") {
      if (hasPackage) {
        rec->Value = Text(*d.PackageName);
      } else if (lang == "cli") {
        description = "The Go module path for your CLI (e.g. " + B(std::string(kCodeHost) + "/my-company/my-cli") + ")";
        rec->Value = Text(std::string(kCodeHost) + "/my-company/" + KebabCase(base));
      } else if (lang == "python") {
        description += "\nTo install your SDK, users will execute " + B("pip install %s");
        rec->Value = Text(KebabCase(base));
      } else if (lang == "typescript") {
        description += "\nTo install your SDK, users will execute " + B("npm install %s");
        rec->Value = Text(KebabCase(base));
      } else if (lang == "terraform") {
        rec->Value = Text(KebabCase(base));
      } else if (lang == "mcp-typescript") {
        description =
            "We recommend a descriptive name for your MCP Server. \nThis will be appear as the server name to MCP Clients like " +
            B("Cursor, Claude Code.");
        rec->Value = Text(KebabCase(base));
      }
    } else if (key == "envVarPrefix" && lang == "cli") {
      description = "Environment variable prefix for configuration. Variables will be named " + B("%s_<SETTING>");
      auto prefix = [](const TargetFormFields& set) {
        std::string name = TextOf(set, "cliName");
        for (char& c : name) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
      };
      // cliName may still change after this record is created, so the prefix is computed when the
      // field is built: "my-cli" gives "MY_CLI".
      rec->ValueFunc = [prefix](const TargetFormFields& set) -> FieldValue { return Text(prefix(set)); };
      rec->SuggestionsFunc = [prefix](const TargetFormFields& set) {
        std::string p = prefix(set);
        return p.empty() ? std::vector<std::string>{} : std::vector<std::string>{p};
      };
    } else if (key == "sdkPackageName" && lang == "go") {
      description = "Root module package name. To instantiate your SDK, users will call " + B("%s.New()") +
                    "\nFor additional information: " + std::string(kGoPackageDocs);
      if (!base.empty()) {
        // A known base is used unchanged, without the clean-up that a module path gets: "Petstore"
        // stays "Petstore".
        rec->Value = Text(base);
      } else {
        rec->ValueFunc = [](const TargetFormFields& set) -> FieldValue {
          return Text(goModulePathToPackageName(TextOf(set, "modulePath")));
        };
        rec->SuggestionsFunc = [](const TargetFormFields& set) {
          return std::vector<std::string>{goModulePathToPackageName(TextOf(set, "modulePath"))};
        };
      }
    } else if (key == "cloudflareEnabled") {
      rec->Title = "Do you plan on deploying to Cloudflare?";
      description = "This will enable Cloudflare Workers deployment for your MCP Server";
    }
  }
  // Comes last because the function keeps its own copy of the text; later edits to `description`
  // would be lost.
  rec->SetDescriptionFunc(description);
  return rec;
}

std::string goModulePathToPackageName(std::string_view modulePath) {
  std::string_view last = modulePath;
  if (std::size_t slash = last.rfind('/'); slash != std::string_view::npos) last = last.substr(slash + 1);
  std::string s(last);
  // Each ending is tried once, in this order. "petstore-sdk-go" loses "-go", then "-sdk". With
  // "-sdk" ahead of "-go-sdk", "petstore-go-sdk" would end up as "petstorego".
  for (std::string_view suffix : {std::string_view("-go"), std::string_view("-go-sdk"), std::string_view("-sdk")}) {
    if (s.ends_with(suffix)) s.resize(s.size() - suffix.size());
  }
  std::string out;
  for (char c : Trim(s)) {
    // The bound of 128 keeps letters out that a locale might accept beyond ASCII. The cast matters
    // because isalnum is undefined for negative char values.
    if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

}  // namespace cli::prompts
