// Tests only: the platform's registry side on 127.0.0.1: the preflight (checking the key
// header, answering a namespace id and a registry token) and the OCI distribution API under
// "/v1/oci", which demands that token.
#pragma once

#include <string>

#include "support/oci/fake_registry_for_test.h"

namespace core::ocicommon::testing {

class FakePlatform {
 public:
  static constexpr const char* kKey = "key-123";
  static constexpr const char* kToken = "registry-token";
  static constexpr const char* kRepository = "acme/pets";

  FakePlatform()
      : registry({.Prefix = "/v1/oci",
                  .Token = kToken,
                  .Other = [](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
                    if (req.Path != "/v1/artifacts/preflight" || req.Method != "POST") return false;
                    if (req.Header.Get("x-api-key") != kKey) {
                      res.Status = 401;
                      res.Body = "unauthorized";
                      return true;
                    }
                    res.Header.Set("Content-Type", "application/json");
                    res.Body = std::string(R"({"auth_token":")") + kToken + R"(","namespace_id":")" + kRepository + "\"}";
                    return true;
                  }}) {}

  support::oci::testing::FakeRegistry registry;
};

}  // namespace core::ocicommon::testing
