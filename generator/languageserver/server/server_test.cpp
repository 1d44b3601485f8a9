/*
 * Drives a language server end to end: a fixture starts it on two pipes and its own thread, and a
 * framed JSON-RPC client on the other ends sends requests and checks the answers. The tests go
 * from framing and dispatch through server-to-client calls, text edits, diagnostics and hover to
 * rename. A session needs `initialize` before other requests, and the serving thread ends on
 * `exit`, on a bad frame or when its input closes, so a test joins that thread before it reads the
 * outcome. Position and text helpers are also tested directly, without a connection. The last
 * tests run shared example documents and random sessions, checking that ranges stay inside the
 * text and characters stay whole.
 */
#include "generator/languageserver/server/server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <random>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "generator/languageserver/server/lsp_client_test_util.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/openapi/openapi.h"
#include "openapi/validation/validation.h"
#include "support/testing/patience.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace generator::languageserver::server {
namespace {

using json = nlohmann::json;
using testing::FrameClient;

// Findings of the document model's own checks, as generator findings with their nodes: enough
// to give every document findings on real lines.
support::Result<std::vector<support::Error>> ModelFindings(const support::Context& ctx, std::string_view bytes) {
  // A document that cannot be loaded gives the error itself; one that loads gives its findings,
  // possibly none.
  auto loaded = ::openapi::openapi::UnmarshalBytes(ctx, bytes);
  if (!loaded) return std::unexpected(loaded.error());
  std::vector<support::Error> out;
  for (const support::Error& f : loaded->second) {
    // Each finding starts as a warning with no node and the rule "model"; the two are overwritten
    // below when the finding is a validation error that carries its own.
    errors::ValidationError v{.Message = f.Message(), .Node = {}, .Cause = {}, .Severity = errors::SeverityWarn, .Rule = "model"};
    if (const auto* e = support::As<::openapi::validation::Error>(f)) {
      v.Node = e->Node;
      v.Rule = e->Rule;
    }
    out.push_back(errors::MakeError(std::move(v)));
  }
  return out;
}

// Binary mode keeps line ends as they are in the file, which matters because positions are
// computed from these bytes. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A server on pipes, served on a thread of its own, and a client on the other ends.
class LSPTest : public ::testing::Test {
 protected:
  // The server reads toServer_[0] and writes fromServer_[1]; the client holds the opposite ends.
  // The server object is fully configured before the thread starts, so the setup here needs no
  // locking.
  void SetUp() override {
    ASSERT_EQ(::pipe(toServer_), 0);
    ASSERT_EQ(::pipe(fromServer_), 0);
    oas::SchemaManagerConfig schemas = oas::DefaultSchemaManagerConfig();
    schemas.DisableRemoteSchemas = true;  // the basic names answer; no network in tests
    ls_ = std::make_unique<LanguageServer>("1.2.3", nullptr, schemas);
    ls_->SetValidateFunc(ModelFindings);
    // Comes after the default validator is set and before the thread exists, so an override can
    // replace handlers and the log while nothing else reads them.
    Prepare();
    client_ = std::make_unique<FrameClient>(toServer_[1], fromServer_[0]);
    serving_ = std::thread([this] {
      // Blocks for the whole session. served_ is written on this thread, so a test reads it only
      // after joining serving_.
      served_ = ls_->Server.ServeStream(jsonrpc::FdStream(toServer_[0], fromServer_[1], true));
      done_ = true;
    });
  }
  // Runs before the server starts serving.
  virtual void Prepare() {}
  // The order matters: closing the write end gives the server its end of input, which lets the
  // join return, and the server object may go only once the thread that uses it has stopped. A
  // test that already joined leaves the thread not joinable, so that step is skipped.
  void TearDown() override {
    if (toServer_[1] >= 0) ::close(toServer_[1]);
    if (serving_.joinable()) serving_.join();
    ls_.reset();
    ::close(fromServer_[0]);
  }
  void CloseInput() {
    ::close(toServer_[1]);
    // Marks the end as closed so that TearDown does not close the same number again, which by then
    // could belong to another descriptor.
    toServer_[1] = -1;
  }
  // Does the two-step handshake, request and then notification, and returns the whole reply, so
  // callers look under "result". Without an answer it records a failure and returns a null value.
  json Initialize() {
    auto r = client_->Request("initialize", json{{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", json::object()}});
    EXPECT_TRUE(r.has_value());
    client_->Notify("initialized", json::object());
    return r ? *r : json();
  }
  // Sends a notification, so nothing is answered; a test that must know the text was read sends a
  // request after it or waits for its diagnostics.
  void Open(const std::string& uri, const std::string& text, int version = 1) {
    client_->Notify("textDocument/didOpen",
                    json{{"textDocument", {{"uri", uri}, {"languageId", "yaml"}, {"version", version}, {"text", text}}}});
  }
  // Returns the list from a publication for this document. Tests call it again after a change to
  // get the next one. A null value, as opposed to an empty array, means that none came.
  json Diagnostics(const std::string& uri) {
    auto m = client_->WaitForDiagnostics(uri);
    EXPECT_TRUE(m.has_value()) << "no diagnostics for " << uri;
    return m ? (*m)["params"]["diagnostics"] : json();
  }
  // Both numbers count from zero, and characters count UTF-16 units, as the protocol has it by
  // default.
  static json Pos(int line, int character) { return json{{"line", line}, {"character", character}}; }
  json At(const std::string& uri, int line, int character) {
    return json{{"textDocument", {{"uri", uri}}}, {"position", Pos(line, character)}};
  }

  // Index 0 is the read end and 1 the write end, as pipe() fills them; -1 stands for not open.
  int toServer_[2] = {-1, -1};
  int fromServer_[2] = {-1, -1};
  std::unique_ptr<LanguageServer> ls_;
  std::unique_ptr<FrameClient> client_;
  std::thread serving_;
  // What ServeStream returned; it tests as false when serving ended without an error.
  support::Error served_;
  // Set after ServeStream has returned, so true proves that it came back and did not just stop
  // answering.
  std::atomic<bool> done_{false};
};

// ---- transport and dispatch

TEST_F(LSPTest, MethodTableAndInitializeResult) {
  // Sent before initialize on purpose: the server must answer with an error (-32600, invalid
  // request) and keep the connection, since the handshake follows on it.
  auto early = client_->Request("textDocument/hover", At("file:///a.yaml", 0, 0));
  ASSERT_TRUE(early);
  EXPECT_EQ((*early)["error"]["code"], -32600);
  EXPECT_EQ((*early)["error"]["message"], "server not initialized");

  json init = Initialize();
  const json& caps = init["result"]["capabilities"];
  // In the protocol 2 means incremental sync: changes arrive as ranges with new text, which is the
  // form the didChange tests send.
  EXPECT_EQ(caps["textDocumentSync"], 2);
  EXPECT_EQ(caps["hoverProvider"], true);
  EXPECT_EQ(caps["completionProvider"], json::object());
  EXPECT_EQ(caps["renameProvider"]["prepareProvider"], true);
  // Nothing is announced that has no handler.
  EXPECT_FALSE(caps.contains("definitionProvider"));
  EXPECT_FALSE(caps.contains("documentSymbolProvider"));
  EXPECT_FALSE(caps.contains("workspace"));
  EXPECT_EQ(init["result"]["serverInfo"], (json{{"name", "vantorel"}, {"version", "1.2.3"}}));

  auto definition = client_->Request("textDocument/definition", At("file:///a.yaml", 0, 0));
  ASSERT_TRUE(definition);
  // -32601 is JSON-RPC's "method not found". The capability is absent above, and asking anyway
  // gets an answer rather than silence.
  EXPECT_EQ((*definition)["error"]["code"], -32601);
  EXPECT_EQ((*definition)["error"]["message"], "method not supported: textDocument/definition");

  auto completion = client_->Request("textDocument/completion", At("file:///a.yaml", 0, 0));
  ASSERT_TRUE(completion);
  // Checked separately because indexing a non-const json object with a missing key inserts null;
  // the is_null check alone would also pass on an error answer.
  EXPECT_TRUE((*completion).contains("result"));
  EXPECT_TRUE((*completion)["result"].is_null());

  // The method is known, but textDocument is a number where an object is needed, so the code is
  // -32602, invalid params.
  auto badParams = client_->Request("textDocument/hover", json{{"textDocument", 3}});
  ASSERT_TRUE(badParams);
  EXPECT_EQ((*badParams)["error"]["code"], -32602);

  auto shutdown = client_->Request("shutdown");
  ASSERT_TRUE(shutdown);
  EXPECT_TRUE((*shutdown)["result"].is_null());
  // Shutdown puts the server back into the state before initialize: the same message as for the
  // early hover, and the connection stays open for a new handshake.
  auto after = client_->Request("textDocument/hover", At("file:///a.yaml", 0, 0));
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["error"]["message"], "server not initialized");
  // A new initialize is accepted.
  EXPECT_TRUE(Initialize()["result"].contains("capabilities"));

  client_->Notify("exit", nullptr);
  EXPECT_TRUE(client_->WaitForClose());
  // Joined here so that served_ can be read. This exit came without a shutdown since the second
  // initialize, and serving still ends without an error.
  serving_.join();
  EXPECT_FALSE(served_) << served_.Message();
}

TEST_F(LSPTest, BadBodiesAreAnsweredAndServingGoesOn) {
  // The frame is well formed and only its body is broken, so the reader knows where the next frame
  // begins and can go on. -32700 is the parse error; the id is null because none could be read.
  client_->SendRaw(jsonrpc::Frame("{not json"));
  auto parse = client_->WaitFor([](const json& m) { return m.contains("error"); });
  ASSERT_TRUE(parse);
  EXPECT_EQ((*parse)["error"]["code"], -32700);
  EXPECT_TRUE((*parse)["id"].is_null());

  // Valid JSON that is not a request object gets -32600 rather than the parse error.
  client_->SendRaw(jsonrpc::Frame("[1,2]"));
  auto notRequest = client_->WaitFor([](const json& m) { return m.contains("error"); });
  ASSERT_TRUE(notRequest);
  EXPECT_EQ((*notRequest)["error"]["code"], -32600);

  // The method is missing but the id can be read, so the error carries id 7 and the client can
  // match it to its request.
  client_->SendRaw(jsonrpc::Frame(R"({"jsonrpc":"2.0","id":7,"params":{}})"));
  auto noMethod = client_->WaitFor([](const json& m) { return m.contains("error"); });
  ASSERT_TRUE(noMethod);
  EXPECT_EQ((*noMethod)["error"]["code"], -32600);
  EXPECT_EQ((*noMethod)["id"], 7);

  // Other header fields are ignored, the length header's case too.
  const std::string body = R"({"jsonrpc":"2.0","id":"s","method":"initialize","params":{}})";
  // Written by hand because Frame is bypassed to control the header: an extra field and a
  // lower-case length name. The id is a string and must come back as one.
  client_->SendRaw("Content-Type: application/vscode-jsonrpc; charset=utf-8\r\ncontent-length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
  auto init = client_->WaitFor([](const json& m) { return m.contains("id") && m["id"] == "s"; });
  ASSERT_TRUE(init);
  EXPECT_TRUE((*init)["result"].contains("capabilities"));
}

// One broken byte sequence, sent as the first thing on a connection; name labels the test and its
// failures.
struct BadFrame {
  const char* name;
  std::string bytes;
  bool thenEndOfInput = false;  // a frame cut short ends with the input, not before
};

class BadFrameTest : public LSPTest, public ::testing::WithParamInterface<BadFrame> {};

// A framing error loses the place where the next message starts, so the server has to hang up
// instead of answering and reading on. Unless thenEndOfInput is set, the client's end stays open,
// so the server must stop by itself.
TEST_P(BadFrameTest, EndsTheConnectionCleanly) {
  client_->SendRaw(GetParam().bytes);
  if (GetParam().thenEndOfInput) CloseInput();
  EXPECT_TRUE(client_->WaitForClose()) << GetParam().name;
  serving_.join();
  // Looks only at serving having returned; whether it reported an error is left open for these
  // inputs.
  EXPECT_TRUE(done_);
}

// The oversized length is 268435457, one more than 2^28, and the huge one has more digits than a
// 64-bit integer can hold, so it must fail while being parsed. The two truncated frames are valid
// prefixes for which the server rightly waits, hence the closed input. The endless header is 20000
// bytes without a line end and must be given up while the input is still open.
INSTANTIATE_TEST_SUITE_P(Frames, BadFrameTest,
                         ::testing::Values(BadFrame{"missing length", "X-Other: 1\r\n\r\n{}"},
                                           BadFrame{"malformed length", "Content-Length: 12x\r\n\r\n{}"},
                                           BadFrame{"negative length", "Content-Length: -1\r\n\r\n{}"},
                                           BadFrame{"oversized length", "Content-Length: 268435457\r\n\r\n{}"},
                                           BadFrame{"huge length", "Content-Length: 99999999999999999999999\r\n\r\n"},
                                           BadFrame{"two lengths", "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}"},
                                           BadFrame{"bare LF", "Content-Length: 2\n\n{}"},
                                           BadFrame{"truncated body", "Content-Length: 100\r\n\r\n{\"jsonrpc\"", true},
                                           BadFrame{"truncated header", "Content-Len", true},
                                           BadFrame{"endless header", std::string(20000, 'a')}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so "bare
                           // LF" becomes "bare_LF".
                           std::string n = info.param.name;
                           for (char& c : n) if (c == ' ') c = '_';
                           return n;
                         });

// A client that goes away without shutdown or exit counts as a normal end, so no error is
// returned.
TEST_F(LSPTest, ClosingInputEndsTheServer) {
  Initialize();
  CloseInput();
  EXPECT_TRUE(client_->WaitForClose());
  serving_.join();
  EXPECT_FALSE(served_);
}

// ---- requests of the server to the client

// Records what the server logs at error level.
class ErrorLog final : public Logger {
 public:
  void Debug(std::string_view) override {}
  void Info(std::string_view) override {}
  void Warning(std::string_view) override {}
  // Called from the server's side while the test thread reads the list, hence the lock here and in
  // Errors.
  void Error(std::string_view message) override {
    std::lock_guard lock(mu_);
    errors_.emplace_back(message);
  }
  // Returns a copy taken under the lock, so the caller can walk it while more messages arrive.
  std::vector<std::string> Errors() {
    std::lock_guard lock(mu_);
    return errors_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> errors_;
};

// A test-only method "test/ask" whose handler asks the client "client/question" with the
// request's params and answers with the client's result, or the text "none" when the call
// failed.
class CallTest : public LSPTest {
 protected:
  void Prepare() override {
    // The server must have the log before it serves, since these tests look for messages about
    // calls that fail while it runs.
    ls_->Server.Log = log_;
    ls_->Server.Handler.Handlers["test/ask"] = [](const HandlerContext& ctx) {
      // Blocks until the client answers, the context is canceled or the connection ends. Missing
      // params are passed on as an empty object.
      auto answer = ctx.Call("client/question", ctx.Params.value_or("{}"));
      // The result is JSON text, so the fallback includes its quotes and reaches the client as the
      // string "none".
      return HandlerResult{.ResultJSON = answer ? *answer : R"("none")", .Known = true, .ParamsValid = true,
                           .ParamsError = {}, .Err = {}};
    };
  }
  // Sends "test/ask" with id 100 and returns the server's request to the client.
  json Ask() {
    // Uses Send and not Request: the answer to id 100 comes only after the test has answered the
    // question, so waiting for it here would never end.
    client_->Send(json{{"jsonrpc", "2.0"}, {"id", 100}, {"method", "test/ask"}, {"params", {{"q", 1}}}});
    auto q = client_->WaitFor([](const json& m) { return m.value("method", "") == "client/question"; });
    EXPECT_TRUE(q.has_value());
    if (!q) return json();
    EXPECT_TRUE((*q)["id"].is_number_integer());
    EXPECT_EQ((*q)["params"], (json{{"q", 1}}));
    return *q;
  }
  // The server numbers its own requests, so one of them could also carry id 100; leaving out
  // messages with a method keeps such a request from being taken for the answer.
  std::optional<json> AskAnswer() {
    return client_->WaitFor([](const json& m) { return m.contains("id") && m["id"] == 100 && !m.contains("method"); });
  }
  bool Logged(std::string_view text) {
    for (const auto& e : log_->Errors()) {
      if (e.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Set up when the fixture is constructed, before SetUp calls Prepare, and shared with the server
  // so that tests can read it after serving has ended.
  std::shared_ptr<ErrorLog> log_ = std::make_shared<ErrorLog>();
};

TEST_F(CallTest, TheHandlerSeesTheClientsResult) {
  Initialize();
  json q = Ask();
  // A request of the client while the handler waits is answered after the handler's.
  client_->Send(json{{"jsonrpc", "2.0"}, {"id", 101}, {"method", "textDocument/completion"}, {"params", json::object()}});
  // An answer that no call waits for is dropped (and never dispatched as a request).
  client_->Send(json{{"jsonrpc", "2.0"}, {"id", 999}, {"result", 1}});
  // Echoes the id the server chose; by that id the answer finds the waiting call, although 999
  // arrived first.
  client_->Send(json{{"jsonrpc", "2.0"}, {"id", q["id"]}, {"result", {{"answer", 42}}}});
  auto a = AskAnswer();
  ASSERT_TRUE(a);
  EXPECT_EQ((*a)["result"], (json{{"answer", 42}}));
  auto c = client_->WaitFor([](const json& m) { return m.contains("id") && m["id"] == 101; });
  ASSERT_TRUE(c);
  EXPECT_TRUE((*c)["result"].is_null());
  const std::string& t = client_->Transcript();
  // Compares places in everything received so far: the answer to 100 must stand before that to
  // 101, although the client sent 101 while the handler was still waiting. The first ASSERTs make
  // sure both are there.
  EXPECT_LT(t.find(R"("id":100)"), t.find(R"("id":101)"));
  EXPECT_EQ(t.find(R"("id":999)"), std::string::npos);
  EXPECT_TRUE(Logged("answer with unknown id 999 dropped"));

  // Every call has an id of its own.
  json q2 = Ask();
  EXPECT_NE(q2["id"], q["id"]);
  client_->Send(json{{"jsonrpc", "2.0"}, {"id", q2["id"]}, {"result", "second"}});
  // Ask uses id 100 each time, so this depends on the first answer having been taken out of the
  // client's queue; "second" below proves it is the new one.
  a = AskAnswer();
  ASSERT_TRUE(a);
  EXPECT_EQ((*a)["result"], "second");
}

// The handler sees an error answer as a failed call and falls back to "none"; the client's own
// message survives only in the log, which is why both parts are looked for there.
TEST_F(CallTest, AnErrorAnswerIsLoggedAndTheHandlerGetsNone) {
  Initialize();
  json q = Ask();
  client_->Send(json{{"jsonrpc", "2.0"}, {"id", q["id"]}, {"error", {{"code", -32000}, {"message", "no answer here"}}}});
  auto a = AskAnswer();
  ASSERT_TRUE(a);
  EXPECT_EQ((*a)["result"], "none");
  EXPECT_TRUE(Logged("request client/question failed: "));
  EXPECT_TRUE(Logged("no answer here"));
}

TEST_F(CallTest, ShutdownEndsTheWait) {
  Initialize();
  (void)Ask();
  // The question is never answered, so shutdown has to be acted on while the handler still waits.
  // If it queued behind the handler, as the completion request does in the test above, neither
  // would finish.
  auto down = client_->Request("shutdown");
  ASSERT_TRUE(down);
  EXPECT_TRUE((*down)["result"].is_null());
  auto a = AskAnswer();
  ASSERT_TRUE(a);
  EXPECT_EQ((*a)["result"], "none");
  EXPECT_TRUE(Logged("context canceled"));
}

TEST_F(CallTest, TheEndOfTheConnectionWakesTheCall) {
  Initialize();
  (void)Ask();
  // With no answer coming, the end of input is the only thing that can wake the handler; otherwise
  // the join below would hang.
  CloseInput();
  EXPECT_TRUE(client_->WaitForClose());
  serving_.join();
  EXPECT_FALSE(served_);
  // Read after the join, so whatever the serving thread logged is already in the list.
  EXPECT_TRUE(Logged("connection closed"));
}

// Calls from threads other than the reader (as diagnostic runs are): answered through the read
// loop, bounded by their context, and woken when the connection ends.
TEST(ConnCall, FromOtherThreads) {
  int toServer[2], fromServer[2];
  ASSERT_EQ(::pipe(toServer), 0);
  ASSERT_EQ(::pipe(fromServer), 0);
  // A bare connection without a language server, so that calls can come from threads the test
  // controls. The serving loop below must run, because it is what reads the answers.
  auto conn = std::make_shared<jsonrpc::Conn>(jsonrpc::FdStream(toServer[0], fromServer[1], true));
  std::thread serving([&] { (void)conn->Serve([](const jsonrpc::Request&) { return jsonrpc::Reply{}; }); });
  FrameClient client(toServer[1], fromServer[0]);

  // Each is written by one calling thread and read after that thread is joined, so no lock is
  // needed.
  support::Result<jsonrpc::CallAnswer> first, second, third;
  std::thread a([&] { first = conn->Call(support::Background(), "one", R"({"n":1})"); });
  auto q = client.WaitFor([](const json& m) { return m.value("method", "") == "one"; });
  ASSERT_TRUE(q);
  // At this level an error answer is still an answer: the call succeeds with IsError set, unlike
  // HandlerContext's Call, where the handler sees a failure.
  client.Send(json{{"jsonrpc", "2.0"}, {"id", (*q)["id"]}, {"error", {{"code", 7}, {"message", "m"}, {"data", {1}}}}});
  a.join();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->IsError);
  EXPECT_EQ(first->Code, 7);
  EXPECT_EQ(first->Message, "m");
  // ErrorJSON holds the error object itself, so a member without a field of its own, here data, is
  // not lost.
  EXPECT_EQ(json::parse(first->ErrorJSON)["data"], json::array({1}));

  auto [ctx, cancel] = support::WithCancel(support::Background());
  std::thread b([&, c = ctx] { second = conn->Call(c, "two", ""); });
  // Empty params leave the member out of the message altogether. Waiting for the request to arrive
  // makes sure that cancel hits a call under way and not one still to start.
  ASSERT_TRUE(client.WaitFor([](const json& m) { return m.value("method", "") == "two" && !m.contains("params"); }));
  cancel();
  b.join();
  ASSERT_FALSE(second);
  EXPECT_TRUE(support::Is(second.error(), support::ErrCanceled));

  std::thread c([&] { third = conn->Call(support::Background(), "three", "[]"); });
  // Again the request must be seen before the pipe is closed; otherwise the test could check a
  // call on a closed connection instead of the waking of a waiting one.
  ASSERT_TRUE(client.WaitFor([](const json& m) { return m.value("method", "") == "three"; }));
  ::close(toServer[1]);
  c.join();
  serving.join();
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error().Message(), "connection closed");
  // A call made after the end must fail at once; it runs on the test thread, which would hang if
  // the call waited.
  EXPECT_FALSE(conn->Call(support::Background(), "four", ""));
  ::close(fromServer[0]);
}

// ---- documents and diagnostics

TEST(ApplyChanges, RangesAreClampedAndAppliedInOrder) {
  // A change without a range replaces the whole text; one with a range is applied to the text left
  // by the changes before it.
  struct Case {
    const char* name;
    std::string text;
    std::vector<ContentChange> changes;
    std::string want;
  };
  auto R = [](int l1, int c1, int l2, int c2) { return Range{.Start = {l1, c1}, .End = {l2, c2}}; };
  // In "second edit sees the first", "abc" becomes "12abc", so characters 2 to 3 are now "a" and
  // the result is "12-bc". In the UTF-16 case é is unit 3 and the emoji units 4 and 5, so 4 to 6
  // removes just the emoji. In the crlf case character 5 stops before the carriage return, so both
  // line-end bytes go. The literal is split before "Ez" because E would otherwise be read as part
  // of the hex escape.
  const std::vector<Case> cases = {
      {"whole text", "a: 1\n", {{std::nullopt, "b: 2\n"}}, "b: 2\n"},
      {"two edits in order", "abc\ndef\n", {{R(0, 1, 0, 2), "X"}, {R(1, 0, 1, 1), "YY"}}, "aXc\nYYef\n"},
      {"second edit sees the first", "abc", {{R(0, 0, 0, 0), "12"}, {R(0, 2, 0, 3), "-"}}, "12-bc"},
      {"line past the end appends", "abc\n", {{R(7, 0, 9, 0), "z"}}, "abc\nz"},
      {"character past the line end stops there", "ab\ncd\n", {{R(0, 40, 0, 50), "!"}}, "ab!\ncd\n"},
      {"reversed range is empty at its start", "abcdef", {{R(0, 4, 0, 1), "_"}}, "abcd_ef"},
      {"utf-16 units over multi-byte text", "t: \xC3\xA9\xF0\x9F\x98\x80z\n", {{R(0, 4, 0, 6), "E"}}, "t: \xC3\xA9" "Ez\n"},
      {"inside a surrogate pair rounds to its end", "\xF0\x9F\x98\x80x", {{R(0, 1, 0, 1), "|"}}, "\xF0\x9F\x98\x80|x"},
      {"crlf line ends", "a\r\nb\r\n", {{R(0, 5, 1, 0), "+"}}, "a+b\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplyChanges(c.text, c.changes), c.want) << c.name;
}

TEST(Positions, NodeColumnsBecomeUTF16) {
  const std::string text = "a: 1\n\xC3\xA9\xF0\x9F\x98\x80: x\n";
  auto tree = support::yaml::Parse(text);
  ASSERT_TRUE(tree);
  const auto& root = (*tree)->Content[0];
  // A mapping's Content alternates keys and values, so index 3 is the value of the second key.
  const auto& value = root->Content[3];  // "x" after a two-character key
  LineIndex lines(text);
  EXPECT_EQ(lines.PositionOfNode(value->Line, value->Column), (Position{1, 5}));  // é(1) + 😀(2) + ": "(2)
  // The way through a byte offset must agree with the direct one, though é takes 2 bytes and the
  // emoji 4.
  EXPECT_EQ(lines.PositionOf(lines.OffsetOfNode(value->Line, value->Column)), (Position{1, 5}));
  // The end lies after the last character and before the line break: the value at 5 is one unit
  // long, so 6.
  EXPECT_EQ(lines.EndOfLine(1), (Position{1, 6}));
  // A line that does not exist gives the end of the text and not an out-of-range offset.
  EXPECT_EQ(lines.Offset({5, 0}), text.size());
}

TEST_F(LSPTest, DiagnosticsFromFindings) {
  Initialize();
  // Replaces the default validator before the document is opened, so its run gives exactly the
  // findings below, with known nodes.
  ls_->SetValidateFunc([](const support::Context&, std::string_view bytes) -> support::Result<std::vector<support::Error>> {
    auto tree = support::yaml::Parse(bytes);
    if (!tree) return std::unexpected(tree.error());
    const auto& root = (*tree)->Content[0];
    // Gives each finding a cause, so that the check on "m-w" can tell whether the cause leaks into
    // the message.
    auto finding = [](std::string sev, std::string rule, support::yaml::NodePtr node) {
      return errors::MakeError(errors::ValidationError{.Message = "m-" + rule, .Node = std::move(node), .Cause = support::New("c"),
                                                       .Severity = std::move(sev), .Rule = rule});
    };
    // Six findings go in and five come out: the one with rule "resolving-references" is not
    // published, even as an error. The others keep their order, so d[4] is the plain error from
    // the last line.
    return std::vector<support::Error>{finding("warn", "w", root->Content[1]), finding("hint", "h", root->Content[3]),
                                       finding("error", "e", nullptr), finding("odd", "o", root->Content[5]),
                                       finding("error", "resolving-references", root->Content[1]),
                                       support::New("the generation dry run failed")};
  });
  Open("file:///d.yaml", "openapi: 3.1.0\ninfo: {title: T}\n\xC3\xA9t\xC3\xA9: caf\xC3\xA9\n");
  json d = Diagnostics("file:///d.yaml");
  ASSERT_EQ(d.size(), 5u) << d.dump();
  // The protocol's severities are 1 for error, 2 for warning and 4 for hint. The made-up severity
  // "odd" below falls back to 1.
  EXPECT_EQ(d[0]["severity"], 2);
  EXPECT_EQ(d[0]["code"], "w");
  EXPECT_EQ(d[0]["source"], "vantorel");
  EXPECT_EQ(d[0]["message"], "m-w");  // the cause is not appended
  // A scalar's range covers the scalar itself: "openapi: " is 9 units and "3.1.0" is 5 more, so 9
  // to 14.
  EXPECT_EQ(d[0]["range"], (json{{"start", Pos(0, 9)}, {"end", Pos(0, 14)}}));
  EXPECT_EQ(d[1]["severity"], 4);
  EXPECT_EQ(d[1]["range"]["start"], Pos(1, 6));
  EXPECT_EQ(d[2]["severity"], 1);
  EXPECT_EQ(d[2]["range"], (json{{"start", Pos(0, 0)}, {"end", Pos(0, 14)}}));  // no node: the first line
  EXPECT_EQ(d[3]["severity"], 1);
  EXPECT_EQ(d[3]["range"], (json{{"start", Pos(2, 5)}, {"end", Pos(2, 9)}}));  // after "été: ", to "café"'s end
  // An error that is not a validation error has neither rule nor node and gets this general code.
  EXPECT_EQ(d[4]["code"], "VANTOREL_FATAL");
  EXPECT_EQ(d[4]["message"], "the generation dry run failed");
}

TEST_F(LSPTest, DocumentLevelDiagnostics) {
  Initialize();
  Open("file:///swagger.yaml", "swagger: '2.0'\ninfo: {title: T}\n");
  json s = Diagnostics("file:///swagger.yaml");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]["message"], "Not an OpenAPI document");
  EXPECT_EQ(s[0]["severity"], 1);
  EXPECT_EQ(s[0]["code"], "VANTOREL_FATAL");
  // With no node to point at, the first line is marked up to its end: "swagger: '2.0'" is 14
  // units.
  EXPECT_EQ(s[0]["range"], (json{{"start", Pos(0, 0)}, {"end", Pos(0, 14)}}));

  // The flow sequence is never closed, so parsing fails. That must still reach the user as one
  // diagnostic on the document.
  Open("file:///bad.yaml", "openapi: [3.1\n  : :\n");
  json b = Diagnostics("file:///bad.yaml");
  ASSERT_EQ(b.size(), 1u);
  const std::string message = b[0]["message"];
  EXPECT_TRUE(message.starts_with("Failed to unmarshal document: ")) << message;
  EXPECT_TRUE(message.ends_with("\n"));

  // No findings: an empty list, which clears the client's earlier ones.
  ls_->SetValidateFunc([](const support::Context&, std::string_view) { return support::Result<std::vector<support::Error>>{}; });
  // Without a range the change replaces the whole text, so the same uri now holds an OpenAPI
  // document and gets past the check that failed above.
  client_->Notify("textDocument/didChange",
                  json{{"textDocument", {{"uri", "file:///swagger.yaml"}, {"version", 2}}},
                       {"contentChanges", json::array({json{{"text", "openapi: 3.0.3\n"}}})}});
  json cleared = Diagnostics("file:///swagger.yaml");
  // A null value also counts as empty, and Diagnostics returns null when nothing arrives; this
  // line tells the two apart.
  EXPECT_TRUE(cleared.is_array());
  EXPECT_TRUE(cleared.empty());
  // A change of a document that is not open is ignored; a close leaves nothing to publish.
  client_->Notify("textDocument/didChange", json{{"textDocument", {{"uri", "file:///none.yaml"}, {"version", 2}}},
                                                 {"contentChanges", json::array({json{{"text", "x"}}})}});
  client_->Notify("textDocument/didClose", json{{"textDocument", {{"uri", "file:///swagger.yaml"}}}});
  // The document is closed, so hover finds nothing. That an answer comes at all also shows that
  // the ignored change did not stop the server.
  auto none = client_->Request("textDocument/hover", At("file:///swagger.yaml", 0, 1));
  ASSERT_TRUE(none);
  EXPECT_TRUE((*none)["result"].is_null());
}

// A validator that blocks its first call until released, so that changes pile up behind it.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  // Atomic because the test polls it while a validation run counts up.
  std::atomic<int> calls{0};
  support::Result<std::vector<support::Error>> operator()(std::string_view bytes) {
    // The increment returns the old value, so exactly one call sees 0 and waits, even if runs
    // overlap; later calls pass straight through.
    if (calls++ == 0) {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return open; });
    }
    // The message is the two characters after "title: " (7 characters long), so each publication
    // names the text its run saw, such as "v2".
    return std::vector<support::Error>{errors::MakeError(errors::ValidationError{
        .Message = std::string(bytes.substr(bytes.find("title: ") + 7, 2)), .Node = nullptr, .Cause = {},
        .Severity = "error", .Rule = "r"})};
  }
  void Release() {
    {
      // The flag changes under the lock so that a run between testing the flag and going to sleep
      // cannot miss the wake-up. A release before the wait works too, since the predicate is
      // tested first.
      std::lock_guard lock(mu);
      open = true;
    }
    cv.notify_all();
  }
};

class StaleRunTest : public LSPTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StaleRunTest, OnlyTheCurrentTextIsPublished) {
  const bool skip = GetParam();
  Initialize();
  // Shared because the validator must be copyable, which a mutex prevents for Gate itself, and
  // because the server that holds it is torn down after this test body ends.
  auto gate = std::make_shared<Gate>();
  ls_->SetSkipStaleRuns(skip);
  ls_->SetValidateFunc([gate](const support::Context&, std::string_view b) { return (*gate)(b); });
  Open("file:///s.yaml", "openapi: 3.1.0\ninfo:\n  title: v0\n");
  // The changes come while the first text's run is under way (held at the gate): on a busy
  // machine the run could otherwise start only after they were read, and see the last text.
  ASSERT_TRUE(support::testing::WaitUntil([&] { return gate->calls.load() == 1; }, std::chrono::seconds(10)));
  // Character 10 of "  title: v0" is the digit, so each change replaces just that and leaves v1,
  // v2 and v3 in turn. The document's version runs one ahead, from 2 to 4.
  for (int v = 1; v <= 3; ++v) {
    client_->Notify("textDocument/didChange",
                    json{{"textDocument", {{"uri", "file:///s.yaml"}, {"version", v + 1}}},
                         {"contentChanges", json::array({json{{"range", {{"start", Pos(2, 10)}, {"end", Pos(2, 11)}}},
                                                              {"text", std::to_string(v)}}})}});
  }
  auto sync = client_->Request("textDocument/completion", At("file:///s.yaml", 0, 0));  // the changes were read
  ASSERT_TRUE(sync);
  gate->Release();
  // Runs go on after the gate opens, so they must finish before the publications are counted.
  ls_->WaitForDiagnostics();
  std::vector<std::string> published;
  // Collects until 300 ms pass without another publication; there is no message that marks the
  // end.
  while (auto m = client_->WaitForDiagnostics("file:///s.yaml", std::chrono::milliseconds(300))) {
    published.push_back((*m)["params"]["diagnostics"][0]["message"]);
  }
  if (skip) {
    // The run under way was outdated when it finished, the queued ones before they started.
    EXPECT_EQ(published, std::vector<std::string>{"v3"});
    // The two calls are the held v0 run, whose result is thrown away, and the v3 run; v1 and v2
    // were never validated.
    EXPECT_EQ(gate->calls.load(), 2);
  } else {
    // Without skipping, each text is validated and published in the order the edits came, so
    // outdated results reach the client too.
    EXPECT_EQ(published, (std::vector<std::string>{"v0", "v1", "v2", "v3"}));
    EXPECT_EQ(gate->calls.load(), 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, StaleRunTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Skipped" : "AllPublished"; });

// ---- hover

TEST_F(LSPTest, Hover) {
  Initialize();
  // The numbers at the right are the zero-based lines used in the hover calls below.
  const std::string text =
      "openapi: 3.1.0\n"                  // 0
      "info:\n"                           // 1
      "  title: Pets\n"                   // 2
      "  x-vantorel-retries: {}\n"        // 3
      "  x-vantorel-unknown: 1\n"         // 4
      "components:\n"                     // 5
      "  schemas:\n"                      // 6
      "    Pet:\n"                        // 7
      "      title: P\n"                  // 8
      "      enum: [a, b]\n"              // 9
      "      x-other: 1 # note\n";        // 10
  Open("file:///h.yaml", text);
  // Returns the bare result, so null means that the server answered and had nothing to show.
  auto hover = [&](int line, int ch) -> json {
    auto r = client_->Request("textDocument/hover", At("file:///h.yaml", line, ch));
    EXPECT_TRUE(r);
    return r ? (*r)["result"] : json();
  };
  json infoTitle = hover(2, 4);
  ASSERT_FALSE(infoTitle.is_null());
  EXPECT_EQ(infoTitle["contents"]["kind"], "markdown");
  const std::string md = infoTitle["contents"]["value"];
  EXPECT_TRUE(md.starts_with("**API Title**\n\n")) << md;
  EXPECT_NE(md.find("**Required:** Yes"), std::string::npos);
  EXPECT_NE(md.find("**Example:** My API"), std::string::npos);
  // The range covers the key alone: "title" starts after two spaces and is 5 units long, so 2 to
  // 7.
  EXPECT_EQ(infoTitle["range"], (json{{"start", Pos(2, 2)}, {"end", Pos(2, 7)}}));
  // The colon right after the key still matches the key.
  EXPECT_EQ(hover(2, 7)["contents"]["value"], md);
  // The first character of a nested block mapping is the mapping, documented as its parent key.
  EXPECT_TRUE(std::string(hover(2, 2)["contents"]["value"]).starts_with("**API Information**"));
  // The same key name as in info, but under a schema: its documentation is chosen by where the key
  // stands, not by its name alone.
  EXPECT_TRUE(std::string(hover(8, 8)["contents"]["value"]).starts_with("**Title**\n"));
  // A value is documented as its key.
  EXPECT_TRUE(std::string(hover(0, 10)["contents"]["value"]).starts_with("**OpenAPI Version**"));
  const std::string retries = hover(3, 5)["contents"]["value"];
  EXPECT_TRUE(retries.starts_with("**Vantorel Extension: Retries**\n\n")) << retries;
  EXPECT_NE(retries.find("\n\n**Example**:\n\n```yaml"), std::string::npos);
  // An extension with this prefix but no entry of its own still gets a general text built from the
  // key, whereas `x-other` below gets nothing.
  EXPECT_EQ(hover(4, 5)["contents"]["value"],
            "**Vantorel Extension: x-vantorel-unknown**\n\nCustom Vantorel extension for SDK generation.");
  EXPECT_TRUE(hover(10, 8).is_null());   // a key neither table knows
  EXPECT_TRUE(hover(10, 17).is_null());  // inside a comment
  // The path of a list element ends in an index instead of a key, so there is no name to look up.
  EXPECT_TRUE(hover(9, 13).is_null());   // a list element: "[0]"
  // The line lies far past the end. Edits clamp such positions, but hover must not show the last
  // key for it.
  EXPECT_TRUE(hover(40, 0).is_null());
}

TEST(HoverDocs, TablesDecodeAndFollowTheirFormats) {
  EXPECT_EQ(*getVantorelExtensionDoc("x-vantorel-globals", {}),
            "**Vantorel Extension: Globals**\n\nDeclares parameters that are set once on the SDK client and sent with "
            "every operation that takes them.");
  // Pins the exact layout: title, blank line, description, then one line per attribute. Optional
  // attributes such as the default appear when the entry has them.
  EXPECT_EQ(getOpenAPIPropertyDoc("servers", {"servers"}),
            "**Servers**\n\nThe base URLs at which the API can be reached.\n**Type:** Array\n**Default:** [{\"url\": \"/\"}]");
  EXPECT_EQ(getOpenAPIPropertyDoc("deprecated", {"paths", "/a", "get", "deprecated"}).find("**Default:** false") != std::string::npos,
            true);
  // An unknown property gives an empty string, which hover can turn into a null result.
  EXPECT_EQ(getOpenAPIPropertyDoc("nope", {"nope"}), "");
  auto ext = support::yaml::Parse(ExtensionDocumentationYAML());
  auto props = support::yaml::Parse(PropertyDocumentationYAML());
  ASSERT_TRUE(ext);
  ASSERT_TRUE(props);
  // A mapping node holds two children per entry, so 43 entries make 86 nodes. Adding or removing
  // an entry in either table means changing its count here.
  EXPECT_EQ((*ext)->Content[0]->Content.size(), 2u * 43);
  EXPECT_EQ((*props)->Content[0]->Content.size(), 2u * 34);
}

// ---- rename

const char* kRenameDoc =
    "openapi: 3.1.0\n"                                          // 0
    "info: {title: T, version: '1'}\n"                          // 1
    "tags:\n"                                                   // 2
    "  - name: pets\n"                                          // 3
    "paths:\n"                                                  // 4
    "  /users/{id}:\n"                                          // 5
    "    parameters:\n"                                         // 6
    "      - {name: id, in: path, required: true}\n"            // 7
    "    get:\n"                                                // 8
    "      tags: [pets, other]\n"                               // 9
    "      parameters:\n"                                       // 10
    "        - name: id\n"                                      // 11
    "          in: path\n"                                      // 12
    "        - name: id\n"                                      // 13
    "          in: query\n"                                     // 14
    "      responses:\n"                                        // 15
    "        '200':\n"                                          // 16
    "          description: ok\n"                               // 17
    "          content:\n"                                      // 18
    "            application/json:\n"                           // 19
    "              schema: {$ref: '#/components/schemas/Pet'}\n"  // 20
    "  /other/{id}:\n"                                          // 21
    "    get:\n"                                                // 22
    "      parameters: [{name: id, in: path}]\n"                // 23
    "components:\n"                                             // 24
    "  schemas:\n"                                              // 25
    "    Pet:\n"                                                // 26
    "      type: object\n"                                      // 27
    "      required: [name, Pet]\n"                             // 28
    "      properties:\n"                                       // 29
    "        name: {type: string}\n"                            // 30
    "        Pet: {$ref: \"#/components/schemas/Pet/properties/name\"}\n"  // 31
    "    Owner:\n"                                              // 32
    "      required: [name]\n"                                  // 33
    "      properties:\n"                                       // 34
    "        name: {type: string}\n"                            // 35
    "        pet: {$ref: '#/components/schemas/P%65t'}\n"       // 36
    "        pets: {$ref: '#/components/schemas/Pets'}\n"       // 37
    "    Pets: {type: array}\n";                                // 38

// The document with the edits applied (they do not overlap; applied from the last).
std::string Apply(std::string text, json edits) {
  std::vector<json> list(edits.begin(), edits.end());
  // Sorts by start, last edit first: an edit changes only text at or after its own start, so the
  // positions of those still to come stay valid.
  std::sort(list.begin(), list.end(), [](const json& a, const json& b) {
    return std::make_pair(a["range"]["start"]["line"].get<int>(), a["range"]["start"]["character"].get<int>()) >
           std::make_pair(b["range"]["start"]["line"].get<int>(), b["range"]["start"]["character"].get<int>());
  });
  for (const json& e : list) {
    Range r{.Start = {e["range"]["start"]["line"], e["range"]["start"]["character"]},
            .End = {e["range"]["end"]["line"], e["range"]["end"]["character"]}};
    text = ApplyChanges(text, {ContentChange{.Range = r, .Text = e["newText"]}});
  }
  return text;
}

// Compares line by line and reports each difference as its zero-based number and the new text,
// such as "26:     Animal:". It stops at the shorter text, which suits renames because they
// neither add nor remove lines.
std::vector<std::string> ChangedLines(const std::string& before, const std::string& after) {
  std::vector<std::string> out;
  std::istringstream a(before), b(after);
  std::string la, lb;
  int n = 0;
  while (std::getline(a, la) && std::getline(b, lb)) {
    if (la != lb) out.push_back(std::to_string(n) + ": " + lb);
    ++n;
  }
  return out;
}

class RenameTest : public LSPTest {
 protected:
  // Each test starts with the rename document open; the base setup must come first because it
  // creates the client used here.
  void SetUp() override {
    LSPTest::SetUp();
    Initialize();
    Open("file:///r.yaml", kRenameDoc);
  }
  // The server only proposes edits and the open document does not change, so several renames in
  // one test each start from the original text. An error answer is recorded as a failure and gives
  // an empty list.
  std::vector<std::string> Rename(int line, int ch, const std::string& newName) {
    auto r = client_->Request("textDocument/rename", json{{"textDocument", {{"uri", "file:///r.yaml"}}},
                                                          {"position", Pos(line, ch)}, {"newName", newName}});
    EXPECT_TRUE(r);
    if (!r || !(*r).contains("result")) {
      ADD_FAILURE() << (r ? r->dump() : "no answer");
      return {};
    }
    return ChangedLines(kRenameDoc, Apply(kRenameDoc, (*r)["result"]["changes"]["file:///r.yaml"]));
  }
  // Asks through prepareRename, where a client learns that a symbol cannot be renamed before
  // asking for a new name. An empty string means that there was no error.
  std::string RenameError(int line, int ch) {
    auto r = client_->Request("textDocument/prepareRename", At("file:///r.yaml", line, ch));
    EXPECT_TRUE(r);
    return r && r->contains("error") ? std::string((*r)["error"]["message"]) : std::string();
  }
};

TEST_F(RenameTest, PrepareAnswersTheRangeAndPlaceholder) {
  auto r = client_->Request("textDocument/prepareRename", At("file:///r.yaml", 26, 5));
  ASSERT_TRUE(r);
  // The range is that of the bare key: four spaces, then three letters, so 4 to 7. The placeholder
  // is what an editor offers for changing.
  EXPECT_EQ((*r)["result"], (json{{"range", {{"start", Pos(26, 4)}, {"end", Pos(26, 7)}}}, {"placeholder", "Pet"}}));
  auto unknown = client_->Request("textDocument/prepareRename", At("file:///none.yaml", 0, 0));
  ASSERT_TRUE(unknown);
  // A document that is not open gives null and not an error, as hover does.
  EXPECT_TRUE((*unknown)["result"].is_null());
}

TEST_F(RenameTest, SymbolsThatCannotBeRenamed) {
  struct Case {
    int line, ch;
    const char* what;
  };
  // Each position lies on a real symbol whose spelling is fixed by the format or is a reference or
  // template and not a definition. In the last case the key and the mapping that holds it start at
  // the same character, and the mapping wins, as in hover.
  for (const Case& c : std::vector<Case>{{20, 32, "a $ref value"},
                                         {8, 5, "an HTTP method key"},
                                         {16, 9, "a status code"},
                                         {19, 14, "a media type"},
                                         {1, 8, "title under info"},
                                         {5, 5, "a path template"},
                                         {27, 7, "a reserved keyword in a schema"},
                                         {25, 2, "a nested mapping's first key (the mapping)"}}) {
    EXPECT_EQ(RenameError(c.line, c.ch), "symbol cannot be renamed") << c.what;
  }
  EXPECT_EQ(RenameError(2, 10), "no symbol found at position");
}

// References are compared after unescaping and by whole pointer segments: %65 is "e", so P%65t is
// Pet, while Pets does not match although it starts with the same letters. In the new name a slash
// becomes ~1 and a space %20 inside pointers, while the key stays readable and is quoted because
// of its ": ".
TEST_F(RenameTest, ComponentWithEveryReferenceToIt) {
  // The key, the plain and the percent-escaped `$ref`, and the deeper pointer; `Pets` and the
  // property key spelled `Pet` stay.
  EXPECT_EQ(Rename(26, 5, "Animal"),
            (std::vector<std::string>{"20:               schema: {$ref: '#/components/schemas/Animal'}",
                                      "26:     Animal:",
                                      "31:         Pet: {$ref: \"#/components/schemas/Animal/properties/name\"}",
                                      "36:         pet: {$ref: '#/components/schemas/Animal'}"}));
  // A typed reference gives its last segment to every edit, the key's own included.
  EXPECT_EQ(Rename(26, 5, "#/components/schemas/Animal"), Rename(26, 5, "Animal"));
  // A name that needs escaping in a pointer and quoting in YAML.
  EXPECT_EQ(Rename(26, 5, "a/b: c"),
            (std::vector<std::string>{"20:               schema: {$ref: '#/components/schemas/a~1b:%20c'}",
                                      "26:     \"a/b: c\":",
                                      "31:         Pet: {$ref: \"#/components/schemas/a~1b:%20c/properties/name\"}",
                                      "36:         pet: {$ref: '#/components/schemas/a~1b:%20c'}"}));
}

TEST_F(RenameTest, PropertyWithItsSchemasRequiredEntriesAndReferencesIntoIt) {
  // The `$ref` whose pointer passes through the property follows it; Owner's `name` stays.
  EXPECT_EQ(Rename(30, 9, "label"),
            (std::vector<std::string>{"28:       required: [label, Pet]", "30:         label: {type: string}",
                                      "31:         Pet: {$ref: \"#/components/schemas/Pet/properties/label\"}"}));
  EXPECT_EQ(Rename(35, 9, "title"),
            (std::vector<std::string>{"33:       required: [title]", "35:         title: {type: string}"}));
  // A property spelled like a schema renames neither the schema nor its references.
  EXPECT_EQ(Rename(31, 9, "Dog"), (std::vector<std::string>{"28:       required: [name, Dog]",
                                                            "31:         Dog: {$ref: \"#/components/schemas/Pet/properties/name\"}"}));
}

TEST_F(RenameTest, TagWithTheOperationsThatUseIt) {
  EXPECT_EQ(Rename(3, 10, "animals"), (std::vector<std::string>{"3:   - name: animals", "9:       tags: [animals, other]"}));
}

TEST_F(RenameTest, InlinePathParameter) {
  // A path parameter is tied to its template, so the {id} in the path, the path-level declaration
  // and the operation's own must change together. The query parameter called id and the other
  // path's {id} stay as they are.
  EXPECT_EQ(Rename(11, 16, "userId"), (std::vector<std::string>{"5:   /users/{userId}:",
                                                                "7:       - {name: userId, in: path, required: true}",
                                                                "11:         - name: userId"}));
  // A query parameter of that name is renamed alone.
  EXPECT_EQ(Rename(13, 16, "q"), (std::vector<std::string>{"13:         - name: q"}));
}

TEST_F(RenameTest, QuotedScalarsInJSON) {
  const std::string doc = R"({
  "openapi": "3.0.3",
  "paths": {"/a": {"get": {"responses": {"200": {"description": "x",
    "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Pet"}}}}}}}},
  "components": {"schemas": {"Pet": {"type": "object"}}}
})";
  Open("file:///j.json", doc);
  auto r = client_->Request("textDocument/rename", json{{"textDocument", {{"uri", "file:///j.json"}}},
                                                        {"position", Pos(4, 31)}, {"newName", "Ani\"mal"}});
  ASSERT_TRUE(r);
  const std::string after = Apply(doc, (*r)["result"]["changes"]["file:///j.json"]);
  // With exceptions turned off, a syntax error gives a discarded value, so the test can print the
  // broken text instead of ending with an exception.
  auto parsed = json::parse(after, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << after;
  EXPECT_TRUE(parsed["components"]["schemas"].contains("Ani\"mal"));
  EXPECT_EQ(parsed["paths"]["/a"]["get"]["responses"]["200"]["content"]["application/json"]["schema"]["$ref"],
            "#/components/schemas/Ani%22mal");
}

TEST_F(LSPTest, RenameWithoutAModel) {
  Initialize();
  // Not loadable as a model; the node tree still serves.
  Open("file:///n.yaml", "components:\n  schemas:\n    Pet: {}\n    Ref: {$ref: '#/components/schemas/Pet'}\n");
  // The name is typed as a whole reference; its last segment, Cat, is what both edits must use.
  auto r = client_->Request("textDocument/rename", json{{"textDocument", {{"uri", "file:///n.yaml"}}},
                                                        {"position", Pos(2, 5)}, {"newName", "#/components/schemas/Cat"}});
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->contains("result")) << r->dump();
  // One edit for the key and one for the reference to it.
  EXPECT_EQ((*r)["result"]["changes"]["file:///n.yaml"].size(), 2u);
  for (const json& e : (*r)["result"]["changes"]["file:///n.yaml"]) EXPECT_NE(std::string(e["newText"]).find("Cat"), std::string::npos);
}

