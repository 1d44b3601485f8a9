// Execution of parsed templates and the built-in functions.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "support/format.h"
#include "templating/internal/texttemplate/tree.h"

namespace templating::texttemplate {
namespace {

// Raised inside an execution and turned into its error at the top.
struct ExecError {
  // The complete message, location included. Execute returns it unchanged.
  support::Error error;
};
// Walk throws these for `{{break}}` and `{{continue}}`, and the innermost WalkRange catches them.
// Unwinding skips the scope cleanup of the If and With nodes in between, so WalkRange cuts the
// variable stack itself.
struct BreakSignal {};
struct ContinueSignal {};

// IsBuiltin answers from this list while EvalFunction dispatches by name in its own branches. A
// new built-in needs both, or it ends in "is not a defined function".
const char* const kBuiltins[] = {"and", "call", "html", "index", "slice", "js", "len", "not", "or", "print",
                                 "printf", "println", "urlquery", "eq", "ge", "gt", "le", "lt", "ne"};

// The comparison class of a value. Invalid gathers whatever has no basic class: no value, nil,
// lists, maps, references and functions. Eq and Lt must tell those apart themselves.
enum class Basic { Invalid, Bool, Int, Uint, Float, String };
Basic BasicOf(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Bool: return Basic::Bool;
    case Value::Kind::Int: return Basic::Int;
    case Value::Kind::Uint: return Basic::Uint;
    case Value::Kind::Float: return Basic::Float;
    case Value::Kind::String: return Basic::String;
    default: return Basic::Invalid;
  }
}

const support::Error kBadComparisonType = support::New("invalid type for comparison");
const support::Error kBadComparison = support::New("incompatible types for comparison");
const support::Error kNoComparison = support::New("missing argument for comparison");

// True as soon as `a` equals one operand of `rest`, tested from left to right. An incompatible
// operand is an error only when it is reached: `eq 1 1 "x"` is true, while `eq 1 "x" 1` fails at
// "x".
support::Result<bool> Eq(const Value& a, std::span<const Value> rest) {
  if (rest.empty()) return std::unexpected(kNoComparison);
  Basic k1 = BasicOf(a);
  for (const auto& b : rest) {
    Basic k2 = BasicOf(b);
    bool truth = false;
    if (k1 != k2) {
      // The sign is tested before the cast. Without that, -1 would turn into the largest 64-bit
      // unsigned number and could equal it.
      if (k1 == Basic::Int && k2 == Basic::Uint) truth = a.AsInt() >= 0 && static_cast<std::uint64_t>(a.AsInt()) == b.AsUint();
      else if (k1 == Basic::Uint && k2 == Basic::Int) truth = b.AsInt() >= 0 && a.AsUint() == static_cast<std::uint64_t>(b.AsInt());
      else if (a.IsValid() && b.IsValid() && !a.IsNil() && !b.IsNil()) return std::unexpected(kBadComparison);
      else truth = (!a.IsValid() || a.IsNil()) == (!b.IsValid() || b.IsNil());
    } else {
      switch (k1) {
        case Basic::Bool:
        case Basic::Int: truth = a.AsInt() == b.AsInt(); break;
        case Basic::Uint: truth = a.AsUint() == b.AsUint(); break;
        case Basic::Float: truth = a.AsFloat() == b.AsFloat(); break;
        case Basic::String: truth = a.AsString() == b.AsString(); break;
        case Basic::Invalid:
          // Nil and no value count as the same thing here, so they equal each other and differ
          // from any present value.
          if (a.IsNil() || b.IsNil() || !a.IsValid() || !b.IsValid()) {
            truth = (a.IsNil() || !a.IsValid()) == (b.IsNil() || !b.IsValid());
          } else if (a.kind() == Value::Kind::Ref && b.kind() == Value::Kind::Ref) {
            // Of the references, just records compare, and both must share one type descriptor,
            // which is checked by address. Lists and maps are refused even when both operands are
            // the same object.
            if (a.AsRef().Kind() != support::reflect::Kind::Record || &a.AsRef().Type() != &b.AsRef().Type())
              return std::unexpected(support::Errorf("non-comparable types %s, %s", a.TypeName(), b.TypeName()));
            truth = support::reflect::DeepEqual(a.AsRef(), b.AsRef());
          } else {
            return std::unexpected(support::Errorf("non-comparable type %s", a.TypeName()));
          }
          break;
      }
    }
    if (truth) return true;
  }
  return false;
}

// Strict order for ints, uints, floats and strings. The other ordering functions in EvalFunction
// derive from this one and Eq, so a type refused here is refused by `le`, `gt` and `ge` too.
support::Result<bool> Lt(const Value& a, const Value& b) {
  Basic k1 = BasicOf(a), k2 = BasicOf(b);
  if (k1 == Basic::Invalid || k2 == Basic::Invalid) return std::unexpected(kBadComparisonType);
  if (k1 != k2) {
    // A negative int is below every uint, so it is settled before the cast; -1 against 0 gives
    // true.
    if (k1 == Basic::Int && k2 == Basic::Uint) return a.AsInt() < 0 || static_cast<std::uint64_t>(a.AsInt()) < b.AsUint();
    if (k1 == Basic::Uint && k2 == Basic::Int) return b.AsInt() >= 0 && a.AsUint() < static_cast<std::uint64_t>(b.AsInt());
    return std::unexpected(kBadComparison);
  }
  switch (k1) {
    case Basic::Bool: return std::unexpected(kBadComparisonType);
    case Basic::Int: return a.AsInt() < b.AsInt();
    case Basic::Uint: return a.AsUint() < b.AsUint();
    case Basic::Float: return a.AsFloat() < b.AsFloat();
    case Basic::String: return a.AsString() < b.AsString();
    case Basic::Invalid: break;
  }
  return std::unexpected(kBadComparisonType);
}

// An index argument: an integer within [0, cap) (or [0, cap] for slices).
support::Result<std::size_t> IndexArg(const Value& i, std::size_t cap, bool inclusive) {
  std::int64_t x = 0;
  switch (i.kind()) {
    case Value::Kind::Int: x = i.AsInt(); break;
    // A uint above the signed 64-bit maximum turns negative here and is then rejected by the range
    // check below.
    case Value::Kind::Uint: x = static_cast<std::int64_t>(i.AsUint()); break;
    case Value::Kind::Invalid:
    case Value::Kind::Nil: return std::unexpected(support::New("cannot index slice/array with nil"));
    default: return std::unexpected(support::Errorf("cannot index slice/array with type %s", i.TypeName()));
  }
  // With a cap of 3, an element index may be 0 to 2, while a slice bound may also be 3, the
  // position just past the end. The negative test comes first because the casts after it assume x
  // >= 0.
  if (x < 0 || static_cast<std::uint64_t>(x) > cap || (!inclusive && static_cast<std::uint64_t>(x) == cap))
    return std::unexpected(support::Errorf("index out of range: %d", x));
  return static_cast<std::size_t>(x);
}

// Applies the indexes one after another, each to the result of the one before, so `index m "a" 2`
// looks up "a" and then takes element 2 of what it found. With no indexes the item itself comes
// back.
support::Result<Value> Index(const Value& item0, std::span<const Value> idx) {
  Value item = item0;
  if (!item.IsValid() || (item.IsNil() && !item.RefType())) return std::unexpected(support::New("index of untyped nil"));
  for (const auto& i : idx) {
    // Checked on each round, since a lookup that missed in the previous round leaves nil in
    // `item`.
    if (item.IsNil()) return std::unexpected(support::New("index of nil pointer"));
    if (item.kind() == Value::Kind::String) {
      auto x = IndexArg(i, item.Len(), false);
      if (!x) return std::unexpected(x.error());
      // Strings are indexed by byte and yield a number: `index "abc" 1` is 98. The step through
      // unsigned char keeps bytes above 127 from becoming negative.
      item = Value(static_cast<unsigned long long>(static_cast<unsigned char>(item.AsString()[*x])));
      continue;
    }
    if (item.IsListLike()) {
      auto x = IndexArg(i, item.Len(), false);
      if (!x) return std::unexpected(x.error());
      item = item.Element(*x);
      continue;
    }
    if (item.IsMapLike()) {
      if (item.kind() == Value::Kind::Map) {
        if (i.kind() != Value::Kind::String) {
          if (!i.IsValid() || i.IsNil()) return std::unexpected(support::New("value is nil; should be of type string"));
          return std::unexpected(support::Errorf("value has type %s; should be string", i.TypeName()));
        }
        // A missing key gives nil and not an error, so a template can test the result.
        auto f = item.Field(i.AsString());
        item = f && f->IsValid() ? *f : Value::Nil();
        continue;
      }
      Value found;
      bool hit = false;
      // Typed maps are searched entry by entry with Eq, so an int index can match a uint key. A
      // key that cannot be compared with the index counts as a miss, and its error is dropped.
      for (const auto& [k, v] : item.MapEntries()) {
        auto eq = Eq(k, std::span<const Value>(&i, 1));
        if (eq && *eq) {
          found = v;
          hit = true;
          break;
        }
      }
      // The nil for a miss carries the map's element type, so it is not taken for an untyped nil
      // later on.
      item = hit ? found : Value::Nil(item.AsRef().Type().Elem());
      continue;
    }
    return std::unexpected(support::Errorf("can't index item of type %s", item.TypeName()));
  }
  return item;
}

// Cuts strings by byte and copies the chosen elements of a list into a new List, so later changes
// to the source list's length or slots do not alter the result.
support::Result<Value> Slice(const Value& item, std::span<const Value> idx) {
  if (!item.IsValid() || (item.IsNil() && !item.RefType())) return std::unexpected(support::New("slice of untyped nil"));
  if (idx.size() > 3) return std::unexpected(support::Errorf("too many slice indexes: %d", idx.size()));
  bool is_string = item.kind() == Value::Kind::String;
  if (is_string && idx.size() == 3) return std::unexpected(support::New("cannot 3-index slice a string"));
  if (!is_string && !item.IsListLike()) return std::unexpected(support::Errorf("can't slice item of type %s", item.TypeName()));
  std::size_t cap = item.Len();
  // Omitted bounds keep these defaults. For `slice "abcdef" 1 3`, x becomes {1, 3, 6} and the
  // result is the two bytes from position 1, "bc". The third bound is only validated; it does not
  // change the result.
  std::size_t x[3] = {0, item.Len(), item.Len()};
  for (std::size_t i = 0; i < idx.size(); ++i) {
    auto v = IndexArg(idx[i], cap, true);
    if (!v) return std::unexpected(v.error());
    x[i] = *v;
  }
  // The substr and the loop below rely on this order: x[1] - x[0] is unsigned and would wrap if
  // the bounds were reversed.
  if (x[0] > x[1]) return std::unexpected(support::Errorf("invalid slice index: %d > %d", x[0], x[1]));
  if (idx.size() == 3 && x[1] > x[2]) return std::unexpected(support::Errorf("invalid slice index: %d > %d", x[1], x[2]));
  if (is_string) return Value(item.AsString().substr(x[0], x[1] - x[0]));
  List out;
  for (std::size_t i = x[0]; i < x[1]; ++i) out.push_back(item.Element(i));
  return Value(std::move(out));
}

// fmt's Sprint: a blank between operands when neither is a text.
std::string Sprint(std::span<const Value> args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Both neighbours must be something other than text to get a blank: the operands 1, 2, "a", 3
    // print as "1 2a3".
    if (i > 0 && args[i].kind() != Value::Kind::String && args[i - 1].kind() != Value::Kind::String) out += ' ';
    out += PrintValue(args[i]);
  }
  return out;
}
// Unlike Sprint, puts a blank between all operands, texts included, and ends with a line break.
std::string Sprintln(std::span<const Value> args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ' ';
    out += PrintValue(args[i]);
  }
  return out + "\n";
}
// The text html, js and urlquery escape: a nil argument reads "<no value>" there.
std::string ArgsText(std::span<const Value> args) {
  // A single text is passed on directly, which skips the copy and the formatting below.
  if (args.size() == 1 && args[0].kind() == Value::Kind::String) return args[0].AsString();
  // The arguments are read-only, so the nils are replaced in a copy. The replacement is a text, so
  // Sprint puts no blank beside it: nil and 1 read "<no value>1".
  std::vector<Value> shown(args.begin(), args.end());
  for (auto& v : shown)
    if (!v.IsValid() || (v.IsNil() && !v.RefType())) v = Value("<no value>");
  return Sprint(shown);
}

