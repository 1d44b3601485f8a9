// The compiler from the syntax tree to instructions; the lowering is described in jq.h.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "support/jq/jq.h"

namespace support::jq {

// Turns a parsed jq query into one flat list of stack-machine instructions. Compile applies the
// options and runs a Compiler, whose Gen walks the tree and appends code: each piece finds its
// input on top of the stack and leaves one output in its place, and further outputs come from
// backtracking into a fork. Forward jumps are emitted with a dummy operand and patched when the
// target is known. Env chains resolve names, and functions are compiled into the same list at
// their first call. A pushpc without an operand pushes a value of which nothing is known.
std::string_view OpName(Op op) {
  static constexpr std::string_view kNames[kOpCount] = {
      "nop",       "push",      "pop",         "dup",   "const",    "load",       "store",   "object",
      "append",    "fork",      "forktrybegin", "forktryend", "forkalt", "forklabel", "backtrack", "jump",
      "jumpifnot", "index",     "indexarray",  "call",  "callrec",  "pushpc",     "callpc",  "scope",
      "ret",       "iter",      "expbegin",    "expend", "pathbegin", "pathend"};
  int i = static_cast<int>(op);
  return i >= 0 && i < kOpCount ? kNames[i] : std::string_view("unknown");
}

std::string VariableRef::String() const { return "[" + std::to_string(scope) + " " + std::to_string(slot) + "]"; }

std::string Instruction::String() const {
  std::string s(OpString());
  // An instruction without an operand holds std::monostate, which matches no branch below, so only
  // its name is printed.
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Value>) {
          s += " " + v.JSON();
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          s += " " + std::to_string(v);
        } else if constexpr (std::is_same_v<T, VariableRef>) {
          s += " " + v.String();
        } else if constexpr (std::is_same_v<T, NativeCall>) {
          s += " (" + v.function + ", " + std::to_string(v.argc) + ", " + v.name + ")";
        }
      },
      value_);
  return s;
}

// The number that starts a line is the instruction's index, which is also what the operands of
// jumps, forks, compiled calls and closures hold, so targets can be followed by eye.
std::string Code::Listing() const {
  std::string out;
  for (std::size_t i = 0; i < codes_.size(); ++i) out += std::to_string(i) + " " + codes_[i].String() + "\n";
  return out;
}

CompileOption WithSkipLibraryExpansion(std::vector<std::string> names) {
  return [names = std::move(names)](CompileOptions& o) {
    // Appends rather than assigns, so giving the option several times adds the lists together.
    o.skipLibraryExpansion.insert(o.skipLibraryExpansion.end(), names.begin(), names.end());
  };
}

namespace {

struct CompileError {
  std::string message;
};

// Native functions: name and the numbers of arguments they take.
const std::map<std::string, std::set<int>>& Natives() {
  // Maps a name to every arity it is native for, since one name can take several: flatten ends up
  // with {0, 1}, test with {1, 2}, range and sub with {2, 3}. A call with another count is not
  // native, so range/1 has to come from the library or a definition.
  static const std::map<std::string, std::set<int>> kNatives = [] {
    std::map<std::string, std::set<int>> m;
    for (const char* n :
         {"length", "utf8bytelength", "type", "keys", "keys_unsorted", "values", "tonumber", "tostring", "toarray", "add",
          "reverse", "sort", "unique", "min", "max", "to_entries", "from_entries", "floor", "ceil", "round", "sqrt",
          "log", "exp", "log10", "log2", "exp10", "exp2", "fabs", "abs", "trunc", "significand", "gamma", "lgamma",
          "tgamma", "lgamma_r", "frexp", "modf", "cbrt", "sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh",
          "tanh", "asinh", "acosh", "atanh", "nearbyint", "rint", "logb", "expm1", "log1p", "pow10", "ascii_downcase",
          "ascii_upcase", "explode", "implode", "tojson", "fromjson", "infinite", "nan", "isinfinite", "isnan",
          "isnormal", "now", "mktime", "gmtime", "localtime", "input_filename", "flatten", "trim", "ltrim", "rtrim",
          "builtins", "input_line_number", "get_search_list", "_negate", "_capture"})
      m[n].insert(0);
    for (const char* n : {"has", "contains", "inside", "indices", "index", "rindex", "startswith", "endswith",
                          "ltrimstr", "rtrimstr", "split", "join", "flatten", "getpath", "delpaths", "format",
                          "strftime", "strptime", "strflocaltime", "with_entries", "_sort_by", "_group_by",
                          "_unique_by", "_min_by", "_max_by", "trimstr", "test", "bsearch"})
      m[n].insert(1);
    for (const char* n : {"setpath", "pow", "atan2", "fmin", "fmax", "fmod", "ldexp", "scalb", "scalbln", "drem",
                          "copysign", "range", "_index", "_plus", "_minus", "_multiply", "_divide", "_modulo",
                          "_equal", "_notequal", "_less", "_lesseq", "_greater", "_greatereq", "sub", "gsub", "test"})
      m[n].insert(2);
    for (const char* n : {"range", "_slice", "fma", "_match", "sub", "gsub"}) m[n].insert(3);
    return m;
  }();
  return kNatives;
}

bool IsNative(const std::string& name, int arity) {
  auto it = Natives().find(name);
  return it != Natives().end() && it->second.count(arity);
}

std::string FuncKey(const std::string& name, std::size_t arity) { return name + "/" + std::to_string(arity); }

// The library's definitions, parsed once.
const std::map<std::string, std::shared_ptr<const FuncDefinition>>& LibraryDefs() {
  static const std::map<std::string, std::shared_ptr<const FuncDefinition>> kDefs = [] {
    std::map<std::string, std::shared_ptr<const FuncDefinition>> m;
    // The library text is definitions only, and a program needs an expression after them, so a
    // final `.` is added to make it parse.
    auto q = Parse(std::string(LibraryText()) + " .");
    if (!q) return m;  // the library is fixed text; its own test parses it
    const Node* n = &q->Root();
    // Definitions nest: kids[0] of a FuncDef is the rest of the program after it, so the walk goes
    // down one chain and stops at the final `.`. A later definition with the same name and arity
    // replaces the earlier one. The map shares ownership of the definitions, so they outlive the
    // parsed query.
    while (n->kind == NodeKind::FuncDef) {
      m[FuncKey(n->def->name, n->def->params.size())] = n->def;
      n = n->kids[0].get();
    }
    return m;
  }();
  return kDefs;
}

struct Function;

// One lexical environment: the bindings introduced by one construct, chained to the outer one.
struct Env {
  std::shared_ptr<const Env> parent;
  std::map<std::string, VariableRef> vars;
  std::map<std::string, std::shared_ptr<Function>> funcs;  // "name/arity"
  std::map<std::string, VariableRef> params;               // filter parameters (arity 0)
  std::set<std::string> labels;
  int body = 0;  // the scope number of the function or closure body this environment is in
};
using EnvPtr = std::shared_ptr<const Env>;

// A function known to the compiler, whether from the program or the library. The environment that
// declares a user function owns it through funcs, so a shared pointer back to that environment
// would form a cycle and neither would be freed.
struct Function {
  std::shared_ptr<const FuncDefinition> def;
  std::weak_ptr<const Env> env;  // where it was defined (the compiler keeps it alive)
  // Index of the first instruction of the compiled body, or -1 until the first call compiles it.
  std::int64_t entry = -1;
};

class Compiler {
 public:
  explicit Compiler(const CompileOptions& opts) : opts_(opts) {}

