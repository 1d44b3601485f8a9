/*
 * Checks the response comparison on small hand-built operations. Ops allocates the type and field
 * definitions in its arena and the operations only point to them, so an Ops object has to outlive
 * the comparisons made with it. The table test gives each case at most one difference, which
 * therefore comes back unmerged with its full path, while the second test produces three and
 * checks how they are grouped.
 */
#include "generator/pkg/changes/responses.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/typedef.h"

namespace generator::changes {
namespace {

namespace dt = ast::datatypes;

class Ops {
 public:
  // The fields are all strings, so two bodies can differ only in their field names; an empty list
  // gives a class without fields.
  ast::TypeDef* Body(std::initializer_list<const char*> fields) {
    auto* t = arena_.New<ast::TypeDef>();
    t->Type = dt::Class;
    t->Name = "Body";
    t->Fields = std::make_shared<ast::Fields>();
    for (const char* f : fields) {
      auto* fd = arena_.New<ast::FieldDef>();
      fd->Name = f;
      fd->Type = arena_.New<ast::TypeDef>();
      fd->Type->Type = dt::String;
      t->Fields->push_back(fd);
    }
    return t;
  }
  // One sub-response may carry several codes, which getStatusCodes then maps to the same object. A
  // null type declares the content type without giving it a body definition.
  ast::SubResponse Sub(std::initializer_list<const char*> codes, bool error,
                       std::initializer_list<std::pair<const char*, ast::TypeDef*>> contents) {
    ast::SubResponse r;
    for (const char* c : codes) r.Code.emplace_back(c);
    r.Error = error;
    for (auto [ct, type] : contents) {
      ast::ResponseBodyContent c;
      c.ContentType = ct;
      if (type) {
        c.Content = arena_.New<ast::FieldDef>();
        c.Content->Type = type;
      }
      r.Content.push_back(std::move(c));
    }
    return r;
  }
  ast::BaseOperation Op(std::initializer_list<ast::SubResponse> subs) {
    ast::BaseOperation op;
    op.Response.Responses = subs;
    return op;
  }

 private:
  ast::Arena arena_;
};

// Each segment becomes /type:name, so a difference at the empty path gives an empty string.
std::string ResponsePathText(const PathSegments& p) {
  std::string out;
  for (const auto& s : p.Segments) out += "/" + s.Type + ":" + s.Name;
  return out;
}

TEST(ResponseDiff, Cases) {
  Ops o;
  auto* body = o.Body({"id"});
  const char* json = "application/json";
  // In the last case the new side declares 200 twice. The later sub-response, whose body has no
  // fields, replaces the earlier one, so id is reported as removed although the first body still
  // has it.
  struct Case {
    const char* name;
    ast::BaseOperation a, b;
    bool errors;
    bool equal;
    std::string path;
    std::string reason;
    bool breaking;
  } cases[] = {
      {"no error responses", o.Op({o.Sub({"200"}, false, {{json, body}})}), o.Op({o.Sub({"200"}, false, {{json, body}})}),
       true, true, "", "", false},
      {"error responses gone", o.Op({o.Sub({"404"}, true, {})}), o.Op({}), true, false, "", "kind", false},
      {"success code added", o.Op({o.Sub({"200"}, false, {})}), o.Op({o.Sub({"200", "201"}, false, {})}), false, false,
       "/response_status:201", "field_added", true},
      {"error code added", o.Op({o.Sub({"404"}, true, {})}), o.Op({o.Sub({"404"}, true, {}), o.Sub({"429"}, true, {})}), true,
       false, "/response_status:429", "field_added", false},
      {"code removed", o.Op({o.Sub({"200", "202"}, false, {})}), o.Op({o.Sub({"200"}, false, {})}), false, false,
       "/response_status:202", "field_removed", true},
      {"content type added", o.Op({o.Sub({"200"}, false, {{json, body}})}),
       o.Op({o.Sub({"200"}, false, {{json, body}, {"text/plain", nullptr}})}), false, false,
       "/response_status:200/response_content_type:text/plain", "field_added", false},
      {"content type removed", o.Op({o.Sub({"200"}, false, {{json, body}, {"text/plain", nullptr}})}),
       o.Op({o.Sub({"200"}, false, {{json, body}})}), false, false, "/response_status:200/response_content_type:text/plain",
       "field_removed", true},
      {"field added to a body", o.Op({o.Sub({"200"}, false, {{json, o.Body({"id"})}})}),
       o.Op({o.Sub({"200"}, false, {{json, o.Body({"id", "name"})}})}), false, false,
       "/response_status:200/response_content_type:application/json/field:name", "field_added", false},
      {"later sub-response of a repeated code wins", o.Op({o.Sub({"200"}, false, {{json, o.Body({"id"})}})}),
       o.Op({o.Sub({"200"}, false, {{json, o.Body({"id"})}}), o.Sub({"200"}, false, {{json, o.Body({})}})}), false, false,
       "/response_status:200/response_content_type:application/json/field:id", "field_removed", true},
  };
  // The checks carry on after a failure, so the case name in the message tells which row failed.
  for (auto& c : cases) {
    auto d = diffResponsesInner(&c.a, &c.b, c.errors);
    EXPECT_EQ(d.Equal, c.equal) << c.name;
    EXPECT_EQ(ResponsePathText(d.Path), c.path) << c.name;
    EXPECT_EQ(d.Reason, c.reason) << c.name;
    EXPECT_EQ(d.IsBreaking, c.breaking) << c.name;
  }
  // Null operations give two empty groups, which compare as equal.
  EXPECT_TRUE(diffResponsesInner(nullptr, nullptr, false).Equal);
}

// Code 202 is removed and 201 added; their paths share no segment, so they merge into a node at
// the empty path. The field id removed under 200 is then appended to that same node as its third
// child.
TEST(ResponseDiff, DifferentStatusCodesGroupAtTheEmptyPath) {
  Ops o;
  auto a = o.Op({o.Sub({"200"}, false, {{"application/json", o.Body({"id"})}}), o.Sub({"202"}, false, {})});
  auto b = o.Op({o.Sub({"200"}, false, {{"application/json", o.Body({})}}), o.Sub({"201"}, false, {})});
  auto d = diffResponsesInner(&a, &b, false);
  EXPECT_EQ(ResponsePathText(d.Path), "");
  EXPECT_EQ(d.Reason, "fields_changed");
  ASSERT_EQ(d.Children.size(), 3u);
  EXPECT_EQ(ResponsePathText(d.Children[0].Path), "/response_status:202");
  EXPECT_EQ(ResponsePathText(d.Children[1].Path), "/response_status:201");
  EXPECT_EQ(d.Children[2].Reason, "field_removed");
}

}  // namespace
}  // namespace generator::changes
