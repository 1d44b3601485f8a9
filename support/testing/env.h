// Environment variables set for one scope, for the test executables only.
//
//   {
//     support::testing::ScopedEnv path("PATH", "/nowhere");  // a null value removes the variable
//     ...                                                      // runs with the new value
//   }                                                          // the old value (or none) is back
//
// The environment belongs to the whole process: change it only while no other thread of the
// test reads it.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace support::testing {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace support::testing