// ---- every example document

TEST_F(LSPTest, EveryExampleDocumentOpenedAndChanged) {
  const auto root = support::testing::SharedSuite("oas-examples");
  // Without the shared test data the test is skipped and does not count as a failure.
  if (root.empty()) GTEST_SKIP() << "oas-examples not found in the shared test data";
  Initialize();
  int documents = 0;
  for (const char* version : {"3.0", "3.1"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / version)) {
      if (!entry.is_regular_file()) continue;
      const auto ext = entry.path().extension();
      if (ext != ".yaml" && ext != ".yml" && ext != ".json") continue;
      const std::string uri = "file://" + entry.path().string();
      std::string text = ReadFile(entry.path());
      Open(uri, text);
      // A change in the middle of the document, and one past its end.
      LineIndex lines(text);
      const int mid = static_cast<int>(lines.LineCount() / 2);
      client_->Notify("textDocument/didChange",
                      json{{"textDocument", {{"uri", uri}, {"version", 2}}},
                           {"contentChanges", json::array({json{{"range", {{"start", Pos(mid, 2)}, {"end", Pos(mid, 3)}}}, {"text", "é"}},
                                                           json{{"range", {{"start", Pos(100000, 0)}, {"end", Pos(100001, 0)}}}, {"text", "\n"}}})}});
      // Makes the same two edits locally, in the same order, to know the text the server should
      // now hold; the ranges below are measured against it.
      const std::string changed = ApplyChanges(text, {ContentChange{.Range = Range{.Start = {mid, 2}, .End = {mid, 3}}, .Text = "é"},
                                                      ContentChange{.Range = Range{.Start = {100000, 0}, .End = {100001, 0}}, .Text = "\n"}});
      LineIndex after(changed);
      // A range is inside when both of its lines exist and each character is at most the line's
      // length in UTF-16 units. Equality is allowed because an end may lie just after the last
      // character.
      auto inside = [&](const json& range) {
        for (const char* end : {"start", "end"}) {
          // Read as signed values, so that a negative number fails the checks below instead of
          // wrapping round to a large one.
          const std::int64_t line = range[end]["line"], ch = range[end]["character"];
          if (line < 0 || static_cast<std::size_t>(line) >= after.LineCount()) return false;
          if (ch < 0 || static_cast<std::size_t>(ch) > UTF16Length(after.Line(static_cast<std::size_t>(line)))) return false;
        }
        return true;
      };
      json d = Diagnostics(uri);
      for (const json& diag : d) EXPECT_TRUE(inside(diag["range"])) << uri << " " << diag.dump();
      // Hover and prepare-rename at a few places of the first lines, past their ends included.
      for (int line = 0; line < std::min<int>(4, static_cast<int>(after.LineCount())); ++line) {
        const int width = static_cast<int>(UTF16Length(after.Line(static_cast<std::size_t>(line))));
        // Tries a place near the start, one just past the middle and one three units beyond the
        // end of the line; for an empty line these are 2, 1 and 3.
        for (int ch : {2, width / 2 + 1, width + 3}) {
          auto h = client_->Request("textDocument/hover", At(uri, line, ch));
          ASSERT_TRUE(h) << uri;
          // Null is a fine answer at these places, and so is an error for prepareRename below;
          // what must hold is that a range, if given, fits the text.
          if (!(*h)["result"].is_null()) {
            EXPECT_TRUE(inside((*h)["result"]["range"])) << uri << " " << h->dump();
          }
          auto p = client_->Request("textDocument/prepareRename", At(uri, line, ch));
          ASSERT_TRUE(p) << uri;
          if (p->contains("result") && !(*p)["result"].is_null()) {
            EXPECT_TRUE(inside((*p)["result"]["range"])) << uri;
          }
        }
      }
      client_->Notify("textDocument/didClose", json{{"textDocument", {{"uri", uri}}}});
      ++documents;
    }
  }
  // Guards against test data that is present but nearly empty, with which the loop would pass
  // without having checked much.
  EXPECT_GT(documents, 50);
}

}  // namespace
}  // namespace generator::languageserver::server

