// The jq language: parser, canonical printer and compiler to stack-machine instructions.
//
// `Parse` reads a jq program (the jq 1.7 grammar: pipes, `,`, `//`, `?//`, `as` with
// destructuring, `reduce`, `foreach`, `if/elif/else/end` with optional `else`, `try/catch`,
// `label/break`, `def` with filter and `$` parameters, string interpolation and `@format`
// strings, `..`, `?`, object shorthands, `$__loc__`) into a `Query`. `Query::String` prints the
// canonical text: `Parse(q.String())` gives a query that prints the same text and means the same
// program; the text is also accepted by jq 1.6 wherever the program uses only jq 1.6 forms.
// `Compile` turns a query into the instructions of `Code`, which the schema executor (jqschema)
// runs over JSON Schemas instead of values. No interpreter of these instructions over JSON
// values exists: programs never run on data here.
//
//   auto q = support::jq::Parse(".items[] | {id, name: .title}");
//   if (!q) return q.error();
//   auto code = support::jq::Compile(*q, support::jq::WithSkipLibraryExpansion({"test"}));
//   for (const auto& ins : code->GetCodes()) fmt::print("{} {}\n", ins.OpString(), ...);
//
// Refused with a clear error: `import`, `include` and module directives, `input` and `inputs`
// (a program must not make the tool read files or streams), programs longer than
// `kMaxProgramBytes`, and nesting deeper than `kMaxNesting`, in the text or in its canonical
// form (`Query::String`), so that whatever parses prints as a text that parses again.
//
// The instruction set. Each instruction has an opcode (`Op`), an operand (`Operand`) and a name:
//
//   0 nop  1 push c  2 pop  3 dup  4 const c  5 load v  6 store v  7 object n  8 append v
//   9 fork t  10 forktrybegin t  11 forktryend  12 forkalt t  13 forklabel  14 backtrack
//   15 jump t  16 jumpifnot t  17 index k  18 indexarray k  19 call f  20 callrec t
//   21 pushpc i  22 callpc  23 scope  24 ret  25 iter  26 expbegin  27 expend
//   28 pathbegin  29 pathend
//
// c is a constant (`Value`), v a variable (`VariableRef`, printed "[scope slot]"), n a count,
// t and i instruction indexes, k a constant key (a text for "index"; a number, or an object
// holding "start"/"end" for a slice, for "indexarray"), f the index of a compiled function or a
// `NativeCall` (native function, argument count, name).
//
// Lowering. Every filter takes its input from the top of the stack and leaves one output there
// on each path that produces one; a path that produces nothing ends in "backtrack". A program
// ends by running past its last instruction, the output on top. Where a construct needs its
// input twice it stores it in a fresh variable of the current body ($in below). Lowerings:
//
//   .            (nothing)
//   .k  .[c]     index "k" / indexarray c            (constant key)
//   .[e]         store $in; load $in; e; load $in; term; push null; call _index/2
//   .[a:b]       indexarray {"start":a,"end":b} when both bounds are constants, else the
//                native _slice/3 with (term; from; to) as its jq arguments
//   .[]          iter
//   a | b        a; b
//   a, b         fork L; a; jump E; L: b; E:
//   a // b       forkalt L; a; dup; jumpifnot D; jump E; D: backtrack; L: b; E:
//   literal      const c        (whole constant arrays and objects are folded into one const)
//   {k: v, ...}  store $in; per pair in text order: (push k | load $in; key-expr) then
//                load $in; v; finally object n
//   [f]          dup; const []; store $a; fork L; f; append $a; backtrack; L: pop; load $a
//   f(a; b)      native: store $in; load $in; b; load $in; a; load $in; call (f, 2, "f") —
//                the jq arguments last first, then the input on top; a constant argument is
//                pushed directly. The replacement of a native sub/gsub runs on a value nothing
//                is known about ("pushpc" without an index), as jq runs it on capture objects.  compiled: pushpc Ca; pushpc Cb; call F, where F is
//                "scope; store p1; store p0; body; ret" and Cx is "x; ret" (a parameter passed
//                on unchanged is loaded instead of wrapped again). A parameter reference is
//                "load p; callpc"; a $-parameter is bound in F's prologue as
//                "dup; load p; callpc; store $p".
//   a op b       native _plus, _minus, _multiply, _divide, _modulo, _equal, _notequal,
//                _less, _lesseq, _greater, _greatereq with (a; b) as arguments; -a: a; call _negate
//   a and b      store $in; load $in; a; jumpifnot F; load $in; b; jumpifnot F;
//                push true; jump E; F: push false; E:      (or: the mirror image)
//   if c then t else e end   dup; c; jumpifnot L; t; jump E; L: e; E:  (no else: e is .)
//   try b catch h            forktrybegin H; b; forktryend; jump E; H: pop; pushpc; h; E:
//                            (no catch: H is backtrack). "pushpc" without an index pushes a
//                            value nothing is known about: the error's message.
//   error, error(m), halt, halt_error, break $l      backtrack (no output on this path)
//   label $l | b             forklabel; b
//   t as $x | b              dup; t; store $x; b   (patterns: dup; index k; bind...; pop)
//   p1 ?// p2                fork over the alternatives; each binds its own pattern and
//                            stores null in the variables only the others bind
//   reduce s as $x (i; u)    store $in; fork U; load $in; i; jump E;
//                            U: load $in; s; store $x; pushpc; u; E:
//   foreach s as $x (i; u; x)  load.. s; store $x; pushpc; u; x
//                            (the accumulator after one or more steps is unknown: the update
//                            runs on a value nothing is known about, which covers every step;
//                            without iterating to a fixed point this is the sound form)
//   path(f)                  pathbegin; f; pop; pathend
//   $__loc__                 const {"file":"<stdin>","line":n}
//   $ENV, env, input_filename, now   pushpc (an unknown value) or the native call
//   debug, stderr            (nothing: they output their input)
//
// Functions written in jq (map, select, recurse, to_entries…) come from the embedded library
// (library.cpp) and are compiled out of line once per program, only when used; the names the
// schema executor answers natively compile to native calls. `WithSkipLibraryExpansion` turns
// library functions into native calls by name.
//
// Known limit: variables are found by their key in the frames of the calls in progress,
// innermost first. A closure evaluated inside a deeper invocation of the recursive function that
// made it sees that invocation's bindings of the same names.
//
// Thread-safety: all functions are pure; `Query` and `Code` are immutable after construction
// and may be shared between threads.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/errors.h"

