/*
 * Tests the deploy configuration from its text to the upload: choice of format, parsing, checks
 * and location resolving first, then the reading and sending of sources. The configuration tests
 * hand strings to ParseConfig and need no file on disk. The source tests write files into a folder
 * named after the process, or talk to a local HTTP server that plays scripted answers. Many error
 * texts are compared word for word, so a change of wording in the deploy code shows up here. Tests
 * that use the folder remove it at their end, so they cannot overlap within one process.
 */
#include "tool-platform/cli/internal/deploy/deploy.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tool-platform/server/gen/http/testing.h"

namespace {

namespace deploy = tool_platform::cli::deploy;
namespace api = tool_platform::cli::api;
namespace shttp = support::http;
using tool_platform::server::gen::http::testing::RecordingServer;

// The canned answer to a successful upload. It carries no name, slug or runtime, so the ones the
// upload test finds in the response have to come from the source. Its content_length of 5 differs
// from the 70000 bytes sent, and the upload is still expected to succeed.
const std::string kAsset = R"({"asset":{"id":"asset-1","kind":"functions","sha256":"00","content_type":"application/zip",
  "content_length":5,"created_at":"2024-01-01T00:00:00Z","updated_at":"2024-01-01T00:00:00Z"}})";

// Named by process id, so test processes that run side by side do not share files. A folder that
// already exists is no error, which lets several tests of one run call this.
std::string TempDir() {
  auto dir = std::filesystem::temp_directory_path() / ("deploy-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::string WriteFile(const std::string& path, const std::string& content) {
  // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
  // the file before the path is returned; a caller can rely on its size at once. An earlier file
  // at the path is truncated.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

TEST(DeployConfig, ExtensionsChooseTheFormat) {
  struct Case {
    const char* path;
    const char* ext;
  };
  // Only the last path element counts: the dot in "a.b/c" belongs to the folder, so the result is
  // empty. "mirl.deploy" gives ".deploy", the text after its last dot, although no format has that
  // extension.
  for (const Case& c : {Case{"deploy.YML", ".yml"}, Case{"deployconfig", ""}, Case{"mirl.deploy", ".deploy"},
                        Case{"a.b/c", ""}, Case{"dir\\x.JSON", ".json"}, Case{"/srv/mirl.deploy.toml", ".toml"}})
    EXPECT_EQ(deploy::Extension(c.path), c.ext) << c.path;
  // The empty extension leaves two spaces in the message, one on each side of where it would
  // stand. The content "{}" is well-formed JSON, so the refusal rests on the path alone.
  auto none = deploy::ParseConfig("{}", "deployconfig");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "unsupported config file format:  (supported: .json, .yaml, .yml, .toml)");
  auto other = deploy::ParseConfig("{}", "mirl.deploy");
  EXPECT_EQ(other.error().Message(), "unsupported config file format: .deploy (supported: .json, .yaml, .yml, .toml)");
}

TEST(DeployConfig, ThreeFormatsReadAlikeAndLocationsResolve) {
  // The JSON text also has a key in another letter case ("Schema_Version") and an unknown key
  // ("extra"), and both must be accepted. The five sources are the same in all three formats, so
  // one set of expectations fits them.
  const std::string json = R"({"Schema_Version":"1.0.0","type":"deployment","extra":1,"sources":[
    {"type":"openapiv3","location":"openapi.yaml","name":"api","slug":"api"},
    {"type":"function","location":"https://cdn.example/f.zip","name":"fn","slug":"fn","runtime":"python:3.12"},
    {"type":"function","location":"/abs/f.zip","name":"fn2","slug":"fn2","runtime":"nodejs:22"},
    {"type":"openapiv3","location":"HTTPS://cdn.example/b.json","name":"b","slug":"b"},
    {"type":"openapiv3","location":"sub/../x/./y.json","name":"c","slug":"c"}]})";
  const std::string yaml = R"(schema_version: "1.0.0"
type: deployment
sources:
  - {type: openapiv3, location: openapi.yaml, name: api, slug: api}
  - {type: function, location: "https://cdn.example/f.zip", name: fn, slug: fn, runtime: "python:3.12"}
  - {type: function, location: /abs/f.zip, name: fn2, slug: fn2, runtime: "nodejs:22"}
  - {type: openapiv3, location: "HTTPS://cdn.example/b.json", name: b, slug: b}
  - {type: openapiv3, location: sub/../x/./y.json, name: c, slug: c}
)";
  const std::string toml = R"(schema_version = "1.0.0"
