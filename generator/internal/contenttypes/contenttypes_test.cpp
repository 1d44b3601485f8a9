#include "generator/internal/contenttypes/contenttypes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace generator::contenttypes {
namespace {

using Types = std::vector<std::string>;

TEST(ContentTypes, Predicates) {
  struct Row {
    bool (*predicate)(std::string_view);
    const char* name;
    Types yes;
    Types no;
  };
  const std::vector<Row> rows = {
      {IsJSON, "IsJSON",
       {"application/json", "text/json", "application/vnd.api+json", "application/problem+json",
        "application/json; charset=utf-8", "application/jsonx"},
       {"application/json-seq", "application/jsonl", "application/x-ndjson", "Application/JSON", "image/json",
        "application/x-json+xml"}},
      {IsXML, "IsXML", {"application/xml", "text/xml", "application/atom+xml"}, {"image/svg+xml", "application/x-xml"}},
      {IsYAML, "IsYAML",
       {"application/yaml", "text/yaml", "application/vnd.oai.openapi+yaml", "application/yml"},
       {"application/x-yaml", "image/yaml"}},
      {IsCSV, "IsCSV", {"text/csv", "application/csv", "text/csv; header=present"}, {"text/x-csv"}},
      {IsMultipart, "IsMultipart", {"multipart/form-data", "multipart/mixed"}, {"application/multipart", "Multipart/mixed"}},
      {IsURLEncoded, "IsURLEncoded",
       {"application/x-www-form-urlencoded", "application/x-www-form-urlencoded; charset=utf-8"},
       {"text/x-www-form-urlencoded"}},
      {IsTextPlain, "IsTextPlain", {"text/plain", "text/plain; charset=utf-8", "text/plainly"}, {"text/html", "Text/plain"}},
      {IsEventStream, "IsEventStream", {"text/event-stream", "text/event-stream+x"}, {"application/event-stream"}},
      {IsJsonL, "IsJsonL",
       {"application/jsonl", "application/x-ndjson", "text/x-ndjson", "application/vnd.x+jsonl; q=1"},
       {"application/jsonlines", "application/json"}},
      {IsJsonSeq, "IsJsonSeq", {"application/json-seq", "application/geo+json-seq"}, {"text/json-seq", "application/json-seqx"}},
  };
  for (const Row& row : rows) {
    for (const std::string& t : row.yes) EXPECT_TRUE(row.predicate(t)) << row.name << " " << t;
    for (const std::string& t : row.no) EXPECT_FALSE(row.predicate(t)) << row.name << " " << t;
  }
}

TEST(ContentTypes, AcceptOrder) {
  struct Case {
    Types in;
    Types out;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{"text/html"}, {"text/html"}},
      {{"text/plain", "*/*", "application/xml", "application/json"}, {"application/json", "text/plain", "application/xml", "*/*"}},
      {{"image/*", "image/png"}, {"image/png", "image/*"}},
      {{"application/xml", "application/xml; charset=utf-8"}, {"application/xml; charset=utf-8", "application/xml"}},
      {{"*/*", "text/csv", "application/yaml", "text/plain", "application/json"},
       {"application/json", "application/yaml", "text/csv", "text/plain", "*/*"}},
      // Within a family: concrete before wildcard, parameters first, then byte-wise.
      {{"text/*", "text/html;level=1", "text/html", "text/a"}, {"text/html;level=1", "text/a", "text/html", "text/*"}},
      // The two cases the pairwise rules leave open go on to the next stage whichever way round.
      {{"b/*", "a/*"}, {"a/*", "b/*"}},
      {{"x/b;q=1", "x/a;q=1"}, {"x/a;q=1", "x/b;q=1"}},
      {{"*/*", "*/*"}, {"*/*", "*/*"}},
      // JSON lines are not JSON; JSON and YAML at once sorts as JSON.
      {{"application/x-ndjson", "application/yaml+json", "application/json"},
       {"application/json", "application/yaml+json", "application/x-ndjson"}},
  };
  for (const Case& c : cases) {
    Types types = c.in;
    EXPECT_EQ(SortAcceptTypes(types), c.out);
    EXPECT_EQ(&SortAcceptTypes(types), &types);
  }
}

TEST(ContentTypes, AcceptOrderIsStableAndIndependentOfInputOrder) {
  Types a = {"text/*", "application/*", "image/png;x=1", "image/png", "application/json", "*/*", "text/plain"};
  Types b(a.rbegin(), a.rend());
  SortAcceptTypes(a);
  SortAcceptTypes(b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, (Types{"application/json", "text/plain", "image/png;x=1", "image/png", "application/*", "text/*", "*/*"}));
}

TEST(ContentTypes, SpecificityStage) {
  EXPECT_GT(compareContentTypeSpecifity("image/*", "image/png"), 0);
  EXPECT_LT(compareContentTypeSpecifity("image/png", "image/*"), 0);
  EXPECT_LT(compareContentTypeSpecifity("a/b;c=d", "a/b"), 0);
  EXPECT_EQ(compareContentTypeSpecifity("a/b", "a/b"), 0);
  EXPECT_LT(compareContentTypeSpecifity("a/*", "b/*"), 0);
  EXPECT_GT(compareContentTypeSpecifity("b/*", "a/*"), 0);
}

TEST(ContentTypes, DeDupe) {
  EXPECT_EQ(DeDupeAcceptTypes({"a/b", "c/d", "a/b", "e/f", "c/d"}), (Types{"a/b", "c/d", "e/f"}));
  EXPECT_EQ(DeDupeAcceptTypes({}), Types{});
}

}  // namespace
}  // namespace generator::contenttypes