  // Good for one run, because the instruction list is moved out at the end. The root gets body
  // number 0, and its code has no closing ret: the program ends by running off the end of the
  // list.
  std::vector<Instruction> Run(const Node& root) {
    auto env = std::make_shared<Env>();
    env->body = NewBody();
    Gen(root, env);
    return std::move(code_);
  }

 private:
  const CompileOptions& opts_;
  std::vector<Instruction> code_;
  int bodies_ = 0;
  // The next free slot of each body, keyed by body number.
  std::map<int, int> slots_;
  std::map<std::string, std::shared_ptr<Function>> library_;  // compiled library functions
  int depth_ = 0;
  std::vector<EnvPtr> keep_;  // environments of definitions, which functions only point back to

  // Counts the nesting of Gen and Destructure together, to stop the recursion before it exhausts
  // the native stack. A function body is compiled from inside the call that first needs it, so its
  // nesting adds to that of the caller.
  struct DepthGuard {
    Compiler* c;
    explicit DepthGuard(Compiler* comp) : c(comp) {
      if (++c->depth_ > kMaxNesting * 4) throw CompileError{"program nested too deeply to compile"};
    }
    ~DepthGuard() { --c->depth_; }
  };

  int NewBody() {
    int b = bodies_++;
    slots_[b] = 0;
    return b;
  }
  // Slots are counted per body, not per Env, and are not reused. In `.a as $x | .b as $y | .` the
  // root body gives $x [0 0] and $y [0 1], although each lives in an Env of its own.
  VariableRef NewVar(const EnvPtr& env) { return VariableRef{env->body, slots_[env->body]++}; }

  // Returns the index of the new instruction so that Patch can set its target later. An index
  // stays valid when the list grows, while a reference into it might not.
  std::size_t Emit(Op op, Operand v = std::monostate{}) {
    code_.emplace_back(op, std::move(v));
    return code_.size() - 1;
  }
  std::int64_t Here() const { return static_cast<std::int64_t>(code_.size()); }
  void Patch(std::size_t at, std::int64_t target) { code_[at].MutableValue() = target; }

  // Opens a nested scope in the same body, so its variables share the frame of the outer ones.
  // Code that runs in a frame of its own must replace body with a NewBody number afterwards.
  static std::shared_ptr<Env> Child(const EnvPtr& env) {
    auto e = std::make_shared<Env>();
    e->parent = env;
    e->body = env->body;
    return e;
  }

  static const VariableRef* FindVar(const EnvPtr& env, const std::string& name) {
    for (const Env* e = env.get(); e; e = e->parent.get()) {
      auto it = e->vars.find(name);
      if (it != e->vars.end()) return &it->second;
    }
    return nullptr;
  }
  static bool FindLabel(const EnvPtr& env, const std::string& name) {
    for (const Env* e = env.get(); e; e = e->parent.get())
      if (e->labels.count(name)) return true;
    return false;
  }
  // A user definition or a parameter: (function, null) or (null, parameter).
  static std::pair<std::shared_ptr<Function>, const VariableRef*> FindFunc(const EnvPtr& env, const std::string& name,
                                                                           std::size_t arity) {
    std::string key = FuncKey(name, arity);
    // Walks outwards, so the innermost binding wins. Parameters take no arguments here and are
    // therefore tried for arity 0 only, before the functions of the same Env.
    for (const Env* e = env.get(); e; e = e->parent.get()) {
      if (arity == 0) {
        auto p = e->params.find(name);
        if (p != e->params.end()) return {nullptr, &p->second};
      }
      auto it = e->funcs.find(key);
      if (it != e->funcs.end()) return {it->second, nullptr};
    }
    return {nullptr, nullptr};
  }

  // ---- constants

