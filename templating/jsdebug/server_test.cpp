/*
 * Exercises the debug server end to end over real loopback sockets, then the message framing on
 * its own without a socket. In the session tests a client thread plays the editor through
 * `Client`, while the test thread plays the host: `Ready`, then `Run`, then `Close`. The two sides
 * meet only through the protocol, so the client must send configurationDone before `Ready` can
 * succeed, and must send disconnect for `Close` to return no error. Results that the client thread
 * gathers for the test thread are read after the join. Reads on the client side have a time limit,
 * so a silent server gives a null message and a failed expectation instead of a hang.
 */
#include "templating/jsdebug/server.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/js/js.h"
#include "templating/jsdebug/framing.h"

namespace templating::jsdebug::server_test {
namespace {

using nlohmann::json;
using support::Background;
using support::js::Runtime;

// Turns success into the text "<nil>", so that a test can compare outcomes as strings and a failed
// comparison prints the actual error message.
std::string Text(const support::Error& e) { return e ? e.Message() : "<nil>"; }

// Takes only the port from `addr` and dials the loopback address whatever host the text names.
// Returns -1 when the connection is refused, which tests use to check that a port is closed;
// otherwise the caller owns the descriptor.
int Connect(const std::string& addr) {
  auto colon = addr.rfind(':');
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(std::stoi(addr.substr(colon + 1))));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A protocol client over a socket, with a time limit on every read.
class Client {
 public:
  // The read callback looks at `fd_` on each call instead of copying it, so it follows a later
  // `Drop`. On a descriptor of -1 poll reports nothing, and a read then ends as a timeout after 10
  // seconds.
  explicit Client(const std::string& addr) : fd_(Connect(addr)), in_([this](char* p, std::size_t n) { return Recv(p, n); }) {}
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Connected() const { return fd_ >= 0; }
  // MSG_NOSIGNAL is needed because tests write to connections the server may have closed: without
  // it the send could raise SIGPIPE and kill the whole test program. The result is ignored on
  // purpose, since a lost connection shows up at the next read.
  void Raw(std::string_view bytes) { (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  void Drop() {
    ::close(fd_);
    // Marks the descriptor as gone so that the destructor doesn't close the same number again,
    // which could by then belong to another thread's socket.
    fd_ = -1;
  }
  // Sends without waiting and returns the sequence number to pass to `Response`. Numbers start at
  // 1. Null `args` leave out the "arguments" key altogether, which differs from sending an empty
  // object.
  int Request(const std::string& command, json args = nullptr) {
    json msg = {{"seq", ++seq_}, {"type", "request"}, {"command", command}};
    if (!args.is_null()) msg["arguments"] = std::move(args);
    Raw(FrameMessage(msg.dump()));
    return seq_;
  }
  // The next message; a null value when none arrives within the limit or the stream ends.
  json Next() {
    auto body = ReadMessage(in_);
    if (!body) return nullptr;
    json j = json::parse(*body);
    // Recorded before any filtering, so `seen` has the messages in arrival order even when
    // `Response` or `Event` later skips them.
    seen.push_back(j);
    return j;
  }
  // The response to request `seq` (events before it are kept in `events`).
  json Response(int seq) {
    // Responses to other requests are passed over and not kept, so requests must be awaited in the
    // order they were sent. Events are set aside, because the server may send one, such as
    // "stopped", before the response being waited for.
    for (;;) {
      json m = Next();
      if (m.is_null()) return m;
      if (m["type"] == "response" && m["request_seq"] == seq) return m;
      if (m["type"] == "event") events.push_back(m);
    }
  }
  json Call(const std::string& command, json args = nullptr) { return Response(Request(command, std::move(args))); }
  // The next event of a kind, from those already seen first.
  json Event(const std::string& name) {
    // Searches the kept events oldest first, so repeated events of one kind are handed out in the
    // order they came.
    for (auto it = events.begin(); it != events.end(); ++it) {
      if ((*it)["event"] == name) {
        // Copied before the erase, which destroys the element the iterator points to.
        json e = *it;
        events.erase(it);
        return e;
      }
    }
    for (;;) {
      json m = Next();
      if (m.is_null()) return m;
      if (m["type"] == "event" && m["event"] == name) return m;
      if (m["type"] == "event") events.push_back(m);
    }
  }
  // True when the server closed the connection (no message within the limit is not that).
  bool Closed() {
    // End of stream makes the socket readable, and recv then returns 0. MSG_PEEK leaves a waiting
    // byte in place. Unread data counts as not closed, and bytes already held by `in_` are not
    // considered.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return false;
    char c;
    return ::recv(fd_, &c, 1, MSG_PEEK) == 0;
  }

  // Every message received, in arrival order; the sequence number check relies on it being
  // complete.
  std::vector<json> seen;
  // Events that arrived while something else was awaited. `Event` takes them out again, so one
  // event satisfies one wait.
  std::vector<json> events;

 private:
  // The 10 second limit applies to each read, not to a whole message: a message that arrives in
  // pieces gets a fresh limit per piece. A return of 0 tells the reader that the stream has ended.
  support::Result<std::size_t> Recv(char* p, std::size_t n) {
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, 10000) <= 0) return std::unexpected(support::New("timed out"));
    ssize_t r = ::recv(fd_, p, n, 0);
    if (r < 0) return std::unexpected(support::New("recv failed"));
    return static_cast<std::size_t>(r);
  }
  int fd_;
  BufferedReader in_;
  int seq_ = 0;
};

// After a failed request the body has no "variables" and the result is null. `Find` treats that as
// an empty list, so the test fails on an expectation.
json Variables(Client& c, long long ref) {
  json r = c.Call("variables", {{"variablesReference", ref}});
  return r["body"]["variables"];
}
json Find(const json& vars, const std::string& name) {
  for (const auto& v : vars) {
    // The elements are const here, so "name" must be present in each: a const json lookup doesn't
    // insert a missing key.
    if (v["name"] == name) return v;
  }
  return nullptr;
}

// The drive letter case keeps its leading slash: the result is exactly the URL's path component,
// with no adjustment for Windows paths.
TEST(ServerTest, NormalizesSourcePaths) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"file:///abs/proj/templates/x.ts", "/abs/proj/templates/x.ts"},
      {"file:///C:/Work/x.ts", "/C:/Work/x.ts"},
      {"/abs/x.ts", "/abs/x.ts"},
      {"templates/x.ts", "templates/x.ts"},
      {"file://", "file://"},  // no path component: unchanged
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeSourcePath(c.in), c.want) << c.in;
}

