/*
 * Exercises the publishing operations against a fake platform server, with real npm scripts, real
 * zip archives and a real login callback over HTTP. A fixture builds a scratch directory, points
 * the process-wide bindings at the fake and restores them afterwards, so tests using it cannot
 * overlap within one process. The interruption tests hold one request open at the fake, cancel or
 * signal the push, and then compare request counts and file contents. Smaller tests feed single
 * readers and name helpers with edge cases.
 */
#include "cli/internal/mirl/mirl.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/process/process.h"
#include "support/testing/testdata.h"
#include "tool-platform/cli/internal/app/settings.h"
#include "tool-platform/cli/internal/app/stage.h"
#include "tool-platform/cli/internal/app/logging/logging.h"
#include "tool-platform/cli/internal/testing/fake_platform.h"

namespace {

namespace mirl = cli::mirl;
namespace tp = tool_platform::cli;
using tool_platform::cli::testing::FakePlatform;
namespace fs = std::filesystem;

// Reads in binary mode, so comparing two results compares the files byte for byte. A file that
// cannot be opened reads as empty text.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns the HTTP status of a GET, or -1 when curl could not be started or printed nothing. When
// no connection is made curl prints 000, which comes back as 0.
int Curl(const std::string& url) {
  // The single quotes keep the shell from treating the `&` between query parameters as its own
  // operator. `--noproxy` sends the request straight to the local listener even if the environment
  // sets a proxy.
  std::string cmd = "curl -s -o /dev/null -w '%{http_code}' --noproxy '*' '" + url + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[16] = {};
  // One byte of the zeroed buffer is left unread, so the text stays terminated for atoi.
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
  ::pclose(p);
  return n ? std::atoi(buf) : -1;
}

// Cuts the callback address out of the login URL and undoes its percent-encoding. The parameter
// must be present in the URL.
std::string CallbackOf(const std::string& login) {
  auto at = login.find("cli_callback_url=");
  // 17 is the length of `cli_callback_url=`. If no `&` follows, the computed count is huge and
  // substr stops at the end of the string.
  std::string v = login.substr(at + 17, login.find('&', at) - at - 17);
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '%') {
      // Two hex digits make one byte, so `%3A` becomes a colon. The index then moves past both
      // digits, and the loop's own step moves past the percent sign.
      out += static_cast<char>(std::stoi(v.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += v[i];
    }
  }
  return out;
}

// A zip archive with the given entries, written with libarchive.
void WriteZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  // Entries are written in the given order and names may repeat, which the tests need for archives
  // with two manifests.
  struct archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_filename(a, path.c_str());
  for (const auto& [name, data] : entries) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    // Size and type belong to the entry's header, so they are set before the header is written and
    // the data follows.
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_write_header(a, e);
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
  }
  // Closing writes the zip's central directory, which the seekable reader in ReadManifestFromZip
  // depends on.
  archive_write_close(a);
  archive_write_free(a);
}

