/*
 * Checks the text renderers against diffs put together by hand, so no document is parsed and no
 * SDK model is built. Small builders make the input from the inside out: a change node with its
 * path, a method entry holding three such nodes, and a result that may carry a subsystem with a
 * target and class name. The tests pass these to the Markdown and HTML entry points, or straight
 * to the path and diff formatters, and mostly compare whole strings, so spaces and line breaks
 * count.
 */
#include "generator/pkg/changes/render.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/configuration/configuration.h"
#include "generator/internal/subsystem/subsystem.h"

namespace generator::changes {
namespace {

// Builds a node that differs; without children it is a leaf. The caller sets the breaking flag and
// nothing derives it from the reason, so `field_added` is breaking in one test and not in another.
TypeDefDiffResult At(std::vector<PathSegment> path, const char* reason, bool breaking,
                     std::vector<TypeDefDiffResult> children = {}) {
  return TypeDefDiffResult{.Equal = false, .Path = PathSegments{std::move(path)}, .Reason = reason, .IsBreaking = breaking,
                           .Children = std::move(children)};
}

MethodDiff Method(std::string key, const char* type) {
  MethodDiff d;
  d.MethodKey = key;
  std::size_t start = 0;
  // The part is stored before the end test, so the last piece is kept: `users.getUser` gives
  // `users` and `getUser`, and a key with no dot, such as `create`, gives one part.
  while (true) {
    std::size_t dot = key.find('.', start);
    d.MethodParts.push_back(key.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  d.Type = type;
  // A changed method starts with all three diffs equal, so a test overwrites just those it is
  // about. Types that begin with `method_` concern a whole method and get default-constructed
  // diffs instead.
  d.ArgumentsDiff = d.SuccessResponseDiff = d.ErrorResponseDiff = TypeDefDiffResult::EqualResult();
  if (std::string(type).starts_with("method_")) d.ArgumentsDiff = d.SuccessResponseDiff = d.ErrorResponseDiff = {};
  return d;
}

std::shared_ptr<subsystem::Subsystem> SubsystemFor(const char* target, const char* sdkClass = "") {
  auto s = std::make_shared<subsystem::Subsystem>();
  s->Target.Target = target;
  // `Config` is a pointer, so it needs an object before the class name can be written through it.
  s->Config = std::make_shared<configuration::Config>();
  s->Config->Generation.SDKClassName = sdkClass;
  return s;
}

// Both sides share one subsystem. With a null target both stay unset, and the report then has no
// heading and spells method names as in the key.
DiffResult Result(std::vector<MethodDiff> diffs, const char* target = nullptr, const char* sdkClass = "") {
  DiffResult r;
  r.Diffs = std::move(diffs);
  if (target) r.OldSubsystem = r.NewSubsystem = SubsystemFor(target, sdkClass);
  return r;
}

TEST(ChangeReport, EmptyListInBothFormatsAndThePage) {
  EXPECT_EQ(ToMarkdown(Result({}, "go")), "No changes detected.");
  EXPECT_EQ(ToMarkdown(Result({}, "go"), "full"), "No changes detected.");
  std::string page = ToHTML(Result({}, "go"));
  EXPECT_NE(page.find("<p>No changes detected.</p>"), std::string::npos) << page;
  EXPECT_NE(page.find("<title>SDK Changelog - go</title>"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(ChangeReport, MethodNamesPerTarget) {
  // The class name is recased too: `MyAPI` becomes `my_api` for python and `acme_sdk` becomes
  // `AcmeSdk` for go. An empty one falls back to a default, `sdk` for typescript.
  struct Case {
    const char* target;
    const char* sdkClass;
    const char* want;
  } cases[] = {
      {"typescript", "", "* `sdk.users.getUser()`: **Removed** (Breaking ⚠️)\n"},
      {"python", "MyAPI", "* `my_api.users.get_user()`: **Removed** (Breaking ⚠️)\n"},
      {"php", "Acme", "* `acme->users->getUser()`: **Removed** (Breaking ⚠️)\n"},
      {"go", "acme_sdk", "* `AcmeSdk.Users.GetUser()`: **Removed** (Breaking ⚠️)\n"},
  };
  for (const auto& c : cases) {
    std::string md = ToMarkdown(Result({Method("users.getUser", "method_deleted")}, c.target, c.sdkClass));
    // Only the first letter is raised, so `php` gives `Php`; `c.target + 1` is the rest of the C
    // string. `toupper` returns an int, hence the cast back to a character.
    std::string heading = std::string("## ") + static_cast<char>(std::toupper(c.target[0])) + (c.target + 1) + " SDK Changes:\n";
    EXPECT_EQ(md, heading + c.want) << c.target;
  }
  EXPECT_EQ(ToMarkdown(Result({Method("users.getUser", "method_added")})), "* `users.getUser()`: **Added**\n");
}

TEST(ChangeReport, SingleAndNestedEntries) {
  auto single = Method("create", "arguments_changed");
  single.ArgumentsDiff = At({{"field", "id"}}, "field_added", false);
  EXPECT_EQ(ToMarkdown(Result({single}, "typescript")), "## Typescript SDK Changes:\n* `sdk.create()`:  `request.id` **Added**\n");

  auto nested = Method("create", "arguments_and_response_changed");
  nested.ArgumentsDiff = At({{"field", "id"}}, "field_added", true);
  nested.SuccessResponseDiff = At({{"response_status", "201"}}, "field_added", true);
  // When both the request and the response changed, each gets an indented line of its own, request
  // first, instead of following the method name.
  EXPECT_EQ(ToMarkdown(Result({nested}, "typescript")),
            "## Typescript SDK Changes:\n* `sdk.create()`: \n  *  `request.id` **Added** (Breaking ⚠️)\n"
            "  *  `response.status[201]` **Added** (Breaking ⚠️)\n");
}

TEST(ChangeReport, CompactLocations) {
  // Pins which path segments survive. A JSON content type is dropped while `text/plain` is shown,
  // and once a field follows, the status goes too, leaving `response.petName`. An array item
  // prints `[]` without its type `Pet`. The field `request_id` becomes plain `requestId`, with no
  // `request.` before it. An empty path leaves the prefix alone, and the reason `kind` reads as
  // Changed.
  struct Case {
    const char* prefix;
    TypeDefDiffResult diff;
    const char* want;
  } cases[] = {
      {"response", At({{"response_status", "201"}}, "field_added", true), " `response.status[201]` **Added** (Breaking ⚠️)"},
      {"response", At({{"response_status", "200"}, {"response_content_type", "text/plain"}}, "field_added", false),
       " `response.status[200].content[text/plain]` **Added**"},
      {"response", At({{"response_status", "200"}, {"response_content_type", "application/json"}}, "field_removed", true),
       " `response.status[200]` **Removed** (Breaking ⚠️)"},
      {"response",
       At({{"response_status", "200"}, {"response_content_type", "application/json"}, {"field", "pet_name"}}, "field_added",
          false),
       " `response.petName` **Added**"},
      {"request", At({{"field", "request_id"}}, "field_changed", false), " `requestId` **Changed**"},
      {"request", At({{"field", "items"}, {"array_item", "Pet"}, {"field", "tag"}}, "enum_value_removed", true),
       " `request.items[].tag` **Removed** (Breaking ⚠️)"},
      {"request", At({}, "kind", true), " `request` **Changed** (Breaking ⚠️)"},
      {"error", At({{"union_option", "Dog"}}, "union_option_added", false), " `error.union(Dog)` **Added**"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDiffCompact(c.prefix, "typescript", "compact", c.diff), c.want) << c.want;
  EXPECT_EQ(formatDiffCompact("request", "typescript", "compact", TypeDefDiffResult::EqualResult()), "");
}

TEST(ChangeReport, FullFormatListsSortedLeaves) {
  auto group = At({{"field", "pet"}}, "fields_changed", true,
                  {At({{"field", "pet"}, {"field", "name"}}, "field_removed", true),
                   At({{"field", "pet"}, {"field", "age"}}, "field_added", false),
                   At({{"field", "pet"}, {"field", "kind"}}, "fields_changed", false,
                      {At({{"field", "pet"}, {"field", "kind"}, {"enum_value", "cat"}}, "enum_value_added", false),
                       At({{"field", "pet"}, {"field", "kind"}}, "union_discriminator_removed", true)})});
  // Leaves are sorted by path, not kept in child order, and are written relative to the group:
  // `pet.kind.enum(cat)` shrinks to `kind.enum(cat)`. The inner `kind` group gets no line, nor
  // does the discriminator entry.
  EXPECT_EQ(formatDiffCompact("request", "typescript", "full", group),
            "`request.pet` **Changed** (Breaking ⚠️)\n    - `age` **Added**\n    - `kind.enum(cat)` **Added**\n"
            "    - `name` **Removed** (Breaking ⚠️)");
  EXPECT_EQ(formatDiffCompact("request", "typescript", "compact", group), " `request.pet` **Changed** (Breaking ⚠️)");
}

TEST(ChangeReport, BreakingEntriesFirstAndTheCompactCap) {
  auto changed = Method("b", "arguments_changed");
  changed.ArgumentsDiff = At({{"field", "x"}}, "field_removed", true);
  std::string md = ToMarkdown(Result({Method("a", "method_added"), changed}, "go"));
  // The added method was passed first, so finding `B` right after the heading proves that the
  // breaking change was moved ahead of it.
  EXPECT_EQ(md.find("* `Sdk.B()`"), std::string("## Go SDK Changes:\n").size()) << md;

  std::vector<MethodDiff> many;
  // Each of these lines takes at least 38 bytes, so 4000 of them exceed 152000 bytes, well over
  // the limit of 100000.
  for (int i = 0; i < 4000; ++i) many.push_back(Method("operationNumber" + std::to_string(i), "method_added"));
  many.push_back(Method("gone", "method_deleted"));
  many.push_back(changed);
  std::string compact = ToMarkdown(Result(many, "go"));
  EXPECT_EQ(compact, "## Go SDK Changes:\n4002 method changes summary (please refer to the full report for details):\n"
                     "* 4000 added\n* 1 removed\n* 1 changed\n");
  // The limit applies to the compact format alone; the full one keeps its length.
  EXPECT_GT(ToMarkdown(Result(many, "go"), "full").size(), kCompactLimit);
}

TEST(ChangeReport, FieldPathsPerTarget) {
  std::vector<std::string> parts{"pet_info", "[]", "Map<string>", "union(Dog)", "home_address"};
  // `[]` joins the part before it without a separator, and the map and union parts keep their
  // spelling. Only plain names are recased.
  EXPECT_EQ(FormatFieldPath(parts, "go"), "PetInfo[].Map<string>.union(Dog).HomeAddress");
  EXPECT_EQ(FormatFieldPath(parts, "php"), "petInfo[]->Map<string>->union(Dog)->homeAddress");
  EXPECT_EQ(FormatFieldPath(parts, "csharp"), "petInfo[].Map<string>.union(Dog).HomeAddress");
  EXPECT_EQ(FormatFieldPath({"petInfo", "homeAddress"}, "python"), "pet_info.home_address");
  EXPECT_EQ(FormatFieldPath({}, "go"), "");
}

TEST(ChangeReport, PageEscapesDocumentTexts) {
  auto changed = Method("b", "arguments_changed");
  changed.ArgumentsDiff = At({{"field", "<img src=http://x/y.png>"}}, "field_added", false);
  std::string page = ToHTML(Result({changed}, "unity"));
  EXPECT_EQ(page.find("<img"), std::string::npos) << page;
  EXPECT_NE(page.find("&lt;img"), std::string::npos) << page;
  // `src=` is four characters long, so the first address on the page must be the one inside the
  // escaped name.
  EXPECT_EQ(page.find("http://x"), page.find("src=http://x") + 4);  // only as escaped text, never as a resource
  // A backtick in a name ends the code span early; the markup after it is still not passed through.
  changed.ArgumentsDiff = At({{"field", "a`<img src=http://x/y.png onerror=alert(1)>`b"}}, "field_added", false);
  page = ToHTML(Result({changed}, "unity"));
  EXPECT_EQ(page.find("<img"), std::string::npos) << page;
  // Markup that falls outside the code span is dropped altogether, not escaped, so even its
  // attribute names are absent.
  EXPECT_EQ(page.find("onerror"), std::string::npos) << page;
}

}  // namespace
}  // namespace generator::changes
