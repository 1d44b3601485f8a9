/*
 * Supplies the look of the CLI's forms, ready-made prompts and path suggestions for text inputs.
 * The theme is built once from the shared palette and handed out by reference. The prompt builders
 * return groups or fields that deliver the answer through a pointer the caller keeps alive while
 * the form is in use. The suggestion callback sends the typed directory to one of two listers,
 * which share a sorted directory reader and return nothing for a directory that cannot be opened.
 */
#include "cli/internal/charm/theme.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/internal/charm/styles/styles.h"
#include "support/format.h"
#include "support/text/strings.h"

namespace cli::charm {
namespace {

namespace term = support::term;
namespace stdfs = std::filesystem;

// Starts from the base theme and changes it in place, so whatever isn't set here keeps its base
// value.
term::Theme BuildTheme() {
  const term::AdaptiveColor& accent = styles::AccentStyle.GetForeground();
  const term::AdaptiveColor& dim = styles::AccentDimStyle.GetForeground();
  const term::AdaptiveColor& muted = styles::MutedStyle.GetForeground();
  const term::AdaptiveColor& red = styles::Palette.Red;
  const term::AdaptiveColor& white = styles::Palette.White;

  term::Theme t = term::BaseTheme();
  term::FieldStyles& f = t.Focused;
  f.Base.BorderForeground(accent);
  f.Title.Foreground(accent).Bold();
  f.Description.Foreground(muted).Italic().Inline(false);
  f.ErrorIndicator.Foreground(red);
  f.ErrorMessage.Foreground(red);
  f.SelectSelector.Foreground(accent).Bold();
  f.MultiSelectSelector.Foreground(accent).Bold();
  f.SelectedOption.Foreground(accent).Bold();
  // Assigned as a whole new style, unlike the lines above, so nothing of the base prefix remains.
  f.SelectedPrefix = term::Style().Foreground(accent).Bold().SetString("✓ ");
  f.UnselectedPrefix = term::Style().SetString("");
  f.FocusedButton.Background(styles::Palette.Green);
  f.BlurredButton.Background(styles::Palette.DimGrey);
  // A copy, so it has to come after the button's background is set.
  f.Next = f.FocusedButton;
  f.TextInput.Cursor.Foreground(white);
  f.TextInput.Placeholder.Foreground(muted).Italic();
  f.TextInput.Prompt.Foreground(white);
  f.TextInput.Text.Foreground(white);

  term::FieldStyles& b = t.Blurred;
  // Copies the finished focused style, so descriptions look the same whether or not the field has
  // focus. Titles, typed text and options change to the dim accent instead.
  b.Description = f.Description;
  b.TextInput.Placeholder.Italic();
  b.Title.Foreground(dim);
  b.TextInput.Text.Foreground(dim);
  b.SelectedOption.Foreground(dim);
  b.SelectSelector.Foreground(dim);
  b.SelectedPrefix = term::Style().Foreground(dim).SetString("✓ ");
  b.UnselectedPrefix = term::Style().SetString("");
  return t;
}

// `directory` joined with `name`, the way a path is cleaned; "./" keeps its prefix.
std::string JoinEntry(const std::string& directory, const std::string& name) {
  // Normalising would drop the prefix: "./" and "a.yaml" would become "a.yaml", which no longer
  // begins with what was typed.
  if (directory == "./") return "./" + name;
  if (directory.empty()) return name;
  // Resolves dots in the text alone, without looking at the disk: "specs/../api" and "a.yaml" give
  // "api/a.yaml".
  return (stdfs::path(directory) / name).lexically_normal().string();
}

// The entries of `directory` in name order, or nothing when it cannot be read.
std::vector<stdfs::directory_entry> Entries(const std::string& directory) {
  std::error_code ec;
  const stdfs::path wd = stdfs::current_path(ec);
  if (ec) return {};
  // A relative directory is taken from the working directory, and an empty one means the working
  // directory itself.
  const stdfs::path dir = stdfs::path(directory).is_absolute() ? stdfs::path(directory) : wd / directory;
  std::vector<stdfs::directory_entry> out;
  // With the error code, a missing or unreadable directory is reported through `ec` and not
  // thrown.
  stdfs::directory_iterator it(dir, ec);
  if (ec) return {};
  for (const auto& e : it) out.push_back(e);
  // Directory iteration has no defined order, so the names are sorted. The comparison is by bytes,
  // which puts "B" before "a".
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.path().filename().string() < b.path().filename().string();
  });
  return out;
}