// The process's method hook: set at start-up, read by every execution.
std::atomic<const MethodHook*> g_methods{nullptr};
// Returns an empty hook when none is set, so the caller tests its two functions instead of a
// pointer.
const MethodHook& Methods() {
  static const MethodHook kNone;
  // The acquire pairs with the release store in SetMethodHook, so a reader that sees the pointer
  // also sees the complete hook behind it.
  const MethodHook* h = g_methods.load(std::memory_order_acquire);
  return h ? *h : kNone;
}

// One execution of one template tree. Walk handles the nodes that produce output or control flow,
// and the Eval methods compute values for it. A nested template gets its own State with its own
// variables and error position, but appends to the same output string. Errors leave as ExecError,
// so no method has to pass them back by hand.
class State {
 public:
  State(const TemplateSet& set, const Tree* tree, std::string& out) : set_(set), tree_(tree), out_(out) {}

  // "$" lies at the bottom of the variable stack and stays there for the whole run. The tree's
  // root must not be null; Execute and WalkTemplate check that first.
  void Run(const Value& dot) {
    vars_.push_back({"$", dot});
    Walk(dot, tree_->root.get());
  }

 private:
  // `vars_` is a stack: a scope notes the size on entry and cuts back to it on exit.
  struct Var {
    std::string name;
    Value value;
  };

