// The text-template language of the template engine: text with actions between "{{" and "}}",
// executed over host data (support::reflect records, lists, maps and plain values).
//
// The language, as target templates are written against it:
//
//   Text and actions
//     {{pipeline}}                 the pipeline's value, printed in its default form
//     {{/* comment */}}            nothing; a comment must fill the whole action
//     {{- x}} / {{x -}}            trim markers: "{{- " removes the white space (blank, tab,
//                                  CR, LF) before the action, " -}}" the white space after it;
//                                  the dash must be followed (or preceded) by white space
//   Control
//     {{if p}}T{{end}}  {{if p}}T{{else}}E{{end}}  {{if p}}T{{else if q}}U{{else}}E{{end}}
//     {{range p}}T{{end}}  {{range p}}T{{else}}E{{end}}   over lists (index, element) and maps
//                                  (sorted keys, value); E runs when there is nothing to visit
//     {{range $i, $e := p}}        both variables set per iteration; {{range $e := p}} the element
//     {{break}} {{continue}}       inside a range only
//     {{with p}}T{{end}}  {{with p}}T{{else}}E{{end}}     dot becomes p's value when it is true
//     {{define "name"}}T{{end}}    a named template (top level only)
//     {{template "name"}} {{template "name" p}}   runs a named template with p (or nil) as dot
//     {{block "name" p}}T{{end}}   defines "name" as T and runs it at once
//   Pipelines and arguments
//     commands separated by "|": the value of each is passed as the last argument of the next;
//     a command is a function name with arguments, or one operand: `.`, `.Field.Chain` (record
//     fields by declared name, map keys), `$var.Field`, `(pipeline).Field`, literals (strings in
//     "..." with Go escapes or `...` raw, characters 'x', numbers in decimal, hex, octal,
//     binary, with underscores between digits, floats with exponents, true, false, nil; there
//     are no complex numbers)
//     variables: {{$x := p}} declares, {{$x = p}} assigns; a variable lives until the {{end}} of
//     the control structure that declared it; $ is the data the execution started with
//   Truth
//     false, 0, nil, empty texts, lists and maps are false; everything else is true
//   Built-in functions
//     and or         the first false (and) / true (or) argument or the last; arguments after the
//                    deciding one are not evaluated
//     not            the negation of the argument's truth
//     len            length of a text (bytes), list or map
//     index x i...   element of a list or text by integer, entry of a map by key (a missing key
//                    is the map's zero value)
//     slice x i j k  sub-list or sub-text (k only for lists)
//     print println printf   default text forms; printf with %v %s %q %d %x %X %o %b %c %t %T
//                    %e %f %g %%, flags, widths and precisions
//     html js urlquery       the escaped text of the arguments' print form
//     call f args    calls a function value
//     eq ne lt le gt ge      comparisons of basic values (booleans, integers, floats, texts);
//                    eq takes several right-hand arguments and is true when any is equal;
//                    integers of both signs compare by value, other mixes of kinds are errors
//   Printing
//     texts as they are, integers in decimal, floats in the shortest digits that read back
//     (exponent form, "1e+06", when the decimal exponent is below -4 or 6 and above), lists as
//     "[a b]", maps as "map[k:v]" in key order, nil as "<nil>", a missing value (a map without
//     the key) as "<no value>"; a function value cannot be printed. printf applies its verb to
//     the elements of a list, but to a map's default text as a whole
//   Data
//     JSON-like values (nil, booleans, integers, floats, texts, lists, maps with text keys),
//     functions (for call), and host data through support::reflect: record methods (see
//     MethodHook) and fields by declared name (exported ones only; fields of embedded records
//     are promoted), maps with text keys by key, lists and arrays by index, optional
//     values and any-values looked through (an empty one is a typed nil)
//
// Errors. A parse error reads "template: NAME:LINE: MESSAGE"; an execution error
// "template: NAME:LINE:COL: executing "NAME" at <NODE>: MESSAGE". A failing function's error
// is wrapped as "error calling NAME: ERROR". Nesting of control structures and parentheses is
// bounded (kMaxParseDepth), as is the depth of {{template}} calls during execution
// (kMaxExecDepth): beyond them parsing or execution fails with an error instead of exhausting
// the stack.
//
// Templates come in sets: every `Template` belongs to one set of named templates sharing one
// function map; `New(name)` adds a member to the set, and {{define}} in any member adds to it.
//
//   auto set = texttemplate::Template::Make("page");
//   set->Funcs({{"upper", [](std::span<const Value> a) -> support::Result<Value> { ... }}});
//   if (auto err = set->Parse("Hello {{.Name | upper}}!")) ...;
//   auto out = set->Execute(Value::Of(record));      // Result<std::string>
//
// Thread-safety: parsing changes the set and must not run alongside other use of it; executing
// parsed templates reads the set only, so several executions may run at once when the data and
// the functions allow it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace templating::texttemplate {

inline constexpr int kMaxParseDepth = 1000;
inline constexpr int kMaxExecDepth = 1000;

class Value;
using List = std::vector<Value>;
// Map entries; a map made with `Value::MakeMap` keeps them sorted by key.
using Entries = std::vector<std::pair<std::string, Value>>;
using Func = std::function<support::Result<Value>(std::span<const Value> args)>;
using FuncMap = std::map<std::string, Func, std::less<>>;

// A value the executor works on: a plain value, a function, or a reference into host data
// described by support::reflect (kept alive by `keep`).
class Value {
 public:
  enum class Kind : std::uint8_t { Invalid, Nil, Bool, Int, Uint, Float, String, List, Map, Ref, Func };

