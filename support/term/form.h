// Forms: groups of fields (yes/no confirmations, single- and multiple-choice selections,
// one-line text inputs) that the user walks through, one group on screen at a time. A group
// may be hidden by a function the form asks each time it comes to the group, so that an
// earlier answer of the same form can decide whether a later group is asked at all.
//
// A `Form` is a `Model`: run it with a `Program`, or wrap it in a model of your own and
// forward messages to it. "enter" (and "tab" where it does not complete a suggestion) goes to
// the next field after the field's validation passed; a failing validation shows its message
// under the field and keeps it focused. "shift+tab" goes back. Submitting the last field
// completes the form; "ctrl+c" aborts it. Fields write what the user chose into the caller's
// variables as they change, so the caller reads its own variables afterwards.
//
// Looks come from a `Theme`: one set of element styles for the focused field and one for the
// others. Without colours the focused field stays visible by its "│" bar, the selection by
// its "> " cursor and the chosen button by brackets.
//
//   bool ok = false;
//   std::string name;
//   auto form = std::make_shared<support::term::Form>(std::vector{
//       support::term::NewGroup({support::term::NewConfirm().Title("Go on?").Value(&ok)}),
//       support::term::NewGroup({support::term::NewInput().Title("Name").Value(&name)})});
//   support::term::Program(*form).Run();
//
// Thread-safety: a form belongs to the loop that runs it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/errors.h"
#include "support/term/program.h"
#include "support/term/term.h"
#include "support/term/widgets.h"

namespace support::term {

struct TextInputStyles {
  Style Cursor, Placeholder, Prompt, Text;
};

// The looks of one field state. Prefix and selector styles carry their texts (`SetString`).
struct FieldStyles {
  Style Base;  // the frame around the field
  Style Title, Description, ErrorIndicator, ErrorMessage;
  Style SelectSelector, MultiSelectSelector, Option, SelectedOption, SelectedPrefix, UnselectedOption,
      UnselectedPrefix;
  Style FocusedButton, BlurredButton, Next;
  TextInputStyles TextInput;
};

struct Theme {
  Style Form, Group, FieldSeparator, Help;
  FieldStyles Focused, Blurred;
};

// The plain look every theme starts from: a "│" bar before the focused field, "> " before
// the selection, "* " after a title whose field has an error.
Theme BaseTheme();

struct FormKeyMap {
  Binding Quit{{"ctrl+c"}, "ctrl+c", "quit"};
  struct {
    Binding AcceptSuggestion{{"ctrl+e"}, "ctrl+e", "complete"};
    Binding Next{{"enter", "tab"}, "enter", "next"};
    Binding Prev{{"shift+tab"}, "shift+tab", "back"};
  } Input;
  struct {
    Binding Up{{"up", "k", "ctrl+p"}, "↑", "up"};
    Binding Down{{"down", "j", "ctrl+n"}, "↓", "down"};
    Binding Next{{"enter", "tab"}, "enter", "select"};
    Binding Prev{{"shift+tab"}, "shift+tab", "back"};
  } Select;
  struct {
    Binding Toggle{{"left", "right", "h", "l"}, "←/→", "toggle"};
    Binding Accept{{"y", "Y"}, "y", "Yes"};
    Binding Reject{{"n", "N"}, "n", "No"};
    Binding Next{{"enter", "tab"}, "enter", "submit"};
    Binding Prev{{"shift+tab"}, "shift+tab", "back"};
  } Confirm;
};
FormKeyMap DefaultFormKeyMap();

enum class FormState { Normal, Completed, Aborted };

// Where a field sends the focus after a key.
enum class Move { Stay, Next, Prev };

class Field {
 public:
  virtual ~Field() = default;
  virtual void Focus() = 0;
  virtual void Blur() = 0;
  virtual Move Update(const Msg& msg, const FormKeyMap& keys) = 0;
  virtual std::string View(const FieldStyles& s) const = 0;
  // Runs the field's validation; its error is then shown with the field.
  virtual Error Validate() { return {}; }
  virtual const std::string& ErrorText() const { return error_; }

