// The parse tree of the text-template language and the set that holds named trees (internal to
// the package: texttemplate.h is the interface).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "templating/internal/texttemplate/texttemplate.h"

namespace templating::texttemplate {

struct Node {
  enum class Type {
    List, Text, Action, If, Range, With, Template, Break, Continue,  // statements
    Pipe, Command,                                                    // pipeline parts
    Field, Chain, Identifier, Variable, Dot, Nil, Bool, Number, String // operands
  };
  Type type;
  std::size_t pos = 0;  // byte offset in the template's text
  int line = 1;

  // List
  std::vector<std::unique_ptr<Node>> nodes;
  // Text, String (the unquoted text), Identifier (the name), Number (the literal as written)
  std::string text;
  std::string raw;  // String and Number: the literal as written
  // Field and Variable: the name chain (a variable's first element is "$x"); Chain: its fields
  std::vector<std::string> idents;
  // Action, If, Range, With, Template: the pipeline; Command: operands; Chain: the operand
  std::unique_ptr<Node> pipe;
  std::unique_ptr<Node> list, else_list;  // If, Range, With
  // Pipe: declared variables and whether they are assigned (=) rather than declared (:=)
  std::vector<std::string> decl;
  bool is_assign = false;
  std::vector<std::unique_ptr<Node>> cmds;  // Pipe: commands; Command: arguments
  // Bool
  bool boolean = false;
  // Number: what the literal can be
  bool is_int = false, is_uint = false, is_float = false;
  std::int64_t int_v = 0;
  std::uint64_t uint_v = 0;
  double float_v = 0;
  bool float_literal = false;  // written with a point or exponent (so ideal constant is float)

  explicit Node(Type t, std::size_t p = 0, int l = 1) : type(t), pos(p), line(l) {}
  // The node as template text (for error contexts).
  std::string String() const;
};

struct Tree {
  std::string name;
  std::string parse_name;  // the template whose text this came from (error positions)
  std::shared_ptr<const std::string> text;  // that text, for columns
  std::unique_ptr<Node> root;
};

struct TemplateSet {
  FuncMap funcs;
  std::map<std::string, std::shared_ptr<const Tree>, std::less<>> trees;
};

// Parses `text` for template `name`: its body (null when it is only white space and comments)
// and the trees its {{define}}s and {{block}}s add.
struct ParseResult {
  std::shared_ptr<Tree> body;
  std::vector<std::shared_ptr<Tree>> defined;
};
support::Result<ParseResult> ParseText(std::string_view name, std::string_view text, const FuncMap& funcs);

// Whether a name is a built-in function.
bool IsBuiltin(std::string_view name);

// Whether a tree has only white space text and no actions.
bool IsEmptyTree(const Node* n);

}  // namespace templating::texttemplate
