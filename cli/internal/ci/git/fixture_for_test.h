// Test fixtures of the CI git handle: temporary repositories whose "origin" is a local bare
// repository, a recording wrapper standing first for the `git` executable, an isolated HOME for
// every git child, a map of environment variables, and a fake GitHub REST service on 127.0.0.1.
#pragma once

#include <git2.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/internal/ci/git/git.h"
#include "support/http/http.h"
#include "support/process/process.h"

namespace cli::ci::git::testfix {

namespace fs = std::filesystem;
using nlohmann::json;

// A file that cannot be opened yields an empty string. TakeCalls depends on this when the wrapper
// has not run yet and no log exists.
inline std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Replaces any earlier content. The stream is a temporary that closes at the end of the statement,
// so the bytes are written out before the function returns and a git child can read them.
inline void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Every file under `dir` whose bytes contain `needle`.
inline std::vector<std::string> FilesContaining(const fs::path& dir, const std::string& needle) {
  std::vector<std::string> out;
  std::error_code ec;
  // Uses the error_code forms so that a missing directory gives an empty result instead of an
  // exception. An error in the middle of the walk ends it with the matches found so far.
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file() && !it->is_symlink() && ReadAll(it->path()).find(needle) != std::string::npos) {
      out.push_back(it->path().string());
    }
  }
  return out;
}

// Everything lives under one temporary root that the destructor removes. The constructor prepares
// HOME, the wrapper and libgit2; the repositories exist only after MakeRepos. The libgit2 search
// paths are global to the process, so the sandbox constructed last decides them for all tests
// running in it.
class Sandbox {
 public:
  Sandbox() {
    std::string tmpl = (fs::temp_directory_path() / "cigit-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of tmpl and not
    // a constant string.
    root = ::mkdtemp(tmpl.data());
    home = root / "home";
    fs::create_directories(home);
    // The real path is written into the wrapper script, which hands over to it with exec. It has
    // to be the real executable, since a wrapper that found itself would call itself without end.
    realGit = *support::process::LookPath("git");
    log = root / "git-args.log";
    wrapper = root / "bin" / "git";
    // Records each argument list, one per line, arguments separated by the unit separator.
    WriteFile(wrapper, "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\037' \"$a\"; done; printf '\\n'; } >> '" +
                           log.string() + "'\nexec '" + realGit + "' \"$@\"\n");
    // Without the execute bit the system would refuse to start the script.
    fs::permissions(wrapper, fs::perms::owner_all);
    WriteFile(home / ".gitconfig",
              "[user]\n\tname = Test Person\n\temail = person@example.com\n[init]\n\tdefaultBranch = main\n"
              "[credential]\n\thelper = store\n");
    // The git library reads its global configuration from the sandbox too.
    git_libgit2_init();
    // libgit2 works out its search paths on its own, so the environment given to git children does
    // not affect it. Pointing all three levels at the sandbox keeps the machine's own git
    // configuration out of the tests.
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, home.c_str());
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_XDG, home.c_str());
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_SYSTEM, home.c_str());
  }
  ~Sandbox() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root, ec);
  }
  Sandbox(const Sandbox&) = delete;

  // With prompts disabled, a git that lacks credentials fails instead of waiting for input, and
  // the C locale keeps its messages untranslated so that tests can compare them.
  std::vector<std::string> ChildEnv() const {
    return {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(), "GIT_CONFIG_NOSYSTEM=1",
            "GIT_TERMINAL_PROMPT=0", "LC_ALL=C"};
  }

  // Runs the real git (not the wrapper) for setting up and checking.
  std::string Git(const fs::path& dir, std::vector<std::string> args, bool mustSucceed = true,
                  std::vector<std::string> extraEnv = {}) const {
    support::process::Command cmd{.Program = realGit, .Args = std::move(args), .Dir = dir.string()};
    cmd.Env = ChildEnv();
    for (auto& e : extraEnv) cmd.Env.push_back(e);
    auto out = support::process::Run(cmd);
    // The expectation records a failure but does not stop the test, and the caller then gets an
    // empty string. With mustSucceed false, a failed command looks the same as one that printed
    // nothing.
    if (mustSucceed) {
      EXPECT_TRUE(out) << cmd.String() << ": " << (out ? "" : out.error().Message());
    }
    return out ? out->Stdout : std::string();
  }

  // Strips the line ending so that output such as a commit id can be compared directly: "abc\r\n"
  // becomes "abc".
  std::string Trimmed(const fs::path& dir, std::vector<std::string> args) const {
    std::string s = Git(dir, std::move(args));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }

  // A bare origin and a clone of it with one commit on main pushed.
  void MakeRepos() {
    origin = root / "origin.git";
    work = root / "work";
    // The initial branch is named explicitly, so the origin's HEAD agrees with the push to main
    // below whatever the default of the installed git is.
    Git(root, {"init", "--bare", "-b", "main", origin.string()});
    Git(root, {"clone", origin.string(), work.string()}, true);
    WriteFile(work / "README.md", "hello\n");
    WriteFile(work / "sdk" / "a.txt", "version 1.0.0\n");
    Commit(work, "initial");
    Git(work, {"push", "origin", "main"});
  }

  // Stages everything first and permits empty commits, so it also works when no file changed. A
  // given author replaces only the names; the email still comes from the sandbox's .gitconfig.
  void Commit(const fs::path& dir, const std::string& message, const std::string& author = "") {
    Git(dir, {"add", "-A"});
    std::vector<std::string> env;
    if (!author.empty()) env = {"GIT_AUTHOR_NAME=" + author, "GIT_COMMITTER_NAME=" + author};
    Git(dir, {"commit", "-q", "--allow-empty", "-m", message}, true, env);
  }

  // The argument lists the wrapper recorded since the last call.
  std::vector<std::vector<std::string>> TakeCalls() {
    std::vector<std::vector<std::string>> calls;
    std::istringstream in(ReadAll(log));
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> args;
      std::string cur;
      for (char c : line) {
        // An argument is complete only at its separator, which follows each one including the
        // last. A recorded `git add .` therefore reads back as {"add", "."}, and an empty argument
        // is kept as an empty string.
        if (c == '\037') {
          args.push_back(cur);
          cur.clear();
        } else {
          cur += c;
        }
      }
      calls.push_back(args);
    }
    // Emptying the log is what limits the next call to new entries. The wrapper opens the file for
    // appending on every run, so it simply continues from the start.
    std::ofstream(log, std::ios::trunc).close();
    return calls;
  }

  fs::path root, home, log, wrapper, origin, work;
  std::string realGit;
};

