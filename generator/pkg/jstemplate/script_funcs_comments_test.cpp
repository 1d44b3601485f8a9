/*
 * Runs short scripts in a real engine and compares the printed result, or the start of the error,
 * with the expected text. The first test gives the engine a live tracker, a subsystem and three
 * host records; the second gives it an empty configuration. Cases within a test share one runtime
 * and one tracker, so what an early script registers is read by later ones and their order
 * matters.
 */
#include "generator/pkg/jstemplate/script_funcs_comments.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/cms/cms.h"
#include "generator/pkg/jstemplate/engine.h"
#include "support/js/js.h"
#include "support/reflect/reflect.h"

namespace generator::jstemplate {
namespace {

namespace js = support::js;
namespace r = support::reflect;

// One script with its expected outcome. With `fails` set, `want` is matched as a prefix of the
// error message; otherwise it must equal the whole result.
struct ScriptCase {
  const char* script;
  const char* want;  // String() of the result, or the start of the error
  bool fails = false;
};

// A failed ASSERT leaves this function, so the remaining cases are not run, but the calling test
// goes on after it. The trace adds the script's text to each failure message.
void RunCases(Engine& engine, const std::vector<ScriptCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto got = engine.Runtime()->Run(support::Background(), "", c.script);
    if (c.fails) {
      ASSERT_FALSE(got.has_value()) << got->ToString();
      // Matching only the start lets a case stop before a part it does not want to pin, as "Error:
      // invalid comment type for Dog.type: *" does with the type's name.
      EXPECT_TRUE(got.error().Message().starts_with(c.want)) << got.error().Message();
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(got->ToString(), c.want);
  }
}

TEST(CommentScriptFuncs, Table) {
  // The tracker and the subsystem are declared before the engine, so they are destroyed after it;
  // the configuration holds only their addresses.
  cms::CommentTracker tracker;
  // The tagged record below stores its extended comment under "sdk"; without this tag the tracker
  // would have no reason to choose that text.
  tracker.SetTags({"sdk"});
  subsystem::Subsystem run;
  Config cfg;
  cfg.Comments = &tracker;
  cfg.Subsystem = &run;

  auto plain = std::make_shared<ast::Comment>();
  plain->Summary = "Summary of the pet";
  plain->Description = "A pet";
  // This record has a summary of its own beside the extended comment. The case for Dog|tag expects
  // that summary to be dropped and only "for the SDK" to remain.
  auto tagged = std::make_shared<ast::Comment>();
  tagged->Summary = "own summary";
  tagged->ExtendedComments.emplace();
  (*tagged->ExtendedComments)["sdk"] = std::make_shared<ast::ExtendedComment>();
  (*tagged->ExtendedComments)["sdk"]->Description = "for the SDK";
  auto type = std::make_shared<ast::TypeDef>();

  auto engine = New(support::Background(), "go", "go", "", cfg);
  ASSERT_TRUE(engine.has_value()) << engine.error().Message();
  // Init returns an error that tests true on failure, hence ASSERT_FALSE. The entries of the map
  // are what scripts reach as context.Global.plain, context.Global.tagged and context.Global.type.
  ASSERT_FALSE((*engine)->Init(support::Background(),
                               js::HostValue(js::Map{
                                   {"plain", js::HostValue(js::HostObject::Shared(r::AnyRef::Of(*plain), plain))},
                                   {"tagged", js::HostValue(js::HostObject::Shared(r::AnyRef::Of(*tagged), tagged))},
                                   {"type", js::HostValue(js::HostObject::Shared(r::AnyRef::Of(*type), type))},
                               })));
  // The entries for Pet|name build on each other: "openapi" registers "The name", "suggest"
  // replaces it with "Suggested", and the later "builtin" text does not displace that. An id is
  // parent and key joined by "|"; an empty parent becomes __GLOBAL__, and an empty key gives an
  // empty id.
  RunCases(**engine,
           {
               {"registerComment('openapi', 'Pet', 'name', 'The name', 'Long')", "Pet|name"},
               {"const c = getComment('Pet|name'); c.Summary + '/' + c.Description", "The name/Long"},
               {"registerComment('', '', 'top', 's', '')", "__GLOBAL__|top"},
               {"registerComment('openapi', 'Pet', '', 's', 'd')", ""},
               // A suggestion wins over the document's text whatever the order.
               {"registerComment('suggest', 'Pet', 'name', 'Suggested', ''); getComment('Pet|name').Summary",
                "Suggested"},
               {"registerComment('builtin', 'Pet', 'name', 'Built in', ''); getComment('Pet|name').Summary",
                "Suggested"},
               // Not a source: no id, and the entry keeps no text.
               {"registerComment('elsewhere', 'Pet', 'other', 's', 'd')", ""},
               {"getComment('Pet|other').Summary + getComment('Pet|other').Description", ""},
               {"registerCommentDef('openapi', 'Dog', 'bark', context.Global.plain)", "Dog|bark"},
               {"getComment('Dog|bark').Description", "A pet"},
               // The first tag with an extended comment gives both texts, the summary empty.
               {"registerCommentDef('', 'Dog', 'tag', context.Global.tagged); const t = getComment('Dog|tag');"
                " JSON.stringify([t.Summary, t.Description])",
                "[\"\",\"for the SDK\"]"},
               {"registerCommentDef('', 'Dog', 'none', undefined)", "Dog|none"},
               {"registerCommentDef('', 'Dog', 'null', null)", "Dog|null"},
               {"getComment('Dog|none').Summary === '' && getComment('Dog|none').Description === ''", "true"},
               {"registerCommentDef('', 'Dog', 'obj', {Summary: 'x'})",
                "Error: invalid comment type for Dog.obj: map[string]interface {}", true},
               {"registerCommentDef('', 'Dog', 'str', 'text')", "Error: invalid comment type for Dog.str: string",
                true},
               {"registerCommentDef('', 'Dog', 'type', context.Global.type)",
                "Error: invalid comment type for Dog.type: *", true},
               {"try { registerCommentDef('', 'P', 'k', 1) } catch (e) { 'caught ' + e.message }",
                "caught invalid comment type for P.k: int64"},
               {"getComment('no-bar').Summary === ''", "true"},
               {"getComment('Pet|missing').Description === ''", "true"},
               {"registerReadmeSectionTemplated('retries', 'retries') === undefined", "true"},
               {"registerReadmeSectionTemplated('x', 'not a feature') === undefined", "true"},
           });
  // Read straight from the tracker, not through a script, which shows that the functions wrote to
  // the very object the configuration points to.
  EXPECT_EQ(tracker.GetComment("Dog|bark").Summary, "Summary of the pet");
  // A key holding "|" is everything after the first one.
  EXPECT_EQ(tracker.RegisterComment("", "A", "b|c", plain.get()), "A|b|c");
}

// An engine without a tracker still starts; the comment functions fail only when called.
// registerReadmeSectionTemplated needs no tracker and returns undefined as before.
TEST(CommentScriptFuncs, WithoutTracker) {
  auto engine = New(support::Background(), "go", "go", "", Config{});
  ASSERT_TRUE(engine.has_value()) << engine.error().Message();
  ASSERT_FALSE((*engine)->Init(support::Background(), js::HostValue(js::Map{})));
  RunCases(**engine, {
                         {"registerComment('', 'P', 'k', 's', 'd')", "Error: no comment tracker configured", true},
                         {"getComment('P|k')", "Error: no comment tracker configured", true},
                         {"registerReadmeSectionTemplated('retries', 'retries') === undefined", "true"},
                     });
}

}  // namespace
}  // namespace generator::jstemplate
