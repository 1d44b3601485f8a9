// The command-line client's check of `make sdk-check TARGET=cli`: generates the program of each
// document of bench/sdk_check/cli/documents.txt into build/release/sdk-check/cli/<name>/, builds
// and vets it offline in GOPATH mode against the system's cobra (/usr/share/gocode), checks that
// gofmt leaves it alone, builds the binary, and runs commands as a user types them (the README's
// example of each chosen command) against the driver's fake server: one with parameter flags,
// one with a JSON body, one answered with an error status, `--help`, and where the document's
// plan pages, the paged command with `--all` over the plan's pages and its first page as a
// table. Last line:
//   sdk-check cli: documents=N generated=G built=B vetted=V calls=K calls_ok=J refused=R
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/sdk_check.h"
#include "support/http/http.h"
#include "support/process/process.h"
#include "support/testing/scripted_server.h"

namespace {

using namespace sdk_check;

// Takes each document's generated program from source to running commands, with the generated
// README as the source of those commands. CheckCli tests the tools and hands CheckDocuments a
// callback; the callback runs CheckCliDocument, which returns at the first failure up to vetting
// and leaves the later flags of CliOutcome false. ReadExamples then collects the commands, and
// Calls splits them with Words, runs the binary and compares what the fake server recorded. The
// checks of Calls return an empty string for a pass, else the reason. Commands that reach the
// server share it, so a reset and a new script go before each.
constexpr const char* kCliGenYaml = R"(configVersion: 2.0.0
generation:
  auth:
    oAuth2ClientCredentialsEnabled: true
cli:
  version: 0.1.0
  packageName: openapi
  binaryName: openapi
)";

// Second entry of GOPATH, behind the document's own tree. CheckCli looks for cobra below its src
// folder before any document is started.
constexpr const char* kSystemGoPath = "/usr/share/gocode";
// How long the go command may take to build or vet a program: the one of the largest document
// (11,422 operations, some 400 command packages beside the SDK's) compiles for over ten minutes on
// four processors.
constexpr auto kBuildLimit = std::chrono::minutes(40);

// The flags are set in order: Built implies Generated, and Vetted implies Built and covers gofmt
// as well as go vet. Refused is filled in just for a document listed as one to refuse, which then
// never reaches the other flags.
struct CliOutcome {
  std::string GenOut;
  bool Refused = false;
  bool Generated = false;
  bool Built = false;
  bool Vetted = false;
  int Calls = 0;
  int CallsOK = 0;
};

// One command of the README: its command line, method and path template.
struct Example {
  std::string Line;
  std::string Method;
  std::string Path;
};

// A line-by-line state machine. A heading starts a command, the route line before the fence gives
// method and path, and the first line inside the fence is the command line. For "#### `openapi
// pets get`", "`GET /pets/{id}`" and a fenced "openapi pets get --id 7" it yields that line with
// GET and /pets/{id}.
std::vector<Example> ReadExamples(const std::string& readme) {
  std::vector<Example> out;
  std::istringstream in(readme);
  static const std::regex heading(R"(^#### `openapi .*`$)");
  static const std::regex route(R"(^`([A-Z]+) (.*)`$)");
  Example current;
  bool fenced = false, inCommand = false;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, heading)) {
      current = Example{};
      inCommand = true;
    } else if (inCommand && !fenced && std::regex_match(line, m, route)) {
      current.Method = m[1].str();
      current.Path = m[2].str();
    } else if (inCommand && line.rfind("```", 0) == 0) {
      fenced = !fenced;
      // The closing fence ends the command, so a second fenced block under the same heading, such
      // as a sample response, adds no example.
      if (!fenced) inCommand = false;
    } else if (inCommand && fenced && current.Line.empty()) {
      current.Line = line;
      // The example is copied here, so the route line has to come before the fence; one that came
      // later would not reach the stored copy.
      out.push_back(current);
    }
  }
  return out;
}