  static std::optional<Value> NumberValue(double x) {
    // Whole numbers become integers: 3.0 turns into 3, while 2.5 stays a double. The bound lies
    // just under 2^63, so the cast cannot overflow; infinity fails the bound, and NaN fails the
    // first comparison.
    if (x == std::trunc(x) && std::fabs(x) < 9.2e18) return Value{static_cast<std::int64_t>(x)};
    return Value{x};
  }
  // Evaluates a node at compile time if it gives exactly one value whatever its input, and returns
  // nullopt otherwise. One part that is not constant makes the whole array or object not constant.
  static std::optional<Value> ConstOf(const Node& n) {
    switch (n.kind) {
      case NodeKind::Literal:
        if (auto d = n.literal.Float()) return NumberValue(*d);
        return n.literal;
      case NodeKind::Negate: {
        auto v = ConstOf(*n.kids[0]);
        if (!v) return std::nullopt;
        if (auto i = v->Int()) return NumberValue(-static_cast<double>(*i));
        if (auto d = v->Float()) return Value{-*d};
        // Only numbers are negated here. Something like -"a" is left to _negate when the program
        // runs.
        return std::nullopt;
      }
      case NodeKind::Array: {
        Array a;
        // `[]` has no child node, so this check must come before the child is dereferenced.
        if (!n.kids[0]) return MakeArray({});
        std::vector<const Node*> items;
        Flatten(*n.kids[0], items);
        for (auto* it : items) {
          auto v = ConstOf(*it);
          if (!v) return std::nullopt;
          a.push_back(*v);
        }
        return MakeArray(std::move(a));
      }
      case NodeKind::Object: {
        Object o;
        for (auto& e : n.entries) {
          // A computed key may give several outputs or none, so only literal text keys can be
          // folded.
          if (e.key->kind != NodeKind::Literal || !e.key->literal.Text()) return std::nullopt;
          auto v = ConstOf(*e.value);
          if (!v) return std::nullopt;
          // A repeated key keeps its last value: {"a": 1, "a": 2} folds to {"a": 2}.
          o[*e.key->literal.Text()] = *v;
        }
        return MakeObject(std::move(o));
      }
      default: return std::nullopt;
    }
  }
  // Lists the operands of nested commas from left to right, so `1, (2, 3)` gives 1, 2, 3, the
  // order in which the array would collect them.
  static void Flatten(const Node& n, std::vector<const Node*>& out) {
    if (n.kind == NodeKind::Binary && n.name == ",") {
      Flatten(*n.kids[0], out);
      Flatten(*n.kids[1], out);
    } else {
      out.push_back(&n);
    }
  }

  // ---- helpers for common layouts

  // Leaves the output of `n` applied to the value of `in` on top, keeping the stack below.
  void GenOn(const VariableRef& in, const Node& n, const EnvPtr& env) {
    // A constant needs no input, so it is pushed directly. Push adds a value to the stack, whereas
    // Const, used in Gen, replaces the input on top.
    if (auto c = ConstOf(n)) {
      Emit(Op::Push, *c);
      return;
    }
    Emit(Op::Load, in);
    Gen(n, env);
  }

  // A native call with jq arguments `args` applied to the input on top of the stack.
  void GenNative(const std::string& name, const std::vector<const Node*>& args, const EnvPtr& env) {
    if (!args.empty()) {
      VariableRef in = NewVar(env);
      Emit(Op::Store, in);
      // Arguments are pushed last to first and the input goes on top, the layout each native call
      // here relies on. The last argument is thus the outer loop: `(1,2) + (10,20)` pushes 10
      // first and gives 11, 12, 21, 22, as jq does.
      for (std::size_t i = args.size(); i-- > 0;) {
        // jq evaluates the replacement of sub and gsub on each match's capture object, not on
        // the input: here on a value nothing is known about, which covers every capture object.
        if (i == 1 && (name == "sub" || name == "gsub") && !ConstOf(*args[i])) {
          Emit(Op::PushPC);
          Gen(*args[i], env);
          continue;
        }
        GenOn(in, *args[i], env);
      }
      Emit(Op::Load, in);
    }
    Emit(Op::Call, NativeCall{name, static_cast<std::int64_t>(args.size()), name});
  }

  // ---- expressions