bool IsDir(const stdfs::directory_entry& e) {
  std::error_code ec;
  // Follows symbolic links, so a link to a directory counts as one. When the query fails the
  // answer is false.
  return e.is_directory(ec);
}

}  // namespace

const term::Theme& FormTheme() {
  // Initialised on the first call, and only once even if several threads arrive together. The
  // reference stays valid for later callers.
  static const term::Theme theme = BuildTheme();
  return theme;
}

// `value` is a plain pointer, so the variable behind it must outlive the form.
std::shared_ptr<term::Group> NewBranchPrompt(std::string title, std::string description, bool* value) {
  auto c = term::NewConfirm();
  c->Title(std::move(title)).Description(std::move(description)).Affirmative("Yes.").Negative("No.").Value(value);
  return term::NewGroup({c});
}

std::shared_ptr<term::Group> NewSelectPrompt(std::string title, std::string description,
                                             std::vector<term::Option> options, std::string* value) {
  auto s = term::NewSelect();
  s->Title(std::move(title)).Options(std::move(options)).Value(value);
  auto g = term::NewGroup({s});
  // The description belongs to the group, not the field, and its added newline sets it off from
  // the options. An empty one is left unset, so it adds no line.
  if (!description.empty()) g->Description(description + "\n");
  return g;
}

// Changes the given field and returns the same pointer. That signature lets it serve as an
// `InputOption`.
std::shared_ptr<term::Input> WithInline(std::shared_ptr<term::Input> field) {
  field->Inline(true).Prompt(" ");
  return field;
}

std::shared_ptr<term::Input> NewInput(std::string* value, std::span<const InputOption> options) {
  auto field = term::NewInput();
  // Typed text is trimmed on its way to `value`: "  api " is stored as "api".
  field->SetAccessor(std::make_shared<TransformAccessor>(
      value, [](std::string_view s) { return std::string(support::text::TrimSpace(s)); }));
  field->Prompt("");
  // Options run after the defaults, so they can override them, as WithInline does with the prompt.
  // Each returns the field to go on with, and empty options are skipped.
  for (const InputOption& o : options) {
    if (o) field = o(field);
  }
  return field;
}

std::shared_ptr<term::Input> NewInlineInput(std::string* value) { return NewInput(value, {InputOption(WithInline)}); }

std::function<std::vector<std::string>(const std::string&)> SuggestionCallback(SuggestionCallbackConfig config) {
  // The callback owns its configuration, so it can outlive the caller's copy.
  return [config = std::move(config)](const std::string& typed) -> std::vector<std::string> {
    std::error_code ec;
    // Suggestions appear only once the text names an existing directory. A half-typed name or an
    // empty input gives none.
    if (!stdfs::is_directory(typed, ec) || ec) return {};
    // File extensions take precedence: when they are set, `IsDirectories` is not looked at.
    if (!config.FileExtensions.empty()) return SchemaFilesInCurrentDir(typed, config.FileExtensions);
    if (config.IsDirectories) return DirsInCurrentDir(typed);
    return {};
  };
}

std::vector<std::string> SchemaFilesInCurrentDir(const std::string& directory, const std::vector<std::string>& extensions) {
  std::vector<std::string> out;
  for (const auto& e : Entries(directory)) {
    // Keeps out directories whose names happen to end like a schema file.
    if (IsDir(e)) continue;
    const std::string name = e.path().filename().string();
    for (const std::string& ext : extensions) {
      // Compares the end of the name, case included: "API.YAML" does not match ".yaml".
      if (name.ends_with(ext)) out.push_back(JoinEntry(directory, name));
    }
  }
  return out;
}

// Lists one level only, without descending into the directories it finds.
std::vector<std::string> DirsInCurrentDir(const std::string& directory) {
  std::vector<std::string> out;
  for (const auto& e : Entries(directory)) {
    if (IsDir(e)) out.push_back(JoinEntry(directory, e.path().filename().string()));
  }
  return out;
}

std::string FormatEditOption(std::string_view name) { return support::Sprintf("✎ %s", name); }
std::string FormatNewOption(std::string_view name) { return support::Sprintf("+ %s", name); }

}  // namespace cli::charm