namespace support::jq {

inline constexpr std::size_t kMaxProgramBytes = 1 << 20;
inline constexpr int kMaxNesting = 256;

// A JSON constant: null, boolean, integer, floating-point number, text, array, object.
struct Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value>;
struct Value {
  std::variant<std::monostate, bool, std::int64_t, double, std::string, std::shared_ptr<const Array>,
               std::shared_ptr<const Object>>
      v;
  bool IsNull() const { return v.index() == 0; }
  const bool* Bool() const { return std::get_if<bool>(&v); }
  const std::int64_t* Int() const { return std::get_if<std::int64_t>(&v); }
  const double* Float() const { return std::get_if<double>(&v); }
  const std::string* Text() const { return std::get_if<std::string>(&v); }
  const Array* List() const {
    auto p = std::get_if<std::shared_ptr<const Array>>(&v);
    return p ? p->get() : nullptr;
  }
  const Object* Map() const {
    auto p = std::get_if<std::shared_ptr<const Object>>(&v);
    return p ? p->get() : nullptr;
  }
  // Compact JSON (object keys sorted).
  std::string JSON() const;
  friend bool operator==(const Value& a, const Value& b);
};
Value MakeArray(Array a);
Value MakeObject(Object o);

// ---- syntax tree

struct Node;
using NodePtr = std::shared_ptr<const Node>;
struct Pattern;
using PatternPtr = std::shared_ptr<const Pattern>;

enum class NodeKind {
  Identity,     // .
  RecurseAll,   // ..
  Field,        // kids[0] . name
  Index,        // kids[0] [ kids[1] ]
  Slice,        // kids[0] [ kids[1] : kids[2] ]  (either bound may be null)
  Iterate,      // kids[0] []
  Try,          // try kids[0] catch kids[1] (null: no catch; also the postfix ?)
  Literal,      // literal: null, boolean, number, text
  String,       // parts, with optional format (name)
  Format,       // @name on its own
  Array,        // [ kids[0] ]  (kids[0] null for [])
  Object,       // entries
  Binary,       // kids[0] name kids[1]: | , // = |= += -= *= /= %= //= or and == != < <= > >= + - * / %
  Negate,       // - kids[0]
  Bind,         // kids[0] as patterns | kids[1]
  Reduce,       // reduce kids[0] as patterns[0] (kids[1]; kids[2])
  Foreach,      // foreach kids[0] as patterns[0] (kids[1]; kids[2]; kids[3] or null)
  If,           // if kids[0] then kids[1] else kids[2] (null: no else) end
  Label,        // label $name | kids[0]
  Break,        // break $name
  Call,         // name(kids...)
  Var,          // $name
  Loc,          // $__loc__ (line)
  FuncDef,      // def (funcdef): body; kids[0]
};

struct StringPart {
  std::string text;  // used when expr is null
  NodePtr expr;      // an interpolation
};

struct ObjectEntry {
  NodePtr key;    // a Literal text, a String, or any expression (printed in parentheses)
  NodePtr value;  // never null: shorthands are expanded
};

struct FuncDefinition {
  std::string name;
  std::vector<std::string> params;  // "$x" for a value parameter, "f" for a filter parameter
  NodePtr body;
};

struct Node {
  NodeKind kind = NodeKind::Identity;
  std::string name;
  std::vector<NodePtr> kids;
  Value literal;
  std::vector<StringPart> parts;
  std::vector<ObjectEntry> entries;
  std::vector<PatternPtr> patterns;
  std::shared_ptr<const FuncDefinition> def;
  int line = 1;
};

enum class PatternKind { Var, Array, Object };
struct PatternEntry {
  std::string var;    // "$name" binds the value under the key "name" (may be combined with value)
  NodePtr key;        // when var is empty: a Literal text, a String, or an expression
  PatternPtr value;   // may be null when var is set
};
struct Pattern {
  PatternKind kind = PatternKind::Var;
  std::string name;                   // Var
  std::vector<PatternPtr> elements;   // Array
  std::vector<PatternEntry> entries;  // Object
};

class Query {
 public:
  explicit Query(NodePtr root) : root_(std::move(root)) {}
  const Node& Root() const { return *root_; }
  NodePtr RootPtr() const { return root_; }
  // The canonical text.
  std::string String() const;