  void Gen(const Node& n, const EnvPtr& env) {
    DepthGuard g(this);
    switch (n.kind) {
      case NodeKind::Identity: return;
      // `..` is resolved as a call of recurse/0, by the same lookup as a written call.
      case NodeKind::RecurseAll: return GenCall("recurse", {}, env, n);
      case NodeKind::Field:
        Gen(*n.kids[0], env);
        Emit(Op::Index, Value{n.name});
        return;
      case NodeKind::Index: return GenIndex(n, env);
      case NodeKind::Slice: return GenSlice(n, env);
      case NodeKind::Iterate:
        Gen(*n.kids[0], env);
        Emit(Op::Iter);
        return;
      case NodeKind::Try: return GenTry(n, env);
      case NodeKind::Literal:
      case NodeKind::Array:
      case NodeKind::Object:
        if (auto c = ConstOf(n)) {
          Emit(Op::Const, *c);
          return;
        }
        // An empty array is constant and has returned above, so kids[0] is set here.
        if (n.kind == NodeKind::Array) return GenCollect(*n.kids[0], env);
        return GenObject(n, env);
      case NodeKind::String: return GenString(n, env);
      case NodeKind::Format: {
        auto lit = std::make_shared<Node>();
        lit->kind = NodeKind::Literal;
        lit->literal.v = n.name;
        GenNative("format", {lit.get()}, env);
        return;
      }
      case NodeKind::Binary: return GenBinary(n, env);
      case NodeKind::Negate:
        if (auto c = ConstOf(n)) {
          Emit(Op::Const, *c);
          return;
        }
        Gen(*n.kids[0], env);
        Emit(Op::Call, NativeCall{"_negate", 0, "_negate"});
        return;
      case NodeKind::Bind: return GenBind(n, env);
      case NodeKind::Reduce: return GenReduce(n, env);
      case NodeKind::Foreach: return GenForeach(n, env);
      case NodeKind::If: {
        // The condition consumes one copy of the input and the jump consumes its result, which
        // leaves the original input on top for whichever branch runs.
        Emit(Op::Dup);
        Gen(*n.kids[0], env);
        auto j = Emit(Op::JumpIfNot, std::int64_t{0});
        Gen(*n.kids[1], env);
        auto e = Emit(Op::Jump, std::int64_t{0});
        Patch(j, Here());
        // Without an else branch no code is emitted, and the input passes through unchanged.
        if (n.kids[2]) Gen(*n.kids[2], env);
        Patch(e, Here());
        return;
      }
      case NodeKind::Label: {
        auto child = Child(env);
        child->labels.insert(n.name);
        Emit(Op::ForkLabel);
        Gen(*n.kids[0], child);
        return;
      }
      case NodeKind::Break:
        // The label is checked while compiling only. The instruction carries no label name, it
        // just ends the current path.
        if (!FindLabel(env, n.name)) throw CompileError{"$*label-" + n.name + " is not defined"};
        Emit(Op::Backtrack);
        return;
      case NodeKind::Call: return GenCall(n.name, n.kids, env, n);
      case NodeKind::Var: {
        const VariableRef* v = FindVar(env, n.name);
        // A variable the program itself binds as $ENV is found first. Otherwise the environment is
        // a value unknown at compile time.
        if (!v && n.name == "ENV") {
          Emit(Op::Pop);
          Emit(Op::PushPC);
          return;
        }
        if (!v) throw CompileError{"$" + n.name + " is not defined"};
        // A variable ignores its input, but the input still has to leave the stack so that one
        // value replaces one value.
        Emit(Op::Pop);
        Emit(Op::Load, *v);
        return;
      }
      case NodeKind::Loc: {
        Object o;
        o["file"] = Value{std::string("<stdin>")};
        o["line"] = Value{std::int64_t{n.line}};
        Emit(Op::Const, MakeObject(std::move(o)));
        return;
      }
      case NodeKind::FuncDef: {
        // Each definition gets an Env of its own, so only the code after it, and its own body,
        // sees it. When a name is defined twice, code between the two still uses the first. No
        // instructions are emitted until a call needs the function.
        auto child = Child(env);
        auto f = std::make_shared<Function>();
        f->def = n.def;
        f->env = child;  // a function sees itself, for recursion
        keep_.push_back(child);
        child->funcs[FuncKey(n.def->name, n.def->params.size())] = f;
        Gen(*n.kids[0], child);
        return;
      }
    }
  }

  void GenIndex(const Node& n, const EnvPtr& env) {
    const Node& key = *n.kids[1];
    if (key.kind == NodeKind::Literal) {
      if (auto s = key.literal.Text()) {
        Gen(*n.kids[0], env);
        Emit(Op::Index, Value{*s});
        return;
      }
      if (auto d = key.literal.Float()) {
        Gen(*n.kids[0], env);
        Emit(Op::IndexArray, *NumberValue(*d));
        return;
      }
    }
    // The key runs on the input of the whole expression, not on the value being indexed: in
    // `.a[.b]` both .a and .b start from the same input, so that input is saved first.
    VariableRef in = NewVar(env);
    Emit(Op::Store, in);
    GenOn(in, key, env);
    GenOn(in, *n.kids[0], env);
    // _index takes its target and key as arguments. The null fills the input position that a
    // native call has on top of the stack.
    Emit(Op::Push, Value{});
    Emit(Op::Call, NativeCall{"_index", 2, "_index"});
  }

  void GenSlice(const Node& n, const EnvPtr& env) {
    // Tells three cases apart: a missing bound gives null, a constant number or null gives itself,
    // and anything else gives nullopt, which forces the general form below.
    auto bound = [](const NodePtr& b) -> std::optional<Value> {
      if (!b) return Value{};
      auto c = ConstOf(*b);
      if (c && (c->IsNull() || c->Int() || c->Float())) return c;
      return std::nullopt;
    };
    auto from = bound(n.kids[1]);
    auto to = bound(n.kids[2]);
    if (from && to) {
      Gen(*n.kids[0], env);
      Object o;
      o["start"] = *from;
      o["end"] = *to;
      // `.[2:]` becomes one indexarray with {"start": 2, "end": null}.
      Emit(Op::IndexArray, MakeObject(std::move(o)));
      return;
    }
    VariableRef in = NewVar(env);
    Emit(Op::Store, in);
    // The end is pushed before the start, because arguments go last to first for _slice(target;
    // start; end). A missing bound must still push null to keep the count at three.
    for (const NodePtr& b : {n.kids[2], n.kids[1]}) {
      if (b) {
        GenOn(in, *b, env);
      } else {
        Emit(Op::Push, Value{});
      }
    }
    GenOn(in, *n.kids[0], env);
    Emit(Op::Push, Value{});
    Emit(Op::Call, NativeCall{"_slice", 3, "_slice"});
  }