TEST(ServerTest, ListensOnLoopbackOnly) {
  Runtime rt;
  // Covers another local address, a foreign one, an empty host, a missing port and a port above
  // 65535. The message must quote the address as given.
  for (const char* addr : {"0.0.0.0:0", "192.0.2.1:0", ":0", "127.0.0.1", "127.0.0.1:99999"}) {
    auto s = ListenTCP(rt, addr, nullptr);
    ASSERT_FALSE(s) << addr;
    EXPECT_THAT(s.error().Message(), ::testing::StartsWith(std::string("debugger: listen on ") + addr + ": "));
  }
  auto s = ListenTCP(rt, "127.0.0.1:0", nullptr);
  // The streamed text is evaluated only when the assertion fails, so `error()` is not called on a
  // result that holds a session.
  ASSERT_TRUE(s) << Text(s.error());
  EXPECT_THAT((*s)->Addr, ::testing::StartsWith("127.0.0.1:"));
  EXPECT_NE((*s)->Addr, "127.0.0.1:0");
}

// The request table and its errors, with no script stopped, then the end of a session.
TEST(ServerTest, RequestTableAndTermination) {
  Runtime rt;
  auto session = AttachTCP(rt, "127.0.0.1:0");
  ASSERT_TRUE(session) << Text(session.error());
  std::string addr = (*session)->Addr;
  // The address is captured by value, so the client thread doesn't touch the session object the
  // host thread is using. An ASSERT in the lambda leaves only the lambda, not the test.
  std::thread client([addr] {
    Client c(addr);
    ASSERT_TRUE(c.Connected());
    json init = c.Call("initialize", {{"adapterID", "test"}});
    EXPECT_EQ(init["success"], true);
    json caps = init["body"];
    // The seven flags checked below plus the exception filters make 8, so a capability added to
    // the server must be added here too.
    EXPECT_EQ(caps.size(), 8u) << caps.dump();
    for (const char* k : {"supportsConfigurationDoneRequest", "supportsConditionalBreakpoints",
                          "supportsHitConditionalBreakpoints", "supportsEvaluateForHovers", "supportsSetVariable",
                          "supportsLogPoints", "supportsTerminateRequest"}) {
      EXPECT_EQ(caps[k], true) << k;
    }
    EXPECT_EQ(caps["exceptionBreakpointFilters"],
              json::parse(R"([{"filter":"all","label":"All Exceptions","description":"Break on all exceptions"},
                             {"filter":"uncaught","label":"Uncaught Exceptions","description":"Break on uncaught exceptions","default":true}])"));
    json initialized = c.Next();
    EXPECT_EQ(initialized["event"], "initialized");
    // Consecutive numbers prove that the event is written directly after the initialize response,
    // with nothing in between.
    EXPECT_EQ(initialized["seq"], init["seq"].get<int>() + 1);

    // These run before configurationDone, so the host is still held in `Ready` and no script can
    // be stopped. Requests that need a stopped script must fail with "VM is not paused", while
    // "variables" reports the bad reference instead, also for a reference of the wrong type.
    struct Case {
      const char* command;
      json args;
      const char* error;  // null: success
    } cases[] = {
        {"source", {{"sourceReference", 1}}, "Unsupported request: source"},
        {"loadedSources", nullptr, "Unsupported request: loadedSources"},
        {"setFunctionBreakpoints", {{"breakpoints", json::array()}}, "Unsupported request: setFunctionBreakpoints"},
        {"stackTrace", {{"threadId", 1}}, "VM is not paused"},
        {"scopes", {{"frameId", 1}}, "VM is not paused"},
        {"evaluate", {{"expression", "1"}}, "VM is not paused"},
        {"setVariable", {{"variablesReference", 1}, {"name", "x"}, {"value", "1"}}, "VM is not paused"},
        {"continue", {{"threadId", 1}}, "VM is not paused"},
        {"next", {{"threadId", 1}}, "VM is not paused"},
        {"variables", {{"variablesReference", 42}}, "Invalid variable reference"},
        {"variables", {{"variablesReference", "x"}}, "Invalid variable reference"},
        {"threads", nullptr, nullptr},
        {"attach", nullptr, nullptr},
        {"launch", {{"stopOnEntry", "true"}}, nullptr},  // a string is not the boolean: no stop
        {"setExceptionBreakpoints", {{"filters", json::array()}}, nullptr},
    };
    for (const auto& k : cases) {
      json r = c.Call(k.command, k.args);
      SCOPED_TRACE(k.command);
      EXPECT_EQ(r["command"], k.command);
      if (k.error) {
        EXPECT_EQ(r["success"], false);
        EXPECT_EQ(r["message"], k.error);
        EXPECT_EQ(r["body"], json::object());
      } else {
        EXPECT_EQ(r["success"], true) << r.dump();
      }
    }
    json threads = c.Call("threads");
    EXPECT_EQ(threads["body"]["threads"], json::parse(R"([{"id":1,"name":"main"}])"));

    json bps = c.Call("setBreakpoints", {{"source", {{"path", "file:///abs/proj/never.ts"}}},
                                         {"breakpoints", {{{"line", 3}}, {{"line", 9}, {"condition", "x > 1"}}}}});
    // Ids count up from 1 across the request, the URL comes back as a plain path, and a breakpoint
    // is reported as verified although no script of that name has run.
    ASSERT_EQ(bps["body"]["breakpoints"].size(), 2u);
    EXPECT_EQ(bps["body"]["breakpoints"][1],
              json::parse(R"({"id":2,"verified":true,"source":{"name":"never.ts","path":"/abs/proj/never.ts"},"line":9})"));
    // A setBreakpoints request replaces the whole list of its source, so an empty list is how a
    // client removes breakpoints.
    json cleared = c.Call("setBreakpoints", {{"source", {{"path", "/abs/proj/never.ts"}}}, {"breakpoints", json::array()}});
    EXPECT_EQ(cleared["body"]["breakpoints"], json::array());

    // This releases the host thread from `Ready`. Everything that must be in place before the
    // script starts has to be sent above this line.
    c.Call("configurationDone");
    // The host runs its script and closes the session: the client hears "terminated".
    EXPECT_FALSE(c.Event("terminated").is_null());
    // After "terminated" the connection still answers, but "threads", which succeeded earlier, is
    // now refused. Only disconnect is accepted here, and it is what gives `Close` its clean
    // result.
    json late = c.Call("threads");
    EXPECT_EQ(late["message"], "Program has terminated");
    EXPECT_EQ(c.Call("disconnect")["success"], true);
    // Sequence numbers are 1, 2, 3, … in write order.
    for (std::size_t i = 0; i < c.seen.size(); ++i) EXPECT_EQ(c.seen[i]["seq"], i + 1);
  });
  ASSERT_EQ(Text((*session)->Ready(Background())), "<nil>");
  auto r = rt.Run(Background(), "main.js", "var x = 1; x + 1;");
  EXPECT_TRUE(r);
  EXPECT_EQ(Text((*session)->Close()), "<nil>");
  EXPECT_EQ(Text((*session)->Close()), "<nil>");  // later calls: the same result at once
  client.join();
  EXPECT_EQ(Connect(addr), -1) << "the port is closed after the session";
}