 protected:
  // Renders title, error indicator and description, the parts every field shares.
  std::string Header(const FieldStyles& s, const std::string& title, const std::string& description) const;
  std::string error_;
};

// Reads and writes the variable a text field is bound to.
class Accessor {
 public:
  virtual ~Accessor() = default;
  virtual std::string Get() const = 0;
  virtual void Set(std::string value) = 0;
};

class Confirm : public Field {
 public:
  Confirm& Title(std::string t) { title_ = std::move(t); return *this; }
  Confirm& Description(std::string d) { description_ = std::move(d); return *this; }
  Confirm& Affirmative(std::string a) { affirmative_ = std::move(a); return *this; }
  Confirm& Negative(std::string n) { negative_ = std::move(n); return *this; }
  // Bound to the caller's boolean; its value is the starting choice.
  Confirm& Value(bool* v);
  bool Choice() const { return choice_; }

  void Focus() override { focused_ = true; }
  void Blur() override { focused_ = false; }
  Move Update(const Msg& msg, const FormKeyMap& keys) override;
  std::string View(const FieldStyles& s) const override;

 private:
  void SetChoice(bool v);
  std::string title_, description_, affirmative_ = "Yes", negative_ = "No";
  bool* value_ = nullptr;
  bool choice_ = false;
  bool focused_ = false;
};

struct Option {
  std::string Key;    // the label shown
  std::string Value;  // what is stored
};
std::vector<Option> NewOptions(std::initializer_list<std::string> values);

class Select : public Field {
 public:
  Select& Title(std::string t) { title_ = std::move(t); return *this; }
  Select& Description(std::string d) { description_ = std::move(d); return *this; }
  Select& Options(std::vector<Option> o);
  // Bound to the caller's text; an option with that value starts selected.
  Select& Value(std::string* v);
  std::size_t Cursor() const { return cursor_; }

  void Focus() override { focused_ = true; }
  void Blur() override { focused_ = false; }
  Move Update(const Msg& msg, const FormKeyMap& keys) override;
  std::string View(const FieldStyles& s) const override;

 private:
  void Store();
  std::string title_, description_;
  std::vector<Option> options_;
  std::string* value_ = nullptr;
  std::size_t cursor_ = 0;
  bool focused_ = false;
};

// Several choices: "x" or the space bar toggles the option under the cursor.
class MultiSelect : public Field {
 public:
  MultiSelect& Title(std::string t) { title_ = std::move(t); return *this; }
  MultiSelect& Description(std::string d) { description_ = std::move(d); return *this; }
  MultiSelect& Options(std::vector<Option> o);
  // Bound to the caller's list; options whose values it holds start chosen. The list keeps
  // the options' order.
  MultiSelect& Value(std::vector<std::string>* v);
  // At most `n` options on screen, scrolled with the cursor (0: all).
  MultiSelect& Height(std::size_t n) { height_ = n; return *this; }
  std::size_t Cursor() const { return cursor_; }

  void Focus() override { focused_ = true; }
  void Blur() override { focused_ = false; }
  Move Update(const Msg& msg, const FormKeyMap& keys) override;
  std::string View(const FieldStyles& s) const override;

 private:
  void Store();
  std::string title_, description_;
  std::vector<Option> options_;
  std::vector<bool> chosen_;
  std::vector<std::string>* value_ = nullptr;
  std::size_t cursor_ = 0;
  std::size_t height_ = 0;
  bool focused_ = false;
};

class Input : public Field {
 public:
  Input();
  Input& Title(std::string t) { title_ = std::move(t); return *this; }
  Input& Description(std::string d) { description_ = std::move(d); return *this; }
  Input& Placeholder(std::string p) { input_.Placeholder = std::move(p); return *this; }
  Input& Prompt(std::string p) { input_.Prompt = std::move(p); return *this; }
  // Title and text on one line.
  Input& Inline(bool on) { inline_ = on; return *this; }
  Input& CharLimit(std::size_t n) { input_.CharLimit = n; return *this; }
  // Bound to the caller's text directly.
  Input& Value(std::string* v);
  // Bound through an accessor (which may change what it stores).
  Input& SetAccessor(std::shared_ptr<Accessor> a);
  Input& Validate(std::function<Error(const std::string&)> v) { validate_ = std::move(v); return *this; }
  // Suggestions computed from the text typed so far, asked again after every change.
  Input& SuggestionsFunc(std::function<std::vector<std::string>(const std::string&)> f);
  Input& Suggestions(std::vector<std::string> s);
  // A description computed from the text, asked again after every change.
  Input& DescriptionFunc(std::function<std::string(const std::string&)> f);
  const std::string& GetDescription() const { return description_; }
  const std::string& GetTitle() const { return title_; }
  // Whether suggestions are computed from the text (`SuggestionsFunc`).
  bool HasSuggestionsFunc() const { return static_cast<bool>(suggest_); }
  std::vector<std::string> CurrentSuggestions() const { return input_.Suggestions(); }