  void GenTry(const Node& n, const EnvPtr& env) {
    // An error in the body resumes at the patched target. The body's code is closed by forktryend
    // before control leaves it, so errors in whatever follows the try are not part of it.
    auto f = Emit(Op::ForkTryBegin, std::int64_t{0});
    Gen(*n.kids[0], env);
    Emit(Op::ForkTryEnd);
    auto e = Emit(Op::Jump, std::int64_t{0});
    Patch(f, Here());
    if (n.kids[1]) {
      // The handler's input is the error's message, of which nothing is known.
      Emit(Op::Pop);
      Emit(Op::PushPC);
      Gen(*n.kids[1], env);
    } else {
      // Without a handler, as in `.a?`, an error gives no output at all.
      Emit(Op::Backtrack);
    }
    Patch(e, Here());
  }

  void GenCollect(const Node& body, const EnvPtr& env) {
    VariableRef a = NewVar(env);
    // The copy is turned into the empty array and stored, which leaves the input on top for the
    // body. The array is made anew on each pass, so an enclosing loop does not add to an earlier
    // result.
    Emit(Op::Dup);
    Emit(Op::Const, MakeArray({}));
    Emit(Op::Store, a);
    auto f = Emit(Op::Fork, std::int64_t{0});
    Gen(body, env);
    Emit(Op::Append, a);
    // Going back after each append makes the body produce its next output. When it has none left,
    // the fork resumes at its target with the input on top again, which is dropped for the
    // finished array. A body without outputs therefore gives [].
    Emit(Op::Backtrack);
    Patch(f, Here());
    Emit(Op::Pop);
    Emit(Op::Load, a);
  }

  void GenObject(const Node& n, const EnvPtr& env) {
    VariableRef in = NewVar(env);
    Emit(Op::Store, in);
    for (auto& e : n.entries) {
      if (e.key->kind == NodeKind::Literal && e.key->literal.Text()) {
        Emit(Op::Push, Value{*e.key->literal.Text()});
      } else {
        GenOn(in, *e.key, env);
      }
      GenOn(in, *e.value, env);
    }
    // Takes one key and one value per entry off the stack, so the loop above must leave exactly
    // two values for each.
    Emit(Op::Object, static_cast<std::int64_t>(n.entries.size()));
  }

  // "a\(x)b" is "a" + (x | tostring) + "b"; with a format, (x | format(name)).
  void GenString(const Node& n, const EnvPtr& env) {
    std::vector<NodePtr> pieces;
    for (auto& p : n.parts) {
      if (!p.expr) {
        auto lit = std::make_shared<Node>();
        lit->kind = NodeKind::Literal;
        lit->literal.v = p.text;
        pieces.push_back(lit);
        continue;
      }
      auto conv = std::make_shared<Node>();
      conv->kind = NodeKind::Call;
      if (n.name.empty()) {
        conv->name = "tostring";
      } else {
        conv->name = "format";
        auto lit = std::make_shared<Node>();
        lit->kind = NodeKind::Literal;
        lit->literal.v = n.name;
        conv->kids = {lit};
      }
      auto pipe = std::make_shared<Node>();
      pipe->kind = NodeKind::Binary;
      pipe->name = "|";
      pipe->kids = {p.expr, conv};
      pieces.push_back(pipe);
    }
    if (pieces.empty()) {
      Emit(Op::Const, Value{std::string()});
      return;
    }
    NodePtr acc = pieces[0];
    // Joins the pieces from the left, so three pieces make ((a + b) + c). Each join adds a level
    // of nesting, which counts towards the limit in DepthGuard.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      auto plus = std::make_shared<Node>();
      plus->kind = NodeKind::Binary;
      plus->name = "+";
      plus->kids = {acc, pieces[i]};
      acc = plus;
    }
    if (pieces.size() == 1 && pieces[0]->kind != NodeKind::Literal) {
      // A lone interpolation is still a string: "\(1)" is "1".
      auto plus = std::make_shared<Node>();
      plus->kind = NodeKind::Binary;
      plus->name = "+";
      auto empty = std::make_shared<Node>();
      empty->kind = NodeKind::Literal;
      empty->literal.v = std::string();
      plus->kids = {empty, acc};
      acc = plus;
    }
    Gen(*acc, env);
  }

  // Returns null for an operator that is not a plain native call; at the one place it is used,
  // those are the assignments.
  static const char* OperatorNative(const std::string& op) {
    static const std::map<std::string, const char*> kOps = {
        {"+", "_plus"},      {"-", "_minus"},     {"*", "_multiply"}, {"/", "_divide"},
        {"%", "_modulo"},    {"==", "_equal"},    {"!=", "_notequal"}, {"<", "_less"},
        {"<=", "_lesseq"},   {">", "_greater"},   {">=", "_greatereq"}};
    auto it = kOps.find(op);
    return it == kOps.end() ? nullptr : it->second;
  }