// A POSIX shell line split into words (single and double quotes, backslashes).
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::string word;
  // Tells an empty quoted word from no word at all: `--name ''` must still pass an empty argument,
  // while two spaces in a row must add none.
  bool any = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\'') {
      const size_t end = line.find('\'', i + 1);
      // With no closing quote the length is huge and substr cuts it at the end of the line, so the
      // rest of the line becomes part of the word. Quoted and bare pieces join: a'b c'd is the one
      // word "ab cd".
      word += line.substr(i + 1, end - i - 1);
      i = end == std::string::npos ? line.size() : end;
      any = true;
    } else if (c == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        // The backslash is dropped and the next character kept, so an escaped quote does not end
        // the word: "a\"b" gives a"b.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        word += line[i];
      }
      any = true;
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      any = true;
    } else if (c == ' ' || c == '\t') {
      if (any) out.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) out.push_back(word);
  return out;
}

// Whether every member of `want` (an object's keys, recursively) is in `got` with the same value.
bool Within(const nlohmann::json& want, const nlohmann::json& got) {
  if (want.is_object()) {
    if (!got.is_object()) return false;
    // Extra members of `got` are ignored: {"a":1} is within {"a":1,"b":2}, but not the other way
    // round.
    for (const auto& [k, v] : want.items()) {
      // The test with contains comes first because operator[] on a const object must not be given
      // a key that is absent.
      if (!got.contains(k) || !Within(v, got[k])) return false;
    }
    return true;
  }
  // Compared as doubles, so a 1 in the README equals a 1.0 in the request.
  if (want.is_number() && got.is_number()) return want.get<double>() == got.get<double>();
  // Arrays end up here and must match whole, in length, order and the members of their objects;
  // the leniency about extra members does not reach into them.
  return want == got;
}

// The regex of a path template ("/pets/{id}" matches "/pets/7"), allowing a server's base path.
std::regex PathPattern(const std::string& path) {
  std::string out = "^.*";
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '{') {
      const size_t end = path.find('}', i);
      out += "[^/]*";
      i = end == std::string::npos ? path.size() : end;
    } else if (std::string(".^$|()[]*+?\\").find(c) != std::string::npos) {
      out += std::string("\\") + c;
    } else {
      out += c;
    }
  }
  return std::regex(out + "$");
}

