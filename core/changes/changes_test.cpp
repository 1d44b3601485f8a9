/*
 * Compares pairs of documents through the public entry points and checks the change records,
 * summary text, channel messages and cleanup. Most tests derive the modified document from a base
 * by a text edit, write both to a directory of their own and flatten the resulting change tree
 * into strings. A local HTTP server supplies the downloads and counts its requests, which shows
 * when the network was left alone. Tests that supply channels run a receiving thread for each,
 * since a send waits for its receiver.
 */
#include "core/changes/changes.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <functional>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/changes/summary.h"
#include "core/events/keys.h"
#include "platform-client/pkg/models/shared/cli_event.h"
#include "support/http/http.h"
#include "support/slog/slog.h"
#include "support/term/markdown.h"
#include "support/term/term.h"
#include "support/testing/testdata.h"

namespace getchanges_test {

namespace ch = core::changes;
namespace stdfs = std::filesystem;

std::string ReadFile(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the first occurrence only. A missing pattern fails the test, so an example document
// that has changed cannot turn an edit into an unnoticed identical copy.
std::string Edit(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Removes the text from `from` up to `until` (empty: the end).
std::string Cut(std::string text, std::string_view from, std::string_view until) {
  // The end marker is searched from the start marker on, so an earlier occurrence does not count.
  // The marker itself stays in the text.
  const auto a = text.find(from);
  const auto b = until.empty() ? text.size() : text.find(until, a);
  EXPECT_TRUE(a != std::string::npos && b != std::string::npos) << from;
  if (a != std::string::npos && b != std::string::npos) text.erase(a, b - a);
  return text;
}

// Lists a record's own property changes first and then goes down its fields, so the order is that
// of the walk. A string joins the change type, the property and an optional mark: in the cases
// below 1 is a modified value, 3 an addition and 4 a removal, as in "4 delete breaking".
void Flatten(const ch::ChangeRecord* r, std::vector<std::string>& out) {
  if (r == nullptr) return;
  for (const auto& c : r->PropertyChanges.Changes) {
    out.push_back(std::to_string(c.ChangeType) + " " + c.Property + (c.Breaking ? " breaking" : ""));
  }
  for (const auto& f : r->Fields) {
    Flatten(f.One.get(), out);
    if (f.List) {
      for (const auto& x : *f.List) Flatten(x.get(), out);
    }
    if (f.Map) {
      for (const auto& [k, x] : *f.Map) Flatten(x.get(), out);
    }
  }
}

// Joins the three cells of each row, so one row of the table reads "paths 1 1;": element, total
// changes, breaking changes.
std::string Rows(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  for (const auto& r : rows) out += r.at(0) + " " + r.at(1) + " " + r.at(2) + ";";
  return out;
}

// Linux lists one directory per live thread of the process here, so the count includes threads
// that nobody joined.
int Threads() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : stdfs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

class ChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without colour codes the summary text can be compared literally.
    support::term::SetDefaultRenderer({.ColorProfile = support::term::Profile::Ascii});
    // The process id and the test name keep tests that run at the same time out of each other's
    // files.
    dir_ = stdfs::temp_directory_path() / ("changes-test-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same name may have left behind.
    stdfs::remove_all(dir_);
    stdfs::create_directories(dir_);
  }
  void TearDown() override { stdfs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    const auto p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }

  stdfs::path dir_;
};

struct Pair {
  std::string edit;
  std::string modified;
  std::vector<std::string> changes;  // of the newest entry, in walk order
  std::string rows;                  // the summary's table rows
  bool breaking;
  std::string text = "";             // the whole summary text, when given
};

// The summary of one removed operation: its path under "Paths", the removal at the line of the
// method key in the base document.
std::string RemovedOperationText(const std::string& base, std::string_view path, std::string_view methodKey) {
  // Finds the path first and searches for the method from there, because the same method key may
  // stand under an earlier path.
  const auto at = base.find(methodKey, base.find(std::string("  ") + std::string(path) + ":"));
  // Line numbers start at 1, so the line is one more than the newlines before the key. The fixed
  // column 5 in the text below follows from the key's indent of four spaces.
  const long line = 1 + std::count(base.begin(), base.begin() + static_cast<long>(at), '\n');
  std::string label(path);
  // The document quotes some paths, but the summary prints them bare: '/user' would appear as
  // /user.
  if (label.starts_with('\'')) label = label.substr(1, label.size() - 2);
  return "\n\n```\n└─┬Paths\n  └─┬" + label + "\n    └──[-] delete (" + std::to_string(line) +
         ":5)❌ operation-removed\n```\n"
         "| Document Element | Total Changes | Breaking Changes |\n"
         "|------------------|---------------|------------------|\n"
         "| paths            | 1             | 1                |\n\n";
}

// Runs every pair against one base file. The modified file is overwritten for each pair, so the
// pairs do not depend on each other.
void CheckPairs(const std::string& base, const std::vector<Pair>& pairs, ChangesTest* t,
                const std::function<std::string(const std::string&, const std::string&)>& write) {
  (void)t;
  const std::string basePath = write("base.yaml", base);
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.edit);
    const std::string modifiedPath = write("modified.yaml", p.modified);
    auto [commits, errs] = ch::GetChanges({}, basePath, modifiedPath, {});
    ASSERT_TRUE(errs.empty()) << errs.front().Message();
    // An unchanged copy leaves only the baseline entry. Then commits[0] is the original itself,
    // which has no change record, and Flatten returns an empty list that matches the expected one.
    const bool unchanged = p.changes.empty();
    ASSERT_EQ(commits.size(), unchanged ? 1u : 2u);
    std::vector<std::string> got;
    Flatten(commits[0].Changes.get(), got);
    EXPECT_EQ(got, p.changes);
    auto details = ch::GetSummaryDetails(commits);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(Rows(details->Rows), p.rows);
    EXPECT_EQ(details->HasBreaking, p.breaking);
    if (!p.text.empty()) {
      EXPECT_EQ(details->Text, p.text);
    }
    // The change-report wrapper's bump: "none" exactly for the unchanged copy.
    EXPECT_EQ(details->Rows.empty() ? "none" : "patch", unchanged ? "none" : "patch");
    if (unchanged) {
      EXPECT_EQ(details->Text, "");
    } else {
      EXPECT_NE(details->Text.find("```\n"), std::string::npos);
      EXPECT_NE(details->Text.find("| Document Element | Total Changes | Breaking Changes |\n"), std::string::npos);
      // The baseline is last and has no elder, so it carries no changes. The newest entry holds
      // the base text as its old data.
      EXPECT_EQ(commits[1].Changes, nullptr);
      EXPECT_EQ(commits[0].OldData, base);
      EXPECT_TRUE(commits[0].Document && commits[0].OldDocument && commits[1].Document);
    }
  }
}