  Value() = default;  // no value ("<no value>")
  static Value Nil(const support::reflect::TypeInfo* type = nullptr);
  Value(bool b) : kind_(Kind::Bool), i_(b ? 1 : 0) {}
  Value(int v) : kind_(Kind::Int), i_(v) {}
  Value(long v) : kind_(Kind::Int), i_(v) {}
  Value(long long v) : kind_(Kind::Int), i_(v) {}
  Value(unsigned v) : kind_(Kind::Uint), u_(v) {}
  Value(unsigned long v) : kind_(Kind::Uint), u_(v) {}
  Value(unsigned long long v) : kind_(Kind::Uint), u_(v) {}
  Value(double v) : kind_(Kind::Float), f_(v) {}
  Value(std::string s);
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(const char* s) : Value(std::string(s)) {}
  Value(List list);
  Value(Func f);
  // A map from entries in any order (sorted here; a later duplicate key wins).
  static Value MakeMap(Entries entries);
  // Sets one entry of a map in place, keeping key order; every copy of the value sees the
  // change (maps have reference semantics, as template functions such as `set` expect).
  // False, and nothing changed, for any other kind. Not safe beside other use of the same map.
  bool SetEntry(std::string key, Value value) const;
  // A reference to host data; scalars, texts, optionals and any-values are read through at
  // once, so only records, lists, arrays and maps stay references.
  static Value Of(support::reflect::AnyRef ref, std::shared_ptr<const void> keep = nullptr);
  template <class T>
  static Value Shared(std::shared_ptr<T> owner) {
    return Of(support::reflect::AnyRef::Of(*owner), std::shared_ptr<const void>(owner));
  }

  Kind kind() const { return kind_; }
  bool IsValid() const { return kind_ != Kind::Invalid; }
  bool IsNil() const { return kind_ == Kind::Nil; }
  bool AsBool() const { return i_ != 0; }
  std::int64_t AsInt() const { return i_; }
  std::uint64_t AsUint() const { return u_; }
  double AsFloat() const { return f_; }
  const std::string& AsString() const;
  const List& AsList() const;
  const Entries& AsMap() const;
  const Func& AsFunc() const;
  support::reflect::AnyRef AsRef() const { return ref_; }
  const std::shared_ptr<const void>& Keep() const { return keep_; }
  // The type a typed nil or a reference stands for; null for plain values.
  const support::reflect::TypeInfo* RefType() const { return kind_ == Kind::Ref ? &ref_.Type() : nil_type_; }

  // The value's type as error messages and %T print it ("int", "string", "[]interface {}",
  // "map[string]interface {}", a described type's name).
  std::string TypeName() const;
  // Truth as {{if}} sees it.
  bool Truth() const;
  // Elements and entries, whichever way the value holds them.
  std::size_t Len() const;  // texts, lists, maps; 0 otherwise
  bool IsListLike() const;  // list, or a reference to a list or array
  bool IsMapLike() const;   // map, or a reference to a map
  Value Element(std::size_t i) const;  // list-like only
  // Map entries in key order (keys of references printed as texts, sorted as the key kind).
  std::vector<std::pair<Value, Value>> MapEntries() const;
  // A field or map entry by name: an error when the value has no such field, no value when a
  // map has no such key (or the value itself is no value).
  support::Result<Value> Field(std::string_view name) const;

 private:
  Kind kind_ = Kind::Invalid;
  std::int64_t i_ = 0;
  std::uint64_t u_ = 0;
  double f_ = 0;
  std::shared_ptr<const void> obj_;  // string, List, Entries or Func
  support::reflect::AnyRef ref_;
  std::shared_ptr<const void> keep_;
  const support::reflect::TypeInfo* nil_type_ = nullptr;
};

// Methods of host records, as templates call them ({{.Name}}, {{.Name arg}}): `has` tells
// whether records of a type have the method, `call` calls it on the record with the arguments.
// A method is preferred to a field of the same name. Installed once at start-up (the engine
// installs the methods registered for scripts, so that one table serves both).
struct MethodHook {
  std::function<bool(const support::reflect::TypeInfo& type, std::string_view name)> has;
  std::function<support::Result<Value>(const Value& self, std::string_view name, std::span<const Value> args)> call;
};
void SetMethodHook(MethodHook hook);

// The default text form of a value ({{.}} and print): see the header's Printing section.
std::string PrintValue(const Value& v);
// A float in the default form (see Printing above).
std::string FormatFloat(double f);
// printf over values.
std::string Printf(std::string_view format, std::span<const Value> args);
std::string HTMLEscape(std::string_view s);
std::string JSEscape(std::string_view s);
std::string URLQueryEscape(std::string_view s);

struct Node;
struct Tree;
struct TemplateSet;

// A handle on one named template of a set (handles are cheap; the set lives while any does).
class Template {
 public:
  // A new set whose first member is `name`.
  static std::shared_ptr<Template> Make(std::string name);

  const std::string& Name() const { return name_; }
  // A handle on a member of this template's set (parsing it replaces that member's body).
  std::shared_ptr<Template> New(std::string name);
  // Adds functions to the set; later parses and executions see them. Chainable.
  Template& Funcs(const FuncMap& funcs);
  // Parses text as this template's body; {{define}}s join the set. A body of only white space
  // and comments does not replace an earlier one of the same name.
  support::Error Parse(std::string_view text);
  // A member of the set by name, or null.
  std::shared_ptr<Template> Lookup(std::string_view name) const;
  // Names of the set's parsed templates, sorted.
  std::vector<std::string> DefinedTemplates() const;

  support::Result<std::string> Execute(const Value& data) const;
  support::Error Execute(std::string& out, const Value& data) const;

  Template(std::string name, std::shared_ptr<TemplateSet> set);
  ~Template();

 private:
  std::string name_;
  std::shared_ptr<TemplateSet> set_;
};

}  // namespace templating::texttemplate
