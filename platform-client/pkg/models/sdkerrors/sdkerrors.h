// The error records of platform calls: `SDKError` for any response not decoded into a declared
// model, `Error` for the platform's own JSON error body. Both travel as typed payloads of
// support::Error (`support::As<sdkerrors::SDKError>(err)`).
#pragma once

#include <cstdint>
#include <string>

#include "platform-client/pkg/utils/utils.h"
#include "support/reflect/reflect.h"

namespace platform_client::sdkerrors {

struct SDKError {
  std::string Message{};
  int StatusCode = 0;
  std::string Body{};  // the whole response body
  utils::ResponsePtr RawResponse{};
  // "%s: Status %d" and, with a body, "\n" and the body.
  std::string Text() const;
};
support::Error NewSDKError(std::string message, int statusCode, std::string body, utils::ResponsePtr raw);

struct Error {
  std::string Message{};
  std::int64_t StatusCode = 0;
  // Its own JSON encoding: {"message":...,"status_code":...}.
  std::string Text() const;
};
VANTOREL_DECLARE(Error);
support::Error AsError(Error record);

}  // namespace platform_client::sdkerrors