TEST_F(ChangesTest, PetstorePairs) {
  const auto file = support::testing::SharedSuite("oas-examples/3.0/yaml/petstore.yaml");
  // The example documents may be absent from a checkout; the test is then skipped instead of
  // failing.
  if (file.empty()) GTEST_SKIP() << "oas-examples not found";
  const std::string base = ReadFile(file);
  // Ends before any "required" line, so the same text serves for the optional parameter and, with
  // one more line, for the required one. Only the required one is breaking.
  const std::string param = "      operationId: getInventory\n      parameters:\n        - name: region\n          in: query\n";
  // The changed type sits in a schema used in several places, so a single edit is reported six
  // times: five under paths and once under components.
  const std::vector<Pair> pairs = {
      {"removed-operation",
       Cut(base, "    delete:\n      tags:\n        - store\n", "  '/user':\n"),
       {"4 delete breaking"}, "paths 1 1;", true,
       RemovedOperationText(base, "'/store/order/{orderId}'", "    delete:\n      tags:\n        - store\n")},
      {"added-required-parameter",
       Edit(base, "      operationId: getInventory\n", param + "          required: true\n"),
       {"3 region breaking"}, "paths 1 1;", true},
      {"changed-type",
       Edit(base, "        quantity:\n          type: integer", "        quantity:\n          type: string"),
       {"1 type breaking", "1 type breaking", "1 type breaking", "1 type breaking", "1 type breaking",
        "1 type breaking"},
       "paths 5 5;components 1 1;", true},
      {"added-optional-parameter", Edit(base, "      operationId: getInventory\n", param),
       {"3 region"}, "paths 1 0;", false},
      {"description", Edit(base, "description: Returns a single pet", "description: Returns one pet"),
       {"1 description"}, "paths 1 0;", false},
      {"unchanged", base, {}, "", false},
  };
  CheckPairs(base, pairs, this, [this](const std::string& n, const std::string& t) { return Write(n, t); });
}