  // Throws an error located at the node last given to At. The line counts from 1 and the column,
  // in bytes, from 0: for the text "ab\n{{x}}" and position 5, the line break is at 2, so the
  // result is 2:2.
  [[noreturn]] void Fail(const std::string& msg) {
    std::string loc;
    if (node_) {
      const std::string& text = *tree_->text;
      // The position is capped at the text's length so that the view cannot run past the buffer.
      std::string_view before(text.data(), std::min(node_->pos, text.size()));
      std::size_t nl = before.rfind('\n');
      std::size_t col = nl == std::string_view::npos ? before.size() : before.size() - (nl + 1);
      int line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
      throw ExecError{support::New(support::Sprintf("template: %s:%d:%d: executing %q at <%s>: %s", tree_->parse_name,
                                                    line, col, tree_->name, node_->String(), msg))};
    }
    throw ExecError{support::New(support::Sprintf("template: %s: %s", tree_->name, msg))};
  }
  // Remembers where a failure should be reported. Evaluating operands moves this mark and nothing
  // restores it, so code that fails after evaluating something must call At again to point at its
  // own node.
  void At(const Node* n) { node_ = n; }

  // Renders one node, recursing into lists and branches. Text goes straight to the output, so
  // whatever was written before an error stays there.
  void Walk(const Value& dot, const Node* n) {
    switch (n->type) {
      case Node::Type::Action: {
        Value v = EvalPipeline(dot, n->pipe.get());
        // A pipeline that declares or assigns a variable prints nothing.
        if (n->pipe->decl.empty()) PrintOut(n, v);
        return;
      }
      case Node::Type::Break: throw BreakSignal{};
      case Node::Type::Continue: throw ContinueSignal{};
      case Node::Type::If:
      case Node::Type::With: {
        // Taken before the pipeline runs, so a variable declared in the condition is visible in
        // both branches and gone after the end.
        std::size_t mark = vars_.size();
        Value v = EvalPipeline(dot, n->pipe.get());
        // `with` makes the tested value the new dot, but its else branch keeps the old one.
        if (v.Truth()) Walk(n->type == Node::Type::With ? v : dot, n->list.get());
        else if (n->else_list) Walk(dot, n->else_list.get());
        vars_.resize(mark);
        return;
      }
      case Node::Type::List:
        for (const auto& c : n->nodes) Walk(dot, c.get());
        return;
      case Node::Type::Range: WalkRange(dot, n); return;
      case Node::Type::Template: WalkTemplate(dot, n); return;
      case Node::Type::Text: out_ += n->text; return;
      default: At(n); Fail("unknown node: " + n->String());
    }
  }