type = "deployment"
[[sources]]
type = "openapiv3"
location = "openapi.yaml"
name = "api"
slug = "api"
[[sources]]
type = "function"
location = "https://cdn.example/f.zip"
name = "fn"
slug = "fn"
runtime = "python:3.12"
[[sources]]
type = "function"
location = "/abs/f.zip"
name = "fn2"
slug = "fn2"
runtime = "nodejs:22"
[[sources]]
type = "openapiv3"
location = "HTTPS://cdn.example/b.json"
name = "b"
slug = "b"
[[sources]]
type = "openapiv3"
location = "sub/../x/./y.json"
name = "c"
slug = "c"
)";
  // Relative locations resolve against the folder of the path, so the three paths must share
  // /srv/app for the expectations below to hold. The YAML path has its extension in capitals to
  // show that letter case does not matter there.
  for (auto [content, path] : {std::pair{json, "/srv/app/mirl.deploy.json"}, std::pair{yaml, "/srv/app/deploy.YAML"},
                               std::pair{toml, "/srv/app/mirl.deploy.toml"}}) {
    auto cfg = deploy::ParseConfig(content, path);
    ASSERT_TRUE(cfg) << path << ": " << cfg.error().Message();
    ASSERT_EQ(cfg->Sources.size(), 5u) << path;
    EXPECT_EQ(cfg->Sources[0].Location, "/srv/app/openapi.yaml") << path;
    EXPECT_EQ(cfg->Sources[1].Location, "https://cdn.example/f.zip");
    EXPECT_EQ(cfg->Sources[1].Runtime, "python:3.12");
    EXPECT_EQ(cfg->Sources[2].Location, "/abs/f.zip");
    EXPECT_EQ(cfg->Sources[3].Location, "HTTPS://cdn.example/b.json") << "an address in capitals stays an address";
    // The location is joined to the folder and cleaned: "sub/.." cancels out and the lone "."
    // drops, which leaves x/y.json below /srv/app.
    EXPECT_EQ(cfg->Sources[4].Location, "/srv/app/x/y.json");
  }
}

TEST(DeployConfig, ChecksAndTheirTexts) {
  // Wraps source entries in a document whose head is valid by default, so that a case about
  // sources gets past the schema version and type checks.
  auto cfg = [](const std::string& sources, const std::string& head = R"("schema_version":"1.0.0","type":"deployment")") {
    return deploy::ParseConfig("{" + head + R"(,"sources":[)" + sources + "]}", "c.json");
  };
  const std::string ok = R"({"type":"openapiv3","location":"a.yaml","name":"api","slug":"api"})";
  struct Case {
    support::Result<deploy::Config> got;
    std::string text;
  };
  // The expected texts depend on the order of the checks. With three sources the name 'api' occurs
  // twice and the slug 'api' three times, and the message about names must win; the next case has
  // different names, so the check of slugs is reached. An empty text marks a parse failure, which
  // is compared by its prefix after the loop.
  Case cases[] = {
      {cfg(ok, R"("schema_version":"1.0","type":"deployment")"),
       "unexpected value for 'schema_version': '1.0'. Expected one of [1.0.0]"},
      {cfg(ok, R"("schema_version":"1.0.0","type":"deploy")"), "unexpected value for 'type': 'deploy'. Expected 'deployment'"},
      {cfg(""), "must specify at least one source"},
      {cfg(R"({"type":"openapi","location":"a","name":"n","slug":"s"})"),
       "source at index 0: source has unsupported type \"openapi\" (allowed types: [openapiv3 function])"},
      {cfg(ok + R"(,{"type":"openapiv3","name":"n","slug":"s"})"), "source at index 1: source is missing required field 'Location'"},
      {cfg(R"({"type":"openapiv3","location":"a","slug":"s"})"), "source at index 0: source is missing required field 'name'"},
      {cfg(R"({"type":"openapiv3","location":"a","name":"n"})"), "source at index 0: source is missing required field 'slug'"},
      {cfg(R"({"type":"function","location":"a","name":"n","slug":"s"})"),
       "source at index 0: source of type 'function' is missing required field 'runtime' (allowed values: nodejs:22, python:3.12)"},
      {cfg(ok + "," + ok + R"(,{"type":"openapiv3","location":"b","name":"other","slug":"api"})"),
       "source names must be unique: ['api' (2 times)]"},
      {cfg(ok + R"(,{"type":"openapiv3","location":"b","name":"other","slug":"api"})"),
       "source slugs must be unique: ['api' (2 times)]"},
      {deploy::ParseConfig("{", "c.json"), ""},
      {deploy::ParseConfig("a: [", "c.yaml"), ""},
      {deploy::ParseConfig("a = ", "c.toml"), ""},
      {deploy::ParseConfig(R"({"schema_version":1})", "c.json"), ""},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.got);
    if (!c.text.empty()) {
      EXPECT_EQ(c.got.error().Message(), c.text);
    }
  }
  // The indexes count entries of the table above, where 10 is the first parse failure, so a case
  // inserted before them shifts them. Entry 13 is well-formed JSON with a number where
  // schema_version needs text; it must be reported as a parse failure, not as an unexpected value.
  EXPECT_EQ(cases[10].got.error().Message().rfind("failed to parse config JSON: ", 0), 0u);
  EXPECT_EQ(cases[11].got.error().Message().rfind("failed to parse config YAML: ", 0), 0u);
  EXPECT_EQ(cases[12].got.error().Message().rfind("failed to parse config TOML: ", 0), 0u);
  EXPECT_EQ(cases[13].got.error().Message().rfind("failed to parse config JSON: ", 0), 0u);
  // The counterpart of the missing runtime above: the same function entry passes once a runtime is
  // given.
  EXPECT_TRUE(cfg(R"({"type":"function","location":"a","name":"n","slug":"s","runtime":"python:3.12"})"));
}