  void GenBinary(const Node& n, const EnvPtr& env) {
    const std::string& op = n.name;
    const Node& a = *n.kids[0];
    const Node& b = *n.kids[1];
    if (op == "|") {
      Gen(a, env);
      Gen(b, env);
      return;
    }
    if (op == ",") {
      // The left side runs first. Once its outputs are used up, the fork resumes at the right side
      // with the same input, and both sides meet after the second one.
      auto f = Emit(Op::Fork, std::int64_t{0});
      Gen(a, env);
      auto e = Emit(Op::Jump, std::int64_t{0});
      Patch(f, Here());
      Gen(b, env);
      Patch(e, Here());
      return;
    }
    if (op == "//") {
      auto f = Emit(Op::ForkAlt, std::int64_t{0});
      Gen(a, env);
      Emit(Op::Dup);
      auto j = Emit(Op::JumpIfNot, std::int64_t{0});
      auto e = Emit(Op::Jump, std::int64_t{0});
      Patch(j, Here());
      // A false or null output goes back into the left side instead of jumping to the right one,
      // so `(null, 2) // 3` tries 2 before it considers 3.
      Emit(Op::Backtrack);
      Patch(f, Here());
      Gen(b, env);
      Patch(e, Here());
      return;
    }
    if (op == "and" || op == "or") {
      // Both operands need the same input, and the right one is evaluated only if the left does
      // not settle the result. The jumps consume the operands, so a fresh true or false is pushed:
      // `1 and 2` gives true, not 2.
      VariableRef in = NewVar(env);
      Emit(Op::Store, in);
      Emit(Op::Load, in);
      Gen(a, env);
      std::vector<std::size_t> toFalse, toTrue;
      if (op == "and") {
        toFalse.push_back(Emit(Op::JumpIfNot, std::int64_t{0}));
        Emit(Op::Load, in);
        Gen(b, env);
        toFalse.push_back(Emit(Op::JumpIfNot, std::int64_t{0}));
        Emit(Op::Push, Value{true});
        auto e = Emit(Op::Jump, std::int64_t{0});
        for (auto j : toFalse) Patch(j, Here());
        Emit(Op::Push, Value{false});
        Patch(e, Here());
      } else {
        auto j1 = Emit(Op::JumpIfNot, std::int64_t{0});
        Emit(Op::Push, Value{true});
        auto e1 = Emit(Op::Jump, std::int64_t{0});
        Patch(j1, Here());
        Emit(Op::Load, in);
        Gen(b, env);
        auto j2 = Emit(Op::JumpIfNot, std::int64_t{0});
        Emit(Op::Push, Value{true});
        auto e2 = Emit(Op::Jump, std::int64_t{0});
        Patch(j2, Here());
        Emit(Op::Push, Value{false});
        Patch(e1, Here());
        Patch(e2, Here());
      }
      return;
    }
    if (const char* native = OperatorNative(op)) {
      GenNative(native, {&a, &b}, env);
      return;
    }
    // Assignments: a = b is _assign(a; b); a |= b is _modify(a; b); a op= b binds b first and
    // then updates every path of a with `. op $x`.
    auto call = std::make_shared<Node>();
    call->kind = NodeKind::Call;
    call->line = n.line;
    if (op == "=") {
      call->name = "_assign";
      call->kids = {n.kids[0], n.kids[1]};
      return Gen(*call, env);
    }
    if (op == "|=") {
      call->name = "_modify";
      call->kids = {n.kids[0], n.kids[1]};
      return Gen(*call, env);
    }
    // Drops the trailing `=`: `+=` gives `+` and `//=` gives `//`.
    std::string inner = op.substr(0, op.size() - 1);
    auto var = std::make_shared<Node>();
    var->kind = NodeKind::Var;
    var->name = "*rhs";  // cannot be written in a program, so it never shadows a user variable
    auto update = std::make_shared<Node>();
    update->kind = NodeKind::Binary;
    update->name = inner;
    update->kids = {std::make_shared<Node>(), var};
    call->name = "_modify";
    call->kids = {n.kids[0], update};
    auto pat = std::make_shared<Pattern>();
    pat->kind = PatternKind::Var;
    pat->name = "*rhs";
    auto bind = std::make_shared<Node>();
    bind->kind = NodeKind::Bind;
    bind->patterns = {pat};
    // `.a += .b` becomes `.b as $x | _modify(.a; . + $x)`. The right side thus sees the whole
    // input rather than the value being updated, and if it has several outputs, each starts an
    // update of its own.
    bind->kids = {n.kids[1], call};
    Gen(*bind, env);
  }

  // ---- patterns

  static void PatternVars(const Pattern& p, std::vector<std::string>& out) {
    // Keeps each name once, in order of first appearance, since a pattern may use a variable
    // twice.
    auto add = [&](const std::string& v) {
      if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    };
    switch (p.kind) {
      case PatternKind::Var: add(p.name); break;
      case PatternKind::Array:
        for (auto& e : p.elements) PatternVars(*e, out);
        break;
      case PatternKind::Object:
        for (auto& e : p.entries) {
          if (!e.var.empty()) add(e.var);
          if (e.value) PatternVars(*e.value, out);
        }
        break;
    }
  }

  // Consumes the value on top of the stack, storing its parts in the pattern's variables, which
  // `env` already declares.
  void Destructure(const Pattern& p, const std::shared_ptr<Env>& env) {
    DepthGuard g(this);
    switch (p.kind) {
      // at() relies on BindPatterns having declared every variable of the pattern before any code
      // is generated for it.
      case PatternKind::Var: Emit(Op::Store, env->vars.at(p.name)); return;
      case PatternKind::Array:
        for (std::size_t i = 0; i < p.elements.size(); ++i) {
          // Each element works on a copy, since indexing and the nested pattern use it up. The
          // value itself is dropped after the loop, which also covers a pattern without elements.
          Emit(Op::Dup);
          Emit(Op::IndexArray, Value{static_cast<std::int64_t>(i)});
          Destructure(*p.elements[i], env);
        }
        Emit(Op::Pop);
        return;
      case PatternKind::Object:
        for (auto& e : p.entries) {
          Emit(Op::Dup);
          // `{$a}` uses the variable's name as the key. With a nested pattern, as in `{$a: [$b]}`,
          // the value is copied so that it goes into $a and is taken apart too.
          if (!e.var.empty()) {
            Emit(Op::Index, Value{e.var});
            if (e.value) {
              Emit(Op::Dup);
              Emit(Op::Store, env->vars.at(e.var));
              Destructure(*e.value, env);
            } else {
              Emit(Op::Store, env->vars.at(e.var));
            }
            continue;
          }
          if (e.key->kind == NodeKind::Literal && e.key->literal.Text()) {
            Emit(Op::Index, Value{*e.key->literal.Text()});
          } else {
            // A computed key runs on the value being taken apart, so that value is stored to serve
            // both as the key's input and as the target of _index.
            VariableRef t = NewVar(env);
            Emit(Op::Store, t);
            GenOn(t, *e.key, env);
            Emit(Op::Load, t);
            Emit(Op::Push, Value{});
            Emit(Op::Call, NativeCall{"_index", 2, "_index"});
          }
          Destructure(*e.value, env);
        }
        Emit(Op::Pop);
        return;
    }
  }