// Tests refer to this script by line number: 4 is inside `inner`, with all its locals set, and 7
// is the loop. Adding or moving a line means changing the breakpoints and the expected values.
constexpr std::string_view kScript =
    "function inner(n) {\n"                      // 1
    "  const big = -Infinity, seven = 7;\n"      // 2
    "  const word = 'w', obj = { a: 1, b: [2] };\n"  // 3
    "  return n + seven;\n"                      // 4
    "}\n"                                        // 5
    "var total = 0;\n"                           // 6
    "for (var i = 0; i < 3; i++) total += inner(i);\n"  // 7
    "total;\n";                                  // 8

// Stops on entry and at a breakpoint; stack, scopes, variables, evaluation and assignment.
TEST(ServerTest, StoppedScriptIsInspectedOnItsThread) {
  Runtime rt;
  auto session = AttachTCP(rt, "127.0.0.1:0");
  ASSERT_TRUE(session) << Text(session.error());
  std::string addr = (*session)->Addr;
  std::thread client([addr] {
    Client c(addr);
    c.Call("initialize");
    // Here the flag is a real boolean, so the script stops before its first statement. That gives
    // the test an earlier stop from which to take a reference.
    c.Call("launch", {{"stopOnEntry", true}});
    c.Call("setBreakpoints", {{"source", {{"path", "/abs/proj/lib/inspect.js"}}}, {"breakpoints", {{{"line", 4}}}}});
    c.Call("configurationDone");
    json entry = c.Event("stopped");
    EXPECT_EQ(entry["body"], json::parse(R"({"reason":"pause","threadId":1,"allThreadsStopped":true})"));
    json early = c.Call("scopes", {{"frameId", 1}});
    long long staleRef = early["body"]["scopes"][0]["variablesReference"];
    c.Call("continue", {{"threadId", 1}});
    json bp = c.Event("stopped");
    EXPECT_EQ(bp["body"]["reason"], "breakpoint");
    // A reference from the earlier stop is gone.
    json stale = c.Call("variables", {{"variablesReference", staleRef}});
    EXPECT_EQ(stale["message"], "Invalid variable reference");

    json stack = c.Call("stackTrace", {{"threadId", 1}});
    // Two frames: `inner` on top, and the top-level code that called it.
    ASSERT_EQ(stack["body"]["totalFrames"], 2);
    json top = stack["body"]["stackFrames"][0];
    EXPECT_EQ(top["name"], "inner");
    EXPECT_EQ(top["line"], 4);
    // The relative script name is shown under the absolute path the client set breakpoints on.
    EXPECT_EQ(top["source"], json::parse(R"({"name":"inspect.js","path":"/abs/proj/lib/inspect.js"})"));
    EXPECT_EQ(stack["body"]["stackFrames"][1]["name"], "<anonymous>");

    json scopes = c.Call("scopes", {{"frameId", 1}});
    ASSERT_GE(scopes["body"]["scopes"].size(), 2u);
    json local = scopes["body"]["scopes"][0];
    EXPECT_EQ(local["name"], "Local");
    EXPECT_EQ(local["expensive"], false);
    // Scopes are listed from the innermost outwards. The last one is flagged as expensive, so an
    // editor can avoid fetching it unasked.
    EXPECT_EQ(scopes["body"]["scopes"].back()["expensive"], true);
    json vars = Variables(c, local["variablesReference"]);
    std::vector<std::string> names;
    for (const auto& v : vars) names.push_back(v["name"]);
    // The names are expected in alphabetical order, not in order of declaration, and the implicit
    // `arguments` object is among them.
    EXPECT_THAT(names, ::testing::ElementsAre("arguments", "big", "n", "obj", "seven", "word"));
    // Values travel as text, which lets -Infinity through although JSON has no number for it. A
    // whole number such as 7 is reported as int64, other numbers as number.
    EXPECT_EQ(Find(vars, "big"), json::parse(R"({"name":"big","value":"-Infinity","type":"number","variablesReference":0})"));
    EXPECT_EQ(Find(vars, "seven"), json::parse(R"({"name":"seven","value":"7","type":"int64","variablesReference":0})"));
    EXPECT_EQ(Find(vars, "word")["type"], "string");
    json obj = Find(vars, "obj");
    EXPECT_EQ(obj["value"], "Object");
    json props = Variables(c, obj["variablesReference"]);
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[1]["type"], "array");

    // First stop, so i is 0: n + seven * 2 = 0 + 14 = 14.
    json sum = c.Call("evaluate", {{"expression", "n + seven * 2"}, {"frameId", 1}});
    EXPECT_EQ(sum["body"], json::parse(R"({"result":"14","variablesReference":0})"));
    // Frame 2 is the caller. `total` is still 0 there, because the first call of `inner` has not
    // returned.
    json caller = c.Call("evaluate", {{"expression", "total"}, {"frameId", 2}});
    EXPECT_EQ(caller["body"]["result"], "0");
    // The parentheses make the braces an object literal instead of a block. A result that is an
    // object gets a reference above 0, which can be expanded like any variable; a primitive gets
    // 0.
    json made = c.Call("evaluate", {{"expression", "({ k: 'v' })"}});
    ASSERT_GT(made["body"]["variablesReference"], 0);
    EXPECT_EQ(Find(Variables(c, made["body"]["variablesReference"]), "k")["value"], "v");
    json missing = c.Call("evaluate", {{"expression", "nosuch"}, {"frameId", 1}});
    EXPECT_EQ(missing["success"], false);
    EXPECT_THAT(missing["message"].get<std::string>(), ::testing::HasSubstr("ReferenceError"));

    // Assignment: a local, an object's property, and the errors.
    json set = c.Call("setVariable", {{"variablesReference", local["variablesReference"]}, {"name", "n"}, {"value", "100"}});
    EXPECT_EQ(set["body"], json::parse(R"({"value":"100","variablesReference":0})"));
    // The new value is an expression evaluated in the stopped frame, after the assignment above: n
    // is 100, so a becomes 200. Reading the property again then checks the object itself, not just
    // the reply.
    json setProp = c.Call("setVariable", {{"variablesReference", obj["variablesReference"]}, {"name", "a"}, {"value", "n * 2"}});
    EXPECT_EQ(setProp["body"]["value"], "200") << setProp.dump();
    EXPECT_EQ(Find(Variables(c, obj["variablesReference"]), "a")["value"], "200");
    // An unknown name is refused instead of being created as a new variable.
    json bad = c.Call("setVariable", {{"variablesReference", local["variablesReference"]}, {"name", "zz"}, {"value", "1"}});
    EXPECT_EQ(bad["message"], "variable \"zz\" not found");
    // The expression fails before anything is assigned, so n stays 100; the sum at the end of the
    // test depends on that.
    json badExpr = c.Call("setVariable", {{"variablesReference", local["variablesReference"]}, {"name", "n"}, {"value", "1 +"}});
    EXPECT_THAT(badExpr["message"].get<std::string>(), ::testing::HasSubstr("SyntaxError"));

    // Clearing the breakpoints lets the script run to its end.
    c.Call("setBreakpoints", {{"source", {{"path", "/abs/proj/lib/inspect.js"}}}, {"breakpoints", json::array()}});
    c.Call("continue", {{"threadId", 1}});
    EXPECT_FALSE(c.Event("terminated").is_null());
    c.Call("disconnect");
  });
  ASSERT_EQ(Text((*session)->Ready(Background())), "<nil>");
  auto r = rt.Run(Background(), "lib/inspect.js", kScript, support::js::RunOptions{.strict = false});
  ASSERT_TRUE(r) << Text(r.error());
  // The first call returns 100 + 7 because n was changed while stopped; the others return 1 + 7
  // and 2 + 7, so the total is 124.
  EXPECT_EQ(*r, support::js::HostValue(100 + 7 + 1 + 7 + 2 + 7)) << "the assignment reached the script";
  EXPECT_EQ(Text((*session)->Close()), "<nil>");
  client.join();
}