namespace generator::languageserver::server {
namespace {

// Bytes served from memory in uneven pieces; writes are dropped.
class BytesStream final : public jsonrpc::Stream {
 public:
  explicit BytesStream(std::string bytes) : bytes_(std::move(bytes)) {}
  // Hands out at most 61 bytes at a time, so headers, bodies and multi-byte characters are split
  // across reads and the reader has to join them. Once all bytes are used it returns 0, the end of
  // input.
  support::Result<std::size_t> Read(char* p, std::size_t n) override {
    std::size_t take = std::min({n, bytes_.size() - pos_, std::size_t{61}});
    std::memcpy(p, bytes_.data() + pos_, take);
    pos_ += take;
    return take;
  }
  support::Error Write(std::string_view) override { return {}; }
  support::Error Close() override { return {}; }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

// The lead byte gives the length and the rest must be continuation bytes: C3 A9 passes as two,
// while A9 alone has no valid lead and fails. Overlong forms are not rejected, since the test
// looks for characters cut apart.
bool ValidUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// Random edits (ranges anywhere, reversed, past the end; texts with multi-byte characters),
// hovers and renames interleaved, in one session read from memory: nothing crashes, and the
// text never gets a character cut in half.
TEST(RandomSessions, EditsHoversAndRenamesAnywhere) {
  // The seed is fixed, so a failing session comes back with the same number on the next run.
  std::mt19937 rng(20261220);
  // Mixes text that breaks YAML, such as lone braces, with characters of two and four bytes and a
  // CRLF, so that edits can land next to any of them.
  const char* pieces[] = {"a", "\n", "é", "😀", "  ", ": ", "{", "}", "x-vantorel-retries: 1\n", "$ref: '#/components/schemas/P'\n", "\r\n"};
  for (int session = 0; session < 40; ++session) {
    // The whole session is put together in memory first and then served in one go, so no client
    // thread or pipe takes part.
    std::string wire = jsonrpc::Frame(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    json open = {{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                 {"params", {{"textDocument", {{"uri", "file:///f.yaml"}, {"languageId", "yaml"}, {"version", 1},
                                               {"text", std::string(kRenameDoc)}}}}}};
    wire += jsonrpc::Frame(open.dump());
    for (int i = 0; i < 60; ++i) {
      // Lines run from -2 to 42 in a document that starts with 39, and characters from -2 to 57,
      // so negative and too large positions both occur. The cast comes before the subtraction
      // because the generator's numbers are unsigned.
      auto p = [&] { return json{{"line", static_cast<int>(rng() % 45) - 2}, {"character", static_cast<int>(rng() % 60) - 2}}; };
      // Kinds 0 and 1 are edits, 2 is hover and 3 is rename, so about half of the messages change
      // the text.
      const int kind = static_cast<int>(rng() % 4);
      json msg = {{"jsonrpc", "2.0"}};
      if (kind == 0 || kind == 1) {
        std::string text;
        // Joins none to three pieces; with none the edit is a pure deletion.
        for (unsigned k = rng() % 4; k > 0; --k) text += pieces[rng() % std::size(pieces)];
        msg["method"] = "textDocument/didChange";
        msg["params"] = {{"textDocument", {{"uri", "file:///f.yaml"}, {"version", i + 2}}},
                         {"contentChanges", json::array({json{{"range", {{"start", p()}, {"end", p()}}}, {"text", text}}})}};
      } else {
        // Starts at 10 to stay clear of id 1, which initialize uses.
        msg["id"] = i + 10;
        msg["method"] = kind == 2 ? "textDocument/hover" : "textDocument/rename";
        // Hover gets newName as well, as an extra member. The name has a slash, a tilde and a
        // non-ASCII letter, so renames have to escape it in pointers.
        msg["params"] = {{"textDocument", {{"uri", "file:///f.yaml"}}}, {"position", p()}, {"newName", "N/é~"}};
      }
      wire += jsonrpc::Frame(msg.dump());
    }
    oas::SchemaManagerConfig schemas;
    schemas.DisableRemoteSchemas = true;
    LanguageServer server("t", nullptr, schemas);
    // Finds nothing, so the session exercises edits and lookups rather than validation.
    server.SetValidateFunc([](const support::Context&, std::string_view) { return support::Result<std::vector<support::Error>>{}; });
    std::string last;
    // Gives the test the server's own text from inside the session. Its frame is added last, so it
    // runs after all the edits, and the document is still open because no message closes it.
    server.Server.Handler.Handlers["$/probe"] = [&](const HandlerContext&) {
      last = server.Find("file:///f.yaml")->Content;
      return HandlerResult{};
    };
    wire += jsonrpc::Frame(R"({"jsonrpc":"2.0","method":"$/probe"})");
    // The bytes end without an exit message, which counts as a normal end of the connection.
    EXPECT_FALSE(server.Server.ServeStream(std::make_shared<BytesStream>(wire)));
    // Runs started by the edits may outlast serving, so they are waited for before the session's
    // result is judged.
    server.WaitForDiagnostics();
    // If the probe had never run, the string would be empty and would pass the UTF-8 check
    // unnoticed.
    EXPECT_FALSE(last.empty());
    EXPECT_TRUE(ValidUTF8(last)) << "session " << session;
  }
}

}  // namespace
}  // namespace generator::languageserver::server
