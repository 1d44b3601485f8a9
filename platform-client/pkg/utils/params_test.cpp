/*
 * Checks how annotated request records turn into paths, query strings and headers. The records
 * pair struct fields with tag text that names the parameter and may set its style and whether it
 * is exploded; the tests wrap them in AnyRef and compare the finished URL or header list.
 * Client-wide globals take part in the path test, while the query and header tests pass an empty
 * reference in their place. Escaping and joining helpers are also called directly.
 */
#include <gtest/gtest.h>

#include "platform-client/internal/globals/globals.h"
#include "platform-client/pkg/utils/utils.h"

namespace params_test {

namespace u = platform_client::utils;
namespace rf = support::reflect;

// Has a body next to a path parameter, so the path builder must pass over the first field.
struct PostEventsRequest {
  std::optional<std::vector<std::string>> RequestBody;
  std::optional<std::string> WorkspaceID;
};
VANTOREL_RECORD(PostEventsRequest, "operations.PostWorkspaceEventsRequest",
                VANTOREL_FIELD(RequestBody, "request:\"mediaType=application/json\""),
                VANTOREL_FIELD(WorkspaceID, "pathParam:\"style=simple,explode=false,name=workspace_id\""));

// One optional and one plain parameter, which allows a template with a value missing next to one
// that is present.
struct TwoParams {
  std::optional<std::string> WorkspaceID;
  std::string Namespace;
};
VANTOREL_RECORD(TwoParams, "operations.TwoParams",
                VANTOREL_FIELD(WorkspaceID, "pathParam:\"style=simple,explode=false,name=workspace_id\""),
                VANTOREL_FIELD(Namespace, "pathParam:\"style=simple,explode=false,name=namespace\""));

struct MethodPaths {
  std::string Method;
  std::string Path;
};
VANTOREL_RECORD(MethodPaths, "shared.MethodPaths", VANTOREL_FIELD(Method, "queryParam:\"name=method\""),
                VANTOREL_FIELD(Path, "queryParam:\"name=path\""));

// B is declared before A so that sorting of the query by name shows up. Query and header fields
// share the record, and each builder picks those with its own annotation.
struct Query {
  std::optional<std::string> B;
  std::optional<std::string> A;
  std::optional<std::vector<std::string>> Names;
  std::optional<std::vector<std::string>> Joined;
  std::optional<std::string> Defaulted;
  std::optional<std::string> Fixed;
  std::optional<std::vector<MethodPaths>> Ops;
  std::optional<std::map<std::string, std::string>> Deep;
  std::optional<std::string> SessionID;
  std::optional<std::vector<std::string>> Accepts;
};
VANTOREL_RECORD(Query, "operations.Query", VANTOREL_FIELD(B, "queryParam:\"style=form,explode=true,name=b\""),
                VANTOREL_FIELD(A, "queryParam:\"style=form,explode=true,name=a\""),
                VANTOREL_FIELD(Names, "queryParam:\"style=form,explode=true,name=names\""),
                VANTOREL_FIELD(Joined, "queryParam:\"style=form,explode=false,name=joined\""),
                VANTOREL_FIELD(Defaulted, "queryParam:\"style=form,explode=true,name=d\" default:\"x\""),
                VANTOREL_FIELD(Fixed, "queryParam:\"style=form,explode=true,name=c\" const:\"y\""),
                VANTOREL_FIELD(Ops, "queryParam:\"style=form,explode=true,name=ops\""),
                VANTOREL_FIELD(Deep, "queryParam:\"style=deepObject,explode=true,name=filter\""),
                VANTOREL_FIELD(SessionID, "header:\"style=simple,explode=false,name=x-session-id\""),
                VANTOREL_FIELD(Accepts, "header:\"style=simple,explode=false,name=x-list\""));

struct BadStyle {
  std::optional<std::string> Q;
};
VANTOREL_RECORD(BadStyle, "operations.BadStyle", VANTOREL_FIELD(Q, "queryParam:\"style=spaceDelimited,name=q\""));

TEST(PlatformParams, PathTemplatesAndGlobals) {
  support::Context ctx;
  const std::string path = "/v1/workspace/{workspace_id}/events";
  PostEventsRequest req;
  platform_client::globals::Globals globals{.WorkspaceID = "from-client"};
  // The request leaves the id empty, so the global fills it; the trailing slash of the server is
  // dropped before the path is added.
  auto url = u::GenerateURL(ctx, "https://api.example/", path, rf::AnyRef::Of(req), rf::AnyRef::Of(globals));
  ASSERT_TRUE(url) << url.error().Message();
  EXPECT_EQ(*url, "https://api.example/v1/workspace/from-client/events");
  // A value set on the request beats the global, and its slash and space are escaped so it stays a
  // single segment.
  req.WorkspaceID = "a/b c";
  url = u::GenerateURL(ctx, "https://api.example", path, rf::AnyRef::Of(req), rf::AnyRef::Of(globals));
  EXPECT_EQ(*url, "https://api.example/v1/workspace/a%2Fb%20c/events");
  // No values at all: the placeholder stays as written.
  PostEventsRequest none;
  platform_client::globals::Globals empty;
  url = u::GenerateURL(ctx, "https://api.example", path, rf::AnyRef::Of(none), rf::AnyRef::Of(empty));
  EXPECT_EQ(*url, "https://api.example/v1/workspace/{workspace_id}/events");
  // Another parameter present: the missing one becomes empty text.
  TwoParams two{std::nullopt, "ns:1@x"};
  url = u::GenerateURL(ctx, "https://h", "/w/{workspace_id}/n/{namespace}", rf::AnyRef::Of(two), rf::AnyRef::Of(empty));
  EXPECT_EQ(*url, "https://h/w//n/ns:1@x");
  // Only the innermost braces form a placeholder, and an opening brace that is never closed is
  // copied as text.
  EXPECT_EQ(u::ReplaceParameters("/{a}/{{b}}/{c", {{"a", "1"}, {"b", "2"}}), "/1/{2}/{c");
  EXPECT_EQ(u::PathSegmentEscape("-_.~$&+:=@/;,?% é"), "-_.~$&+:=@%2F%3B%2C%3F%25%20%C3%A9");
  EXPECT_EQ(*u::JoinURLPath("https://h/base/", "/v1/auth/validate"), "https://h/base/v1/auth/validate");
  EXPECT_EQ(*u::JoinURLPath("https://h", "a//b/../c/"), "https://h/a/c/");
}

TEST(PlatformParams, QueryStrings) {
  support::Context ctx;
  Query q;
  q.B = "2";
  q.A = "1 +";
  q.Names = std::vector<std::string>{"a", "b"};
  q.Joined = std::vector<std::string>{"a", "b"};
  // The annotation fixes this parameter at y, so the stored text must not appear.
  q.Fixed = "ignored";
  q.Ops = std::vector<MethodPaths>{{"GET", "/pets"}};
  q.Deep = std::map<std::string, std::string>{{"k", "v"}};
  u::Request req{.URL = "https://h/x"};
  ASSERT_FALSE(u::PopulateQueryParams(ctx, req, rf::AnyRef::Of(q), rf::AnyRef()));
  // Parameters come out sorted, with a space as + and a plus sign as %2B. Names repeats its key,
  // Joined holds one value with an escaped comma, and the record in Ops is printed as {GET /pets}
  // before encoding.
  EXPECT_EQ(req.URL, "https://h/x?a=1+%2B&b=2&c=y&d=x&filter%5Bk%5D=v&joined=a%2Cb&names=a&names=b&ops=%7BGET+%2Fpets%7D");
  // A URL that already has a query is left alone, although q holds values.
  u::Request kept{.URL = "https://h/x?keep=1"};
  ASSERT_FALSE(u::PopulateQueryParams(ctx, kept, rf::AnyRef::Of(q), rf::AnyRef()));
  EXPECT_EQ(kept.URL, "https://h/x?keep=1");
  BadStyle bad{"v"};
  u::Request r2{.URL = "https://h/x"};
  EXPECT_EQ(u::PopulateQueryParams(ctx, r2, rf::AnyRef::Of(bad), rf::AnyRef()).Message(), "unsupported style: spaceDelimited");

  MethodPaths mp{"get", "/a"};
  // Exploded, each field becomes a parameter of its own and the name m disappears; the joined form
  // below keeps m and strings names and values together.
  auto exploded = u::populateForm("m", true, rf::AnyRef::Of(mp), ",", std::nullopt,
                                  [](const rf::FieldInfo& f) { return u::QueryParamOf(f)->ParamName; });
  EXPECT_EQ(u::EncodeValues(exploded), "method=get&path=%2Fa");
  auto joined = u::populateForm("m", false, rf::AnyRef::Of(mp), ",", std::nullopt,
                                [](const rf::FieldInfo& f) { return u::QueryParamOf(f)->ParamName; });
  EXPECT_EQ(u::EncodeValues(joined), "m=method%2Cget%2Cpath%2C%2Fa");
  std::vector<std::string> empty;
  EXPECT_TRUE(u::parseDelimitedArray(false, rf::AnyRef::Of(empty), "|").empty());
}

TEST(PlatformParams, HeadersInCanonicalForm) {
  Query q;
  q.SessionID = "abc";
  q.Accepts = std::vector<std::string>{"a", "b"};
  u::Request req;
  // Set beforehand to show that a second value is added after it instead of replacing it.
  req.Header.Add("X-Session-Id", "earlier");
  u::PopulateHeaders(support::Context(), req, rf::AnyRef::Of(q), rf::AnyRef());
  std::vector<std::pair<std::string, std::string>> want{{"X-Session-Id", "earlier"}, {"X-Session-Id", "abc"}, {"X-List", "a,b"}};
  EXPECT_EQ(req.Header.Fields(), want);
  Query blank;
  // Present but blank: the serialised text is empty, so no header is sent.
  blank.SessionID = "";
  u::Request none;
  u::PopulateHeaders(support::Context(), none, rf::AnyRef::Of(blank), rf::AnyRef());
  EXPECT_TRUE(none.Header.Fields().empty());
  EXPECT_EQ(u::CanonicalHeaderKey("x-session-id"), "X-Session-Id");
  EXPECT_EQ(u::CanonicalHeaderKey("AUTHORIZATION"), "Authorization");
}

}  // namespace params_test

namespace {

// Runs pairs of input and expected text. Escapes already present, the query and the fragment must
// come back unchanged, while braces and spaces inside the path are replaced.
TEST(PlatformParams, EscapeURLPathTouchesOnlyWhatAPathCannotHold) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"http://127.0.0.1:9/v1/workspace/{workspace_id}", "http://127.0.0.1:9/v1/workspace/%7Bworkspace_id%7D"},
      {"http://h/a%2Fb/c d?x={y}&z=1#{f}", "http://h/a%2Fb/c%20d?x={y}&z=1#{f}"},
      {"http://h/team/email/a+b@x.io", "http://h/team/email/a+b@x.io"},
      {"http://h", "http://h"},
      {"/v1/{id}", "/v1/%7Bid%7D"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform_client::utils::EscapeURLPath(c.in), c.want) << c.in;
}

}  // namespace