  // Binds the value on top (consumed) to the patterns, forking over `?//` alternatives; returns
  // the environment that declares every variable of every alternative.
  std::shared_ptr<Env> BindPatterns(const std::vector<PatternPtr>& patterns, const EnvPtr& env) {
    auto child = Child(env);
    std::vector<std::vector<std::string>> varsOf(patterns.size());
    std::vector<std::string> all;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      PatternVars(*patterns[i], varsOf[i]);
      for (auto& v : varsOf[i])
        if (std::find(all.begin(), all.end(), v) == all.end()) all.push_back(v);
    }
    // Every variable gets a new slot, even when an outer one has the same name. An inner $x hides
    // the outer one without overwriting it, and the outer value is there again after the inner
    // scope.
    for (auto& v : all) child->vars[v] = NewVar(child);
    if (patterns.size() == 1) {
      Destructure(*patterns[0], child);
      return child;
    }
    std::vector<std::size_t> toBody;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      std::optional<std::size_t> fork;
      // All alternatives but the last fork to the next one. Resuming the fork brings back the
      // value on top, so each alternative starts from the same stack.
      if (i + 1 < patterns.size()) fork = Emit(Op::Fork, std::int64_t{0});
      // The body may name any variable, so those this alternative does not set become null. For `.
      // as [$a] ?// $b`, the first alternative sets $b to null and the second sets $a to null.
      for (auto& v : all) {
        if (std::find(varsOf[i].begin(), varsOf[i].end(), v) != varsOf[i].end()) continue;
        Emit(Op::Push, Value{});
        Emit(Op::Store, child->vars.at(v));
      }
      Destructure(*patterns[i], child);
      if (fork) {
        toBody.push_back(Emit(Op::Jump, std::int64_t{0}));
        Patch(*fork, Here());
      }
    }
    // The last alternative simply falls through to the body, and the others jump there.
    for (auto j : toBody) Patch(j, Here());
    return child;
  }

  void GenBind(const Node& n, const EnvPtr& env) {
    // The source and the pattern use up the copy, leaving the original input on top for the body.
    // The source is compiled in the outer environment, so in `$x as $x` the first $x is the outer
    // one.
    Emit(Op::Dup);
    Gen(*n.kids[0], env);
    auto child = BindPatterns(n.patterns, env);
    Gen(*n.kids[1], child);
  }

  void GenReduce(const Node& n, const EnvPtr& env) {
    VariableRef in = NewVar(env);
    Emit(Op::Store, in);
    // Two paths cover all lengths of the source. For `reduce .[] as $x (0; . + $x)`, the first
    // gives 0, the result with no steps; the second binds one $x and runs the update on an unknown
    // accumulator. Both leave one value on the stack where they meet.
    auto f = Emit(Op::Fork, std::int64_t{0});
    GenOn(in, *n.kids[1], env);
    auto e = Emit(Op::Jump, std::int64_t{0});
    Patch(f, Here());
    Emit(Op::Load, in);
    Gen(*n.kids[0], env);
    auto child = BindPatterns(n.patterns, env);
    Emit(Op::PushPC);  // the accumulator after any number of steps
    Gen(*n.kids[2], child);
    Patch(e, Here());
  }

  void GenForeach(const Node& n, const EnvPtr& env) {
    Gen(*n.kids[0], env);
    auto child = BindPatterns(n.patterns, env);
    // The state going into an update depends on the earlier steps, so it is pushed as unknown. The
    // update's output then goes through the extraction, if there is one.
    Emit(Op::PushPC);
    Gen(*n.kids[2], child);
    if (n.kids[3]) Gen(*n.kids[3], child);
  }

  // ---- calls

  void GenCall(const std::string& name, const std::vector<NodePtr>& args, const EnvPtr& env, const Node& at) {
    // Order of lookup: parameters and definitions in scope, special forms, the library, then
    // natives. A program can therefore redefine even `empty` or a library function for the code in
    // its scope.
    auto [fn, param] = FindFunc(env, name, args.size());
    if (param) {
      Emit(Op::Load, *param);
      Emit(Op::CallPC);
      return;
    }
    if (fn) return GenCompiledCall(fn, args, env);
    std::size_t arity = args.size();
    if (GenSpecial(name, args, env)) return;
    // Matches by name alone, so every arity of a skipped name becomes a native call, whether or
    // not Natives lists it.
    bool skip = std::find(opts_.skipLibraryExpansion.begin(), opts_.skipLibraryExpansion.end(), name) !=
                opts_.skipLibraryExpansion.end();
    if (!skip) {
      auto key = FuncKey(name, arity);
      auto lib = LibraryDefs().find(key);
      if (lib != LibraryDefs().end()) {
        // Compiling this function may add other library functions to the map while the reference
        // is in use. std::map keeps references valid on insertion; a container that moves its
        // elements would break this.
        auto& f = library_[key];
        if (!f) {
          f = std::make_shared<Function>();
          f->def = lib->second;
          // Library bodies resolve names from an Env without a parent, so a definition in the
          // program does not change what a library function calls.
          f->env = LibraryEnv();
        }
        return GenCompiledCall(f, args, env);
      }
    }
    if (skip || IsNative(name, static_cast<int>(arity))) {
      std::vector<const Node*> raw;
      for (auto& a : args) raw.push_back(a.get());
      GenNative(name, raw, env);
      return;
    }
    (void)at;
    throw CompileError{name + "/" + std::to_string(arity) + " is not defined"};
  }

  EnvPtr LibraryEnv() {
    if (!libraryEnv_) {
      auto e = std::make_shared<Env>();
      e->body = NewBody();
      libraryEnv_ = e;
    }
    return libraryEnv_;
  }
  EnvPtr libraryEnv_;

  // Returns true if the name was handled here, even when that took no instructions, and false to
  // let the lookup in GenCall go on.
  bool GenSpecial(const std::string& name, const std::vector<NodePtr>& args, const EnvPtr& env) {
    std::size_t arity = args.size();
    if ((name == "empty" && arity == 0) || (name == "error" && arity <= 1) || (name == "halt" && arity == 0) ||
        (name == "halt_error" && arity <= 1)) {
      // These give no output, so the path just ends. An argument, as in `error("x")`, is not
      // compiled.
      Emit(Op::Backtrack);
      return true;
    }
    // These pass their input on unchanged, which needs no code.
    if ((name == "debug" || name == "stderr") && arity <= 1) return true;
    if ((name == "input" || name == "inputs") && arity == 0)
      throw CompileError{name + " is not supported: a program cannot read further inputs"};
    if (name == "path" && arity == 1) {
      // Only the path taken matters, so the value it leads to is dropped before pathend.
      Emit(Op::PathBegin);
      Gen(*args[0], env);
      Emit(Op::Pop);
      Emit(Op::PathEnd);
      return true;
    }
    if ((name == "env" || name == "$__prog_args") && arity == 0) {
      Emit(Op::Pop);
      Emit(Op::PushPC);
      return true;
    }
    return false;
  }

  void GenCompiledCall(const std::shared_ptr<Function>& f, const std::vector<NodePtr>& args, const EnvPtr& env) {
    // The body is emitted right here, in the middle of the caller's code, and must come before the
    // arguments are pushed because the call needs its entry. Later calls reuse that entry.
    if (f->entry < 0) CompileFunction(*f);
    for (auto& a : args) {
      // An argument that is just a parameter of the surrounding function is passed on as it is.
      // Wrapping it in a new closure would add one more layer at each level of a recursive call.
      if (a->kind == NodeKind::Call && a->kids.empty()) {
        auto [fn, param] = FindFunc(env, a->name, 0);
        if (param) {
          Emit(Op::Load, *param);
          continue;
        }
      }
      // The closure's code lies inline, so normal flow jumps over it and then pushes its entry as
      // the argument.
      auto skip = Emit(Op::Jump, std::int64_t{0});
      std::int64_t entry = Here();
      // A closure runs in a frame of its own, pushed by callpc, but sees the caller's bindings.
      auto child = Child(env);
      child->body = NewBody();
      Gen(*a, child);
      Emit(Op::Ret);
      Patch(skip, Here());
      Emit(Op::PushPC, entry);
    }
    // An integer operand makes this a call into compiled code, where GenNative passes a
    // NativeCall. The arguments lie above the input, the last one on top.
    Emit(Op::Call, f->entry);
  }

  void CompileFunction(Function& f) {
    auto skip = Emit(Op::Jump, std::int64_t{0});
    // Must be set before the body is compiled: a recursive call then finds the entry and emits a
    // plain call, where -1 would start compiling the same function again without end.
    f.entry = Here();
    // The parent is the Env of the definition, not of the caller, so the body sees the names that
    // were in scope where it was written.
    auto body = Child(f.env.lock());
    body->body = NewBody();
    const auto& params = f.def->params;
    std::vector<VariableRef> slots(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) slots[i] = NewVar(body);
    Emit(Op::Scope);
    // The last argument is on top of the stack, so the slots are filled in reverse. What remains
    // on top is the function's input.
    for (std::size_t i = params.size(); i-- > 0;) Emit(Op::Store, slots[i]);
    for (std::size_t i = 0; i < params.size(); ++i) {
      // A `$x` parameter is declared both as the filter x and, in the next loop, as the variable
      // $x.
      std::string pname = params[i][0] == '$' ? params[i].substr(1) : params[i];
      body->params[pname] = slots[i];
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (params[i][0] != '$') continue;
      VariableRef v = NewVar(body);
      body->vars[params[i].substr(1)] = v;
      // Evaluates the argument on a copy of the input and keeps its value. If an argument has
      // several outputs, the rest of the function runs once for each, with the first such
      // parameter as the outermost loop.
      Emit(Op::Dup);
      Emit(Op::Load, slots[i]);
      Emit(Op::CallPC);
      Emit(Op::Store, v);
    }
    Gen(*f.def->body, body);
    Emit(Op::Ret);
    Patch(skip, Here());
  }
};

}  // namespace

Result<Code> Compile(const Query& q, std::span<const CompileOption> options) {
  CompileOptions opts;
  for (auto& o : options)
    if (o) o(opts);
  // CompileError is used only inside this file and becomes an error result here. Other exceptions,
  // such as a failed allocation, pass through to the caller.
  try {
    Compiler c(opts);
    return Code(c.Run(q.Root()));
  } catch (const CompileError& e) {
    return std::unexpected(New(e.message));
  }
}

}  // namespace support::jq