// The environment of a test: a map read through the handle's lookup.
struct Env {
  std::map<std::string, std::string> vars;
  // The returned function points at this object, so the Env must stay in place for as long as the
  // handle uses it. Later changes to vars are seen by the next lookup, and an unknown name gives
  // an empty string, like an unset variable.
  EnvLookup Lookup() {
    return [this](const std::string& name) {
      auto it = vars.find(name);
      return it == vars.end() ? std::string() : it->second;
    };
  }
};

struct Recorded {
  std::string Method, Path, Target, Body, Auth;
};

// A fake GitHub REST service. Routes are matched by method and path; listings page by
// `page`/`per_page` and answer a Link header naming the next page.
class FakeGitHub {
 public:
  using Route = std::function<void(const support::http::ServerRequest&, support::http::ServerResponse&)>;
  // The handler records every request, including those that end as 404, and copies the matching
  // route while holding the lock. The route runs after the lock is released, so it may itself call
  // On or Requests without deadlocking.
  FakeGitHub() {
    auto s = support::http::Server::Start([this](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      Route route;
      {
        std::lock_guard lock(mu);
        requests.push_back({req.Method, req.Path, req.Target, req.Body, req.Header.Get("Authorization")});
        auto it = routes.find(req.Method + " " + req.Path);
        if (it != routes.end()) route = it->second;
      }
      if (!route) {
        res.Status = 404;
        res.Body = R"({"message":"Not Found"})";
        return;
      }
      route(req, res);
    });
    server = std::move(*s);
  }
  std::string URL() const { return server->URL(); }
  // Registering the same method and path again replaces the earlier route, which lets a test
  // change an answer midway.
  void On(const std::string& methodPath, Route r) {
    std::lock_guard lock(mu);
    routes[methodPath] = std::move(r);
  }
  // A listing of `items` paged like GitHub's (default page size 30).
  void OnList(const std::string& methodPath, json items) {
    On(methodPath, [items, methodPath](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      int per = req.Param("per_page").empty() ? 30 : std::stoi(req.Param("per_page"));
      int page = req.Param("page").empty() ? 1 : std::stoi(req.Param("page"));
      json out = json::array();
      // With 35 items and the default size, page 1 returns items 0 to 29 and a Link to page 2,
      // because 30 is less than 35. Page 2 returns items 30 to 34 and no Link, because 60 is not.
      for (std::size_t i = static_cast<std::size_t>((page - 1) * per);
           i < items.size() && i < static_cast<std::size_t>(page * per); ++i) {
        out.push_back(items[i]);
      }
      if (static_cast<std::size_t>(page * per) < items.size()) {
        // The link names a host other than this server, so a client that followed the whole
        // address would miss the fake; only the page number in it is of use.
        res.Header.Set("Link", "<https://elsewhere.example/x?per_page=" + std::to_string(per) +
                                   "&page=" + std::to_string(page + 1) + ">; rel=\"next\"");
      }
      res.Body = out.dump();
    });
  }
  void OnJSON(const std::string& methodPath, json body, int status = 200) {
    On(methodPath, [body, status](const support::http::ServerRequest&, support::http::ServerResponse& res) {
      res.Status = status;
      res.Body = body.dump();
    });
  }
  std::vector<Recorded> Requests() {
    std::lock_guard lock(mu);
    return requests;
  }
  // Filters a copy obtained from Requests and must not take mu itself, since the mutex is not
  // recursive. The path is compared by prefix, so a prefix ending in "/pulls" also finds
  // "/pulls/7".
  std::vector<Recorded> Matching(const std::string& method, const std::string& pathPrefix) {
    std::vector<Recorded> out;
    for (const Recorded& r : Requests()) {
      if (r.Method == method && r.Path.starts_with(pathPrefix)) out.push_back(r);
    }
    return out;
  }
  // Forgets the recorded requests only; the routes stay registered.
  void Clear() {
    std::lock_guard lock(mu);
    requests.clear();
  }

  std::mutex mu;
  std::map<std::string, Route> routes;
  std::vector<Recorded> requests;
  // Declared last and so destroyed first: its handler uses the mutex, the routes and the request
  // list, which have to outlive it.
  std::unique_ptr<support::http::Server> server;
};

// A minimal open pull request. The number is carried into the addresses and the head SHA, so
// number 7 gets the SHA "abc7" and several of them can be told apart.
inline json PR(int number, const std::string& head, const std::string& base = "main") {
  return json{{"number", number},
              {"title", "t"},
              {"state", "open"},
              {"html_url", "https://github.example/acme/sdk/pull/" + std::to_string(number)},
              {"url", "https://api.github.example/repos/acme/sdk/pulls/" + std::to_string(number)},
              {"head", {{"ref", head}, {"sha", "abc" + std::to_string(number)}}},
              {"base", {{"ref", base}}},
              {"labels", json::array()}};
}

}  // namespace cli::ci::git::testfix