TEST_F(ChangesTest, TrainTravelPairs) {
  const auto file = support::testing::SharedSuite("oas-examples/3.1/yaml/train-travel.yaml");
  if (file.empty()) GTEST_SKIP() << "oas-examples not found";
  const std::string base = ReadFile(file);
  // Ends right after "parameters:", so the new parameter becomes the first item of the existing
  // list.
  const std::string at = "        - Trips\n      parameters:\n";
  const std::string locale = "        - name: locale\n          in: query\n          schema:\n            type: string\n";
  // The ten records of the changed type split into eight under paths, one under webhooks and one
  // under components, and the rows must add up to the same ten.
  const std::vector<Pair> pairs = {
      {"removed-operation",
       Cut(base, "    delete:\n      summary: Delete a booking\n", "\n  /bookings/{bookingId}/payment:\n"),
       {"4 delete breaking"}, "paths 1 1;", true,
       RemovedOperationText(base, "/bookings/{bookingId}", "    delete:\n      summary: Delete a booking\n")},
      {"added-required-parameter", Edit(base, at, at + locale + "          required: true\n"),
       {"3 locale breaking"}, "paths 1 1;", true},
      {"changed-type",
       Edit(base, "        passenger_name:\n          type: string", "        passenger_name:\n          type: integer"),
       // The booking schema is read in requests, responses and a webhook, and is a component.
       std::vector<std::string>(10, "1 type breaking"), "paths 8 8;webhooks 1 1;components 1 1;", true},
      {"added-optional-parameter", Edit(base, at, at + locale), {"3 locale"}, "paths 1 0;", false},
      {"description", Edit(base, "description: Deletes a booking, cancelling the hold on the trip.",
                           "description: Deletes a booking."),
       {"1 description"}, "paths 1 0;", false},
      {"unchanged", base, {}, "", false},
  };
  CheckPairs(base, pairs, this, [this](const std::string& n, const std::string& t) { return Write(n, t); });
}

constexpr std::string_view kSmall = R"(openapi: 3.0.0
info: {title: Small, version: '1'}
paths:
  /a:
    get:
      responses:
        '200': {description: ok}
  /b:
    get:
      responses:
        '200': {description: ok}
)";

// A fake document server: /doc answers the small document, /other the document without /b,
// /missing 404 with a page, /empty an empty body.
class FakeServer {
 public:
  FakeServer() {
    auto s = support::http::Server::Start([this](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      // Counted before the path is looked at, so requests answered with 404 or an empty body count
      // too.
      ++hits;
      if (req.Path == "/doc") {
        res.Body = std::string(kSmall);
      } else if (req.Path == "/other") {
        res.Body = Cut(std::string(kSmall), "  /b:\n", "");
      } else if (req.Path == "/empty") {
        res.Body = "";
        res.Header.Set("Content-Type", "");
      } else {
        res.Status = 404;
        res.Body = "<html>not here</html>";
      }
    });
    EXPECT_TRUE(s.has_value());
    server = std::move(*s);
  }
  std::string URL(std::string_view path) const { return server->URL() + std::string(path); }
  // Atomic because the handler may run on a server thread while the test reads the count. It is
  // declared before the server, so the server is destroyed first and no handler can touch a
  // counter that is gone.
  std::atomic<int> hits{0};
  std::unique_ptr<support::http::Server> server;
};