  const std::string& Text() const { return input_.Value(); }
  bool IsInline() const { return inline_; }
  const std::string& GetPrompt() const { return input_.Prompt; }

  void Focus() override;
  void Blur() override;
  Move Update(const Msg& msg, const FormKeyMap& keys) override;
  std::string View(const FieldStyles& s) const override;
  Error Validate() override;

 private:
  void Changed();
  std::string title_, description_;
  bool inline_ = false;
  mutable TextInput input_;
  std::shared_ptr<Accessor> accessor_;
  std::function<Error(const std::string&)> validate_;
  std::function<std::vector<std::string>(const std::string&)> suggest_;
  std::function<std::string(const std::string&)> describe_;
};

class Group {
 public:
  explicit Group(std::vector<std::shared_ptr<Field>> fields) : fields_(std::move(fields)) {}
  Group& Title(std::string t) { title_ = std::move(t); return *this; }
  Group& Description(std::string d) { description_ = std::move(d); return *this; }
  Group& WithTheme(Theme t);
  Group& WithShowHelp(bool on) { showHelp_ = on; return *this; }
  // Asked each time the form comes to the group: true skips it.
  Group& WithHideFunc(std::function<bool()> f) { hide_ = std::move(f); return *this; }
  bool Hidden() const { return hide_ && hide_(); }
  const std::string& GetTitle() const { return title_; }
  const std::string& GetDescription() const { return description_; }
  const std::vector<std::shared_ptr<Field>>& Fields() const { return fields_; }
  bool ShowHelp() const { return showHelp_; }
  const Theme* GetTheme() const { return theme_ ? theme_.get() : nullptr; }

 private:
  friend class Form;
  std::vector<std::shared_ptr<Field>> fields_;
  std::string title_, description_;
  std::shared_ptr<Theme> theme_;
  std::function<bool()> hide_;
  bool showHelp_ = true;
};

std::shared_ptr<Group> NewGroup(std::vector<std::shared_ptr<Field>> fields);
std::shared_ptr<Confirm> NewConfirm();
std::shared_ptr<Select> NewSelect();
std::shared_ptr<MultiSelect> NewMultiSelect();
std::shared_ptr<Input> NewInput();

class Form : public Model {
 public:
  explicit Form(std::vector<std::shared_ptr<Group>> groups);
  Form& WithTheme(const Theme& t);
  Form& WithKeyMap(FormKeyMap k) { keys_ = std::move(k); return *this; }
  Form& WithShowHelp(bool on);
  const FormKeyMap& KeyMap() const { return keys_; }
  const std::vector<std::shared_ptr<Group>>& Groups() const { return groups_; }
  FormState State() const { return state_; }
  // The group on screen (none once the form has ended).
  const Group* CurrentGroup() const { return state_ == FormState::Normal && group_ < groups_.size() ? groups_[group_].get() : nullptr; }
  Field* CurrentField() const { return state_ == FormState::Normal ? Current() : nullptr; }

  Cmd Init() override;
  Cmd Update(const Msg& msg) override;
  // The current group (empty once the form is completed or aborted), wrapped to the width.
  std::string View() override;

 private:
  Field* Current() const;
  void Advance(int step);
  // From group `g` on (in direction `step`), the first group that is not hidden, or none.
  std::optional<std::size_t> Visible(std::size_t g, int step) const;
  const Theme& ThemeOf(const Group& g) const;
  std::vector<std::shared_ptr<Group>> groups_;
  FormKeyMap keys_;
  Theme base_;
  FormState state_ = FormState::Normal;
  std::size_t group_ = 0, field_ = 0;
  int width_ = 0;
};

}  // namespace support::term
