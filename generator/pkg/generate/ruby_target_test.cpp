// The ruby target through the whole pipeline: a hostile document, byte-identical generations and
// the feature changelog. With ruby installed, the generated files are checked as `ruby -wc` does
// and the gem is loaded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "generator/pkg/generate/go_test_util.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"
#include "support/testing/working_dir.h"

namespace generator::generate {
namespace {

namespace stdfs = std::filesystem;

class RubyTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = support::testing::SharedSuite("oas-examples");
    out_ = stdfs::path(::testing::TempDir()) /
           ("ruby_target_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(out_);
    stdfs::create_directories(out_);
  }
  void TearDown() override { stdfs::remove_all(out_); }

  // Generates the ruby target of the document text into `dir`; the run's errors, one per line.
  std::string GenerateText(const std::string& text, const stdfs::path& dir, std::vector<GeneratorOptions> extra = {}) {
    std::vector<GeneratorOptions> options = {
        WithLogger(logging::NewWriterLogger(logging::Level::Info, [this](std::string_view l) { log_ += l; }, {})),
        WithGenVersion("1.0.0"), WithCLIVersion("1.0.0-test")};
    options.insert(options.end(), extra.begin(), extra.end());
    auto g = New(options);
    if (!g) return "no generator: " + g.error().Message();
    std::string out;
    for (const auto& e : (*g)->Generate(support::Context(), text, "openapi.yaml", false, "ruby", dir.string(), false)) {
      const std::string m = e.Message();
      if (m.starts_with("validation hint:") || m.starts_with("validation warn:")) continue;
      out += m + "\n";
    }
    return out;
  }

  // Runs a ruby program in `dir`; its output, and whether it succeeded.
  std::pair<bool, std::string> Ruby(const stdfs::path& dir, const std::string& program) {
    support::process::Command cmd{.Program = "ruby", .Args = {"-W0", "-e", program}, .Dir = dir.string()};
    cmd.Timeout = std::chrono::minutes(2);
    auto out = support::process::Run(cmd);
    if (!out) return {false, out.error().Message()};
    return {out->ExitCode == 0, out->Stdout + out->Stderr};
  }

  stdfs::path root_;
  stdfs::path out_;
  std::string log_;
};

// Every Ruby file below `dir` (.rb and .rbi) compiled as `ruby -wc` does, in one process: the
// files that fail or warn, with ruby's report, and a count of the files checked.
constexpr const char* kCheckEveryFile = R"($VERBOSE = true
$found = []
def Warning.warn(m, *)
  $found << m
end
n = 0
Dir['**/*.{rb,rbi}'].sort.each do |f|
  n += 1
  $found.clear
  begin
    RubyVM::InstructionSequence.compile(File.read(f), f, f)
  rescue SyntaxError => e
    $found << e.message
  end
  puts "#{f}: #{$found.join}" unless $found.empty?
end
puts "checked=#{n}")";