TEST_F(ChangesTest, DownloadsAreComparedAndRemoved) {
  FakeServer fake;
  const char* old = ::getenv("TMPDIR");
  // Copied, because the pointer from getenv may become invalid once setenv changes the variable.
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", dir_.c_str(), 1);
  // Renaming /b to /c looks like a removal plus an addition, which gives the two records expected
  // below; only the removal is breaking.
  const std::string other = Write("other.yaml", Edit(std::string(kSmall), "  /b:\n", "  /c:\n"));
  auto [commits, errs] = ch::GetChanges({}, fake.URL("/doc"), other, {});
  EXPECT_TRUE(errs.empty());
  ASSERT_EQ(commits.size(), 2u);
  std::vector<std::string> got;
  Flatten(commits[0].Changes.get(), got);
  EXPECT_EQ(got, (std::vector<std::string>{"4 /b breaking", "3 /c"}));
  // The entry's message names the local copy, not the URL. That shows the download went into a
  // folder below the redirected temporary directory.
  EXPECT_NE(commits[1].Message.find("Original file: " + dir_.string() + "/vantorel-changes-"), std::string::npos)
      << commits[1].Message;
  // Nothing is left of the download.
  std::vector<std::string> left;
  for (const auto& e : stdfs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"other.yaml"});
  // The environment belongs to the whole process, so later tests need the old value back, or no
  // value if there was none.
  if (old) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
}

TEST_F(ChangesTest, DownloadFailures) {
  FakeServer fake;
  const std::string local = Write("local.yaml", std::string(kSmall));
  struct Case {
    std::string base, modified, want;
    // The base is fetched first and a failure ends the call, so /doc is never requested after
    // /missing or /empty: one hit, not two.
    int hits;  // requests the server saw
  };
  const std::vector<Case> cases = {
      {fake.URL("/missing"), fake.URL("/doc"), "error downloading file '" + fake.URL("/missing") + "': 404 Not Found", 1},
      {fake.URL("/empty"), fake.URL("/doc"), "downloaded file '" + fake.URL("/empty") + "' is empty", 1},
      {local, fake.URL("/missing"), "error downloading file '" + fake.URL("/missing") + "': 404 Not Found", 1},
      {local, local + ".absent", "cannot read modified spec: ", 0},
  };
  for (const Case& c : cases) {
    fake.hits = 0;
    // Unbuffered by default, so without the two threads below the first send would block
    // GetChanges.
    support::task::Channel<ch::JobError> errors;
    support::task::Channel<ch::JobProgress> updates;
    std::vector<ch::JobError> seen;
    std::vector<ch::JobProgress> progress;
    std::thread drainErrors([&] {
      while (auto e = errors.Receive()) seen.push_back(*e);
    });
    std::thread drainUpdates([&] {
      while (auto u = updates.Receive()) progress.push_back(*u);
    });
    ch::SummaryOptions opts;
    // The options hold a copy of the channel handle that refers to the same channel, which is why
    // the thread above receives what GetChanges sends.
    opts.ErrorChan = errors;
    opts.UpdateChan = updates;
    auto [commits, errs] = ch::GetChanges({}, c.base, c.modified, opts);
    errors.Close();
    // A failed download returns before the analysis that closes the update channel, so the test
    // closes it or the join would hang. After the unreadable file it is already closed, and this
    // second close must do no harm.
    updates.Close();
    // The vectors filled by the threads may be read only after both joins.
    drainErrors.join();
    drainUpdates.join();
    EXPECT_TRUE(commits.empty());
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_TRUE(errs[0].Message().starts_with(c.want)) << errs[0].Message();
    ASSERT_EQ(seen.size(), 1u);
    // The same text must arrive on the channel and in the returned errors, and exactly once.
    EXPECT_TRUE(seen[0].Message.starts_with(c.want)) << seen[0].Message;
    EXPECT_EQ(seen[0].Fatal, c.hits == 0);  // only the unreadable file is fatal
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(fake.hits.load(), c.hits);
  }
}