// TOML the library would stop at is refused before it sees it (characters it asks whether they
// are white space, outside strings and comments or after a backslash, and headers and arrays
// it asserts on); the same characters inside strings and comments are read as they are.
TEST(DeployConfig, TOMLTextIsCheckedBeforeTheLibraryReadsIt) {
  // Complete except for its name. The table comes last in the texts built from it, so a name line
  // appended after it still belongs to this source.
  const std::string source = "[[sources]]\ntype = \"openapiv3\"\nlocation = \"a.yaml\"\nslug = \"api\"\n";
  const std::string refused[] = {
      "1\u00ae",                                 // a value, then the character
      "schema_version = \"1.0.0\"\u00ae\n",      // after a string
      "a = 1 \u3001\n",                          // U+3001 (beside the ideographic space)
      "[t\u00ae]\n",                             // a table name
      "\u00ae = 1\n",                            // a key
      "a = \"\\\u00ae\"\n",                      // after a backslash
      "a = \"\"\"x\"\"\"\"\"\u00ae\n",           // after the end of a multi-line text
      "a = '''x''''' \ufb30\n",                  // the same for literal texts
      "a = \"x\xae\"\n",                         // not UTF-8 at all
      "a = \"\ue001\"\n",                         // a private-use character shielding stands for
      "[#]\n",                                   // a table name that cannot begin one
      "x = 1\n  [[ =]]\n",
      "[\n",
      "a = [1,\n}",                              // an array value where the library asserts one
      "a = 1979-05-27\"\"\"\u3001\"\"\"\n",           // quotes inside a bare value open no string
  };
  // Each text has to come back as an ordinary error with the TOML prefix. An assertion inside the
  // library would end the whole test program instead of failing one case.
  for (const std::string& text : refused) {
    auto cfg = deploy::ParseConfig(text, "/srv/mirl.deploy.toml");
    ASSERT_FALSE(cfg) << text;
    EXPECT_EQ(cfg.error().Message().rfind("failed to parse config TOML: ", 0), 0u) << cfg.error().Message();
  }
  // The message gives the code point, which identifies the character even where it does not print.
  EXPECT_NE(deploy::ParseConfig("1\u00ae", "c.toml").error().Message().find("U+00AE"), std::string::npos);

  // The sign stands unescaped in the comment and in the name, and once more in the name as a TOML
  // escape, whose backslash is doubled for C++. Both spellings must decode to the same character.
  const std::string kept = "# Acme\u00ae \u00ae\nschema_version = \"1.0.0\"\ntype = \"deployment\"\n" + source +
                           "name = \"Acme\u00ae \\u00ae \u3001\"\n";
  auto cfg = deploy::ParseConfig(kept, "/srv/mirl.deploy.toml");
  ASSERT_TRUE(cfg) << cfg.error().Message();
  EXPECT_EQ(cfg->Sources.at(0).Name, "Acme\u00ae \u00ae \u3001");
  // A "[" that opens an array value on a line of its own is no table header.
  auto arrays = deploy::ParseConfig("schema_version = \"1.0.0\"\ntype = \"deployment\"\nx = [\n  [\n    1\n  ],\n  [#c\n  2]\n]\n" + source +
                                        "name = \"n\"\n",
                                    "/srv/mirl.deploy.toml");
  // The configuration has no key x, so its nested arrays only have to parse and are then ignored.
  ASSERT_TRUE(arrays) << arrays.error().Message();
  auto multi = deploy::ParseConfig("schema_version = \"1.0.0\"\ntype = \"deployment\"\n" + source +
                                       "name = \"\"\"Acme\u00ae \\\n  \u00aex\ufb30\u3001\"\"\"\n",
                                   "/srv/mirl.deploy.toml");
  ASSERT_TRUE(multi) << multi.error().Message();
  // In a multi-line TOML string a backslash at the line end removes the line break and the leading
  // spaces of the next line. The two pieces therefore join with just the one space that stood
  // before the backslash.
  EXPECT_EQ(multi->Sources.at(0).Name, "Acme\u00ae \u00aex\ufb30\u3001");
}