  // Runs the body once per element with the element as dot. Loop variables are pushed once, by
  // EvalPipeline, and overwritten for each pass.
  void WalkRange(const Value& dot, const Node* r) {
    At(r);
    // Two marks are needed: `outer` lies below the loop variables and removes them at the end,
    // while `mark` lies above them and keeps them from one pass to the next.
    std::size_t outer = vars_.size();
    Value val = EvalPipeline(dot, r->pipe.get());
    std::size_t mark = vars_.size();
    bool visited = false;
    auto one = [&](const Value& index, const Value& elem) -> bool {
      const auto& decl = r->pipe->decl;
      if (!decl.empty()) {
        if (r->pipe->is_assign) SetVar(decl.size() > 1 ? decl[0] : decl[0], decl.size() > 1 ? index : elem);
        else vars_[vars_.size() - 1].value = elem;
      }
      // With two names the stack ends in index, element, in order of declaration. That is why the
      // element goes to the last slot and the index to the one before it.
      if (decl.size() > 1) {
        if (r->pipe->is_assign) SetVar(decl[1], elem);
        else vars_[vars_.size() - 2].value = index;
      }
      bool stop = false;
      try {
        Walk(elem, r->list.get());
      } catch (const ContinueSignal&) {
      } catch (const BreakSignal&) {
        stop = true;
      }
      // Drops variables declared in the body, also when break or continue left it early. Without
      // this the slots counted from the top above would hit the wrong variables on the next pass.
      vars_.resize(mark);
      return !stop;
    };
    if (val.IsListLike()) {
      // The length is read once, while the elements are fetched as the loop reaches them.
      std::size_t n = val.Len();
      visited = n > 0;
      for (std::size_t i = 0; i < n; ++i)
        if (!one(Value(static_cast<long long>(i)), val.Element(i))) break;
    } else if (val.IsMapLike()) {
      // The entries are collected before the first pass, and the loop goes over that collection.
      auto entries = val.MapEntries();
      visited = !entries.empty();
      for (const auto& [k, v] : entries)
        if (!one(k, v)) break;
    } else if (val.IsValid()) {
      // No value does not come here; it counts as an empty range and takes the else branch.
      // Untyped nil does the same, because EvalPipeline has already turned it into no value.
      Fail("range can't iterate over " + PrintValue(val));
    }
    if (!visited && r->else_list) Walk(dot, r->else_list.get());
    vars_.resize(outer);
  }

  // The name is looked up at execution, so a template may call one that was parsed later, or
  // itself.
  void WalkTemplate(const Value& dot, const Node* t) {
    At(t);
    auto it = set_.trees.find(t->text);
    if (it == set_.trees.end() || !it->second->root) Fail(support::Sprintf("template %q not defined", t->text));
    // Bounds recursion between templates, which would otherwise go on until the native stack is
    // exhausted. Each nested State carries its caller's depth plus one.
    if (depth_ >= kMaxExecDepth) Fail(support::Sprintf("exceeded maximum template depth (%d)", kMaxExecDepth));
    // Evaluated in the caller's State, so the argument can use the caller's variables. The called
    // template sees them no more: its own "$" is this value, or no value when no argument is
    // given.
    Value inner = t->pipe ? EvalPipeline(dot, t->pipe.get()) : Value();
    State s(set_, it->second.get(), out_);
    s.depth_ = depth_ + 1;
    s.Run(inner);
  }

  void PrintOut(const Node* n, const Value& v) {
    // Evaluating the pipeline moved the error position to some operand, so it is set back to the
    // whole action.
    At(n);
    if (v.kind() == Value::Kind::Func) Fail(support::Sprintf("can't print %s of type %s", n->String(), v.TypeName()));
    out_ += PrintValue(v);
  }

  // Searches from the top of the stack, so an inner declaration hides an outer one of the same
  // name. The reference is valid only until the next push onto `vars_`.
  Value& Lookup(const std::string& name) {
    for (auto it = vars_.rbegin(); it != vars_.rend(); ++it)
      if (it->name == name) return it->value;
    Fail(support::Sprintf("undefined variable: %s", name));
  }
  // Assignment changes the innermost existing variable and never creates one, so a value set
  // inside a branch outlives that branch if the variable was declared outside it.
  void SetVar(const std::string& name, const Value& v) { Lookup(name) = v; }

  // Untyped nil becomes no value between the stages of a pipeline.
  static Value Settle(Value v) { return v.IsNil() && !v.RefType() ? Value() : v; }