 private:
  NodePtr root_;
};

Result<Query> Parse(std::string_view text);

// ---- compiled code

enum class Op : int {
  Nop = 0, Push, Pop, Dup, Const, Load, Store, Object, Append, Fork, ForkTryBegin, ForkTryEnd,
  ForkAlt, ForkLabel, Backtrack, Jump, JumpIfNot, Index, IndexArray, Call, CallRec, PushPC, CallPC,
  Scope, Ret, Iter, ExpBegin, ExpEnd, PathBegin, PathEnd,
};
inline constexpr int kOpCount = 30;
std::string_view OpName(Op op);

struct VariableRef {
  int scope = 0;
  int slot = 0;
  std::string String() const;  // "[scope slot]"
  friend bool operator==(const VariableRef&, const VariableRef&) = default;
};

struct NativeCall {
  std::string function;  // the native function's identity (its name here)
  std::int64_t argc = 0;
  std::string name;
  friend bool operator==(const NativeCall&, const NativeCall&) = default;
};

// The operand of an instruction: none, a constant, an integer (target, count, function index),
// a variable or a native call.
using Operand = std::variant<std::monostate, Value, std::int64_t, VariableRef, NativeCall>;

class Instruction {
 public:
  Instruction(Op op, Operand value) : op_(op), value_(std::move(value)) {}
  int GetOp() const { return static_cast<int>(op_); }
  Op op() const { return op_; }
  const Operand& GetValue() const { return value_; }
  Operand& MutableValue() { return value_; }
  std::string_view OpString() const { return OpName(op_); }
  // "push 1", "load [0 1]", "call (length, 0, length)", for listings and tests.
  std::string String() const;

 private:
  Op op_;
  Operand value_;
};

class Code {
 public:
  explicit Code(std::vector<Instruction> codes) : codes_(std::move(codes)) {}
  std::span<const Instruction> GetCodes() const { return codes_; }
  // One instruction per line, numbered.
  std::string Listing() const;

 private:
  std::vector<Instruction> codes_;
};

struct CompileOptions {
  std::vector<std::string> skipLibraryExpansion;
};
using CompileOption = std::function<void(CompileOptions&)>;
CompileOption WithSkipLibraryExpansion(std::vector<std::string> names);

Result<Code> Compile(const Query& q, std::span<const CompileOption> options = {});
inline Result<Code> Compile(const Query& q, const CompileOption& option) {
  return Compile(q, std::span<const CompileOption>(&option, 1));
}

// The jq text of the embedded library (definitions only, `def ...;` one after another).
std::string_view LibraryText();

}  // namespace support::jq