TEST(DeploySources, ContentTypes) {
  struct Case {
    const char* location;
    const char* type;
  };
  // The zip case depends on the machine: where /etc/mime.types exists the type is expected from
  // there, elsewhere the fallback application/yaml applies.
  const bool table = std::filesystem::exists("/etc/mime.types");
  // The query is part of the last path element, so "api.json?v=2" has the extension ".json?v=2",
  // which matches no known type and falls back to YAML just as "noext" does.
  for (const Case& c : {Case{"a/b.yml", "application/yaml"}, Case{"B.YAML", "application/yaml"},
                        Case{"x.Json", "application/json"}, Case{"noext", "application/yaml"},
                        Case{"https://h/api.json?v=2", "application/yaml"},
                        Case{"dist/mirl.zip", table ? "application/zip" : "application/yaml"}})
    EXPECT_EQ(deploy::NewSourceReader({.Location = c.location}).GetContentType(), c.type) << c.location;
}

TEST(DeploySources, LocalFilesStreamWithTheirSizeAndMustKeepIt) {
  std::string dir = TempDir();
  std::string path = WriteFile(dir + "/f.zip", "0123456789");
  auto content = deploy::NewSourceReader({.Location = path}).Read(support::Background());
  ASSERT_TRUE(content) << content.error().Message();
  EXPECT_EQ(content->Length, 10);
  auto all = shttp::ReadAll(*content->Stream, 100);
  ASSERT_TRUE(all) << all.error().Message();
  EXPECT_EQ(*all, "0123456789");

  // The file holds 10 bytes. Declared as 12 it ends early, declared as 8 it has bytes left over,
  // and both must fail, since the body would not match the length announced for it. The limit of
  // 100 passed to ReadAll is above both sizes, so it is not what stops the read.
  for (std::int64_t declared : {12, 8}) {
    // The reader takes over the descriptor and closes it, so the test must not close it as well.
    int fd = ::open(path.c_str(), O_RDONLY);
    auto reader = deploy::NewFixedSizeFileReader(fd, declared, path);
    auto got = shttp::ReadAll(*reader, 100);
    ASSERT_FALSE(got) << declared;
    EXPECT_NE(got.error().Message().find("changed size during the upload"), std::string::npos);
  }
  auto missing = deploy::NewSourceReader({.Location = dir + "/none.zip"}).Read(support::Background());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message().rfind("failed to read local file: open ", 0), 0u);
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so a blocking
  // open would hang the test instead of failing it.
  std::string fifo = dir + "/pipe";
  ::mkfifo(fifo.c_str(), 0600);
  auto special = deploy::NewSourceReader({.Location = fifo}).Read(support::Background());
  ASSERT_FALSE(special) << "a FIFO is refused without blocking";
  std::filesystem::remove_all(dir);
}

