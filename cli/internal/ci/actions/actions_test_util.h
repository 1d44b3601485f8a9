// Shared pieces of the CI step tests: a map of variables standing for the environment, with a
// setter that records into it, and a temporary folder of the test's own.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cli/internal/ci/actions/actions.h"

namespace cli::ci::actions::testing {

struct MapEnv {
  std::map<std::string, std::string> vars;

  StepEnv Step() {
    StepEnv env;
    env.Get = [this](const std::string& name) {
      auto it = vars.find(name);
      return it == vars.end() ? std::string() : it->second;
    };
    env.Set = [this](const std::string& name, const std::string& value) {
      vars[name] = value;
      return support::Error();
    };
    return env;
  }
};

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ciactions-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  std::filesystem::path path;
};

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void Spit(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace cli::ci::actions::testing