// Breakpoint options as a client sends them: hit conditions count every arrival at the line,
// conditions are evaluated in the stopped frame, log points never stop.
TEST(ServerTest, HitConditionsConditionsAndLogPoints) {
  struct Case {
    const char* hitCondition;
    const char* condition;
    std::vector<std::string> stops;  // the value of n at each stop
  } cases[] = {
      {"", "", {"0", "1", "2"}},
      {"== 2", "", {"1"}},
      {">= 2", "", {"1", "2"}},
      {"2", "", {"1"}},
      {"> x", "", {"0", "1", "2"}},  // unreadable: satisfied
      {"", "n > 0", {"1", "2"}},
      {"< 3", "n !== 1", {"0"}},
      {"", "nosuch > 1", {}},  // a failing condition never stops
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.hitCondition) + " / " + k.condition);
    Runtime rt;
    auto session = AttachTCP(rt, "127.0.0.1:0");
    ASSERT_TRUE(session);
    std::vector<std::string> stops, logs;
    std::thread client([&, addr = (*session)->Addr] {
      Client c(addr);
      c.Call("initialize");
      json bp = {{"line", 4}};
      // An empty option is left out of the request, so the first case tests a plain breakpoint and
      // not one with an empty condition.
      if (*k.hitCondition) bp["hitCondition"] = k.hitCondition;
      if (*k.condition) bp["condition"] = k.condition;
      json bps = c.Call("setBreakpoints", {{"source", {{"path", "/p/hits.js"}}},
                                           {"breakpoints", {bp, {{"line", 7}, {"logMessage", "i={i} total={total}"}}}}});
      EXPECT_EQ(bps["body"]["breakpoints"].size(), 2u);
      c.Call("configurationDone");
      for (;;) {
        // Reads raw messages instead of using `Event`, because the number of stops differs per
        // case and may be zero: the loop ends at "terminated" or when nothing more comes.
        json m = c.Next();
        if (m.is_null() || m["event"] == "terminated") break;
        if (m["event"] == "output") logs.push_back(m["body"]["output"]);
        if (m["event"] != "stopped") continue;
        // Sent without a frameId, and still sees the local n: the innermost frame is the default.
        stops.push_back(c.Call("evaluate", {{"expression", "n"}})["body"]["result"]);
        c.Call("continue", {{"threadId", 1}});
      }
      c.Call("disconnect");
    });
    ASSERT_EQ(Text((*session)->Ready(Background())), "<nil>");
    auto r = rt.Run(Background(), "hits.js", kScript, support::js::RunOptions{.strict = false});
    EXPECT_TRUE(r);
    EXPECT_EQ(Text((*session)->Close()), "<nil>");
    client.join();
    // Safe to read only after the join, since the client thread fills both vectors without a lock.
    EXPECT_EQ(stops, k.stops);
    // A loop on one line comes to it once: the log point reports the state before the loop.
    EXPECT_THAT(logs, ::testing::ElementsAre("i=undefined total=0\n"));
  }
}

