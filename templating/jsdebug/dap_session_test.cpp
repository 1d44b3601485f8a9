// An editor's debugging session, end to end: the protocol's own test client (npm
// @vscode/debugadapter-testsupport under Node.js, testdata/dap/session.mjs) drives the server
// while the template engine runs a TypeScript file and a template with an inline script block,
// and every message the server sends is checked against the protocol's JSON Schema.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "support/jsonschema/jsonschema.h"
#include "support/testing/testdata.h"
#include "templating/engine.h"
#include "templating/jsdebug/framing.h"
#include "templating/jsdebug/server.h"

namespace templating::jsdebug::dap_session_test {
namespace {

namespace sfs = std::filesystem;
namespace js = support::js;
using nlohmann::json;

// Turns success into "<nil>", so that comparing with that text prints the actual error when a
// check fails.
std::string Text(const support::Error& e) { return e ? e.Message() : "<nil>"; }

// Reads bytes unchanged, which the recorded wire data needs. A file that cannot be opened gives
// "".
std::string ReadAll(const sfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Write(const sfs::path& p, std::string_view text) {
  sfs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The schema definition a message of the server must satisfy.
std::string DefinitionOf(const json& m) {
  auto upper = [](std::string s) {
    // The cast matters because toupper is undefined for negative char values. Only the first
    // letter changes: "stackTrace" becomes "StackTrace".
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
  };
  if (m.value("type", "") == "event") return upper(m.value("event", "")) + "Event";
  if (m.value("type", "") == "response") {
    // A failed response is checked as an ErrorResponse whatever its command, as it lacks the body
    // that the command's own definition asks for. A missing "success" counts as failure.
    if (!m.value("success", false)) return "ErrorResponse";
    return upper(m.value("command", "")) + "Response";
  }
  return "ProtocolMessage";
}

class Protocol {
 public:
  // Must come before the first Check, which compiles definitions out of this resource.
  support::Error Load(const sfs::path& file) {
    if (auto err = compiler_.AddResource("https://vantorel.test/dap.json", ReadAll(file))) return err;
    return {};
  }
  // Validates one message; the error names the definition.
  support::Error Check(const json& m) {
    std::string def = DefinitionOf(m);
    auto it = schemas_.find(def);
    // Each definition is compiled when a message first needs it and then kept, as a session
    // repeats the same few kinds many times.
    if (it == schemas_.end()) {
      auto s = compiler_.Compile("https://vantorel.test/dap.json#/definitions/" + def);
      if (!s) return support::Errorf("no schema for %s: %w", def, s.error());
      it = schemas_.emplace(def, std::move(*s)).first;
    }
    if (auto err = it->second.Validate(m)) return support::Errorf("%s: %w", def, err);
    return {};
  }

 private:
  support::jsonschema::Compiler compiler_;
  std::map<std::string, support::jsonschema::Schema> schemas_;
};

TEST(DapSessionTest, SchemaRejectsMalformedMessages) {
  Protocol p;
  ASSERT_EQ(Text(p.Load(support::testing::SourcePath("templating/jsdebug/testdata/dap/debugAdapterProtocol.json"))), "<nil>");
  // Shows that the schema check can fail at all; otherwise the long session test below could pass
  // without checking anything. The rejected messages lack a required field or give an id the wrong
  // type.
  struct Case {
    const char* message;
    bool valid;
  } cases[] = {
      {R"({"seq":1,"type":"event","event":"stopped","body":{"reason":"pause","threadId":1,"allThreadsStopped":true}})", true},
      {R"({"seq":1,"type":"event","event":"stopped","body":{"threadId":1}})", false},  // no reason
      {R"({"seq":1,"type":"event","event":"terminated"})", true},
      {R"({"seq":2,"type":"response","request_seq":1,"success":true,"command":"threads","body":{"threads":[{"id":1,"name":"main"}]}})", true},
      {R"({"seq":2,"type":"response","request_seq":1,"success":true,"command":"threads","body":{"threads":[{"id":"1"}]}})", false},
      {R"({"seq":2,"type":"response","request_seq":1,"success":false,"command":"next","message":"VM is not paused","body":{}})", true},
      {R"({"seq":2,"type":"response","success":true,"command":"next"})", false},  // no request_seq
      {R"({"seq":3,"type":"response","request_seq":1,"success":true,"command":"variables","body":{"variables":[{"name":"x","value":"1"}]}})", false},
  };
  for (const auto& c : cases) {
    // Check returns an error that is empty on success, so negating it yields true for a valid
    // message.
    EXPECT_EQ(!p.Check(json::parse(c.message)), c.valid) << c.message << "\n" << Text(p.Check(json::parse(c.message)));
  }
}

TEST(DapSessionTest, EditorSessionAgainstTheProtocolSchema) {
  const sfs::path tool = support::testing::SourcePath("templating/jsdebug/testdata/dap");
  // Without the npm packages or Node.js the test is skipped, not failed, so the other tests still
  // run on such a machine.
  if (!sfs::exists(tool / "node_modules/@vscode/debugadapter-testsupport/package.json")) {
    GTEST_SKIP() << "npm packages of " << tool << " are not installed (npm ci there)";
  }
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node not found";
  Protocol protocol;
  ASSERT_EQ(Text(protocol.Load(tool / "debugAdapterProtocol.json")), "<nil>");

  // The process id keeps test processes running side by side apart; the removal clears what an
  // earlier process with the same id may have left.
  const sfs::path dir = sfs::temp_directory_path() / ("dap-session-" + std::to_string(::getpid()));
  sfs::remove_all(dir);
  // Prices 1 and 2 are doubled and summed, so `result` is 2 + 4 = 6 and `after` is 7. The thrown
  // error is caught within the script, so the run still succeeds.
  Write(dir / "lib/calc.ts",
        "// Sums prices, doubled.\n"
        "interface Item { name: string; price: number }\n"
        "function total(items: Item[]): number {\n"
        "  let sum: number = 0;\n"
        "  for (const it of items) {\n"
        "    sum += price(it);\n"
        "  }\n"
        "  return sum;\n"
        "}\n"
        "function price(it: Item): number {\n"
        "  let p: number = it.price * 2;\n"
        "  return p;\n"
        "}\n"
        "const items: Item[] = [{ name: \"a\", price: 1 }, { name: \"b\", price: 2 }];\n"
        "var result: number = total(items);\n"
        "try { throw new Error(\"caught one\"); } catch (e) { result += 0; }\n"
        "var after: number = result + 1;\n");
  Write(dir / "page.stmpl",
        "Header {{.Local.name}}\n"
        "```sjs\n"
        "const a = 1;\n"
        "const greeting = \"hi \" + context.Local.name;\n"
        "render(greeting);\n"
        "sjs```\n");
  // The error leaves the function uncaught, since the try has only a finally; RunScript must
  // therefore report it.
  Write(dir / "lib/fail.ts",
        "function boom(): never {\n"
        "  try {\n"
        "    throw new Error(\"bad\");\n"
        "  } finally {\n"
        "    var cleaned = true;\n"
        "  }\n"
        "}\n"
        "boom();\n");
  // Nothing in the script sets stopNow, so the loop ends early only if it is changed from outside
  // during the run. The limit of 30000 milliseconds ends it otherwise.
  Write(dir / "lib/spin.ts",
        "var stopNow: boolean = false;\n"
        "var turns: number = 0, limit: number = Date.now() + 30000;\n"
        "while (!stopNow && Date.now() < limit) { turns++; }\n");

  auto engine = Engine::New(WithSearchLocations({dir.string()}));
  ASSERT_TRUE(engine) << Text(engine.error());
  const auto ctx = support::Background();
  ASSERT_EQ(Text((*engine)->Init(ctx, js::HostValue(js::Map{}))), "<nil>");
  // Port 0 lets the system pick a free port; the actual one is read from the session's address
  // after the last colon.
  auto session = AttachTCP(*(*engine)->Runtime(), "127.0.0.1:0");
  ASSERT_TRUE(session) << Text(session.error());
  const std::string port = (*session)->Addr.substr((*session)->Addr.rfind(':') + 1);

  const sfs::path wire = dir / "wire.bin", log = dir / "client.log";
  int status = -1;
  // The client needs its own thread because this one goes on to wait in Ready and to run the
  // scripts being debugged. The timeout of 120 seconds bounds the client, so the join below cannot
  // wait for it forever.
  std::thread client([&] {
    std::string cmd = "cd '" + tool.string() + "' && timeout 120 node session.mjs " + port + " '" + dir.string() + "' '" +
                      wire.string() + "' > '" + log.string() + "' 2>&1";
    status = std::system(cmd.c_str());
  });
  support::Error ready = (*session)->Ready(ctx);
  // Up to the join only EXPECT is used: an ASSERT would return while the client thread is still
  // joinable, which terminates the process. If Ready fails, the scripts are left out but closing
  // and joining still happen.
  if (!ready) {
    EXPECT_EQ(Text((*engine)->RunScript(ctx, "lib/calc.ts")), "<nil>");
    auto page = (*engine)->TemplateString(ctx, "page.stmpl", js::HostValue(js::Map{{"name", "acme"}}));
    EXPECT_TRUE(page) << Text(page.error());
    if (page) {
      // The block's `context.Local.name` is the same value as in the header line, so the rendered
      // greeting is "hi acme".
      EXPECT_EQ(*page, "Header acme\nhi acme\n");
    }
    support::Error fail = (*engine)->RunScript(ctx, "lib/fail.ts");
    EXPECT_NE(Text(fail).find("bad"), std::string::npos) << Text(fail);
    EXPECT_EQ(Text((*engine)->RunScript(ctx, "lib/spin.ts")), "<nil>");
  }
  support::Error closed = (*session)->Close();
  client.join();
  // Read after the join, when the client has finished writing; the log is attached to the checks
  // below, as the client's own failures show only there.
  std::string clientLog = ReadAll(log);
  ASSERT_EQ(Text(ready), "<nil>") << clientLog;
  EXPECT_EQ(status, 0) << clientLog;
  EXPECT_EQ(Text(closed), "<nil>") << clientLog;

  // Every message the server sent, in order, against the schema.
  std::size_t pos = 0;
  std::string bytes = ReadAll(wire);
  // Feeds the recorded bytes to the same message reader the server's code offers. Once all are
  // taken it returns 0, which stands for the end of the input.
  BufferedReader in([&](char* p, std::size_t n) -> support::Result<std::size_t> {
    std::size_t take = std::min(n, bytes.size() - pos);
    std::memcpy(p, bytes.data() + pos, take);
    pos += take;
    return take;
  });
  int count = 0;
  std::map<std::string, int> kinds;
  for (;;) {
    auto body = ReadMessage(in);
    if (!body) {
      // The recording must end between two messages; another error here would mean a broken or
      // cut-off one.
      EXPECT_TRUE(support::Is(body.error(), ErrEOF)) << Text(body.error());
      break;
    }
    json m = json::parse(*body);
    ++count;
    // Sequence numbers must start at 1 and rise by one, so a lost, repeated or reordered message
    // shows up here.
    EXPECT_EQ(m["seq"], count);
    kinds[DefinitionOf(m)]++;
    support::Error err = protocol.Check(m);
    EXPECT_FALSE(err) << *body << "\n" << Text(err);
  }
  EXPECT_GT(count, 40);
  for (const char* k : {"StoppedEvent", "OutputEvent", "TerminatedEvent", "InitializedEvent", "StackTraceResponse",
                        "ScopesResponse", "VariablesResponse", "EvaluateResponse", "SetVariableResponse",
                        "SetBreakpointsResponse", "ErrorResponse", "InitializeResponse", "ContinueResponse"}) {
    // Looking up a kind that never came inserts a count of 0, so the check fails and names it.
    EXPECT_GT(kinds[k], 0) << k;
  }
  // Not reached when an ASSERT above fails, which leaves the scripts, recording and log in place
  // for a look.
  sfs::remove_all(dir);
}

}  // namespace
}  // namespace templating::jsdebug::dap_session_test
