#include "platform-client/pkg/models/sdkerrors/sdkerrors.h"

namespace platform_client::sdkerrors {
namespace {
struct SDKErrorPayload {
  SDKError value;
  std::string Message() const { return value.Text(); }
};
}  // namespace

std::string SDKError::Text() const {
  std::string out = support::Sprintf("%s: Status %d", Message, StatusCode);
  if (!Body.empty()) out += "\n" + Body;
  return out;
}

support::Error NewSDKError(std::string message, int statusCode, std::string body, utils::ResponsePtr raw) {
  SDKError e{std::move(message), statusCode, std::move(body), std::move(raw)};
  std::string text = e.Text();
  return support::Typed(std::move(e), std::move(text));
}

std::string Error::Text() const {
  auto json = utils::StandardJSON(support::reflect::AnyRef::Of(*this));
  return json ? *json : std::string("{}");
}

support::Error AsError(Error record) {
  std::string text = record.Text();
  return support::Typed(std::move(record), std::move(text));
}

VANTOREL_RECORD(Error, "sdkerrors.Error", VANTOREL_FIELD(Message, "json:\"message\""),
                VANTOREL_FIELD(StatusCode, "json:\"status_code\""));

}  // namespace platform_client::sdkerrors