// Quotes, interpolation, line breaks, =begin/=end, __END__, keywords and leading digits in
// names, texts and values: every line outside a comment holds them only inside literals, no
// comment line is anything but a comment, the files pass ruby's check with no warning, and the
// gem loads with the hostile texts as its values (inspect writes "#{" as "\#{"; an injected `exit`
// would end the load early).
TEST_F(RubyTarget, AHostileDocumentInjectsNothing) {
  const std::string doc = go_testing::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/ruby/hostile.yaml"));
  ASSERT_FALSE(doc.empty());
  ASSERT_EQ(GenerateText(doc, out_), "") << log_;
  int sources = 0;
  for (const auto& [path, text] : go_testing::Files(out_)) {
    if (!path.ends_with(".rb") && !path.ends_with(".rbi") && !path.ends_with(".gemspec")) continue;
    ++sources;
    // The runtime's own files are fixed text; the rest are written from the document.
    const bool runtime = path == "lib/openapi/call.rb" || path == "lib/openapi/encoding.rb" ||
                         path == "lib/openapi/runtime.rb" || path == "lib/openapi/sdk_runtime.rb";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_FALSE(line.starts_with("=begin") || line.starts_with("=end") || line.starts_with("__END__")) << path << ": " << line;
      const auto first = line.find_first_not_of(" \t");
      const std::string trimmed = first == std::string::npos ? std::string() : line.substr(first);
      if (trimmed.starts_with("#") || runtime) continue;
      // Outside comments, `#{` and `exit` stand only after the opening quote of a literal.
      for (const char* injected : {"#{exit", "exit 4", "exit 7"}) {
        const auto at = trimmed.find(injected);
        if (at == std::string::npos) continue;
        EXPECT_TRUE(trimmed.find('\'') < at) << path << ": " << line;
      }
      EXPECT_EQ(trimmed.find('"' + std::string("#{")), std::string::npos) << path << ": " << line;
    }
  }
  EXPECT_GT(sources, 8);
  if (!support::process::LookPath("ruby")) GTEST_SKIP() << "ruby is not installed";
  auto [checked, report] = Ruby(out_,
                                "$VERBOSE = true; $found = []; def Warning.warn(m, *); $found << m; end; "
                                "(Dir['lib/**/*.rb'] + Dir['rbi/**/*.rbi']).sort.each { |f| "
                                "RubyVM::InstructionSequence.compile(File.read(f), f, f) }; puts $found; exit($found.empty?)");
  EXPECT_TRUE(checked) << report;
  auto [loaded, values] = Ruby(out_,
                               "$LOAD_PATH.unshift('lib'); require 'openapi'; "
                               "puts Openapi::Models::Components::End::VALUES.inspect; "
                               "puts Openapi::SDK::SERVERS.first[:variables].inspect; "
                               "d = Openapi::Models::Components::Def.from_json({'self' => 'a'}); puts d.nil_.inspect; "
                               "puts Openapi::SDK.instance_method(:end_).parameters.inspect; puts 'loaded'");
  ASSERT_TRUE(loaded) << values;
  EXPECT_NE(values.find(R"(["'", "\#{exit 9}", "=begin", "end", "9"])"), std::string::npos) << values;
  EXPECT_NE(values.find(R"({"v'ar"=>{:default=>"x'\#{exit 5}", :enum=>[]}})"), std::string::npos) << values;
  EXPECT_NE(values.find(R"("\#{exit 8}'\\")"), std::string::npos) << values;
  EXPECT_NE(values.find("[[:keyreq, :class_]"), std::string::npos) << values;
  EXPECT_NE(values.find("loaded"), std::string::npos) << values;
}

// The signatures: the runtime's (rbi/<gem>/runtime.rbi) and the SDK classes' (rbi/<gem>/sdk.rbi),
// whose every method takes the parameters the gem's method takes, in its order; with ruby
// installed, checked against the loaded gem.
TEST_F(RubyTarget, TheSignaturesDescribeTheSDKClasses) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(GenerateText(go_testing::ReadText(root_ / "3.1/yaml/train-travel.yaml"), out_), "") << log_;
  const auto files = go_testing::Files(out_);
  ASSERT_TRUE(files.contains("rbi/openapi/runtime.rbi"));
  EXPECT_NE(files.at("rbi/openapi/runtime.rbi").find("class SDKError < StandardError"), std::string::npos);
  ASSERT_TRUE(files.contains("rbi/openapi/sdk.rbi"));
  const std::string& sdk = files.at("rbi/openapi/sdk.rbi");
  for (const char* want : {"  class SDK < ::Openapi::Runtime::BaseSDK\n",
                           "    sig { returns(::Openapi::Groups::Stations) }\n    def stations; end\n",
                           "def get_booking(booking_id:, options: nil); end\n"}) {
    EXPECT_NE(sdk.find(want), std::string::npos) << want << "\n" << sdk;
  }
  if (!support::process::LookPath("ruby")) GTEST_SKIP() << "ruby is not installed";
  auto [same, report] = Ruby(out_, R"($LOAD_PATH.unshift('lib'); require 'openapi'
scope = [Openapi]
indents = [-1]
n = 0
File.foreach('rbi/openapi/sdk.rbi') do |l|
  indent = l[/\A */].size
  if l =~ /^\s*(?:module|class) (\w+)/
    scope.push(scope.last.const_get(Regexp.last_match(1)))
    indents.push(indent)
  end
  if l =~ /^\s*end$/ && indent == indents.last
    scope.pop
    indents.pop
  end
  next unless l =~ /^\s*def (\w+[?!]?)(?:\((.*)\))?; end$/

  name = Regexp.last_match(1)
  got = Regexp.last_match(2).to_s.split(', ').map { |p| p[/\A\w+/] }
  want = scope.last.instance_method(name).parameters.map { |_, v| v.to_s }
  puts "#{scope.last}##{name}: #{got} != #{want}" if got != want
  n += 1
end
puts "methods=#{n}")");
  ASSERT_TRUE(same) << report;
  EXPECT_EQ(report.find("!="), std::string::npos) << report;
  EXPECT_NE(report.find("methods="), std::string::npos) << report;
  EXPECT_EQ(report.find("methods=0"), std::string::npos) << report;
}

// Asked for tests (the internal --output-tests), the gem gets minitest files below tests/, laid
// out as lib/<gem>/ (tests/sdk_test.rb, tests/groups/<group>_test.rb): one test per operation
// that makes an SDK object on the mock server's address and calls the operation with its usage
// example's values, and tests/test_helper.rb, which loads the gem by its path. Without the option
// no test is written. Every file passes ruby's check with no warning, the hostile document's
// tests included, and the tests load (minitest told to run none of them).
TEST_F(RubyTarget, TestsCallEveryOperationOnTheMockServer) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const std::string pets = go_testing::ReadText(root_ / "3.0/yaml/petstore-expanded.yaml");
  ASSERT_EQ(GenerateText(pets, out_ / "plain"), "") << log_;
  for (const auto& [path, text] : go_testing::Files(out_ / "plain")) EXPECT_FALSE(path.starts_with("tests/")) << path;

  const stdfs::path dir = out_ / "tests";
  ASSERT_EQ(GenerateText(pets, dir, {WithOutputTests()}), "") << log_;
  const auto files = go_testing::Files(dir);
  ASSERT_TRUE(files.contains("tests/test_helper.rb"));
  const std::string& helper = files.at("tests/test_helper.rb");
  for (const char* want : {"$LOAD_PATH.unshift(File.expand_path('../lib', __dir__))\n", "require 'minitest/autorun'\n",
                           "require 'openapi'\n", "SERVER_URL = ENV.fetch('TEST_SERVER_URL', 'http://localhost:18080')\n"}) {
    EXPECT_NE(helper.find(want), std::string::npos) << want << "\n" << helper;
  }
  ASSERT_TRUE(files.contains("tests/sdk_test.rb"));
  const std::string& tests = files.at("tests/sdk_test.rb");
  EXPECT_NE(tests.find("require_relative 'test_helper'\n"), std::string::npos) << tests;
  EXPECT_NE(tests.find("class SDKTest < Minitest::Test\n"), std::string::npos) << tests;
  int defined = 0;
  for (auto at = tests.find("def test_"); at != std::string::npos; at = tests.find("def test_", at + 1)) ++defined;
  EXPECT_EQ(defined, 4) << tests;
  for (const char* call : {"sdk.find_pets\n", "sdk.add_pet(", "sdk.find_pet_by_id(id: 1)", "sdk.delete_pet(id: 1)"}) {
    EXPECT_NE(tests.find(call), std::string::npos) << call << "\n" << tests;
  }
  EXPECT_NE(tests.find("server_url: SERVER_URL"), std::string::npos) << tests;

  // A document with groups and OAuth2 client credentials: a test file per group below
  // tests/groups/, whose token requests go to the mock server.
  ASSERT_EQ(GenerateText(go_testing::ReadText(root_ / "3.1/yaml/train-travel.yaml"), out_ / "groups", {WithOutputTests()}), "")
      << log_;
  const auto grouped = go_testing::Files(out_ / "groups");
  ASSERT_TRUE(grouped.contains("tests/groups/stations_test.rb"));
  EXPECT_NE(grouped.at("tests/groups/stations_test.rb").find("require_relative '../test_helper'\n"), std::string::npos);
  EXPECT_NE(grouped.at("tests/groups/stations_test.rb").find("sdk.stations."), std::string::npos);
  EXPECT_FALSE(grouped.contains("tests/sdk_test.rb"));

  const std::string hostile = go_testing::ReadText(support::testing::SourcePath("generator/pkg/generate/testdata/ruby/hostile.yaml"));
  ASSERT_EQ(GenerateText(hostile, out_ / "hostile", {WithOutputTests()}), "") << log_;
  EXPECT_TRUE(stdfs::exists(out_ / "hostile/tests/sdk_test.rb"));
  if (!support::process::LookPath("ruby")) GTEST_SKIP() << "ruby is not installed";
  for (const char* which : {"tests", "groups", "hostile"}) {
    auto [checked, report] = Ruby(out_ / which, kCheckEveryFile);
    EXPECT_TRUE(checked) << report;
    EXPECT_TRUE(report.starts_with("checked=")) << which << "\n" << report;
    auto [loaded, run] = Ruby(out_ / which, "Dir['tests/**/*_test.rb'].sort.each { |f| require File.expand_path(f) }; "
                                            "ARGV.replace(['--name', '/\\Anothing\\z/'])");
    EXPECT_TRUE(loaded) << which << "\n" << run;
    EXPECT_NE(run.find("0 runs, 0 assertions, 0 failures, 0 errors"), std::string::npos) << which << "\n" << run;
  }
}

// A usage-snippet request that is not standalone renders the chosen operations' examples into a
// test project (testprojects/ruby/<output folder's name>, below the working directory), and a
// test group every operation's example into its test usage (testusages/ruby/<group>): each has a
// Gemfile naming the gem by its path from there and an examples.rb that loads the gem by that
// path, passes ruby's check and defines one method per example. The run works in the SDK's
// folder here: the generator writes nothing outside the output folder.
TEST_F(RubyTarget, UsageExamplesLoadInTheFoldersOfTheirRequests) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const std::string doc = go_testing::ReadText(root_ / "3.0/yaml/petstore-expanded.yaml");
  const stdfs::path sdk = out_ / "sdk";
  stdfs::create_directories(sdk);
  const support::testing::WorkingDirectory inFolder(sdk);
  const GeneratorOptions request = [](Generator& g) {
    g.generateUsageSnippetArgs = UsageSnippetArgs{.OperationIDs = {"addPet"}};
    g.testGroup = "smoke";
  };
  ASSERT_EQ(GenerateText(doc, sdk, {request}), "") << log_;

  const stdfs::path project = sdk / "testprojects/ruby/sdk";
  const stdfs::path usage = sdk / "testusages/ruby/smoke";
  for (const stdfs::path& folder : {project, usage}) {
    const std::string gemfile = go_testing::ReadText(folder / "Gemfile");
    EXPECT_NE(gemfile.find("gem 'openapi', path: '../../..'\n"), std::string::npos) << folder << "\n" << gemfile;
    const std::string examples = go_testing::ReadText(folder / "examples.rb");
    EXPECT_NE(examples.find("$LOAD_PATH.unshift(File.expand_path('../../../lib', __dir__))\nrequire 'openapi'\n"),
              std::string::npos)
        << examples;
    EXPECT_NE(examples.find("Examples.run_all if $PROGRAM_NAME == __FILE__\n"), std::string::npos) << examples;
  }
  const std::string chosen = go_testing::ReadText(project / "examples.rb");
  EXPECT_NE(chosen.find("result = sdk.add_pet("), std::string::npos) << chosen;
  EXPECT_EQ(chosen.find("sdk.find_pets"), std::string::npos) << chosen;
  const std::string every = go_testing::ReadText(usage / "examples.rb");
  for (const char* method : {"add_pet", "find_pets", "find_pet_by_id", "delete_pet"}) {
    EXPECT_NE(every.find(std::string("result = sdk.") + method), std::string::npos) << method << "\n" << every;
  }
  if (!support::process::LookPath("ruby")) GTEST_SKIP() << "ruby is not installed";
  for (const stdfs::path& folder : {project, usage}) {
    auto [checked, report] = Ruby(folder, kCheckEveryFile);
    EXPECT_EQ(report, "checked=1\n") << folder;
    // Loaded, not run: the examples would call the API's servers.
    auto [loaded, methods] = Ruby(folder, "require_relative 'examples'; p Examples.singleton_methods.sort; p Openapi::SDK");
    EXPECT_TRUE(loaded) << methods;
    EXPECT_NE(methods.find("Openapi::SDK"), std::string::npos) << methods;
    EXPECT_NE(methods.find(folder == project ? "[:example_0, :run_all]" : "[:example_0, :example_1, :example_2, :example_3, :run_all]"),
              std::string::npos)
        << methods;
  }
}

// An operation whose only response is `default` with no content declares no success: a 2xx
// status is its success, with nothing returned, and any other status still raises SDKError.
// The calls go to a one-answer-per-connection server the Ruby program runs itself.
TEST_F(RubyTarget, AnOperationWithoutADeclaredSuccessSucceedsOnA2xxStatus) {
  if (!support::process::LookPath("ruby")) GTEST_SKIP() << "ruby is not installed";
  const std::string doc = R"(openapi: 3.0.3
info: {title: t, version: 1.0.0}
servers: [{url: 'http://localhost'}]
paths:
  /users:
    post:
      operationId: createUser
      responses:
        default: {description: successful operation}
)";
  ASSERT_EQ(GenerateText(doc, out_), "") << log_;
  auto [ran, out] = Ruby(out_, R"($LOAD_PATH.unshift('lib'); require 'openapi'; require 'socket'
server = TCPServer.new('127.0.0.1', 0)
statuses = ['204 No Content', '200 OK', '500 Internal Server Error', '404 Not Found']
Thread.new do
  statuses.each do |status|
    c = server.accept
    while (line = c.gets) && line != "\r\n"; end
    c.write("HTTP/1.1 #{status}\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
    c.close
  end
end
sdk = Openapi::SDK.new(server_url: "http://127.0.0.1:#{server.addr[1]}")
statuses.each do |status|
  got = begin
    sdk.create_user(options: { retries: { strategy: 'none' } }).inspect
  rescue Openapi::Runtime::SDKError => e
    "SDKError #{e.status_code}"
  end
  puts "#{status[0, 3]}: #{got}"
end)");
  ASSERT_TRUE(ran) << out;
  EXPECT_EQ(out, "204: nil\n200: nil\n500: SDKError 500\n404: SDKError 404\n");
}

TEST_F(RubyTarget, TwoGenerationsWriteTheSameBytes) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  const std::string doc = go_testing::ReadText(root_ / "3.0/yaml/discriminators.yaml");
  ASSERT_EQ(GenerateText(doc, out_ / "a"), "") << log_;
  ASSERT_EQ(GenerateText(doc, out_ / "b"), "") << log_;
  const auto a = go_testing::Files(out_ / "a");
  const auto b = go_testing::Files(out_ / "b");
  ASSERT_GT(a.size(), 8u);
  EXPECT_EQ(a.size(), b.size());
  for (const auto& [path, bytes] : a) {
    auto other = b.find(path);
    ASSERT_NE(other, b.end()) << path;
    EXPECT_EQ(bytes, other->second) << path;
  }
}

// Every feature the target lists, at its version, has its entry in the target's changelog.
TEST_F(RubyTarget, EveryFeatureVersionHasAChangelogEntry) {
  const std::string features = go_testing::ReadText(support::testing::SourcePath("generator/templates/ruby/features.ts"));
  ASSERT_FALSE(features.empty());
  const std::regex entry(R"re(\n  ([A-Za-z0-9]+): "([0-9]+\.[0-9]+\.[0-9]+)",)re");
  int found = 0;
  for (auto it = std::sregex_iterator(features.begin(), features.end(), entry); it != std::sregex_iterator(); ++it) {
    ++found;
    const std::string file = (*it)[1].str() + "-" + (*it)[2].str() + ".md";
    const std::string text = go_testing::ReadText(support::testing::SourcePath("generator/changelogs/tree/changelogs/ruby/" + file));
    EXPECT_TRUE(text.starts_with("## " + (*it)[1].str() + ": " + (*it)[2].str() + " - ")) << file << ": " << text;
  }
  EXPECT_EQ(found, 29);
}

}  // namespace
}  // namespace generator::generate