  // Runs the commands from left to right, handing each result to the next as its last argument,
  // then stores the final value in the named variables. A missing pipeline yields no value.
  Value EvalPipeline(const Value& dot, const Node* pipe) {
    if (!pipe) return Value();
    At(pipe);
    Value value;
    bool has_final = false;
    for (const auto& cmd : pipe->cmds) {
      // The first command gets a null pointer, which means "nothing piped in". That differs from a
      // piped no value, which still counts as an argument.
      value = Settle(EvalCommand(dot, cmd.get(), has_final ? &value : nullptr));
      has_final = true;
    }
    // Variables are set after the whole pipeline has run, so in `$x := $x` the right side still
    // reads the outer variable.
    for (const auto& name : pipe->decl) {
      if (pipe->is_assign) SetVar(name, value);
      else vars_.push_back({name, value});
    }
    return value;
  }

  // Rejects operands and piped input for a command whose first word cannot take them, as in `3 4`
  // or `1 | 2`.
  void NotAFunction(const Node* cmd, const Value* final) {
    if (cmd->cmds.size() > 1 || final)
      Fail(support::Sprintf("can't give argument to non-function %s", cmd->cmds[0]->String()));
  }

  // Evaluates one stage of a pipeline. `cmds[0]` decides what it is and the remaining entries are
  // its operands; `final` is the value piped in, or null. Fields, chains and functions receive
  // both, other kinds must have neither.
  Value EvalCommand(const Value& dot, const Node* cmd, const Value* final) {
    const Node* first = cmd->cmds[0].get();
    switch (first->type) {
      case Node::Type::Field: At(first); return EvalFieldChain(dot, dot, first, first->idents, 0, cmd, final);
      case Node::Type::Chain: {
        if (first->pipe->type == Node::Type::Nil) {
          At(first);
          Fail("indirection through explicit nil in " + first->String());
        }
        // The receiver keeps "no value": fields of it are no value too.
        Value recv = EvalArgValue(dot, first->pipe.get());
        return EvalFieldChain(dot, recv, first, first->idents, 0, cmd, final);
      }
      case Node::Type::Identifier: return EvalFunction(dot, first, cmd, final);
      case Node::Type::Pipe: NotAFunction(cmd, final); return EvalPipeline(dot, first);
      case Node::Type::Variable: {
        At(first);
        // `idents[0]` is the variable's own name, so the field chain below starts at index 1.
        Value v = Lookup(first->idents[0]);
        if (first->idents.size() == 1) {
          NotAFunction(cmd, final);
          return v;
        }
        return EvalFieldChain(dot, v, first, first->idents, 1, cmd, final);
      }
      default: break;
    }
    At(first);
    NotAFunction(cmd, final);
    switch (first->type) {
      case Node::Type::Bool: return Value(first->boolean);
      case Node::Type::Dot: return dot;
      // Nil is allowed as an argument, see EvalArgValue, but not as a command on its own.
      case Node::Type::Nil: Fail("nil is not a command");
      case Node::Type::Number: return IdealConstant(first);
      case Node::Type::String: return Value(first->text);
      default: break;
    }
    Fail(support::Sprintf("can't evaluate command %q", first->String()));
  }

  // Picks the type of a number from how it is written, since one literal may be representable as
  // several. "1e3" becomes a float because of its exponent, "3" an int.
  Value IdealConstant(const Node* n) {
    At(n);
    const std::string& t = n->raw;
    // In hex an "e" is a digit and not an exponent: "0x1E" must be the int 30. With a "p", as in
    // "0x1p4", it is a hex float after all.
    bool hex_int = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') && t.find_first_of("pP") == std::string::npos;
    // A character literal such as 'e' may contain one of the letters searched for below, yet it is
    // an integer.
    bool rune = !t.empty() && t[0] == '\'';
    if (n->is_float && !hex_int && !rune && t.find_first_of(".eEpP") != std::string::npos) return Value(n->float_v);
    if (n->is_int) return Value(static_cast<long long>(n->int_v));
    // Reached when the number fits unsigned but not signed 64 bits. Numbers are int by default
    // here, so it is refused rather than wrapped.
    if (n->is_uint) Fail(t + " overflows int");
    return Value();
  }

  // `idents[from...]` applied to `recv`; the last one receives the command's arguments.
  Value EvalFieldChain(const Value& dot, Value recv, const Node* node, const std::vector<std::string>& idents,
                       std::size_t from, const Node* cmd, const Value* final) {
    for (std::size_t i = from; i < idents.size(); ++i) {
      // In `.A.B 3` only B gets the 3; A is evaluated without arguments.
      bool last = i + 1 == idents.size();
      recv = EvalField(dot, idents[i], node, last ? cmd : nullptr, last ? final : nullptr, recv);
    }
    return recv;
  }