TEST(DeploySources, UploadSendsTheFileAndItsLength) {
  RecordingServer server;
  auto assets = api::NewAssetsClient({"http", server.Host()});
  server.Reply(200, kAsset);
  std::string dir = TempDir();
  std::string path = WriteFile(dir + "/mirl.zip", std::string(70000, 'z'));
  deploy::Source src{.Type = "function", .Location = path, .Name = "@acme/w", .Slug = "w", .Runtime = "nodejs:22"};
  auto up = deploy::Upload(support::Background(), assets,
                           {.APIKey = "k", .ProjectSlug = "web", .SourceReader = deploy::NewSourceReader(src)});
  ASSERT_TRUE(up) << up.error().Message();
  EXPECT_EQ(up->AssetID, "asset-1");
  EXPECT_EQ(up->Name, "@acme/w");
  EXPECT_EQ(up->Runtime, "nodejs:22");
  auto req = server.Last();
  // The source type picks the endpoint: "function" goes to uploadFunctions, while the same source
  // as "openapiv3" further down fails with uploadOpenAPIv3 in its message.
  EXPECT_EQ(req.Path, "/rpc/assets.uploadFunctions");
  EXPECT_EQ(req.Header.Get("Content-Length"), "70000");
  EXPECT_EQ(req.Body.size(), 70000u);

  // The file shrinks between reading its size and sending it: the send fails.
  auto content = deploy::NewSourceReader(src).Read(support::Background());
  ASSERT_TRUE(content);
  std::filesystem::resize_file(path, 100);
  auto sent = assets.UploadFunctions(support::Background(), {.APIKey = api::Secret("k"), .ProjectSlug = "web",
                                                             .Reader = content->Stream, .ContentLength = content->Length});
  EXPECT_FALSE(sent);

  // The file now holds 100 bytes, but the new reader below takes the size afresh, so the earlier
  // shrinking plays no part and the failure comes from the 500 answer.
  server.Reply(500, "down");
  src.Type = "openapiv3";
  auto failed = deploy::Upload(support::Background(), assets,
                               {.APIKey = "k", .ProjectSlug = "web", .SourceReader = deploy::NewSourceReader(src)});
  ASSERT_FALSE(failed);
  // The text is built from the outside in: project and source location, then the kind of upload,
  // then the client's own message with the status code and the answer's body.
  EXPECT_EQ(failed.error().Message(), "failed to upload asset in project 'web' for source " + path +
                                          ": failed to upload OpenAPI source: [assets uploadOpenAPIv3]: invalid response "
                                          "code 500, body: down");
  std::filesystem::remove_all(dir);
}

// What the server answers, shared by the test and the request handler. Both take mu before they
// touch it, as requests are served while the test thread waits in Read.
struct Script {
  std::mutex mu;
  std::vector<int> statuses;  // one per request, the last repeated
  std::string body;
  bool chunked = false;
  int served = 0;
};

