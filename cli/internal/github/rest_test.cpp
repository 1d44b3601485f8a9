/*
 * Exercises the GitHub REST client's paging, error reporting and URL building. `NextPage` is
 * checked as a plain function over a table of header values, while the other tests start an HTTP
 * server inside the process and point a `Client` at it through `BaseURL`. The handlers capture
 * test locals by reference, so those locals are declared before the server and outlive it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/internal/github/github.h"
#include "support/http/http.h"

namespace cli::github {
namespace {

TEST(GitHubREST, NextPageOfALinkHeader) {
  // A `want` of 0 means that there is no next page. In the first case `per_page=100` stands before
  // `page=2` and the answer is 2, so the parameter name has to match as a whole. The last case
  // holds a number too large for an `int` and yields 0 instead of a wrapped value.
  struct {
    const char* link;
    int want;
  } cases[] = {
      {R"(<https://api.github.com/x?per_page=100&page=2>; rel="next", <https://api.github.com/x?page=3>; rel="last")", 2},
      {R"(<https://api.github.com/x?page=1>; rel="prev", <https://api.github.com/x?page=3&per_page=2>; rel="next")", 3},
      {R"(<https://api.github.com/x?page=3>; rel="last")", 0},
      {R"(<https://api.github.com/x?per_page=2>; rel="next")", 0},
      {R"(garbage rel="next")", 0},
      {"", 0},
      {R"(<?page=99999999999999>; rel="next")", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(NextPage(c.link), c.want) << c.link;
}

TEST(GitHubREST, PagingStopsWhenNoPageFollowsAndErrorsCarryGitHubsMessage) {
  std::atomic<int> calls{0};
  auto srv = support::http::Server::Start([&](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    ++calls;
    if (req.Path == "/loop") {
      // Names the same page again: a broken server must not keep the client asking.
      res.Header.Set("Link", "<http://x/loop?page=1>; rel=\"next\"");
      res.Body = "[]";
      return;
    }
    // Every path other than `/loop` fails, so the pull request call below meets this answer.
    res.Status = 422;
    res.Body = R"({"message":"Validation Failed"})";
  });
  ASSERT_TRUE(srv);
  Client c({.Token = "t", .BaseURL = (*srv)->URL()});
  int pages = 0;
  EXPECT_FALSE(c.Paginate("/loop", 10, [&](const std::string&) {
    ++pages;
    return support::Error();
  }));
  EXPECT_EQ(pages, 1);
  auto r = c.CreatePullRequest("o", "r", NewPullRequest{.Title = "x"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "POST " + (*srv)->URL() + "/repos/o/r/pulls: 422 Unprocessable Entity Validation Failed");
  // The typed error stays reachable inside the general one, so callers can branch on the status
  // code without parsing the message.
  const ErrorResponse* e = support::As<ErrorResponse>(r.error());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->StatusCode, 422);
}

TEST(GitHubREST, ReleaseTagsKeepTheirSlashesAndCannotLeaveTheRoute) {
  std::vector<std::string> targets;
  auto srv = support::http::Server::Start([&](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    targets.push_back(req.Target);
    res.Body = R"({"id":7,"tag_name":"x"})";
  });
  ASSERT_TRUE(srv);
  Client c({.BaseURL = (*srv)->URL()});
  // Slashes stay as separators, but a segment made only of dots is escaped: `..` becomes `%2E%2E`,
  // since a plain one could be resolved as a parent step and turn the request into another route.
  // The dots in `v1.0.0` stay, and `?` becomes `%3F` because it would otherwise begin the query.
  for (const char* tag : {"sdk/go/v1.4.0", "v1.0.0", "../../../user", "a b/./c?d"}) {
    auto r = c.GetReleaseByTag("acme", "sdk", tag);
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(r->ID, 7);
  }
  EXPECT_EQ(targets, (std::vector<std::string>{"/repos/acme/sdk/releases/tags/sdk/go/v1.4.0",
                                                "/repos/acme/sdk/releases/tags/v1.0.0",
                                                "/repos/acme/sdk/releases/tags/%2E%2E/%2E%2E/%2E%2E/user",
                                                "/repos/acme/sdk/releases/tags/a%20b/%2E/c%3Fd"}));
}

}  // namespace
}  // namespace cli::github
