// Builders shared by the post-processing tests (included by tests alone).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/arguments.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/test_helpers.h"
#include "generator/internal/ast/typedef.h"
#include "support/reflect/reflect.h"

namespace generator::ast_post_processing::testing {

// A test starts from an SDK without operations and adds the ones it needs; types and fields come
// from the builder `b`.
struct Fixture {
  ast::testing::Builder b;
  // Made from the builder's arena, so `b` must stay declared above it: members are initialised in
  // declaration order.
  std::shared_ptr<ast::AST> tree = ast::NewAST(b.arena);

  // `Add` and the tests write through `MainSDK` without checking it, so it has to exist from the
  // start.
  Fixture() { tree->MainSDK = std::make_shared<ast::SDK>(); }

  ast::TypeDef* Str() { return b.Type("string"); }
  ast::TypeDef* Int() { return b.Type("integer"); }

  // An operation with a request whose field holds `requestType` and a 200 JSON response of
  // `responseType`; null types leave the parts out.
  ast::Operation Op(std::string id, ast::TypeDef* requestType, ast::TypeDef* responseType) {
    ast::Operation op;
    op.ID = std::move(id);
    if (requestType != nullptr) {
      op.Request = std::make_shared<ast::Request>();
      op.Request->Field = b.Field("request", requestType);
      // Made together with the request, so a test that passes a request type can fill
      // `Arguments->Sorted` directly.
      op.Arguments = std::make_shared<ast::Arguments>();
    }
    if (responseType != nullptr) {
      ast::ResponseBodyContent content;
      content.ContentType = "application/json";
      content.Content = b.Field("body", responseType);
      ast::SubResponse sub;
      sub.Code = {"200"};
      sub.Content.push_back(content);
      op.Response.Responses.push_back(sub);
    }
    return op;
  }

  ast::Operation& Add(ast::Operation op) {
    tree->MainSDK->Operations.push_back(std::move(op));
    // Refers to the stored operation, so edits made through it reach the tree.
    return tree->MainSDK->Operations.back();
  }

  ast::TypeDef* Enum(std::string name, std::vector<std::string> values) {
    ast::TypeDef* t = b.Custom("enum", std::move(name));
    t->Enum = std::make_shared<ast::Enum>();
    // The base type counts as a child of the enum, so a walk that reaches the enum marks this type
    // too.
    t->Enum->Type = Str();
    t->Enum->Values = std::move(values);
    return t;
  }

  // Sets one key and leaves the others alone. A new type may lack both the record and its map, so
  // each is created first; a value already held under the key is replaced.
  static void SetExtension(ast::TypeDef* t, const std::string& key, support::reflect::AnyValue value) {
    if (!t->Extensions) t->Extensions = std::make_shared<ast::TypeDefExtensions>();
    if (!t->Extensions->All) t->Extensions->All.emplace();
    (*t->Extensions->All)[key] = std::move(value);
  }

  // A field whose value is the constant text `value`.
  ast::FieldDef* ConstField(std::string name, std::string value, bool optional = false) {
    ast::FieldDef* f = b.Field(std::move(name), Str(), optional);
    f->Const = std::make_shared<ast::AnyValue>();
    f->Const->Value = support::reflect::AnyValue(std::move(value));
    return f;
  }
};

}  // namespace generator::ast_post_processing::testing