TEST_F(ChangesTest, NoDrainTaskOutlivesTheCall) {
  const std::string a = Write("a.yaml", std::string(kSmall));
  // Counted before the first call, so threads of the test program itself do not matter.
  const int threads = Threads();
  // Covers a successful comparison and one that stops at an unreadable file, since the drains must
  // end on both ways out.
  for (const std::string& modified : {a, a + ".absent"}) {
    (void)ch::GetChanges({}, a, modified, {});
    EXPECT_EQ(Threads(), threads);
  }
}

TEST_F(ChangesTest, ProgressOnSuppliedChannels) {
  const std::string a = Write("a.yaml", std::string(kSmall));
  const std::string b = Write("b.yaml", Edit(std::string(kSmall), "description: ok", "description: fine"));
  for (const bool differ : {true, false}) {
    support::task::Channel<ch::JobError> errors;
    support::task::Channel<ch::JobProgress> updates;
    std::vector<std::string> messages;
    std::thread drainErrors([&] {
      while (errors.Receive()) {
      }
    });
    std::thread drainUpdates([&] {
      while (auto u = updates.Receive()) messages.push_back(u->Message);
    });
    ch::SummaryOptions opts;
    opts.ErrorChan = errors;
    opts.UpdateChan = updates;
    auto [commits, errs] = ch::GetChanges({}, a, differ ? b : a, opts);
    // Nothing in the test closes this channel, so the join returns only if the analysis did.
    drainUpdates.join();  // the analysis closed the update channel
    errors.Close();
    drainErrors.join();
    EXPECT_TRUE(errs.empty());
    EXPECT_EQ(commits.size(), differ ? 2u : 1u);
    // Identical files also give two messages: the models are built before the comparison can tell
    // that nothing differs. Only the count changes, and "1 commits" is the literal text.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].starts_with("Building original model for commit "));
    EXPECT_EQ(messages[1], differ ? "extracted 2 commits from history" : "extracted 1 commits from history");
  }
}

// A history of four texts, newest first: each entry is compared with the next older one, an
// entry equal to its elder is dropped, and a text shared by two neighbours is one model.
TEST_F(ChangesTest, HistoryComparesEachEntryWithItsElder) {
  const std::string v1(kSmall);
  const std::string v2 = Cut(v1, "  /b:\n", "");
  const std::string v3 = Edit(v2, "description: ok", "description: fine");
  std::vector<ch::ChangeCommit> entries;
  // Gives h0 = v3, h1 = v2, h2 = v2 and h3 = v1. Pointers avoid copying the texts into the list.
  for (const std::string* text : {&v3, &v2, &v2, &v1}) {
    ch::ChangeCommit e;
    e.Hash = "h" + std::to_string(entries.size());
    e.Data = *text;
    entries.push_back(std::move(e));
  }
  support::task::Channel<ch::JobError> errors;
  support::task::Channel<ch::JobProgress> updates;
  std::thread drainErrors([&] {
    while (errors.Receive()) {
    }
  });
  std::thread drainUpdates([&] {
    while (updates.Receive()) {
    }
  });
  auto [kept, errs] = ch::BuildCommitChangelog(std::move(entries), updates, errors, dir_.string(), dir_.string(), false);
  // BuildCommitChangelog leaves both channels open, unlike runLeftRightSummary, so the test has to
  // close them to end the threads.
  updates.Close();
  errors.Close();
  drainUpdates.join();
  drainErrors.join();
  EXPECT_TRUE(errs.empty());
  ASSERT_EQ(kept.size(), 3u);  // h1 equals its elder h2 and carries no change
  EXPECT_EQ(kept[0].Hash, "h0");
  EXPECT_EQ(kept[1].Hash, "h2");
  EXPECT_EQ(kept[2].Hash, "h3");
  ASSERT_TRUE(kept[0].Changes && kept[1].Changes);
  EXPECT_FALSE(kept[2].Changes);
  // The old data is that of the direct neighbour, h1, although h1 itself was dropped; its text
  // equals v2.
  EXPECT_EQ(kept[0].OldData, v2);
  EXPECT_EQ(kept[1].OldData, v1);
  // h3 is the oldest and was compared with nothing, so it has neither old data nor changes.
  EXPECT_TRUE(kept[2].OldData.empty());
  std::vector<std::string> newest, middle;
  Flatten(kept[0].Changes.get(), newest);
  Flatten(kept[1].Changes.get(), middle);
  EXPECT_TRUE(std::any_of(newest.begin(), newest.end(), [](const std::string& c) { return c.ends_with(" description"); }))
      << ::testing::PrintToString(newest);
  EXPECT_TRUE(std::any_of(middle.begin(), middle.end(), [](const std::string& c) { return c.find("/b") != std::string::npos; }))
      << ::testing::PrintToString(middle);
  ASSERT_TRUE(kept[0].Document && kept[0].OldDocument && kept[1].Document);
  // The two sides have different texts, so they must be two separate models.
  EXPECT_NE(kept[0].Document, kept[0].OldDocument);
}