// The server directory, the fake platform and bindings that point the real operations at it.
struct Road {
  // Declared first and so destroyed last: the server outlives the other members.
  FakePlatform fake;
  // Process id and test name together keep test processes running side by side out of each other's
  // directories.
  fs::path root = fs::temp_directory_path() / ("mirl-road-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path server = root / "weather-server";
  // Lies inside the scratch directory, so a login in a test never touches the profile of the user
  // who runs it.
  std::string profilePath = (root / "home" / ".mirl" / "profile.json").string();
  // Filled by the browser thread without a lock, so it may be read only after that thread is
  // joined.
  std::vector<int> callbackCodes;
  std::thread browser;
  // Shared with the logger callback, which holds its own reference and so can still append safely
  // if a bound copy outlives this struct.
  std::shared_ptr<std::vector<std::string>> logLines = std::make_shared<std::vector<std::string>>();

  Road() {
    // Clears what an earlier crashed run with the same process id may have left.
    fs::remove_all(root);
    fs::create_directories(root / "home");
    // The npm scripts and staging write into the server directory, so they work on a copy and
    // leave the test data as it is.
    fs::copy(support::testing::SourcePath("cli/internal/mirl/testdata/weather-server"), server,
             fs::copy_options::recursive);
    ::setenv("NO_UPDATE_NOTIFIER", "1", 1);
    ::setenv("npm_config_update_notifier", "false", 1);
    ::setenv("npm_config_cache", (root / "npm-cache").c_str(), 1);
    // Starts from the real operations and replaces only what must be redirected; the identity
    // check, the profile loader and staging stay real.
    mirl::Bindings b = mirl::DefaultBindings();
    b.ProfilePath = [p = profilePath] { return support::Result<std::string>(p); };
    b.InstallLogger = [lines = logLines](const support::Context& ctx) {
      // Drops the first 20 characters of each formatted line before storing it. A shorter line
      // would make substr throw.
      auto h = tp::app::logging::NewTextHandler([lines](std::string_view l) { lines->emplace_back(l.substr(20)); });
      return tp::app::logging::PushLogger(ctx, support::slog::Logger(h));
    };
    std::string api = fake.URL();
    // The address argument is left unnamed and ignored, and the fake's address is used in its
    // place, so the login cannot reach the real platform.
    b.Login = [this, api](const support::Context& ctx, const tp::profile::Profile* p, std::string path, std::string,
                          std::string web, std::string project) {
      tp::auth::Hooks hooks;
      // Plays the browser: it takes the login URL and calls back to the command's own listener.
      // The requests run on a thread because curl waits for its answers, while the hook has to
      // return to the login.
      hooks.Open = [this](const std::string& login) -> support::Error {
        std::string cb = CallbackOf(login);
        browser = std::thread([this, cb, key = fake.ValidKey] {
          // Replaces the last path segment, which carries the login's token, with a wrong one. The
          // planted key must not be accepted.
          callbackCodes.push_back(Curl(cb.substr(0, cb.rfind('/')) + "/not-the-token?api_key=planted"));
          // The genuine callback comes second, showing that the refused one did not end the login.
          callbackCodes.push_back(Curl(cb + "?api_key=" + key + "&project=web"));
          callbackCodes.push_back(Curl(cb + "?api_key=planted"));
        });
        return {};
      };
      // mirl::Auth passes an empty path, so the profile lands in the scratch directory.
      return tp::auth::DoAuth(ctx, p, path.empty() ? profilePath : path, api, std::move(web), std::move(project), hooks);
    };
    b.DoPush = [](const support::Context& ctx, const tp::profile::Profile* p, const tp::app::PushOptions& o) {
      // Copies the options because they arrive const, then shortens the waits to 5 ms so that
      // polling for the final status does not slow the tests.
      auto fast = o;
      fast.PollInterval = std::chrono::milliseconds(5);
      fast.ProgressTick = std::chrono::milliseconds(5);
      return tp::app::DoPush(ctx, p, fast);
    };
    mirl::Bind(b);
  }
  ~Road() {
    // Joining comes first: the thread writes to callbackCodes, and destroying a std::thread that
    // is still joinable ends the process.
    if (browser.joinable()) browser.join();
    // The bound login captured `this`, so the defaults go back in before the fixture is gone.
    mirl::Bind(mirl::DefaultBindings());
    fs::remove_all(root);
  }
};

// Walks the whole path in the command's order, each step using what the one before left on disk or
// at the fake. The ASSERT checks stop the test where a later step would have nothing to work on.
TEST(MirlRoad, CheckAuthLoginBuildStagePushAndExpose) {
  Road road;
  ASSERT_TRUE(road.fake.Running());
  auto ctx = support::Background();
  const std::string dir = road.server.string();

  // No profile file exists yet, so the identity check gets a null profile and its own message
  // appears behind the prefix.
  auto unchecked = mirl::CheckAuth(ctx);
  EXPECT_EQ(unchecked.Message(), "not authenticated with Mirl: not authenticated: no profile provided");
  EXPECT_EQ(mirl::GetAPIKey().error().Message(), "no profile found");
  EXPECT_EQ(mirl::GetAPIURL(), "https://app.mirl.dev");

  ASSERT_FALSE(mirl::Auth(ctx));
  // After the join the three status codes are complete and may be read without a race.
  if (road.browser.joinable()) road.browser.join();
  ASSERT_EQ(road.callbackCodes.size(), 3u);
  EXPECT_EQ(road.callbackCodes[0], 404) << "a callback without the login's token is refused";
  EXPECT_EQ(road.callbackCodes[1], 200);
  EXPECT_NE(road.callbackCodes[2], 200) << "a second callback is refused (409) or finds the listener gone";
  struct stat st {};
  ASSERT_EQ(::stat(road.profilePath.c_str(), &st), 0);
  // The profile holds the API key, so only its owner may read or write it. The mask removes the
  // file-type bits before comparing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_FALSE(mirl::CheckAuth(ctx));
  EXPECT_EQ(*mirl::GetOrgSlug(), "acme");
  EXPECT_EQ(*mirl::GetProjectSlug(), "web");
  // The login saved the fake's address in the profile, and it now wins over the built-in default
  // that was returned before the login.
  EXPECT_EQ(mirl::GetAPIURL(), road.fake.URL());

  auto pkg = mirl::ReadPackageJSON(dir);
  ASSERT_TRUE(pkg) << pkg.error().Message();
  EXPECT_EQ(pkg->Version, "1.4.0");
  ASSERT_FALSE(mirl::Build(ctx, dir));
  auto staged = ReadText(road.server / "mirl.deploy.json");
  // The configuration keeps the scoped package name, while its slug is the part after the slash.
  EXPECT_NE(staged.find(R"("name": "@acme/weather-server")"), std::string::npos) << staged;
  EXPECT_NE(staged.find(R"("slug": "weather-server")"), std::string::npos);

  auto pushed = mirl::Push(ctx, dir, "");
  ASSERT_TRUE(pushed) << pushed.error().Message();
  EXPECT_EQ(pushed->Slug, "weather-server");
  // Slug and version joined by `@`, the version coming from the package file read above.
  EXPECT_EQ(pushed->IdempotencyKey, "weather-server@1.4.0");
  EXPECT_EQ(pushed->URL, road.fake.URL() + "/acme/web/deployments/dep-1");
  EXPECT_FALSE(pushed->AlreadyExists);

  auto exposed = mirl::ExposeToolset(ctx, dir, pushed->Slug, "");
  ASSERT_TRUE(exposed) << exposed.error().Message();
  EXPECT_EQ(exposed->MCPSlug, "acme-weather-server");
  // Keeps only the toolset calls, in the order sent. The lookup finds nothing, so a create
  // follows, and then three updates: the URNs, the MCP endpoint and the public flag.
  std::vector<std::string> tail;
  auto reqs = road.fake.Requests();
  for (const auto& r : reqs)
    if (r.Path.starts_with("/rpc/toolsets.")) tail.push_back(r.Path);
  EXPECT_EQ(tail, (std::vector<std::string>{"/rpc/toolsets.get", "/rpc/toolsets.create", "/rpc/toolsets.update",
                                            "/rpc/toolsets.update", "/rpc/toolsets.update"}));
  std::vector<nlohmann::json> updates;
  for (const auto& r : reqs)
    if (r.Path == "/rpc/toolsets.update") updates.push_back(nlohmann::json::parse(r.Body));
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(updates[0]["tool_urns"], nlohmann::json({"tools:function:weather-server:search",
                                                      "tools:function:weather-server:fetch"}));
  EXPECT_EQ(updates[0]["resource_urns"], nlohmann::json({"resources:function:weather-server:file:///data"}));
  // Comparing the whole body shows that this update sends only its own fields and leaves out the
  // URN lists set just before.
  EXPECT_EQ(updates[1], nlohmann::json({{"mcp_enabled", true}, {"mcp_slug", "acme-weather-server"}}));
  EXPECT_EQ(updates[2], nlohmann::json({{"mcp_is_public", true}}));
  auto upload = std::find_if(reqs.begin(), reqs.end(), [](const auto& r) { return r.Path == "/rpc/assets.uploadFunctions"; });
  ASSERT_NE(upload, reqs.end());
  // The announced length equals the archive's size on disk, so the zip is uploaded as it was
  // built.
  EXPECT_EQ(upload->Header.Get("Content-Length"), std::to_string(fs::file_size(road.server / "dist" / "mirl.zip")));
  // The key must not show up in any captured log line of the core operations.
  for (const auto& l : *road.logLines) EXPECT_EQ(l.find(road.fake.ValidKey), std::string::npos) << l;
}

// Two pushes share one login and one build. The first runs to its end but finishes as "failed";
// the second is cancelled while a request is still waiting for its answer.
TEST(MirlRoad, AFailedDeploymentFailsThePushAndAnInterruptedOneSendsNothingMore) {
  Road road;
  auto ctx = support::Background();
  const std::string dir = road.server.string();
  ASSERT_FALSE(mirl::Auth(ctx));
  if (road.browser.joinable()) road.browser.join();
  ASSERT_FALSE(mirl::Build(ctx, dir));

  road.fake.FinalStatus = "failed";
  auto failed = mirl::Push(ctx, dir, "");
  ASSERT_FALSE(failed);
  // The message carries the deployment id, the quoted status and the log address, so a user can
  // look up the cause.
  EXPECT_EQ(failed.error().Message(), "deployment failed: deployment dep-1 ended with status \"failed\", see " +
                                          road.fake.URL() + "/acme/web/deployments/dep-1");

  const std::string profileBefore = ReadText(road.profilePath);
  const std::string configBefore = ReadText(road.server / "mirl.deploy.json");
  // The fake accepts this request but withholds its answer, which fixes the exact point at which
  // the push is interrupted.
  road.fake.Hold("/rpc/deployments.evolve");
  auto [cancelled, cancel] = support::WithCancel(ctx);
  // Cancelling needs a second thread, since Push blocks this one. The init-capture gives the
  // lambda its own name for the structured binding.
  std::thread interrupter([&road, &cancel = cancel] {
    road.fake.WaitHeld("/rpc/deployments.evolve");
    cancel();
  });
  // Must return while the request is still held, so the cancellation has to break off a pending
  // request and not wait for its answer.
  auto interrupted = mirl::Push(cancelled, dir, "");
  interrupter.join();
  // Counted before the release, so a request sent because of the late answer would raise the
  // number.
  std::size_t seen = road.fake.Requests().size();
  road.fake.Release("/rpc/deployments.evolve");
  // Leaves time for a stray follow-up request to arrive; comparing at once could miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(interrupted);
  // Uploads are not undone by the interruption, so the error names what is already on the
  // platform.
  EXPECT_NE(interrupted.error().Message().find("assets already uploaded: asset-2"), std::string::npos)
      << interrupted.error().Message();
  EXPECT_EQ(road.fake.Requests().size(), seen) << "nothing is sent after the interruption";
  EXPECT_EQ(road.fake.Paths().back(), "/rpc/deployments.evolve");
  EXPECT_EQ(ReadText(road.profilePath), profileBefore);
  EXPECT_EQ(ReadText(road.server / "mirl.deploy.json"), configBefore);
}

// The flag is set in this process's environment, where the npm script inherits it. The outer
// prefix must be that of the first script and not of the second.
TEST(Mirl, BuildStopsAtTheFirstFailingScript) {
  Road road;
  ::setenv("FAIL_BUILD", "1", 1);
  auto err = mirl::Build(support::Background(), road.server.string());
  ::unsetenv("FAIL_BUILD");
  EXPECT_EQ(err.Message().rfind("build failed: ", 0), 0u) << err.Message();
  EXPECT_FALSE(fs::exists(road.server / "dist" / "mirl.zip")) << "the second script did not run";
  EXPECT_FALSE(fs::exists(road.server / "mirl.deploy.json")) << "nothing is staged";
  // No login has been made either, yet the missing configuration is what gets reported, because
  // Push looks for the file before loading the profile.
  EXPECT_EQ(mirl::Push(support::Background(), road.server.string(), "").error().Message(),
            "mirl.deploy.json not found in " + road.server.string());
}

TEST(Mirl, PackageFilesManifestsAndNames) {
  fs::path dir = fs::temp_directory_path() / ("mirl-pkg-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // `error` is compared as a prefix, since the text after it may come from the JSON parser.
  struct Case {
    const char* json;
    const char* error;
  };
  // Covers a missing version, both fields missing (the name is reported first), a name of the
  // wrong type, and text that is not JSON.
  for (const Case& c : {Case{R"({"name":"a"})", "package.json missing 'version' field"},
                        Case{R"({})", "package.json missing 'name' field"},
                        Case{R"({"name":1})", "failed to parse package.json: "}, Case{"nope", "failed to parse package.json: "}}) {
    // The temporary stream closes at the end of the statement, so the content is on disk before it
    // is read back.
    std::ofstream(dir / "package.json") << c.json;
    auto r = mirl::ReadPackageJSON(dir.string());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message().rfind(c.error, 0), 0u) << r.error().Message();
  }
  fs::remove(dir / "package.json");
  EXPECT_EQ(mirl::ReadPackageJSON(dir.string()).error().Message().rfind("failed to read package.json: ", 0), 0u);

  const std::string manifest = R"({"tools":[{"name":"search"},{"name":"fetch"}],"resources":[{"name":"d","uri":"file:///data"}]})";
  // Three entries in order: one in a subdirectory that must be passed over, the one to be read,
  // and a second of the same name whose version "x" would show up if the last one won.
  WriteZip(dir / "two.zip", {{"dist/manifest.json", "{}"}, {"manifest.json", manifest}, {"manifest.json", R"({"version":"x"})"}});
  auto m = mirl::ReadManifestFromZip((dir / "two.zip").string());
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_EQ(m->Version, "") << "the first entry named exactly manifest.json";
  EXPECT_EQ(mirl::BuildToolURNs("weather-server", *m),
            (std::vector<std::string>{"tools:function:weather-server:search", "tools:function:weather-server:fetch"}));
  EXPECT_EQ(mirl::BuildResourceURNs("weather-server", *m),
            std::vector<std::string>{"resources:function:weather-server:file:///data"});
  WriteZip(dir / "sub.zip", {{"dist/manifest.json", manifest}});
  EXPECT_EQ(mirl::ReadManifestFromZip((dir / "sub.zip").string()).error().Message(), "manifest.json not found in zip");
  // Valid JSON but an array at the top level, so it fails the object check and not the parser.
  WriteZip(dir / "bad.zip", {{"manifest.json", "[1]"}});
  EXPECT_EQ(mirl::ReadManifestFromZip((dir / "bad.zip").string()).error().Message().rfind("failed to parse manifest.json: ", 0), 0u);
  std::ofstream(dir / "not.zip") << "plain text";
  EXPECT_EQ(mirl::ReadManifestFromZip((dir / "not.zip").string()).error().Message().rfind("failed to open zip: ", 0), 0u);
  // One byte over the limit, 4194305 in all, is the smallest size that must be refused.
  WriteZip(dir / "big.zip", {{"manifest.json", std::string(mirl::kMaxManifestBytes + 1, ' ')}});
  EXPECT_FALSE(mirl::ReadManifestFromZip((dir / "big.zip").string())) << "the entry is read with a cap";

  // A scoped name, a plain one, and a scope with nothing after the slash, which gives an empty
  // slug.
  for (auto [name, slug] : {std::pair{"@acme/weather-server", "weather-server"}, std::pair{"plain", "plain"},
                            std::pair{"@acme/", ""}})
    EXPECT_EQ(mirl::DeriveSlug(name), slug) << name;
  auto def = mirl::ToolsetsAddressFor("https://app.mirl.dev");
  EXPECT_EQ(def.Host, mirl::kToolsetsPublicHost);
  // The port is kept and the path is dropped.
  auto own = mirl::ToolsetsAddressFor("http://127.0.0.1:8080/api");
  EXPECT_EQ(own.Scheme + "://" + own.Host, "http://127.0.0.1:8080") << "the key goes where it was verified";
  fs::remove_all(dir);
}

// Without a login, the platform address is VANTOREL_MIRL_URL when set, else the built-in one;
// the toolsets then go to that address's host.
TEST(Mirl, ThePlatformAddressIsASetting) {
  // The fixture is used for its scratch profile path: with no file there, GetAPIURL falls through
  // to the setting, whatever profile the user has.
  Road road;  // no profile yet
  for (const char* set : {"", "http://127.0.0.1:9/"}) {
    ::setenv("VANTOREL_MIRL_URL", set, 1);
    const std::string want = *set ? set : "https://app.mirl.dev";
    EXPECT_EQ(mirl::GetAPIURL(), want);
    EXPECT_EQ(tp::app::DefaultAPIURL(), want);
    // The address keeps its trailing slash, while the toolsets address is built from scheme and
    // host and so has none.
    auto where = mirl::ToolsetsAddressFor(mirl::GetAPIURL());
    EXPECT_EQ(where.Scheme + "://" + where.Host, *set ? "http://127.0.0.1:9" : "https://app.mirl.dev") << want;
  }
  ::unsetenv("VANTOREL_MIRL_URL");
}

}  // namespace

