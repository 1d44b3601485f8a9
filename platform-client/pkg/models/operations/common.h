// Record shapes that many operations share.
//
// Response records: `Response` holds what every response record has (`ContentType`,
// `StatusCode`, `RawResponse`); an operation without a decoded body uses it as it stands (an
// alias), one with a body derives a record from it that adds the one payload field:
//
//   VANTOREL_PLATFORM_RESPONSE(GetUserResponse, std::optional<shared::User>, User);
//   GetUserResponse::GetUser(nullptr);   // null
//
// Response records hold an HTTP response and are filled by the operations; they have no JSON
// form and are not described to support/reflect (their payload types are).
//
// `WorkspaceParam`: the single optional `WorkspaceID` path parameter, the shape of every
// globals record and of the requests that take nothing else.
#pragma once

#include <optional>
#include <string>

#include "platform-client/pkg/utils/records.h"
#include "platform-client/pkg/utils/utils.h"
#include "support/reflect/reflect.h"

namespace platform_client::operations {

struct Response {
  std::string ContentType{};
  int StatusCode = 0;
  utils::ResponsePtr RawResponse{};

  VANTOREL_PLATFORM_RECORD(Response);
  VANTOREL_GET(ContentType);
  VANTOREL_GET(StatusCode);
  VANTOREL_GET(RawResponse);
};

#define VANTOREL_PLATFORM_RESPONSE(NAME, TYPE, FIELD) \
  struct NAME : ::platform_client::operations::Response { \
    TYPE FIELD{};                                         \
    VANTOREL_PLATFORM_RECORD(::platform_client::operations::NAME); \
    VANTOREL_GET(FIELD);                                  \
  }

struct WorkspaceParam {
  std::optional<std::string> WorkspaceID{};

  VANTOREL_PLATFORM_RECORD(WorkspaceParam);
  VANTOREL_GET(WorkspaceID);
};
VANTOREL_DECLARE(WorkspaceParam);

}  // namespace platform_client::operations