TEST_F(ChangesTest, UnparsableDocuments) {
  const std::string good = Write("good.yaml", std::string(kSmall));
  // This is valid YAML, but its top level is a list where an OpenAPI document needs a mapping.
  const std::string bad = Write("bad.yaml", "- just\n- a list\n");
  // Either document that does not parse fails the comparison, with what the parser said
  // first: a modified document read as "no changes" would pass a breaking-change gate.
  {
    auto [commits, errs] = ch::GetChanges({}, bad, good, {});
    EXPECT_TRUE(commits.empty());
    // The cause comes first and the general "nothing was extracted" second, so a caller that shows
    // only the first error shows the useful one.
    ASSERT_EQ(errs.size(), 2u);
    EXPECT_TRUE(errs[0].Message().starts_with("unable to parse original document: ")) << errs[0].Message();
    EXPECT_EQ(errs[1].Message(), "cannot compare files, nothing was extracted");
  }
  {
    auto [commits, errs] = ch::GetChanges({}, good, bad, {});
    EXPECT_TRUE(commits.empty());
    ASSERT_EQ(errs.size(), 2u);
    EXPECT_TRUE(errs[0].Message().starts_with("unable to parse modified document: ")) << errs[0].Message();
    EXPECT_EQ(errs[1].Message(), "cannot compare files, nothing was extracted");
  }
}

TEST_F(ChangesTest, TelemetryCountsBreakingOnSuccess) {
  const std::string a = Write("a.yaml", std::string(kSmall));
  const std::string removed = Write("r.yaml", Cut(std::string(kSmall), "  /b:\n", ""));
  const std::string text = Write("t.yaml", Edit(std::string(kSmall), "description: ok", "description: fine"));
  // The text edit expects a stored 0, which is different from a field that was never set.
  for (const auto& [modified, want] : {std::pair{removed, 1}, std::pair{text, 0}}) {
    auto event = std::make_shared<platform_client::shared::CliEvent>();
    // The event travels in the context; GetChanges takes no other argument for it.
    const auto ctx = support::WithValue(support::Context{}, core::events::CliEventContextKey, event);
    auto [commits, errs] = ch::GetChanges(ctx, a, modified, {});
    EXPECT_TRUE(errs.empty());
    EXPECT_EQ(event->OpenapiDiffBreakingChangesCount, std::optional<std::int64_t>(want));
  }
  auto event = std::make_shared<platform_client::shared::CliEvent>();
  const auto ctx = support::WithValue(support::Context{}, core::events::CliEventContextKey, event);
  (void)ch::GetChanges(ctx, a, a + ".absent", {});
  // A comparison that failed must not be reported as one without breaking changes, so the field
  // stays unset.
  EXPECT_FALSE(event->OpenapiDiffBreakingChangesCount.has_value());
}

