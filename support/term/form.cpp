/*
 * Runs a form of grouped fields in a terminal: confirm, select, multi-select and text input. Init
 * focuses the first visible group; Form::Update then hands each key to the focused field, whose
 * Update answers with a Move. Next is followed by validation and a step forward, Prev by a step
 * back, and Stay keeps the focus. Groups act as pages, and hidden ones are skipped. Answers go
 * into variables the caller binds with Value, which must outlive their use by the form. After the
 * last field, or on the quit key, Update returns Quit() and View draws nothing.
 */
#include "support/term/form.h"

#include <algorithm>

#include "support/term/width.h"

namespace support::term {
namespace {

bool Plain() { return DefaultRenderer().ColorProfile == Profile::Ascii; }

// A variable bound directly.
class PointerAccessor : public Accessor {
 public:
  // Holds a bare pointer to the caller's string. Null is allowed: Get then gives an empty string
  // and Set drops the value.
  explicit PointerAccessor(std::string* v) : v_(v) {}
  std::string Get() const override { return v_ ? *v_ : std::string(); }
  void Set(std::string value) override {
    if (v_) *v_ = std::move(value);
  }

 private:
  std::string* v_;
};

std::string HelpLine(const Theme& t, std::initializer_list<const Binding*> bindings) {
  std::string out;
  for (const Binding* b : bindings) {
    if (b->Disabled || b->Keys.empty()) continue;
    if (!out.empty()) out += " • ";
    out += b->HelpKey + " " + b->HelpDesc;
  }
  return t.Help.Render(out);
}

}  // namespace

Theme BaseTheme() {
  Theme t;
  t.FieldSeparator.SetString("\n\n");
  FieldStyles& f = t.Focused;
  f.Base = Style().SetBorder(NormalBorder(), false, false, false, true).Padding(0, 0, 0, 1);
  f.Title = Style().Bold();
  f.ErrorIndicator = Style().SetString(" *");
  f.ErrorMessage = Style().SetString(" *");
  f.SelectSelector = Style().SetString("> ");
  f.MultiSelectSelector = Style().SetString("> ");
  f.SelectedPrefix = Style().SetString("[•] ");
  f.UnselectedPrefix = Style().SetString("[ ] ");
  f.FocusedButton = Style().Padding(0, 2).Margin(0, 1, 0, 0);
  f.BlurredButton = Style().Padding(0, 2).Margin(0, 1, 0, 0);
  f.Next = f.FocusedButton;
  f.TextInput.Prompt = Style();
  f.TextInput.Placeholder = Style();
  // Copied once the focused styles are complete, so both states share them; a focused style set
  // below this line would not reach blurred fields. Only the base differs, with a hidden border on
  // the same side and the same padding, so that text keeps its place when the focus moves.
  t.Blurred = f;
  t.Blurred.Base = Style().SetBorder(HiddenBorder(), false, false, false, true).Padding(0, 0, 0, 1);
  return t;
}

FormKeyMap DefaultFormKeyMap() { return FormKeyMap{}; }

std::string Field::Header(const FieldStyles& s, const std::string& title, const std::string& description) const {
  std::string out;
  if (!title.empty()) {
    out += s.Title.Render(title);
    if (!error_.empty()) out += s.ErrorIndicator.Render();
  }
  if (!description.empty()) {
    if (!out.empty()) out += '\n';
    out += s.Description.Render(description);
  }
  return out;
}

// ---- Confirm ----

Confirm& Confirm::Value(bool* v) {
  value_ = v;
  if (v) choice_ = *v;
  return *this;
}

void Confirm::SetChoice(bool v) {
  choice_ = v;
  if (value_) *value_ = v;
}

Move Confirm::Update(const Msg& msg, const FormKeyMap& keys) {
  const std::string key = KeyName(msg);
  if (key.empty()) return Move::Stay;
  if (keys.Confirm.Prev.Matches(key)) return Move::Prev;
  if (keys.Confirm.Next.Matches(key)) {
    // Writes the choice even if the user never changed it, so a value put into the variable from
    // outside since binding is replaced.
    SetChoice(choice_);
    return Move::Next;
  }
  if (keys.Confirm.Toggle.Matches(key)) SetChoice(!choice_);
  if (keys.Confirm.Accept.Matches(key)) SetChoice(true);
  if (keys.Confirm.Reject.Matches(key)) SetChoice(false);
  return Move::Stay;
}

std::string Confirm::View(const FieldStyles& s) const {
  std::string out = Header(s, title_, description_);
  auto button = [&](const std::string& label, bool chosen) {
    std::string text = label;
    // Both forms have the same width, "[Yes]" against " Yes ", so the row does not shift when the
    // choice changes.
    if (Plain()) text = chosen ? "[" + label + "]" : " " + label + " ";
    return (chosen ? s.FocusedButton : s.BlurredButton).Render(text);
  };
  std::vector<std::string> buttons{button(affirmative_, choice_), button(negative_, !choice_)};
  if (!out.empty()) out += '\n';
  out += JoinHorizontal(Center, buttons);
  return s.Base.Render(out);
}

// ---- Select ----

std::vector<Option> NewOptions(std::initializer_list<std::string> values) {
  std::vector<Option> out;
  for (const std::string& v : values) out.push_back({v, v});
  return out;
}

Select& Select::Options(std::vector<Option> o) {
  options_ = std::move(o);
  // Falls back to the first option when the bound value matches none. With duplicate values the
  // last match wins, as the loop does not stop.
  cursor_ = 0;
  if (value_) {
    for (std::size_t i = 0; i < options_.size(); ++i) {
      if (options_[i].Value == *value_) cursor_ = i;
    }
  }
  return *this;
}

Select& Select::Value(std::string* v) {
  value_ = v;
  if (v) {
    for (std::size_t i = 0; i < options_.size(); ++i) {
      if (options_[i].Value == *v) cursor_ = i;
    }
  }
  return *this;
}

void Select::Store() {
  // The range test covers an empty option list, where the cursor is 0 and the variable stays
  // untouched.
  if (value_ && cursor_ < options_.size()) *value_ = options_[cursor_].Value;
}

// Moving changes only the cursor; the bound variable is written on Next, so going back with Prev
// leaves it as it was.
Move Select::Update(const Msg& msg, const FormKeyMap& keys) {
  const std::string key = KeyName(msg);
  if (key.empty()) return Move::Stay;
  if (keys.Select.Prev.Matches(key)) return Move::Prev;
  if (keys.Select.Next.Matches(key)) {
    Store();
    return Move::Next;
  }
  if (options_.empty()) return Move::Stay;
  if (keys.Select.Up.Matches(key)) {
    cursor_ = cursor_ == 0 ? 0 : cursor_ - 1;
  } else if (keys.Select.Down.Matches(key)) {
    // The list is not empty here, so the subtraction cannot wrap; the cursor stops at either end
    // instead of going round.
    cursor_ = std::min(options_.size() - 1, cursor_ + 1);
  } else if (key == "home" || key == "g") {
    cursor_ = 0;
  } else if (key == "end" || key == "G") {
    cursor_ = options_.size() - 1;
  }
  return Move::Stay;
}

std::string Select::View(const FieldStyles& s) const {
  std::string out = Header(s, title_, description_);
  const std::string selector = s.SelectSelector.String();
  const std::string gap(StringWidth(selector), ' ');
  for (std::size_t i = 0; i < options_.size(); ++i) {
    if (!out.empty()) out += '\n';
    if (i == cursor_) {
      out += s.SelectSelector.Render() + s.SelectedOption.Render(options_[i].Key);
    } else {
      out += gap + s.Option.Render(options_[i].Key);
    }
  }
  return s.Base.Render(out);
}

// ---- MultiSelect ----

MultiSelect& MultiSelect::Options(std::vector<Option> o) {
  options_ = std::move(o);
  // Sized before Value runs, because Value indexes `chosen_` by option.
  chosen_.assign(options_.size(), false);
  cursor_ = 0;
  if (value_) Value(value_);
  return *this;
}

MultiSelect& MultiSelect::Value(std::vector<std::string>* v) {
  value_ = v;
  if (v) {
    for (std::size_t i = 0; i < options_.size(); ++i) {
      chosen_[i] = std::find(v->begin(), v->end(), options_[i].Value) != v->end();
    }
    // Rewrites the caller's vector in option order: with options a, b and c, a bound {c, z, a}
    // becomes {a, c}, since no option carries z.
    Store();
  }
  return *this;
}

void MultiSelect::Store() {
  if (!value_) return;
  value_->clear();
  for (std::size_t i = 0; i < options_.size(); ++i) {
    if (chosen_[i]) value_->push_back(options_[i].Value);
  }
}

Move MultiSelect::Update(const Msg& msg, const FormKeyMap& keys) {
  const std::string key = KeyName(msg);
  if (key.empty()) return Move::Stay;
  if (keys.Select.Prev.Matches(key)) return Move::Prev;
  if (keys.Select.Next.Matches(key)) {
    Store();
    return Move::Next;
  }
  if (options_.empty()) return Move::Stay;
  if (keys.Select.Up.Matches(key)) {
    cursor_ = cursor_ == 0 ? 0 : cursor_ - 1;
  } else if (keys.Select.Down.Matches(key)) {
    cursor_ = std::min(options_.size() - 1, cursor_ + 1);
  } else if (key == "x" || key == " ") {
    chosen_[cursor_] = !chosen_[cursor_];
    // Unlike Select, the bound vector follows each change at once and does not wait for Next.
    Store();
  } else if (key == "ctrl+a") {
    // True when at least one option is not chosen: ctrl+a then chooses all, and a second press,
    // finding none left, clears all.
    const bool all = std::find(chosen_.begin(), chosen_.end(), false) != chosen_.end();
    chosen_.assign(options_.size(), all);
    Store();
  }
  return Move::Stay;
}

std::string MultiSelect::View(const FieldStyles& s) const {
  std::string out = Header(s, title_, description_);
  const std::string selector = s.MultiSelectSelector.String();
  const std::string gap(StringWidth(selector), ' ');
  std::size_t first = 0, last = options_.size();
  if (height_ > 0 && options_.size() > height_) {
    // Keeps the cursor inside a window of `height_` rows: with 10 options, height 3 and cursor 5,
    // options 3 to 5 (counted from 0) are drawn and the counter below reads 6/10. Until the cursor
    // passes the third option the window starts at 0.
    first = cursor_ >= height_ ? cursor_ - height_ + 1 : 0;
    last = first + height_;
  }
  for (std::size_t i = first; i < last; ++i) {
    if (!out.empty()) out += '\n';
    out += i == cursor_ && focused_ ? s.MultiSelectSelector.Render() : gap;
    out += chosen_[i] ? s.SelectedPrefix.Render() + s.SelectedOption.Render(options_[i].Key)
                      : s.UnselectedPrefix.Render() + s.UnselectedOption.Render(options_[i].Key);
  }
  if (last - first < options_.size()) {
    out += '\n' + gap + s.Description.Render(std::to_string(cursor_ + 1) + "/" + std::to_string(options_.size()));
  }
  return s.Base.Render(out);
}

// ---- Input ----

Input::Input() { input_.Prompt = "> "; }

Input& Input::Value(std::string* v) { return SetAccessor(std::make_shared<PointerAccessor>(v)); }

Input& Input::SetAccessor(std::shared_ptr<Accessor> a) {
  accessor_ = std::move(a);
  // Loads the accessor's text first, then computes suggestions and description from it, so the
  // functions may be set before or after the binding.
  if (accessor_) input_.SetValue(accessor_->Get());
  if (suggest_) input_.SetSuggestions(suggest_(input_.Value()));
  if (describe_) description_ = describe_(input_.Value());
  return *this;
}

Input& Input::SuggestionsFunc(std::function<std::vector<std::string>(const std::string&)> f) {
  suggest_ = std::move(f);
  if (suggest_) input_.SetSuggestions(suggest_(input_.Value()));
  return *this;
}

Input& Input::Suggestions(std::vector<std::string> s) {
  // Dropped, or the next change of the text would replace the fixed list with computed
  // suggestions.
  suggest_ = nullptr;
  input_.SetSuggestions(std::move(s));
  return *this;
}

Input& Input::DescriptionFunc(std::function<std::string(const std::string&)> f) {
  describe_ = std::move(f);
  if (describe_) description_ = describe_(input_.Value());
  return *this;
}

void Input::Focus() { input_.Focus(); }
void Input::Blur() { input_.Blur(); }

void Input::Changed() {
  // Stored first, so that a suggestion or description function reading the bound variable sees the
  // new text. The error belonged to the old text and goes away until the next Validate.
  if (accessor_) accessor_->Set(input_.Value());
  if (suggest_) input_.SetSuggestions(suggest_(input_.Value()));
  if (describe_) description_ = describe_(input_.Value());
  error_.clear();
}

Error Input::Validate() {
  error_.clear();
  if (!validate_) return {};
  Error err = validate_(input_.Value());
  if (err) error_ = err.Message();
  return err;
}

Move Input::Update(const Msg& msg, const FormKeyMap& keys) {
  const std::string key = KeyName(msg);
  if (key.empty()) return Move::Stay;
  // Gives the inner input the same completion key that is tested below, so both agree on which key
  // completes.
  input_.KeyMap.AcceptSuggestion = keys.Input.AcceptSuggestion;
  const std::string before = input_.Value();
  // A key that completes a suggestion is used for that; otherwise it may move on.
  const bool completes =
      keys.Input.AcceptSuggestion.Matches(key) && !input_.CurrentSuggestion().empty() && input_.AtEnd();
  // When one key is bound to both completing and Next, a press fills in a pending suggestion, and
  // a press with no suggestion left moves on.
  if (!completes) {
    if (keys.Input.Prev.Matches(key)) return Move::Prev;
    if (keys.Input.Next.Matches(key)) {
      if (accessor_) accessor_->Set(input_.Value());
      return Move::Next;
    }
  }
  input_.Update(msg);
  // Compared by text, so a mere cursor movement keeps the error and calls no functions.
  if (input_.Value() != before) Changed();
  return Move::Stay;
}

std::string Input::View(const FieldStyles& s) const {
  input_.PromptStyle = s.TextInput.Prompt;
  input_.TextStyle = s.TextInput.Text;
  input_.PlaceholderStyle = s.TextInput.Placeholder;
  input_.CursorStyle = s.TextInput.Cursor;
  std::string out;
  if (inline_) {
    out = s.Title.Render(title_);
    if (!error_.empty()) out += s.ErrorIndicator.Render();
    out += input_.View();
    if (!description_.empty()) out += '\n' + s.Description.Render(description_);
  } else {
    out = Header(s, title_, description_);
    if (!out.empty()) out += '\n';
    out += input_.View();
  }
  if (!error_.empty()) out += '\n' + s.ErrorMessage.Render(error_);
  return s.Base.Render(out);
}

// ---- Group and Form ----

Group& Group::WithTheme(Theme t) {
  theme_ = std::make_shared<Theme>(std::move(t));
  return *this;
}

std::shared_ptr<Group> NewGroup(std::vector<std::shared_ptr<Field>> fields) {
  return std::make_shared<Group>(std::move(fields));
}
std::shared_ptr<Confirm> NewConfirm() { return std::make_shared<Confirm>(); }
std::shared_ptr<Select> NewSelect() { return std::make_shared<Select>(); }
std::shared_ptr<MultiSelect> NewMultiSelect() { return std::make_shared<MultiSelect>(); }
std::shared_ptr<Input> NewInput() { return std::make_shared<Input>(); }

Form::Form(std::vector<std::shared_ptr<Group>> groups) : groups_(std::move(groups)), base_(BaseTheme()) {
  // With null and empty groups gone, each group has a first and a last field, which Init and
  // Advance rely on.
  std::erase_if(groups_, [](const std::shared_ptr<Group>& g) { return !g || g->fields_.empty(); });
}

Form& Form::WithTheme(const Theme& t) {
  for (auto& g : groups_) g->WithTheme(t);
  return *this;
}

Form& Form::WithShowHelp(bool on) {
  for (auto& g : groups_) g->WithShowHelp(on);
  return *this;
}

const Theme& Form::ThemeOf(const Group& g) const { return g.theme_ ? *g.theme_ : base_; }

Field* Form::Current() const {
  if (group_ >= groups_.size()) return nullptr;
  const auto& fields = groups_[group_]->fields_;
  return field_ < fields.size() ? fields[field_].get() : nullptr;
}

std::optional<std::size_t> Form::Visible(std::size_t g, int step) const {
  // Signed, so that stepping back from group 0 reaches -1 and ends the loop; a start past the last
  // group gives nullopt.
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(g); i >= 0 && i < static_cast<std::ptrdiff_t>(groups_.size()); i += step) {
    if (!groups_[static_cast<std::size_t>(i)]->Hidden()) return static_cast<std::size_t>(i);
  }
  return std::nullopt;
}