// "terminate" interrupts the script but leaves a stopped one stopped until it is resumed;
// "disconnect" releases it at once; either way the run fails with the interruption.
TEST(ServerTest, TerminateAndDisconnectWhileStopped) {
  for (std::string how : {"terminate", "disconnect"}) {
    SCOPED_TRACE(how);
    Runtime rt;
    auto session = AttachTCP(rt, "127.0.0.1:0");
    ASSERT_TRUE(session);
    std::thread client([&, addr = (*session)->Addr] {
      Client c(addr);
      c.Call("initialize");
      c.Call("setBreakpoints", {{"source", {{"path", "end.js"}}}, {"breakpoints", {{{"line", 2}}}}});
      c.Call("configurationDone");
      EXPECT_EQ(c.Event("stopped")["body"]["reason"], "breakpoint");
      EXPECT_EQ(c.Call(how)["success"], true);
      // Returning destroys the client and closes the socket. The session has already ended by
      // request, so no "terminated" event is awaited.
      if (how == "disconnect") return;
      // A stack trace is answered only while the script is held, so success shows that terminate
      // alone did not release it. The continue that follows lets the interruption take effect.
      EXPECT_EQ(c.Call("stackTrace", {{"threadId", 1}})["success"], true) << "still stopped";
      c.Call("continue", {{"threadId", 1}});
      c.Event("terminated");
      c.Call("disconnect");
    });
    ASSERT_EQ(Text((*session)->Ready(Background())), "<nil>");
    auto r = rt.Run(Background(), "end.js", "var a = 1;\na = 2;\na = 3;\n");
    // The script itself has no error, so the failure can only come from the debugger. `Close`
    // still reports none, because both variants end with a disconnect request.
    ASSERT_FALSE(r);
    EXPECT_THAT(Text(r.error()), ::testing::HasSubstr(how == "terminate" ? "terminated by debugger" : "debugger disconnected"));
    EXPECT_EQ(Text((*session)->Close()), "<nil>");
    client.join();
  }
}