TEST_F(ChangesTest, NoRemoteLeavesURLReferencesAlone) {
  FakeServer fake;
  // The pattern runs on to "/b:", which limits the replacement to the response under /a. In a JSON
  // Pointer "~1" stands for "/", so "~1a" means the path /a.
  const std::string doc = Edit(std::string(kSmall), "        '200': {description: ok}\n  /b:",
                               "        '200': {$ref: '" + fake.URL("/doc") + "#/paths/~1a/get/responses/200'}\n  /b:");
  const std::string a = Write("a.yaml", doc);
  // The two documents differ only in the target of the reference, /a against /b, and both targets
  // have the same content on the server.
  const std::string b = Write("b.yaml", Edit(doc, "~1a/get", "~1b/get"));
  ch::SummaryOptions opts;
  opts.NoRemote = true;
  ::testing::internal::CaptureStderr();
  auto [commits, errs] = ch::GetChanges({}, a, b, opts);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(errs.empty());
  // The server would answer if it were asked, so zero hits show that the reference was never
  // fetched.
  EXPECT_EQ(fake.hits.load(), 0);
  EXPECT_NE(err.find("remote references are not allowed"), std::string::npos) << err;
  // Unresolved, the references differ in their text.
  ASSERT_EQ(commits.size(), 2u);
  std::vector<std::string> got;
  Flatten(commits[0].Changes.get(), got);
  EXPECT_EQ(got, std::vector<std::string>{"1 $ref"});
}

TEST_F(ChangesTest, ComparisonLogsToStandardErrorOnly) {
  const std::string doc = Edit(std::string(kSmall), "        '200': {description: ok}\n  /b:",
                               "        '200': {$ref: '#/components/responses/Gone'}\n  /b:");
  const std::string a = Write("a.yaml", doc);
  // The response under /a is now a reference, so the first "description: ok" is the one under /b.
  // The edit gives the comparison a real difference besides the broken reference.
  const std::string b = Write("b.yaml", Edit(doc, "description: ok", "description: fine"));
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  auto [commits, errs] = ch::GetChanges({}, a, b, {});
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(errs.empty());
  // Standard output carries the report of a command, so even one log line there would spoil it.
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("unable to resolve reference reference=#/components/responses/Gone"), std::string::npos) << err;
  // One line per reference, however often the walk meets it, stamped as the logger says.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;  // once per side
  // In a stamp such as "2006-01-02 15:04:05" index 4 is the first dash and index 13 the first
  // colon.
  EXPECT_EQ(err[4], '-');
  EXPECT_EQ(err[13], ':');
}

// The summary as a Markdown reader shows it: the tree in one code block, then a table of three
// columns.
TEST_F(ChangesTest, SummaryRendersAsMarkdown) {
  const std::string a = Write("a.yaml", std::string(kSmall));
  const std::string b = Write("b.yaml", Cut(std::string(kSmall), "  /b:\n", ""));
  auto [commits, errs] = ch::GetChanges({}, a, b, {});
  ASSERT_TRUE(errs.empty());
  auto details = ch::GetSummaryDetails(commits);
  ASSERT_TRUE(details.has_value());
  // The position (8:3) refers to the base document, since the removed path no longer exists in the
  // modified one.
  EXPECT_EQ(details->Text,
            "\n\n```\n"
            "└─┬Paths\n"
            "  └──[-] /b (8:3)❌ path-removed\n"
            "```\n"
            "| Document Element | Total Changes | Breaking Changes |\n"
            "|------------------|---------------|------------------|\n"
            "| paths            | 1             | 1                |\n"
            "\n");
  auto r = support::term::MarkdownRenderer::New({.WordWrap = 0, .Colors = support::term::DefaultRenderer()});
  ASSERT_TRUE(r.has_value());
  auto shown = r->Render(details->Text);
  ASSERT_TRUE(shown.has_value());
  // The code block keeps the tree's lines as they are, and the table's cells stand in columns.
  EXPECT_NE(shown->find("└─┬Paths"), std::string::npos) << *shown;
  EXPECT_NE(shown->find("  └──[-] /b (8:3)❌"), std::string::npos) << *shown;
  // The fences and the separator row are Markdown syntax; finding them in the output would mean
  // the text was passed through without being rendered.
  EXPECT_EQ(shown->find("```"), std::string::npos) << *shown;
  EXPECT_EQ(shown->find("|---"), std::string::npos) << *shown;
  const auto header = shown->find("Document Element");
  const auto row = shown->find("paths");
  ASSERT_NE(header, std::string::npos);
  ASSERT_NE(row, std::string::npos);
  // Distance from the last newline before the position. Equal values for a header and a cell mean
  // that they start in the same column.
  const auto col = [&](std::size_t at) { return at - shown->rfind('\n', at); };
  EXPECT_EQ(col(header), col(row));
  // The search starts at the row, so a digit earlier in the output, such as one in the tree, is
  // not mistaken for the cell.
  EXPECT_EQ(col(shown->find("Total Changes")), col(shown->find("1", row)));
}