namespace {

// Repeats the interruption with a real signal, which needs a process of its own because SIGINT
// would hit the test runner too. The files are prepared directly, without npm or a browser login.
TEST(MirlRoad, SIGINTDuringTheEvolveRequestSendsNothingMoreAndKeepsTheFiles) {
  auto driver = support::testing::BuildDir() / "mirl_push_driver";
  if (!fs::exists(driver)) GTEST_SKIP() << "mirl_push_driver is not built";
  FakePlatform fake;
  fs::path root = fs::temp_directory_path() / ("mirl-sigint-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::path server = root / "weather-server";
  fs::create_directories(server / "dist");
  std::ofstream(server / "package.json") << R"({"name":"@acme/weather-server","version":"1.4.0"})";
  // An empty manifest object is enough here, as the push is stopped before any toolset is set up.
  WriteZip(server / "dist" / "mirl.zip", {{"manifest.json", "{}"}});
  ASSERT_FALSE(tp::app::DoStageFunction((server / "mirl.deploy.json").string(), "weather-server", "@acme/weather-server",
                                        (server / "dist" / "mirl.zip").string(), ""));
  std::string profilePath = (root / "home" / ".mirl" / "profile.json").string();
  auto org = std::make_shared<tp::profile::keys::ValidateKeyOrganization>();
  org->Slug = "acme";
  auto project = std::make_shared<tp::profile::keys::ValidateKeyProject>();
  project->Slug = "web";
  // Writes the profile that a login would have left, with the fake's key and address, so the
  // driver can push at once.
  ASSERT_FALSE(tp::profile::UpdateOrCreate(fake.ValidKey, fake.URL(), org, {project}, profilePath, "local", ""));
  const std::string profileBefore = ReadText(profilePath);
  const std::string configBefore = ReadText(server / "mirl.deploy.json");

  // Set before the child starts; otherwise the request could be answered before the test is ready
  // to hold it.
  fake.Hold("/rpc/deployments.evolve");
  support::process::Command cmd{.Program = driver.string(), .Args = {server.string(), profilePath}};
  // Bounds the child's life, so a driver that ignores the signal cannot hang the test run.
  cmd.Timeout = std::chrono::seconds(60);
  auto child = support::process::Start(cmd);
  ASSERT_TRUE(child) << child.error().Message();
  // Waits until the request has reached the fake, so the signal arrives in the middle of it and
  // not during start-up.
  ASSERT_TRUE(fake.WaitHeld("/rpc/deployments.evolve", std::chrono::seconds(30)));
  std::size_t seen = fake.Requests().size();
  ::kill((*child)->Pid(), SIGINT);
  auto out = (*child)->Wait();
  // An interrupted child may come back as a plain output or as an error that carries one, so both
  // are unpacked. The pointer refers into `out`, which stays alive to the end of the test.
  const support::process::Output* o = out ? &*out : support::As<support::process::Output>(out.error());
  ASSERT_NE(o, nullptr);
  // 130 is 128 plus 2, the number of SIGINT, as a process that handles the signal conventionally
  // exits. One that does not handle it is ended by the signal itself.
  EXPECT_TRUE(o->ExitCode == 130 || o->Signal == SIGINT) << "exit " << o->ExitCode << " signal " << o->Signal;
  fake.Release("/rpc/deployments.evolve");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(fake.Requests().size(), seen) << "nothing is sent after the interruption";
  EXPECT_EQ(ReadText(profilePath), profileBefore);
  EXPECT_EQ(ReadText(server / "mirl.deploy.json"), configBefore);
  // Looks for half-written files next to the configuration, which a process stopped while
  // replacing a file could leave.
  for (const auto& e : fs::directory_iterator(server))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << "a temporary file stayed: " << e.path();
  fs::remove_all(root);
}

}  // namespace