// A client that drops the connection while the script is stopped: the script runs on to its
// end without stopping again, and Close reports the read error.
TEST(ServerTest, DroppedConnectionResumesTheScript) {
  Runtime rt;
  auto session = AttachTCP(rt, "127.0.0.1:0");
  ASSERT_TRUE(session) << Text(session.error());
  std::string addr = (*session)->Addr;
  std::thread client([addr] {
    Client c(addr);
    c.Call("initialize");
    c.Call("setBreakpoints", {{"source", {{"path", "drop.js"}}}, {"breakpoints", {{{"line", 2}}, {{"line", 3}}}}});
    c.Call("configurationDone");
    EXPECT_EQ(c.Event("stopped")["body"]["reason"], "breakpoint");
    c.Drop();
  });
  ASSERT_EQ(Text((*session)->Ready(Background())), "<nil>");
  auto r = rt.Run(Background(), "drop.js", "var a = 1;\na = a + 1;\na = a * 10;\na;\n");
  ASSERT_TRUE(r) << Text(r.error());
  // 1 + 1 = 2, then 2 * 10 = 20: both statements after the stop were executed.
  EXPECT_EQ(*r, support::js::HostValue(20));
  client.join();
  support::Error err = (*session)->Close();
  // The client left without a disconnect request, so the end of the stream is the session's
  // result.
  EXPECT_TRUE(support::Is(err, ErrEOF)) << Text(err);
  // The debugger is detached: a later run is not held.
  EXPECT_TRUE(rt.Run(Background(), "drop.js", "var b = 1;\nb = 2;\n"));
}