TEST(ConsoleLoggerTest, ErrorsOnlyOneLineOfAtMost180) {
  // A temporary file is no terminal, so the logger writes without colour and the length limit
  // applies.
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  auto logger = ch::NewConsoleLogger(out);
  logger->Warn({}, "not shown");
  // The value of 300 letters passes the limit by itself, so the cut falls inside it and neither
  // the accented letter nor the "error" attribute is printed.
  logger->Error({}, "unable to resolve reference", {{"reference", std::string(300, 'r') + "é"}, {"error", "gone"}});
  logger->Error({}, "short", {{"err", "x"}});
  std::rewind(out);
  std::string text;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, out)) text.append(buf, n);
  std::fclose(out);
  std::vector<std::string> lines;
  // Each line ends with a newline, so find succeeds for every start position and the loop stops
  // after the last line instead of adding an empty one.
  for (std::size_t at = 0, next; at < text.size(); at = next + 1) {
    next = text.find('\n', at);
    lines.push_back(text.substr(at, next - at));
  }
  ASSERT_EQ(lines.size(), 2u) << text;
  // The limit counts the text without its newline, which the split above has removed.
  EXPECT_EQ(lines[0].size(), 180u);
  // The stamp fills the first 19 characters, so the rest of the line starts at index 19 whatever
  // the time is.
  EXPECT_TRUE(lines[0].find(" ERRO unable to resolve reference reference=rrr") == 19) << lines[0];
  EXPECT_EQ(lines[1].substr(19), " ERRO short err=x");
  EXPECT_EQ(lines[1][4], '-');
  EXPECT_EQ(lines[1][10], ' ');
}

TEST(DocConfigTest, Bases) {
  struct Case {
    std::string base;
    bool allowRemote;
    std::string url, path;
    bool remote;
  };
  // The base decides between URL and path, and the flag adds remote access: "specs" with the flag
  // stays a path but may follow remote references, while the https base allows them without the
  // flag.
  const std::vector<Case> cases = {
      {"", false, "", "", false},
      {"specs/v1", false, "", "specs/v1", false},
      {"C:\\specs", false, "", "C:\\specs", false},
      {"https://example.com/specs", false, "https://example.com/specs", "", true},
      {"specs", true, "", "specs", true},
  };
  for (const Case& c : cases) {
    const ch::DocumentConfiguration cfg = ch::getDocConfig(c.base, c.allowRemote);
    EXPECT_TRUE(cfg.AllowFileReferences);
    EXPECT_TRUE(cfg.IgnorePolymorphicCircularReferences && cfg.IgnoreArrayCircularReferences);
    EXPECT_EQ(cfg.BaseURL, c.url) << c.base;
    EXPECT_EQ(cfg.BasePath, c.path) << c.base;
    EXPECT_EQ(cfg.AllowRemoteReferences, c.remote) << c.base;
  }
}

TEST(CheckURLTest, LocalLocationsStayAsTheyAre) {
  // Nobody receives here, so the channel has room for eight messages; an unexpected send would
  // then show up as a failed check instead of blocking the test.
  support::task::Channel<ch::JobError> errors(8);
  // "C:" and "file:" can both be read as URL schemes, yet neither is http, so these locations come
  // back unchanged and nothing is downloaded.
  for (const std::string& loc : std::vector<std::string>{"C:\\specs\\api.yaml", "specs/api.yaml", "/abs/api.yaml", "file:///x.yaml"}) {
    auto got = ch::checkURL(loc, errors);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, loc);
  }
  ch::JobError e;
  // WouldBlock means that the channel is open and empty, so no location caused an error message.
  EXPECT_EQ(errors.TryReceive(e), support::task::ChannelStatus::WouldBlock);
}

}  // namespace getchanges_test