  // Resolves one name on one receiver: first as a method through the process's hook, then as a
  // field or key. A method therefore wins over a field of the same name.
  Value EvalField(const Value& dot, const std::string& name, const Node* node, const Node* cmd, const Value* final,
                  const Value& recv) {
    (void)node;
    bool has_args = (cmd && cmd->cmds.size() > 1) || final;
    // Fields of no value are no value again, so a long chain over missing data does not fail
    // halfway. Operands given to it are not evaluated.
    if (!recv.IsValid()) return Value();
    if (recv.kind() == Value::Kind::Ref && recv.AsRef().Kind() == support::reflect::Kind::Record) {
      const MethodHook& hook = Methods();
      // Both hook functions are tested because the hook is empty until SetMethodHook has been
      // called.
      if (hook.has && hook.call && hook.has(recv.AsRef().Type(), name)) {
        auto args = EvalArgs(dot, cmd, final);
        support::Result<Value> r;
        try {
          // A standard exception from the host is turned into an error result and takes the same
          // path as a returned error. ExecError has no standard base class, so it passes through
          // untouched.
          r = hook.call(recv, name, args);
        } catch (const std::exception& e) {
          r = std::unexpected(support::New(e.what()));
        }
        if (!r) {
          At(node);
          // WrapCall is used here and not CallFailed, because callers may need to find the
          // method's own error as the cause.
          throw ExecError{WrapCall(node, name, r.error())};
        }
        return *r;
      }
    }
    auto v = recv.Field(name);
    if (!v) Fail(v.error().Message());
    if (has_args) {
      // The field exists but cannot be called. The arguments are reported instead of being
      // silently ignored.
      if (recv.IsMapLike()) Fail(support::Sprintf("%s is not a method but has arguments", name));
      Fail(support::Sprintf("%s has arguments but cannot be invoked as function", name));
    }
    return *v;
  }

  // An argument of a function call; no value becomes nil, as a function receives it.
  Value EvalArg(const Value& dot, const Node* n) {
    Value v = EvalArgValue(dot, n);
    return v.IsValid() ? v : Value::Nil();
  }
  // Evaluates an operand and leaves no value as it is, which EvalCommand needs for the receiver of
  // a chain. Operands take no arguments of their own, hence the null command and piped value
  // passed on below.
  Value EvalArgValue(const Value& dot, const Node* n) {
    At(n);
    switch (n->type) {
      case Node::Type::Dot: return dot;
      case Node::Type::Nil: return Value::Nil();
      case Node::Type::Field: return EvalFieldChain(dot, dot, n, n->idents, 0, nullptr, nullptr);
      case Node::Type::Variable: {
        Value v = Lookup(n->idents[0]);
        return n->idents.size() == 1 ? v : EvalFieldChain(dot, v, n, n->idents, 1, nullptr, nullptr);
      }
      case Node::Type::Pipe: return EvalPipeline(dot, n);
      case Node::Type::Identifier: return EvalFunction(dot, n, nullptr, nullptr);
      case Node::Type::Chain: {
        if (n->pipe->type == Node::Type::Nil) Fail("indirection through explicit nil in " + n->String());
        Value recv = EvalArgValue(dot, n->pipe.get());
        return EvalFieldChain(dot, recv, n, n->idents, 0, nullptr, nullptr);
      }
      case Node::Type::Bool: return Value(n->boolean);
      case Node::Type::Number: return IdealConstant(n);
      case Node::Type::String: return Value(n->text);
      default: Fail(support::Sprintf("can't handle %s for arg", n->String()));
    }
  }

  // Arguments of a call: the command's operands after the name, then the piped value.
  std::vector<Value> EvalArgs(const Value& dot, const Node* cmd, const Value* final) {
    // For `"a" | printf "%s-%s" "b"` the list is the format, "b", "a", which prints "b-a".
    std::vector<Value> args;
    if (cmd)
      for (std::size_t i = 1; i < cmd->cmds.size(); ++i) args.push_back(EvalArg(dot, cmd->cmds[i].get()));
    if (final) args.push_back(*final);
    return args;
  }

  // Sets the position again, since evaluating the arguments has moved it.
  [[noreturn]] void CallFailed(const Node* node, const std::string& name, const std::string& msg) {
    At(node);
    Fail("error calling " + name + ": " + msg);
  }

  // For a variadic function `want` is the minimum, otherwise the exact number.
  void Arity(const std::string& name, std::size_t got, std::size_t want, bool variadic) {
    if (variadic && got < want) Fail(support::Sprintf("wrong number of args for %s: want at least %d got %d", name, want, got));
    if (!variadic && got != want) Fail(support::Sprintf("wrong number of args for %s: want %d got %d", name, want, got));
  }

