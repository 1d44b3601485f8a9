// Examples and comments: the documentation the AST carries on its nodes.
//
// An example is a named sample value kept as a YAML node, so that its formatting and order
// survive; `ToJSON` and `ToString` give it to templates as text. A comment is the summary,
// description, external documentation and deprecation notes of an SDK, operation, server,
// type or field.
//
//   auto ex = ast::NewExampleFromJSON("pet", "", R"({"b": 1, "a": 2})");   // keys come out a, b
//   ex.value()->ToJSON();   // "{\n\"a\": 2,\n\"b\": 1\n}"
//
// Thread-safety: none; the records belong to one run's AST.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace generator::ast {

struct Matchers;

struct ExampleReference {
  support::reflect::AnyValue Target{};
  std::string Type{};
};
VANTOREL_DECLARE(ExampleReference);

struct ExampleReplacement {
  std::string Path{};
  std::shared_ptr<Example> Value{};
};
VANTOREL_DECLARE(ExampleReplacement);

struct Example {
  std::string name;  // read through Name(); not part of any written form
  std::string Description{};
  support::yaml::NodePtr Value{};
  std::shared_ptr<ExampleReference> Reference{};
  std::vector<std::shared_ptr<ExampleReplacement>> Replacements{};

  Example() = default;
  Example(std::string n, std::string description, support::yaml::NodePtr value)
      : name(std::move(n)), Description(std::move(description)), Value(std::move(value)) {}

  const std::string& Name() const { return name; }
  // A copy with the value's top node copied (its children are shared); no reference or
  // replacements.
  std::shared_ptr<Example> Clone() const;
  // The value as JSON text, members on lines of their own without indentation; "null" without
  // a value. Fails on a value JSON cannot express.
  support::Result<std::string> ToJSON() const;
  // The value as text: mappings and sequences as `ToJSON`, scalars as their plain text.
  support::Result<std::string> ToString() const;
  // The YAML form of one list item: name, value, description, each left out when empty.
  support::Result<support::yaml::NodePtr> MarshalYAML() const;
};
VANTOREL_DECLARE(Example);

std::shared_ptr<Example> NewExample(std::string name, std::string description, support::yaml::NodePtr value);
// The JSON text as a YAML node (object members in ascending key order, numbers through double).
support::Result<std::shared_ptr<Example>> NewExampleFromJSON(std::string name, std::string description,
                                                             std::string_view json);

// A YAML node as JSON text in the layout of `ToJSON` (merge keys applied, document order kept);
// fails with "unknown node kind: unknown" on a node of no kind.
support::Result<std::string> YAMLToJSON(const support::yaml::Node* node);

std::shared_ptr<Examples> CloneExamples(const std::shared_ptr<Examples>& list);
support::Error MatchExamples(Examples* list, const Matchers& m);
std::shared_ptr<Example> FindByName(const Examples& list, std::string_view name);
// Replaces the first entry of the same name, or appends; an absent list becomes a new one.
std::shared_ptr<Examples> AppendExample(std::shared_ptr<Examples> list, std::shared_ptr<Example> example);
// Appends the other list's entries whose names this list lacks.
void MergeExamples(Examples* list, const Examples* other);
support::Result<support::yaml::NodePtr> MarshalExamples(const Examples& list);
support::Error UnmarshalExamples(const support::yaml::Node& node, Examples& list);

struct ExternalDocs {
  std::string Description{};
  std::string URL{};
  static std::shared_ptr<ExternalDocs> Clone(const std::shared_ptr<ExternalDocs>& d);
  void Merge(const ExternalDocs* other);
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(ExternalDocs);

struct ExtendedComment {
  std::string Summary{};
  std::string Description{};
  static std::shared_ptr<ExtendedComment> Clone(const std::shared_ptr<ExtendedComment>& c);
  void Merge(const ExtendedComment* other);
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(ExtendedComment);

struct Comment {
  std::string Summary{};
  std::string Description{};
  std::shared_ptr<ast::ExternalDocs> ExternalDocs{};
  // Walked in key order.
  std::optional<std::map<std::string, std::shared_ptr<ExtendedComment>>> ExtendedComments{};
  bool Deprecated = false;
  std::string DeprecationReplacement{};
  std::string DeprecationMessage{};

  static std::shared_ptr<Comment> Clone(const std::shared_ptr<Comment>& c);
  // Fills this comment from the other in place; this comment's texts win.
  void Merge(const Comment* other);
  bool IsEmpty() const;
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(Comment);
bool IsEmpty(const Comment* c);

}  // namespace generator::ast