// Malformed framing ends the session with an error, never a crash or an endless read.
TEST(ServerTest, MalformedFramingEndsTheSession) {
  // The first four cases fail in the header and the next two have correct framing but a bad body.
  // The last promises 10 bytes and sends 2.
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"length too large", "Content-Length: 999999999\r\n\r\n{}", "exceeds the limit"},
      {"header block too long", "X-Pad: " + std::string(9000, 'a') + "\r\n\r\n", "longer than"},
      {"no length", "X-Other: 1\r\n\r\n{}", "missing Content-Length"},
      {"bad length", "Content-Length: 1x\r\n\r\n", "malformed Content-Length"},
      {"not JSON", "Content-Length: 3\r\n\r\n{x}", "not valid JSON"},
      {"not an object", "Content-Length: 2\r\n\r\n[]", "not a JSON object"},
      {"cut short", "Content-Length: 10\r\n\r\n{}", "unexpected EOF"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Runtime rt;
    auto session = AttachTCP(rt, "127.0.0.1:0");
    ASSERT_TRUE(session);
    {
      Client c((*session)->Addr);
      c.Raw(k.bytes);
      // With 8 bytes missing the server has reason to keep reading, so here the client has to end
      // the connection. In the other cases the server must close it by itself.
      if (std::string_view(k.name) == "cut short") {
        ::shutdown(Connect((*session)->Addr), SHUT_RDWR);  // refused: the session is taken
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        c.Drop();
      } else {
        EXPECT_TRUE(c.Closed());
      }
    }
    // The session ended before configurationDone, so `Ready` returns the session's own error, and
    // `Close` must give the same one.
    support::Error ready = (*session)->Ready(Background());
    EXPECT_THAT(Text(ready), ::testing::HasSubstr(k.error));
    EXPECT_THAT(Text((*session)->Close()), ::testing::HasSubstr(k.error));
  }
}

TEST(ServerTest, ReadyEndsWhenTheContextIsCancelled) {
  Runtime rt;
  auto session = AttachTCP(rt, "127.0.0.1:0");
  ASSERT_TRUE(session);
  auto [ctx, cancel] = support::WithCancel(Background());
  std::thread stop([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel();
  });
  // No client ever connects, so only the cancellation can end this wait.
  support::Error err = (*session)->Ready(ctx);
  stop.join();
  EXPECT_TRUE(support::Is(err, support::ErrCanceled)) << Text(err);
  // Closing a session no client came to does not wait for one. (Whether the port then refuses
  // connections is not checked: with tests running side by side another listener may be given
  // the freed port at once.)
  EXPECT_EQ(Text((*session)->Close()), "debugger: accept: listener closed");
}

