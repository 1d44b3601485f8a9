// The CLI's form theme and the builders of the fields commands ask with again and again: a
// yes/no branch, a titled selection, a trimmed text input (inline or not) and suggestion lists
// of files and directories for path inputs.
//
//   bool more = false;
//   std::string name;
//   auto form = std::make_shared<support::term::Form>(std::vector{
//       charm::NewBranchPrompt("Add another source?", "", &more),
//       support::term::NewGroup({charm::NewInput(&name)->Title("Source name")})});
//   charm::NewForm(form).ExecuteForm();
//
// Suggestion functions never fail: a missing or unreadable directory suggests nothing.
//
// Thread-safety: the theme is built once and only read; builders make new values.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/term/form.h"

namespace cli::charm {

// The CLI palette on the forms' base theme (focused fields in the accent, blurred ones dim).
const support::term::Theme& FormTheme();

// One confirmation titled `title`, answers "Yes." and "No.", bound to `value`.
std::shared_ptr<support::term::Group> NewBranchPrompt(std::string title, std::string description, bool* value);
// One single-choice selection; a non-empty description becomes the group's, with a line
// break after it.
std::shared_ptr<support::term::Group> NewSelectPrompt(std::string title, std::string description,
                                                      std::vector<support::term::Option> options, std::string* value);

using InputOption = std::function<std::shared_ptr<support::term::Input>(std::shared_ptr<support::term::Input>)>;
// Title and input on one line, the prompt one space.
std::shared_ptr<support::term::Input> WithInline(std::shared_ptr<support::term::Input> field);
// A text input without prompt mark that stores what was typed without white space at its
// ends into `value`.
std::shared_ptr<support::term::Input> NewInput(std::string* value, std::span<const InputOption> options = {});
inline std::shared_ptr<support::term::Input> NewInput(std::string* value, std::initializer_list<InputOption> options) {
  return NewInput(value, std::span<const InputOption>(options.begin(), options.size()));
}
std::shared_ptr<support::term::Input> NewInlineInput(std::string* value);

// Binds a text field to a caller's variable through a transformation of what is stored.
class TransformAccessor : public support::term::Accessor {
 public:
  TransformAccessor(std::string* value, std::function<std::string(std::string_view)> transform)
      : value_(value), transform_(std::move(transform)) {}
  std::string Get() const override { return value_ ? *value_ : std::string(); }
  void Set(std::string text) override {
    if (value_) *value_ = transform_ ? transform_(text) : std::move(text);
  }

 private:
  std::string* value_;
  std::function<std::string(std::string_view)> transform_;
};

struct SuggestionCallbackConfig {
  std::vector<std::string> FileExtensions{};
  bool IsDirectories = false;
};

// Suggestions for what was typed so far, when it names an existing directory: its files with
// one of the extensions, else (with `IsDirectories`) its sub-directories.
std::function<std::vector<std::string>(const std::string&)> SuggestionCallback(SuggestionCallbackConfig config);
// Files of `directory` (relative to the working directory unless absolute) whose names end
// with one of `extensions`, once per matching extension, sorted by name.
std::vector<std::string> SchemaFilesInCurrentDir(const std::string& directory, const std::vector<std::string>& extensions);
std::vector<std::string> DirsInCurrentDir(const std::string& directory);

// "✎ name": an option that edits an existing entry.
std::string FormatEditOption(std::string_view name);
// "+ name": an option that adds a new entry.
std::string FormatNewOption(std::string_view name);

}  // namespace cli::charm
