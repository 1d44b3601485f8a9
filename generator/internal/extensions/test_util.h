// What the extension readers' tests share: extension maps and objects read from YAML, and the
// finding of a failed read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "generator/internal/extensions/extensions.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/extensions/extensions.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/test_util.h"

namespace generator::extensions::testutil {

// The extensions of an object whose extension keys are `yaml` (a server carries them as any
// object does).
inline std::shared_ptr<::openapi::extensions::Extensions> MapOf(const std::string& yaml) {
  return ::openapi::openapi::testing::Load<::openapi::openapi::Server>("url: https://x/\n" + yaml).object->Extensions;
}

// The ValidationError of a failed read, or null.
inline const errors::ValidationError* Finding(const support::Error& err) {
  return support::As<errors::ValidationError>(err);
}

template <class T>
std::string ErrorText(const support::Result<T>& r) {
  return r ? std::string("<ok>") : r.error().Message();
}

}  // namespace generator::extensions::testutil