// A silent connection is dropped after 5 seconds and the next client is served; while a
// client is served nobody else gets in.
TEST(ServerTest, SilentConnectionsAreDroppedAndOneClientIsServed) {
  Runtime rt;
  auto session = AttachTCP(rt, "127.0.0.1:0");
  ASSERT_TRUE(session);
  std::string addr = (*session)->Addr;
  Client silent(addr);
  ASSERT_TRUE(silent.Connected());
  // Taken after connecting, when the server's 5 seconds may already be running. The lower bound of
  // 4.5 seconds below allows for that.
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(silent.Closed());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
  // Starts only after the silent connection was dropped, which shows that the server went back to
  // accepting clients.
  std::thread client([addr] {
    Client c(addr);
    EXPECT_EQ(c.Call("initialize")["success"], true);
    EXPECT_EQ(Connect(addr), -1) << "a second client is refused";
    c.Call("configurationDone");
    c.Event("terminated");
    c.Call("disconnect");
  });
  ASSERT_EQ(Text((*session)->Ready(Background())), "<nil>");
  EXPECT_EQ(Text((*session)->Close()), "<nil>");
  client.join();
}

// Header names match in any case, the space after the colon is optional and other headers are
// ignored. A stream that ends between messages gives "EOF", one that ends inside a message
// "unexpected EOF". The length 16777217 is one byte over the limit, and 0 is a valid, empty
// message.
TEST(FramingTest, ReadsBoundedMessages) {
  struct Case {
    std::string wire;
    std::vector<std::string> bodies;  // the messages read, then the error's text
    std::string error;
  } cases[] = {
      {"Content-Length: 2\r\n\r\n{}Content-Length: 7\r\n\r\n{\"a\":1}", {"{}", "{\"a\":1}"}, "EOF"},
      {"content-length:2\r\nX-Y: z\r\n\r\n{}", {"{}"}, "EOF"},
      {"Content-Length: 0\r\n\r\n", {""}, "EOF"},
      {"Content-Length: 2\r\n", {}, "unexpected EOF"},
      {"Content-Length: -1\r\n\r\n", {}, "malformed Content-Length \"-1\""},
      {"Content-Length: 16777217\r\n\r\n", {}, "Content-Length 16777217 exceeds the limit of 16777216 bytes"},
      {"garbage\r\n\r\n", {}, "malformed header line \"garbage\""},
      {"", {}, "EOF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wire);
    std::size_t pos = 0;
    std::string wire = c.wire;
    BufferedReader in([&](char* p, std::size_t n) -> support::Result<std::size_t> {
      // At most 3 bytes per read, so headers and bodies arrive split. In the first case message
      // one is 23 bytes long and the eighth read reaches byte 24: the extra byte must be kept for
      // the next message. Once the wire is used up this returns 0, the end of the stream.
      std::size_t take = std::min<std::size_t>({n, wire.size() - pos, 3});  // short reads
      std::memcpy(p, wire.data() + pos, take);
      pos += take;
      return take;
    });
    std::vector<std::string> got;
    std::string error;
    // Each wire ends in an error, if only "EOF", so the loop finishes, and messages read before
    // the error are checked as well.
    for (;;) {
      auto m = ReadMessage(in);
      if (!m) {
        error = m.error().Message();
        break;
      }
      got.push_back(*m);
    }
    EXPECT_EQ(got, c.bodies);
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(FrameMessage("{}"), "Content-Length: 2\r\n\r\n{}");
  auto head = DecodeMessage(R"({"seq":4,"type":"request","command":"next","arguments":{}})");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->seq, 4);
  EXPECT_EQ(head->command, "next");
  EXPECT_FALSE(DecodeMessage("[1]"));
  // Fields of the wrong type count as absent and are not converted: the text "4" gives 0, not 4,
  // and the message as a whole is still accepted. A top-level value that is not an object is
  // refused.
  auto loose = DecodeMessage(R"({"seq":"4","type":1})");
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->seq, 0);
  EXPECT_EQ(loose->type, "");
}

}  // namespace
}  // namespace templating::jsdebug::server_test
