// `Secret`: the text type in which the tool-platform integration holds an API key.
//
// Its value is reached only through `Reveal`, which the clients call to fill a request
// header. Every printed form of a `Secret` (%v, %s, %q through support::Sprintf, which reads
// `String()`) is "[REDACTED]", so a key that ends up in a log line or a message shows nothing.
//
//   api::Secret key(profile.Secret);
//   payload.ApikeyToken = key.Reveal();
//
// Thread-safety: a value type.
#pragma once

#include <string>
#include <utility>

namespace tool_platform::cli::api {

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string value) : value_(std::move(value)) {}
  const std::string& Reveal() const { return value_; }
  bool Empty() const { return value_.empty(); }
  std::string String() const { return "[REDACTED]"; }
  friend bool operator==(const Secret&, const Secret&) = default;

 private:
  std::string value_;
};

}  // namespace tool_platform::cli::api