// A plan's argument name as the program's flag names it ("pageSize" and "page_size": "page-size").
std::string Kebab(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // The character functions need a value in the range of unsigned char; a negative char, as in
    // UTF-8 text, would be undefined behaviour.
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (std::isupper(c)) {
      // A dash goes in only where a capital follows something that is not a capital, so a run of
      // capitals stays together: "pageURL" gives "page-url". After an underscore the dash is
      // already there and is not doubled.
      if (i > 0 && !out.empty() && out.back() != '-' && !std::isupper(static_cast<unsigned char>(name[i - 1]))) out += '-';
      out += static_cast<char>(std::tolower(c));
    } else if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else if (!out.empty() && out.back() != '-') {
      // Other characters collapse into one dash and leave none at the start: "$filter" gives
      // "filter", and "page[size]" gives "page-size" once the trailing dash is removed.
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// The calls of the document's plan (the check's own, else the TypeScript check's) that follow pages.
std::vector<nlohmann::json> PagedCalls(const Paths& paths, const std::string& name) {
  // The fallback is found beside Check, so this relies on CheckCli having set Check to the cli
  // folder of bench/sdk_check.
  sfs::path plan = paths.Check / "plans" / (name + ".json");
  if (!sfs::exists(plan)) plan = paths.Check.parent_path() / "typescript" / "plans" / (name + ".json");
  std::vector<nlohmann::json> out;
  if (!sfs::exists(plan)) return out;
  // Parsing without exceptions turns malformed JSON into a discarded value, which is not an
  // object, so a broken plan yields no paged calls.
  auto parsed = nlohmann::json::parse(ReadAll(plan), nullptr, false);
  if (!parsed.is_object() || !parsed["calls"].is_array()) return out;
  const std::string base = parsed.value("basePath", std::string());
  // Copied rather than referenced, because lookups of absent keys insert nulls and basePath is
  // added below.
  for (auto call : parsed["calls"]) {
    // A call with fewer than two pages cannot show that the command follows pages, so it is left
    // out.
    if (!call.is_object() || !call["expect"].is_object() || call["expect"].value("pages", 0) < 2) continue;
    if (!call["expect"]["requests"].is_array() || call["expect"]["requests"].empty()) continue;
    call["basePath"] = base;
    out.push_back(call);
  }
  return out;
}

// Runs the binary of one document. The server is held by reference and must outlive the object.
class Calls {
 public:
  Calls(const support::testing::ScriptedServer& server, sfs::path binary, sfs::path dir)
      : server_(server), binary_(std::move(binary)), dir_(std::move(dir)) {}

  // Runs one command line against the server answering with `reply`; "" when it passed, else why.
  std::string Run(const Example& e, const nlohmann::json& reply, int wantExit, bool body) {
    // Clears what earlier commands left, so that the requests read back below belong to this
    // command.
    Post("/__reset", "");
    Post("/__script", nlohmann::json::array({reply}).dump());
    std::vector<std::string> args = Words(e.Line);
    if (args.empty()) return "empty command line";
    // The first word is the program's name in the README; the built binary is started by its path
    // instead.
    args.erase(args.begin());
    args.push_back("--server-url");
    args.push_back(server_.URL());
    support::process::Command cmd{.Program = binary_.string(), .Args = args, .Dir = dir_.string()};
    cmd.Timeout = std::chrono::seconds(60);
    auto ran = support::process::Run(cmd);
    support::process::Output result;
    // The error of a failed run may itself carry an Output. That is unwrapped and judged like any
    // other, because the command answered with status 400 is meant to exit with 1.
    if (ran) result = *ran;
    else if (const auto* o = support::As<support::process::Output>(ran.error())) result = *o;
    else return "did not run: " + ran.error().Message();
    const std::string printed = result.Stdout + result.Stderr;
    if (result.ExitCode != wantExit) {
      return "exit " + std::to_string(result.ExitCode) + ", want " + std::to_string(wantExit) + ": " + Excerpt(printed, 4);
    }
    const nlohmann::json requests = server_.Requests();
    if (!requests.is_array() || requests.empty()) return "no request reached the server";
    // Just the last request is compared, so requests the command sent before it are not judged.
    const nlohmann::json& r = requests.back();
    if (r.value("method", "") != e.Method) return "method " + r.value("method", "") + ", want " + e.Method;
    if (!std::regex_match(r.value("path", std::string()), PathPattern(e.Path))) {
      return "path " + r.value("path", "") + " does not match " + e.Path;
    }
    if (body) {
      std::string given;
      // The body is taken from the argument after --body, already unquoted by Words. If it is not
      // JSON, the comparison below is skipped; otherwise the request may hold more than the README
      // gives, but not less.
      for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--body") given = args[i + 1];
      }
      auto want = nlohmann::json::parse(given, nullptr, false);
      auto got = nlohmann::json::parse(r.value("body", std::string()), nullptr, false);
      if (!want.is_discarded() && !Within(want, got)) return "body " + r.value("body", "") + " lacks " + given;
    }
    // The number ties in with the status of the `bad` reply in CheckCliDocument; change both
    // together.
    if (wantExit == 1 && printed.find("status 400") == std::string::npos) return "the error status is not shown: " + Excerpt(printed, 4);
    return "";
  }

  // Runs a paged command with --all over the scripted pages of a plan's call; "" when every page
  // was fetched and the output holds them all.
  std::string Paged(const Example& e, const nlohmann::json& call) {
    Post("/__reset", "");
    Post("/__script", call["replies"].dump());
    std::vector<std::string> words = Words(e.Line);
    std::vector<std::string> args;
    // Keeps the command's words up to its first flag. The README's flags are dropped, because the
    // plan's arguments take their place.
    for (size_t i = 1; i < words.size() && words[i].rfind("--", 0) != 0; ++i) args.push_back(words[i]);
    const nlohmann::json given = call["args"].is_array() && !call["args"].empty() ? call["args"][0] : nlohmann::json::object();
    for (const auto& [key, value] : given.items()) {
      const std::string flag = "--" + Kebab(key);
      // An array repeats its flag: {"tags":["a","b"]} gives --tags a --tags b. Strings are passed
      // without JSON quotes, other values as JSON text.
      for (const auto& v : value.is_array() ? value : nlohmann::json::array({value})) {
        args.push_back(flag);
        args.push_back(v.is_string() ? v.get<std::string>() : v.dump());
      }
    }
    for (const char* extra : {"--all", "--server-url"}) args.push_back(extra);
    args.push_back(server_.URL());
    support::process::Command cmd{.Program = binary_.string(), .Args = args, .Dir = dir_.string()};
    cmd.Timeout = std::chrono::seconds(60);
    auto ran = support::process::Run(cmd);
    if (!ran) {
      const auto* o = support::As<support::process::Output>(ran.error());
      return "--all: " + (o ? Excerpt(o->Stdout + o->Stderr, 4) : ran.error().Message());
    }
    const int pages = call["expect"].value("pages", 0);
    const nlohmann::json requests = server_.Requests();
    // Exact on purpose: for three pages, two requests mean the command stopped early and four that
    // it missed the end.
    if (!requests.is_array() || static_cast<int>(requests.size()) != pages) {
      return "--all made " + std::to_string(requests.is_array() ? requests.size() : 0) + " requests, want " + std::to_string(pages);
    }
    size_t items = 0;
    bool lists = true;
    for (const auto& r : call["replies"]) {
      if (r["body"].is_array()) items += r["body"].size();
      else lists = false;
    }
    const auto out = nlohmann::json::parse(ran->Stdout, nullptr, false);
    // When every reply is an array, the items are expected in one flat list, so pages of 2 and 1
    // items give 3 results. Otherwise each page counts as one result.
    const size_t want = lists ? items : static_cast<size_t>(pages);
    if (!out.is_array() || out.size() != want) return "--all wrote " + Excerpt(ran->Stdout, 4) + " want " + std::to_string(want) + " results";
    // The first page again, as a table: a header (or key) line and a row per result.
    Post("/__reset", "");
    Post("/__script", nlohmann::json::array({call["replies"][0]}).dump());
    // The flag was added above, so find has something to return; erasing end() would be undefined.
    args.erase(std::find(args.begin(), args.end(), "--all"));
    args.push_back("--output");
    args.push_back("table");
    cmd.Args = args;
    auto table = support::process::Run(cmd);
    if (!table) return "--output table: " + table.error().Message();
    const std::string& text = table->Stdout;
    const size_t rows = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    const nlohmann::json& first = call["replies"][0]["body"];
    // An array of 3 needs 4 lines, an empty one just the header, an object one line per key, and
    // anything else one line. Lines are counted by their newline, so the last one must end with
    // it.
    const size_t wantRows = first.is_array() ? first.size() + 1 : first.is_object() ? first.size() : 1;
    if (rows != wantRows) return "--output table wrote " + std::to_string(rows) + " lines, want " + std::to_string(wantRows) + ": " + Excerpt(text, 4);
    return "";
  }

  // Needs no server: it keeps the words before the first flag, adds --help, and wants exit code 0
  // with "Usage:" on standard output, not on standard error.
  std::string Help(const Example& e) {
    std::vector<std::string> args = Words(e.Line);
    if (args.empty()) return "empty command line";
    std::vector<std::string> path;
    for (size_t i = 1; i < args.size() && args[i].rfind("--", 0) != 0; ++i) path.push_back(args[i]);
    path.push_back("--help");
    support::process::Command cmd{.Program = binary_.string(), .Args = path, .Dir = dir_.string()};
    cmd.Timeout = std::chrono::seconds(30);
    auto out = support::process::Run(cmd);
    if (!out) return "did not run";
    if (out->ExitCode != 0 || out->Stdout.find("Usage:") == std::string::npos) return "--help: " + Excerpt(out->Stdout + out->Stderr, 4);
    return "";
  }

 private:
  // The answer is dropped, so a failed post is not reported here and can show only in the checks
  // that follow.
  void Post(const std::string& route, std::string body) {
    support::http::Request req;
    req.Method = "POST";
    req.URL = server_.URL() + route;
    req.Body = std::move(body);
    (void)client_.Do(req);
  }

  const support::testing::ScriptedServer& server_;
  sfs::path binary_;
  sfs::path dir_;
  support::http::Client client_;
};

// The environment of an offline go command in GOPATH mode; at most four packages compile at once
// (the program of the largest documents has hundreds of packages of up to 2.7 GB each).
std::vector<std::string> GoEnv(const Paths& paths, const sfs::path& gopath) {
  // The document's tree comes first in GOPATH, then the system's packages. The build cache lies in
  // the shared output folder, so packages common to several documents need not be compiled again
  // for each.
  return {"GO111MODULE=off", "GOFLAGS=-p=4", "GOPATH=" + gopath.string() + ":" + kSystemGoPath,
          "GOCACHE=" + (paths.Out / ".gocache").string(), "GOTOOLCHAIN=local", "GOWORK=off", "CGO_ENABLED=0",
          "GOPROXY=off"};
}

// Old output is removed first, so files of an earlier run cannot pass for generated ones.
CliOutcome CheckCliDocument(const Document& doc, const Paths& paths, const support::testing::ScriptedServer& server) {
  CliOutcome outcome;
  const sfs::path out = paths.Out / doc.Name;
  sfs::path prepared = paths.Out / (doc.Name + ".openapi.yaml");
  std::error_code ec;
  sfs::remove_all(out, ec);
  sfs::create_directories(out / ".vantorel");
  if (auto err = Prepare(doc, paths, prepared)) {
    std::printf("%s: not generated: %s\n", doc.Name.c_str(), err.Message().c_str());
    return outcome;
  }
  std::ofstream(out / ".vantorel" / "gen.yaml") << kCliGenYaml;
  const auto started = std::chrono::steady_clock::now();
  // The generator runs as a child process of this same executable, so a crash or a hang costs one
  // document and not the whole check.
  auto [genOK, genOut] = sdk_check::Run(sfs::read_symlink("/proc/self/exe").string(),
                                        {"--generate", prepared.string(), out.string(), "cli"}, out, {},
                                        std::chrono::minutes(10));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  outcome.GenOut = genOut;
  // Decided before genOK is looked at, since for such a document a failed generation can be the
  // expected result. It is never built.
  if (!doc.Refused.empty()) {
    outcome.Refused = RefusedAsListed(doc, genOK, genOut, ms);
    return outcome;
  }
  if (!genOK || !sfs::exists(out / "go.mod")) {
    std::printf("%s: not generated (%lld ms)\n%s", doc.Name.c_str(), static_cast<long long>(ms), Excerpt(genOut, 6).c_str());
    return outcome;
  }
  outcome.Generated = true;
  // GOPATH mode: the program is the package tree <gopath>/src/openapi, here a link to its folder.
  const sfs::path gopath = paths.Out / (doc.Name + ".gopath");
  sfs::remove_all(gopath, ec);
  sfs::create_directories(gopath / "src");
  // The target must be absolute: a relative one would be resolved from the link's own folder, not
  // from the working directory.
  sfs::create_directory_symlink(sfs::absolute(out), gopath / "src" / "openapi", ec);
  const sfs::path linked = gopath / "src" / "openapi";
  std::vector<std::string> env = GoEnv(paths, gopath);
  // Go takes its working directory from PWD when that names the current folder. Without it the
  // link would be resolved to the real folder, which lies outside GOPATH, and the imports of
  // openapi packages would not match.
  env.push_back("PWD=" + linked.string());
  auto [built, buildOut] = sdk_check::RunBuild("go", {"build", "./..."}, linked, env, kBuildLimit);
  if (!built) {
    std::printf("%s: generated (%lld ms), does not build:\n%s", doc.Name.c_str(), static_cast<long long>(ms),
                Excerpt(buildOut).c_str());
    return outcome;
  }
  outcome.Built = true;
  auto [vetted, vetOut] = sdk_check::Run("go", {"vet", "./..."}, linked, env, kBuildLimit);
  // With -l gofmt lists the files it would change and still exits with 0, so the output must be
  // empty as well.
  auto [formatted, fmtOut] = sdk_check::Run("gofmt", {"-l", "."}, out);
  if (!vetted || !formatted || !fmtOut.empty()) {
    std::printf("%s: builds, %s:\n%s", doc.Name.c_str(), vetted ? "gofmt would change files" : "go vet fails",
                Excerpt(vetted ? fmtOut : vetOut).c_str());
    return outcome;
  }
  outcome.Vetted = true;
  const std::vector<Example> examples = ReadExamples(ReadAll(out / "README.md"));
  if (examples.empty()) {
    std::printf("%s: generated (%lld ms), builds and vets, no operations\n", doc.Name.c_str(), static_cast<long long>(ms));
    return outcome;
  }
  const sfs::path binary = paths.Out / (doc.Name + ".bin");
  // Building "./..." compiles the packages but keeps no program, so the command's package is built
  // again with an output path. A failure here does not return; it is recorded and counted below.
  auto [linkedOK, linkOut] = sdk_check::RunBuild("go", {"build", "-o", binary.string(), "./cmd/openapi"}, linked, env, kBuildLimit);
  // The commands: one with parameter flags (a GET when there is one), one with a JSON body, and
  // where there are more operations, the first answered with an error status.
  const Example* flags = nullptr;
  const Example* body = nullptr;
  for (const Example& e : examples) {
    const bool hasBody = e.Line.find(" --body '") != std::string::npos || e.Line.find(" --body {") != std::string::npos;
    const bool hasFlags = std::regex_search(e.Line, std::regex(" --(?!body)"));
    if (hasBody && body == nullptr) body = &e;
    // The first command without --body is the starting choice. One with flags replaces a choice
    // that has none, or a GET replaces another method: from POST without flags, DELETE with flags,
    // GET with flags, the GET is left. A --body in a form not recognised above makes a command
    // neither choice.
    if (!hasBody && e.Line.find(" --body") == std::string::npos &&
        (flags == nullptr || (hasFlags && (flags->Line.find(" --") == std::string::npos || (e.Method == "GET" && flags->Method != "GET"))))) {
      flags = &e;
    }
  }
  std::vector<std::string> failures;
  if (!linkedOK) {
    failures.push_back("the binary does not build: " + Excerpt(linkOut, 4));
  } else {
    Calls calls(server, binary, out);
    // A reply without content serves any operation, whatever its response schema.
    const nlohmann::json ok = {{"status", 204}, {"headers", nlohmann::json::object()}, {"body", ""}};
    const nlohmann::json bad = {{"status", 400},
                                {"headers", {{"Content-Type", "application/json"}}},
                                {"body", {{"message", "refused by the check"}}}};
    // Counts a call as passed when the reason is empty, and otherwise keeps the reason for the
    // list printed after the document's line.
    auto tally = [&](const std::string& what, const std::string& why) {
      ++outcome.Calls;
      if (why.empty()) ++outcome.CallsOK;
      else failures.push_back(what + ": FAIL " + why);
    };
    if (flags != nullptr) {
      tally(flags->Line, calls.Run(*flags, ok, 0, false));
      tally(flags->Line + " --help", calls.Help(*flags));
    }
    if (body != nullptr) tally(body->Line, calls.Run(*body, ok, 0, true));
    if (examples.size() > 2 && flags != nullptr) tally(flags->Line + " (error status)", calls.Run(*flags, bad, 1, false));
    for (const nlohmann::json& call : PagedCalls(paths, doc.Name)) {
      const nlohmann::json& first = call["expect"]["requests"][0];
      std::string path = first.value("path", std::string());
      const std::string base = call.value("basePath", std::string());
      // Strips the plan's base path to compare with the README's templates: with base "/v1",
      // "/v1/pets" becomes "/pets".
      if (!base.empty() && path.rfind(base, 0) == 0) path = path.substr(base.size());
      const Example* paged = nullptr;
      for (const Example& e : examples) {
        if (e.Method == first.value("method", "") && std::regex_match(path, PathPattern(e.Path))) paged = &e;
      }
      // A planned call that no command matches counts as a failed call, so a missing command
      // cannot go unnoticed.
      if (paged == nullptr) tally(call.value("name", "paged call"), "no command of " + path);
      else tally(paged->Line + " --all", calls.Paged(*paged, call));
    }
  }
  std::printf("%s: generated (%lld ms), builds and vets, calls %d of %d passed\n", doc.Name.c_str(),
              static_cast<long long>(ms), outcome.CallsOK, outcome.Calls);
  for (const auto& f : failures) std::printf("    %s\n", f.c_str());
  // Without a binary no command ran, and 0 of 0 calls would look balanced in the summary. The
  // extra call makes it 0 of 1.
  if (!linkedOK) ++outcome.Calls;
  return outcome;
}

// `sdk_check <source tree> --target cli [<name>...]`.
int CheckCli(Paths paths, const std::set<std::string>& only) {
  paths.Check = paths.Root / "bench" / "sdk_check" / "cli";
  paths.Out = paths.Root / "build" / "release" / "sdk-check" / "cli";
  for (const char* tool : {"go", "gofmt"}) {
    if (!support::process::LookPath(tool)) {
      std::fprintf(stderr, "sdk-check: %s is not installed\n", tool);
      return 1;
    }
  }
  if (!sfs::exists(sfs::path(kSystemGoPath) / "src/github.com/spf13/cobra")) {
    std::fprintf(stderr, "sdk-check: cobra is not in %s (Debian's golang-github-spf13-cobra-dev)\n", kSystemGoPath);
    return 1;
  }
  const Summary summary{.Fields = {"generated", "built", "vetted", "calls", "calls_ok"},
                        .Stages = {"generated", "built", "vetted"},
                        .Balanced = {{"calls_ok", "calls"}}};
  // The stage flags become counts of 0 or 1 for each document, under the names listed in the
  // summary's fields.
  return CheckDocuments(paths, only, summary, [&](const Document& doc, const support::testing::ScriptedServer& server) {
    const CliOutcome o = CheckCliDocument(doc, paths, server);
    return DocumentResult{.GenOut = o.GenOut,
                          .Refused = o.Refused,
                          .Counts = {{"generated", o.Generated},
                                     {"built", o.Built},
                                     {"vetted", o.Vetted},
                                     {"calls", o.Calls},
                                     {"calls_ok", o.CallsOK}}};
  });
}

// The call matters, not the variable: it registers the target while static objects are
// initialised, so linking this code in is enough.
const bool registered = RegisterTarget("cli", CheckCli);

}  // namespace