Cmd Form::Init() {
  group_ = 0;
  field_ = 0;
  state_ = FormState::Normal;
  if (auto g = Visible(0, 1)) {
    group_ = *g;
  } else {
    // With no visible group there is nothing to ask, and the form completes at once.
    state_ = FormState::Completed;
  }
  if (Field* f = Current(); f && state_ == FormState::Normal) f->Focus();
  return state_ == FormState::Completed ? Quit() : Cmd();
}

void Form::Advance(int step) {
  Field* cur = Current();
  if (step < 0) {
    if (field_ > 0) {
      if (cur) cur->Blur();
      --field_;
    } else {
      // Group 0 is tested first because `group_ - 1` would wrap round. The blur waits until a
      // previous group is found, so Prev on the first field leaves it focused.
      auto prev = group_ == 0 ? std::nullopt : Visible(group_ - 1, -1);
      if (!prev) return;
      if (cur) cur->Blur();
      group_ = *prev;
      field_ = groups_[group_]->fields_.size() - 1;
    }
  } else {
    if (cur) cur->Blur();
    if (++field_ >= groups_[group_]->fields_.size()) {
      // Hidden() is asked at the moment of the step, not once at the start.
      auto next = Visible(group_ + 1, 1);
      if (!next) {
        field_ = groups_[group_]->fields_.size() - 1;
        state_ = FormState::Completed;
        return;
      }
      group_ = *next;
      field_ = 0;
    }
  }
  if (Field* f = Current()) f->Focus();
}