  // Calls a function by name. Functions registered on the set come first and so can replace a
  // built-in; their argument count is not checked here. Built-ins follow, with counts checked and
  // failures turned into located errors.
  Value EvalFunction(const Value& dot, const Node* ident, const Node* cmd, const Value* final) {
    At(ident);
    const std::string& name = ident->text;
    // Failures of the call itself are located at the whole command.
    const Node* call = cmd ? cmd : ident;
    // Counted from the syntax alone, so that it is known before any argument runs. It equals the
    // size of the list EvalArgs builds.
    std::size_t nargs = (cmd ? cmd->cmds.size() - 1 : 0) + (final ? 1 : 0);
    if (auto it = set_.funcs.find(name); it != set_.funcs.end()) {
      auto args = EvalArgs(dot, cmd, final);
      support::Result<Value> r;
      try {
        r = it->second(args);
      } catch (const ExecError&) {
        throw;
      } catch (const BreakSignal&) {
        throw;
      } catch (const ContinueSignal&) {
        throw;
      } catch (const std::exception& e) {
        CallFailed(call, name, e.what());
      } catch (...) {
        CallFailed(call, name, "unknown failure");
      }
      if (!r) throw ExecError{WrapCall(call, name, r.error())};
      return *r;
    }
    // Arity is checked before any argument is evaluated.
    static const std::pair<std::string_view, int> kFixed[] = {{"not", 1}, {"len", 1}, {"ne", 2}, {"lt", 2},
                                                               {"le", 2}, {"gt", 2}, {"ge", 2}};
    static const std::string_view kAtLeastOne[] = {"and", "or", "index", "slice", "printf", "call", "eq"};
    for (const auto& [fname, n] : kFixed)
      if (name == fname) Arity(name, nargs, static_cast<std::size_t>(n), false);
    for (const auto& fname : kAtLeastOne)
      if (name == fname) Arity(name, nargs, 1, true);
    // Evaluates operands one at a time and returns the first that decides the result, leaving the
    // rest unevaluated. The result is the operand itself and not a bool: `or false 3` gives 3. If
    // none decides, it is the last operand.
    if (name == "and" || name == "or") {
      bool want = name == "or";
      Value v;
      if (cmd)
        for (std::size_t i = 1; i < cmd->cmds.size(); ++i) {
          v = EvalArg(dot, cmd->cmds[i].get());
          if (v.Truth() == want) return v;
        }
      // The piped value counts as the last operand. It has already been computed, so there is
      // nothing left to skip.
      if (final) v = *final;
      return v;
    }
    auto args = EvalArgs(dot, cmd, final);
    // CallFailed does not return; the Value return type just lets the branches below write `return
    // fail(...)`. Unlike WrapCall, this keeps the error's message but not the error as a cause.
    auto fail = [&](const support::Error& e) -> Value { CallFailed(call, name, e.Message()); };
    if (name == "not") {
      Arity(name, args.size(), 1, false);
      return Value(!args[0].Truth());
    }
    if (name == "len") {
      Arity(name, args.size(), 1, false);
      const Value& a = args[0];
      if (a.kind() == Value::Kind::String || a.IsListLike() || a.IsMapLike()) return Value(static_cast<long long>(a.Len()));
      if (!a.IsValid() || a.IsNil()) return fail(support::New("len of nil pointer"));
      return fail(support::Errorf("len of type %s", a.TypeName()));
    }
    if (name == "index") {
      Arity(name, args.size(), 1, true);
      auto r = Index(args[0], std::span<const Value>(args).subspan(1));
      if (!r) return fail(r.error());
      return *r;
    }
    if (name == "slice") {
      Arity(name, args.size(), 1, true);
      auto r = Slice(args[0], std::span<const Value>(args).subspan(1));
      if (!r) return fail(r.error());
      return *r;
    }
    if (name == "print") return Value(Sprint(args));
    if (name == "println") return Value(Sprintln(args));
    if (name == "printf") {
      Arity(name, args.size(), 1, true);
      if (args[0].kind() != Value::Kind::String) {
        // Points the error at the format operand if there is one. When the format was piped in,
        // the function name is the nearest position.
        const Node* fmt_node = cmd && cmd->cmds.size() > 1 ? cmd->cmds[1].get() : ident;
        At(fmt_node);
        // A literal is shown as it is written in the template; for other operands the type of the
        // value says more.
        if (fmt_node->type == Node::Type::Bool || fmt_node->type == Node::Type::Number)
          Fail("expected string; found " + fmt_node->String());
        Fail(support::Sprintf("wrong type for value; expected string; got %s", args[0].TypeName()));
      }
      return Value(Printf(args[0].AsString(), std::span<const Value>(args).subspan(1)));
    }
    if (name == "html") return Value(HTMLEscape(ArgsText(args)));
    if (name == "js") return Value(JSEscape(ArgsText(args)));
    if (name == "urlquery") return Value(URLQueryEscape(ArgsText(args)));
    if (name == "call") {
      Arity(name, args.size(), 1, true);
      // The first argument is the function value itself and the others go to it, as in `call .F 1
      // 2`.
      const Value& f = args[0];
      if (!f.IsValid() || f.IsNil()) return fail(support::New("call of nil"));
      if (f.kind() != Value::Kind::Func) return fail(support::Errorf("non-function of type %s", f.TypeName()));
      support::Result<Value> r;
      try {
        r = f.AsFunc()(std::span<const Value>(args).subspan(1));
      } catch (const std::exception& e) {
        return fail(support::New(e.what()));
      }
      if (!r) return fail(r.error());
      return *r;
    }
    if (name == "eq") {
      Arity(name, args.size(), 1, true);
      // With one argument the operand list is empty and Eq reports the missing one, although the
      // arity check has passed.
      auto r = Eq(args[0], std::span<const Value>(args).subspan(1));
      if (!r) return fail(r.error());
      return Value(*r);
    }
    if (name == "ne" || name == "lt" || name == "le" || name == "gt" || name == "ge") {
      Arity(name, args.size(), 2, false);
      support::Result<bool> r;
      if (name == "ne") {
        r = Eq(args[0], std::span<const Value>(&args[1], 1));
        if (r) r = !*r;
      } else {
        auto lt = Lt(args[0], args[1]);
        if (!lt) return fail(lt.error());
        bool le = *lt;
        // `le` means less or equal, and `gt` is its negation, so just these two need the second
        // comparison. For `gt 3 3`, Lt is false, Eq makes `le` true, and the result is false.
        if (!le && (name == "le" || name == "gt")) {
          auto eq = Eq(args[0], std::span<const Value>(&args[1], 1));
          if (!eq) return fail(eq.error());
          le = *eq;
        }
        r = name == "lt" ? *lt : name == "le" ? le : name == "gt" ? !le : !*lt;
      }
      if (!r) return fail(r.error());
      return Value(*r);
    }
    Fail(support::Sprintf("%q is not a defined function", name));
  }