TEST(DeploySources, RemoteReadsRetryAndAreBounded) {
  // A proxy set in the environment could take the requests meant for the loopback server. The
  // variables stay unset for the rest of the process.
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  Script script;
  auto s = shttp::Server::Start([&](const shttp::ServerRequest& req, shttp::ServerResponse& res) {
    std::lock_guard lock(script.mu);
    // With the single status {503} the index stays 0 for each request; with {503, 503, 503, 200}
    // the fourth request gets the 200. The list must not be empty, or the index would be -1.
    int i = std::min<int>(script.served++, static_cast<int>(script.statuses.size()) - 1);
    res.Status = script.statuses[i];
    EXPECT_EQ(req.Header.Get("User-Agent"), "mirl-cli/1.0");
    if (script.chunked) {
      // The callback captures its own copy of the text, so it needs neither the lock nor script
      // when it runs.
      std::string body = script.body;
      res.Stream = [body](const std::function<bool(std::string_view)>& write) {
        // Writes pieces of 1 MiB: a body of 10485761 bytes takes eleven writes, the last of a
        // single byte. A write that returns false ends the stream early.
        for (std::size_t at = 0; at < body.size(); at += 1 << 20)
          if (!write(std::string_view(body).substr(at, 1 << 20))) return false;
        return true;
      };
    } else {
      res.Body = script.body;
    }
  });
  ASSERT_TRUE(s);
  std::vector<std::chrono::nanoseconds> waits;
  std::vector<std::string> lines;
  deploy::RetryOptions o;
  // Records each wait instead of sleeping, so the retries run without delay and their exact
  // lengths can be compared. The empty error tells the client that the wait ended normally.
  o.Clock.Sleep = [&](const support::Context&, std::chrono::nanoseconds d) {
    waits.push_back(d);
    return support::Error();
  };
  o.Log = [&](std::string_view l) { lines.emplace_back(l); };
  deploy::RetryHTTPClient client(o);
  // "HTTPS" would need TLS; the mended scheme test is what matters: capitals still read remotely.
  std::string url = "HTTP://127.0.0.1:" + std::to_string((*s)->Port()) + "/api.yaml";
  // Sets the script and clears what the previous case recorded, so call it before each Read whose
  // waits or log lines are checked. The lock ends with the lambda, which leaves it free for the
  // handler once the request arrives. The reader keeps only a pointer to client, which has to
  // outlive it.
  auto read = [&](std::vector<int> statuses, std::string body, bool chunked = false) {
    std::lock_guard lock(script.mu);
    script.statuses = std::move(statuses);
    script.body = std::move(body);
    script.chunked = chunked;
    script.served = 0;
    waits.clear();
    lines.clear();
    return std::pair{deploy::SourceReader({.Location = url}, &client), 0};
  };

  auto [r1, _1] = read({503, 503, 503, 200}, "openapi: 3.1.0");
  auto ok = r1.Read(support::Background());
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(ok->Length, 14);
  // The first attempt is followed by three retries, and the wait doubles from the default MinWait:
  // 1, 2, then 4 s. The default MaxWait of 5 s is not reached.
  EXPECT_EQ(waits, (std::vector<std::chrono::nanoseconds>{std::chrono::seconds(1), std::chrono::seconds(2),
                                                          std::chrono::seconds(4)}));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[DEBUG] GET " + url);
  // The count in brackets includes the retry being announced: after the first failure all 3 of the
  // default MaxRetries are left.
  EXPECT_EQ(lines[1], "[DEBUG] GET " + url + " (status: 503): retrying in 1s (3 left)");

  auto [r2, _2] = read({503}, "");
  auto gaveUp = r2.Read(support::Background());
  ASSERT_FALSE(gaveUp);
  // The lone 503 repeats, so the first attempt and its 3 retries all fail, which makes the 4 in
  // the message.
  EXPECT_EQ(gaveUp.error().Message(), "failed to fetch remote file: GET " + url +
                                          " giving up after 4 attempt(s): unexpected HTTP status 503 Service Unavailable");

  auto [r3, _3] = read({404}, "no");
  auto missing = r3.Read(support::Background());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "remote file request failed with status 404: 404 Not Found");
  // A 404 is final: the read fails on the first answer, without a wait.
  EXPECT_TRUE(waits.empty());

  // One byte over the limit in a body that is not streamed. The message can give the exact size,
  // 10485761.
  auto [r4, _4] = read({200}, std::string(deploy::kMaxRemoteSourceBytes + 1, 'a'));
  auto declared = r4.Read(support::Background());
  ASSERT_FALSE(declared);
  EXPECT_EQ(declared.error().Message(), "remote file too large: 10485761 bytes (max: 10485760 bytes)");

  // The same body streamed in pieces. Its full size is not known in advance, so the message can
  // only say that the limit was exceeded.
  auto [r5, _5] = read({200}, std::string(deploy::kMaxRemoteSourceBytes + 1, 'a'), true);
  auto streamed = r5.Read(support::Background());
  ASSERT_FALSE(streamed);
  EXPECT_EQ(streamed.error().Message(), "remote file too large: exceeds 10485760 bytes");

  // The limit itself is still allowed: exactly 10485760 bytes are read even when streamed, so a
  // reader that stops on reaching the limit, rather than on passing it, would fail here.
  auto [r6, _6] = read({200}, std::string(deploy::kMaxRemoteSourceBytes, 'a'), true);
  auto exact = r6.Read(support::Background());
  ASSERT_TRUE(exact) << exact.error().Message();
  EXPECT_EQ(exact->Length, deploy::kMaxRemoteSourceBytes);
}

}  // namespace