Cmd Form::Update(const Msg& msg) {
  if (state_ != FormState::Normal) return {};
  if (const auto* ws = std::any_cast<WindowSizeMsg>(&msg)) {
    width_ = ws->Width;
    return {};
  }
  // Tested ahead of the field, so a text input never receives the quit key.
  if (keys_.Quit.Matches(KeyName(msg))) {
    state_ = FormState::Aborted;
    return Quit();
  }
  Field* f = Current();
  if (f == nullptr) return {};
  switch (f->Update(msg, keys_)) {
    case Move::Next:
      // A failed check keeps the focus here. Only Next is checked; Prev leaves a field whatever it
      // holds.
      if (f->Validate()) return {};
      Advance(1);
      break;
    case Move::Prev:
      Advance(-1);
      break;
    case Move::Stay:
      break;
  }
  return state_ == FormState::Completed ? Quit() : Cmd();
}

std::string Form::View() {
  if (state_ != FormState::Normal || group_ >= groups_.size()) return {};
  const Group& g = *groups_[group_];
  const Theme& t = ThemeOf(g);
  std::string out;
  if (!g.title_.empty()) out += g.title_ + "\n";
  if (!g.description_.empty()) out += g.description_ + "\n";
  const std::string sep = t.FieldSeparator.String().empty() ? "\n" : t.FieldSeparator.String();
  for (std::size_t i = 0; i < g.fields_.size(); ++i) {
    if (i > 0) out += sep;
    const bool focused = i == field_;
    out += g.fields_[i]->View(focused ? t.Focused : t.Blurred);
  }
  if (g.showHelp_) {
    Field* f = Current();
    std::string help;
    // The help follows the focused field's type; a type not named here gets the input keys.
    if (dynamic_cast<Confirm*>(f)) {
      help = HelpLine(t, {&keys_.Confirm.Toggle, &keys_.Confirm.Next, &keys_.Confirm.Prev});
    } else if (dynamic_cast<Select*>(f) || dynamic_cast<MultiSelect*>(f)) {
      help = HelpLine(t, {&keys_.Select.Up, &keys_.Select.Down, &keys_.Select.Next, &keys_.Select.Prev});
    } else {
      help = HelpLine(t, {&keys_.Input.AcceptSuggestion, &keys_.Input.Next, &keys_.Input.Prev});
    }
    out += "\n\n" + help;
  }
  out = t.Group.Render(out);
  out = t.Form.Render(out);
  // Done last, so that the width includes what the group and form styles add; a width of 0 or less
  // leaves the lines unwrapped.
  if (width_ > 0) out = Wrap(out, width_);
  return out;
}

}  // namespace support::term