  // "error calling NAME: ..." located at the call, keeping the function's error as the cause.
  support::Error WrapCall(const Node* node, const std::string& name, const support::Error& err) {
    // Lets Fail build the located message with "%w" in place of the function's message, then
    // catches it and uses it as a format that wraps the real error. This way the location is
    // worked out in one place.
    try {
      CallFailed(node, name, "%w");
    } catch (const ExecError& e) {
      std::string text = e.error.Message();
      // Searched from the end, because the template's name or the quoted node could contain the
      // same two characters earlier.
      std::size_t at = text.rfind("%w");
      std::string prefix = text.substr(0, at);
      std::string escaped;
      for (char c : prefix) {
        escaped += c;
        // The prefix becomes a format string, so each percent sign copied from the template is
        // doubled: `50%` must become `50%%` to print as it was.
        if (c == '%') escaped += '%';
      }
      return support::Errorf(escaped + "%w", err);
    }
    return err;
  }

  const TemplateSet& set_;
  const Tree* tree_;
  std::string& out_;
  // The node errors are located at; null until the first At call, in which case Fail reports the
  // template's name alone.
  const Node* node_ = nullptr;
  std::vector<Var> vars_;
  // How many template calls lie above this State; the outermost has 0.
  int depth_ = 0;
};

}  // namespace

void SetMethodHook(MethodHook hook) {
  // Earlier hooks stay allocated: executions in progress may still read them.
  static std::mutex mu;
  static std::vector<std::unique_ptr<const MethodHook>> all;
  std::lock_guard lock(mu);
  // Each hook has its own allocation, so growth of the vector does not move one that a reader
  // holds.
  all.push_back(std::make_unique<const MethodHook>(std::move(hook)));
  g_methods.store(all.back().get(), std::memory_order_release);
}

bool IsBuiltin(std::string_view name) {
  for (const char* b : kBuiltins)
    if (name == b) return true;
  return false;
}

Template::Template(std::string name, std::shared_ptr<TemplateSet> set) : name_(std::move(name)), set_(std::move(set)) {}
Template::~Template() = default;

// Starts a new, empty set. To add a template to an existing set, use New on one of its members.
std::shared_ptr<Template> Template::Make(std::string name) {
  auto set = std::make_shared<TemplateSet>();
  return std::make_shared<Template>(std::move(name), std::move(set));
}

// The result shares functions and parsed trees with this template: what one of them registers or
// parses, the others see.
std::shared_ptr<Template> Template::New(std::string name) {
  return std::make_shared<Template>(std::move(name), set_);
}

// Replaces functions of the same name, for every template on the set. Parse hands the parser the
// functions registered up to then, so call this first.
Template& Template::Funcs(const FuncMap& funcs) {
  for (const auto& [k, v] : funcs) set_->funcs[k] = v;
  return *this;
}

// Adds the text's own body and the templates defined inside it to the shared set. On a parse error
// the set is left as it was.
support::Error Template::Parse(std::string_view text) {
  auto r = ParseText(name_, text, set_->funcs);
  if (!r) return r.error();
  auto add = [&](const std::shared_ptr<Tree>& t) {
    auto it = set_->trees.find(t->name);
    // A body of only white space does not replace an earlier definition.
    if (it != set_->trees.end() && IsEmptyTree(t->root.get()) && !IsEmptyTree(it->second->root.get())) return;
    set_->trees[t->name] = t;
  };
  if (r->body) add(r->body);
  for (const auto& t : r->defined) add(t);
  return {};
}

// Returns a new handle on the same set, or null if no tree has that name.
std::shared_ptr<Template> Template::Lookup(std::string_view name) const {
  if (!set_->trees.contains(name)) return nullptr;
  return std::make_shared<Template>(std::string(name), set_);
}

std::vector<std::string> Template::DefinedTemplates() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : set_->trees) out.push_back(k);
  return out;
}

// Output written before a failure is dropped here; the overload below leaves it in the caller's
// string.
support::Result<std::string> Template::Execute(const Value& data) const {
  std::string out;
  if (auto err = Execute(out, data)) return std::unexpected(err);
  return out;
}

// Appends to `out` without clearing it. ExecError ends here and becomes the returned error, so
// template failures do not reach the caller as exceptions.
support::Error Template::Execute(std::string& out, const Value& data) const {
  auto it = set_->trees.find(name_);
  // A handle made by Make or New has no tree until its name has been parsed, so executing it
  // earlier is reported as an error.
  if (it == set_->trees.end() || !it->second->root)
    return support::New(support::Sprintf("template: %s: %q is an incomplete or empty template", name_, name_));
  try {
    State s(*set_, it->second.get(), out);
    s.Run(data);
  } catch (const ExecError& e) {
    return e.error;
  } catch (const BreakSignal&) {
  } catch (const ContinueSignal&) {
  }
  return {};
}

}  // namespace templating::texttemplate
