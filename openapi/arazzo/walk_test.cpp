/*
 * Checks the walk by turning each visited item into a short text and comparing the whole sequence
 * with the expected one. Visit does the conversion: it runs the item's match function to learn the
 * kind and flattens the location into a path. The other checks call match functions directly, to
 * see who holds a step, in which order callbacks run and what a null object does.
 */
#include "openapi/arazzo/walk.h"

#include <gtest/gtest.h>

#include <sstream>

namespace openapi::arazzo {
namespace {

// Has lists, a schema, maps with keys and a top-level extension, so that indexes, keys and empty
// fields all show up in the paths.
constexpr std::string_view kWalkDoc = R"(arazzo: 1.0.0
info: {title: t, version: v}
sourceDescriptions: [{name: z, url: z.yaml, type: openapi}]
workflows:
  - workflowId: w
    inputs: {type: object}
    parameters: [{name: p, in: query, value: 1}]
    steps:
      - stepId: s
        operationId: o
        onSuccess: [{reference: $components.successActions.done}]
    failureActions: [{name: f, type: end}]
components:
  parameters:
    b: {name: b, in: query, value: 1}
  successActions:
    done: {name: done, type: end}
x-top: 1
)";

// Each item as "kind@field/key-or-index/…".
std::vector<std::string> Visit(Arazzo& doc, std::size_t stop_after = 0) {
  // Zero for `stop_after` means no limit.
  std::vector<std::string> out;
  Walk(support::Context(), &doc, [&](const WalkItem& item) {
    std::string kind = "?";
    // Makes a callback that fits every kind, as its parameter type is deduced. It writes to the
    // `kind` of the current item, so the matcher must be built anew for each item.
    auto set = [&](const char* k) {
      return [&kind, k](auto*) {
        kind = k;
        return support::Error();
      };
    };
    Matcher m;
    m.Arazzo = set("arazzo");
    m.Info = set("info");
    m.SourceDescription = set("source");
    m.Workflow = set("workflow");
    m.ReusableParameter = set("rparam");
    m.JSONSchema = set("schema");
    m.Step = set("step");
    m.ReusableSuccessAction = set("rsuccess");
    m.ReusableFailureAction = set("rfailure");
    m.Components = set("components");
    m.Parameter = set("parameter");
    m.SuccessAction = set("success");
    m.FailureAction = set("failure");
    m.Extensions = set("ext");
    // An error converts to true when it holds a failure, so this expects success.
    EXPECT_FALSE(item.Match(m));
    EXPECT_EQ(item.Arazzo, &doc);
    std::string loc;
    for (const auto& c : item.Location) {
      // The slash is added even for an empty field, which is why the extensions of info read
      // "ext@/info/" with a slash at the end.
      loc += "/" + c.ParentField;
      if (c.ParentKey) loc += "[" + *c.ParentKey + "]";
      if (c.ParentIndex) loc += "[" + std::to_string(*c.ParentIndex) + "]";
    }
    out.push_back(kind + "@" + loc);
    // The count is taken after the item is stored: with a limit of 3, the first two items return
    // true and the third returns false, leaving three in the list.
    return stop_after == 0 || out.size() < stop_after;
  });
  return out;
}

// Any change to the visiting order or to the shape of locations shows up in this list.
TEST(ArazzoWalk, VisitsInDocumentedOrder) {
  std::istringstream in{std::string(kWalkDoc)};
  auto loaded = Unmarshal(support::Context(), in, {WithSkipValidation()});
  ASSERT_TRUE(loaded);
  auto items = Visit(*loaded->document);
  EXPECT_EQ(items, (std::vector<std::string>{
                       "arazzo@",
                       "info@/info",
                       "ext@/info/",
                       "source@/sourceDescriptions[0]",
                       "ext@/sourceDescriptions[0]/",
                       "workflow@/workflows[0]",
                       "rparam@/workflows[0]/parameters[0]",
                       "schema@/workflows[0]/inputs",
                       "ext@/workflows[0]/inputs/",  // the schema walk's own extensions item
                       "step@/workflows[0]/steps[0]",
                       "rsuccess@/workflows[0]/steps[0]/onSuccess[0]",
                       "ext@/workflows[0]/steps[0]/",
                       "rfailure@/workflows[0]/failureActions[0]",
                       "ext@/workflows[0]/",
                       "components@/components",
                       "parameter@/components/parameters[b]",
                       "ext@/components/parameters[b]/",
                       "success@/components/successActions[done]",
                       "ext@/components/successActions[done]/",
                       "ext@/components/",
                       "ext@/",
                   }));
  // The consumer stops the walk.
  EXPECT_EQ(Visit(*loaded->document, 3).size(), 3u);
  // A step's holder answers as a workflow through its location.
  bool held_by_workflow = false;
  // The document has one step. When its callback fires, the last location entry must lead back to
  // workflow "w".
  Walk(support::Context(), loaded->document.get(), [&](const WalkItem& item) {
    Matcher is_step;
    // Declared inside the consumer so that it starts false for every item; otherwise items after
    // the step would be taken for steps too.
    bool step = false;
    is_step.Step = [&](Step*) {
      step = true;
      return support::Error();
    };
    EXPECT_FALSE(item.Match(is_step));
    if (step) {
      Matcher parent;
      parent.Workflow = [&](Workflow* w) {
        held_by_workflow = w->WorkflowID == "w";
        return support::Error();
      };
      EXPECT_FALSE((*item.Location.back().ParentMatchFunc)(parent));
    }
    return true;
  });
  EXPECT_TRUE(held_by_workflow);
  // The consumer fails the test if it is called at all.
  Walk(support::Context(), nullptr, [](const WalkItem&) {
    ADD_FAILURE() << "a null document yields nothing";
    return true;
  });
}


// With only a version in the document, info and the two extensions items are still visited, while
// absent lists and components add nothing.
TEST(ArazzoWalk, BareDocumentAndDispatch) {
  std::istringstream in("arazzo: 1.0.0\n");
  auto loaded = Unmarshal(support::Context(), in, {WithSkipValidation()});
  ASSERT_TRUE(loaded);
  Arazzo& doc = *loaded->document;
  EXPECT_EQ(Visit(doc), (std::vector<std::string>{"arazzo@", "info@/info", "ext@/info/", "ext@/"}));
  EXPECT_EQ(Visit(doc, 1).size(), 1u);

  // `Any` runs first; its error skips the typed callback. The same function may be called again.
  MatchFunc match = getMatchFunc(&doc);
  // The counters show which callbacks ran across the two calls of the same match function.
  int typed = 0, any = 0;
  Matcher m;
  m.Arazzo = [&](Arazzo* d) {
    EXPECT_EQ(d, &doc);
    ++typed;
    return support::Error();
  };
  m.Any = [&](support::reflect::AnyRef ref) {
    ++any;
    EXPECT_TRUE(ref.As<Arazzo>());
    // Fails on the first call only. That call must leave `typed` at 0, and the second must raise
    // it to 1.
    return any == 1 ? support::Errorf("stop") : support::Error();
  };
  EXPECT_EQ(match(m).Message(), "stop");
  EXPECT_EQ(typed, 0);
  EXPECT_FALSE(match(m));
  EXPECT_EQ(typed, 1);
  // A matcher without callbacks is accepted and gives no error.
  EXPECT_FALSE(match(Matcher{}));
  // A null object still reaches the callback.
  bool saw_null = false;
  Matcher steps;
  steps.Step = [&](Step* s) {
    saw_null = s == nullptr;
    return support::Error();
  };
  // The kind is spelled out because it cannot be deduced from nullptr.
  EXPECT_FALSE(getMatchFunc<Step>(nullptr)(steps));
  EXPECT_TRUE(saw_null);
}

}  // namespace
}  // namespace openapi::arazzo
