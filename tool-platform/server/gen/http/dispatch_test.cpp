// The response dispatch of every operation of the three services, driven by the operation
// tables and the kind table themselves.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "support/http/http.h"
#include "tool-platform/server/gen/errors/errors.h"
#include "tool-platform/server/gen/http/assets/client/client.h"
#include "tool-platform/server/gen/http/deployments/client/client.h"
#include "tool-platform/server/gen/http/keys/client/client.h"
#include "tool-platform/server/gen/http/runtime/runtime.h"
#include "tool-platform/server/gen/http/toolsets/client/client.h"

namespace {

using ::tool_platform::server::gen::types::Payload;

namespace er = tool_platform::server::gen::errors;
namespace rt = tool_platform::server::gen::http::runtime;
namespace dc = tool_platform::server::gen::http::deployments::client;
namespace kc = tool_platform::server::gen::http::keys::client;
namespace ac = tool_platform::server::gen::http::assets::client;
namespace tc = tool_platform::server::gen::http::toolsets::client;
namespace shttp = support::http;

// The tables reach the loop as spans because a braced list in a range-for needs one element type,
// which a span without a fixed extent gives whatever the length of each table. The vector holds
// pointers to the descriptors, not copies, so tests can read them through `op->`.
std::vector<const rt::Operation*> AllOperations() {
  std::vector<const rt::Operation*> all;
  for (auto list : {std::span<const rt::Operation* const>(dc::kOperations), std::span<const rt::Operation* const>(kc::kOperations),
                     std::span<const rt::Operation* const>(ac::kOperations),
                     std::span<const rt::Operation* const>(tc::kOperations)})
    all.insert(all.end(), list.begin(), list.end());
  return all;
}

// An empty `errorName` leaves the name header out altogether, which is how the cases without a
// header are made. Such a response is told apart by its status alone.
shttp::Response Answer(int status, std::string body, std::string errorName = "") {
  shttp::Response r;
  r.StatusCode = status;
  if (!errorName.empty()) r.Header.Set(er::kErrorNameHeader, std::move(errorName));
  r.Body = std::move(body);
  return r;
}

// Feeds a ready-made response straight into the decoder, so no server or request is involved. The
// result is a payload, a service error taken from the body, or a client error describing why the
// response could not be used.
support::Result<Payload> Dispatch(const rt::Operation& op, const shttp::Response& r) {
  return rt::DecodeResponse(op, r, rt::JSONDecoderMaker());
}

// Null stands for two outcomes, a success and an error of another type, so callers assert on the
// pointer before reading it. Each of them keeps the result in a local while it uses the pointer.
const er::ToolPlatformClientError* ClientErrorOf(const support::Result<Payload>& r) {
  return r ? nullptr : support::As<er::ToolPlatformClientError>(r.error());
}

// Every family name is one of the shared record, validator and constructor.
#define CHECK_FAMILY_(NS, Op, Word, Status, Name)                                         \
  static_assert(std::is_same_v<NS::Op##Word##ResponseBody, er::ErrorBody>);              \
  EXPECT_EQ(&NS::Validate##Op##Word##ResponseBody, &er::ValidateErrorBody) << #Op #Word; \
  EXPECT_EQ(&NS::New##Op##Word, &er::NewErrorFromBody) << #Op #Word;                     \
  ++families;
// Called once for each operation, and expands the table of kinds in turn, so `CHECK_FAMILY_` runs
// for each pair of operation and kind. `Method` and `Status` are accepted only because the
// operation tables pass them.
#define CHECK_FAMILIES_(NS, Op, Method, Status) TOOL_PLATFORM_ERROR_KINDS(CHECK_FAMILY_, NS, Op)

TEST(ToolPlatformDispatch, EveryFamilyNameIsTheSharedOne) {
  // `CHECK_FAMILY_` increments this variable by name, so it has to be called `families` and be in
  // scope where the tables expand.
  int families = 0;
  // The argument after the macro name is put in front of each entry: for the keys table, `kc`
  // yields `CHECK_FAMILIES_(kc, CreateKey, "createKey", 200)`.
  TOOL_PLATFORM_DEPLOYMENTS_OPERATIONS(CHECK_FAMILIES_, dc)
  TOOL_PLATFORM_KEYS_OPERATIONS(CHECK_FAMILIES_, kc)
  TOOL_PLATFORM_ASSETS_OPERATIONS(CHECK_FAMILIES_, ac)
  TOOL_PLATFORM_TOOLSETS_OPERATIONS(CHECK_FAMILIES_, tc)
  EXPECT_EQ(families, 340);
  // The totals are written out because loops driven by the tables would not notice a lost entry.
  // 34 operations with 10 kinds each make 340 families, so one more operation raises the first
  // number by 10 and this one by 1.
  EXPECT_EQ(AllOperations().size(), 34u);
}

// For each operation this sends a complete and an incomplete error body per kind, then the success
// status, then a status the operation does not know. A new operation or kind is covered as soon as
// it is in its table.
TEST(ToolPlatformDispatch, EveryOperationAndKind) {
  for (const rt::Operation* op : AllOperations()) {
    for (const er::ErrorKind& kind : er::kErrorKinds) {
      SCOPED_TRACE(std::string(op->method) + " " + std::string(kind.word));
      // The name carries an `n-` prefix so that it can be traced to the body, and the message
      // contains the method so that a mix-up between operations shows. The unknown member `extra`
      // must not disturb decoding.
      std::string body = R"({"name":"n-)" + std::string(kind.word) + R"(","id":"id-1","message":"m )" +
                         std::string(op->method) + R"(","temporary":true,"timeout":false,"fault":false,"extra":[1]})";
      // The name header goes along for each kind because at some statuses it decides whether the
      // body is read as a service error at all. At 500, for instance, a response without it ends
      // as `invalid_response`.
      auto result = Dispatch(*op, Answer(kind.status, body, std::string(kind.error_name)));
      ASSERT_FALSE(result);
      const auto* e = support::As<er::ToolPlatformError>(result.error());
      ASSERT_NE(e, nullptr) << result.error().Message();
      EXPECT_EQ(support::As<er::ToolPlatformClientError>(result.error()), nullptr);
      // A service error's message is the body's text unchanged, without the `[service method]`
      // prefix that client errors carry.
      EXPECT_EQ(result.error().Message(), "m " + std::string(op->method));
      EXPECT_EQ(e->name, "n-" + std::string(kind.word));
      EXPECT_EQ(e->id, "id-1");
      EXPECT_TRUE(e->temporary);
      EXPECT_FALSE(e->timeout || e->fault) << "flags come from the body, not the status";
      // `field` and `history` describe validation findings, so an error that came complete from
      // the service has neither.
      EXPECT_FALSE(e->field);
      EXPECT_TRUE(e->history.empty());

      // `temporary` is present with the value false and must not be reported, while the two absent
      // flags must be. This needs decoding to keep "false" and "missing" apart.
      auto incomplete = Dispatch(*op, Answer(kind.status, R"({"name":"x","id":"y","message":"z","temporary":false})",
                                             std::string(kind.error_name)));
      const auto* c = ClientErrorOf(incomplete);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->name, "validation_error");
      EXPECT_EQ(c->service, op->service);
      EXPECT_EQ(c->method, op->method);
      EXPECT_EQ(incomplete.error().Message(), "[" + std::string(op->service) + " " + std::string(op->method) +
                                                  R"(]: invalid response: "timeout" is missing from body; "fault" is missing from body)");
      // The findings themselves remain reachable as the cause, typed as the service error that
      // merges them.
      EXPECT_NE(support::As<er::ToolPlatformError>(c->cause), nullptr);
    }
    // The success status: the operation's result record, or the findings on an empty object
    // (a decoding failure where the answer is a bare value), or (serve operations) the header
    // checks.
    auto ok = Dispatch(*op, Answer(op->success_status, "{}"));
    switch (op->wire.success) {
      // Success here means a result that holds no value, so both halves are checked: no error, and
      // an empty payload.
      case rt::Success::None: EXPECT_TRUE(ok && !ok->has_value()); break;
      case rt::Success::Headers:
        // `Answer` sets no headers for this call, so the operation's header checks must fail even
        // though the status is the right one.
        ASSERT_NE(ClientErrorOf(ok), nullptr);
        EXPECT_EQ(ClientErrorOf(ok)->name, "validation_error");
        break;
      case rt::Success::JSONBody:
        if (ok) {
          // Reached by records that accept an empty object, such as those without a required
          // member.
          EXPECT_TRUE(ok->has_value());
        } else if (&op->wire.success_body() == &support::reflect::TypeOf<bool>()) {
          // An object cannot be decoded into a bare bool, so the failure is reported by decoding
          // and there is nothing to validate.
          ASSERT_NE(ClientErrorOf(ok), nullptr);
          EXPECT_EQ(ClientErrorOf(ok)->name, "decoding_error");
        } else {
          ASSERT_NE(ClientErrorOf(ok), nullptr) << ok.error().Message();
          EXPECT_EQ(ClientErrorOf(ok)->name, "validation_error");
          EXPECT_EQ(ClientErrorOf(ok)->method, op->method);
        }
        break;
    }
    // A 204 (200 where 204 is the success) and every status outside the table is no answer.
    auto no_content = Dispatch(*op, Answer(op->success_status == 204 ? 200 : 204, ""));
    // Success is matched on the exact status, not on the 2xx range: an operation that answers 200
    // rejects a 204, and the other way round.
    ASSERT_NE(ClientErrorOf(no_content), nullptr);
    EXPECT_EQ(ClientErrorOf(no_content)->name, "invalid_response");
  }
}

// No name header is sent, so this also shows that a 403 is read as an error body on its status
// alone. Each missing member is reported, not just the first.
TEST(ToolPlatformDispatch, AnEmptyErrorBodyGivesSixFindingsInOrder) {
  auto result = Dispatch(kc::kVerifyKeyOperation, Answer(403, "{}"));
  const auto* c = ClientErrorOf(result);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->name, "validation_error");
  // `message` holds the text without the `[keys verifyKey]` prefix, which appears in the result of
  // `Message()`.
  EXPECT_EQ(c->message,
            R"(invalid response: "name" is missing from body; "id" is missing from body; "message" is missing from body; )"
            R"("temporary" is missing from body; "timeout" is missing from body; "fault" is missing from body)");
  const auto* merged = support::As<er::ToolPlatformError>(c->cause);
  ASSERT_NE(merged, nullptr);
  // The merged error shows the first finding's name and field, while `history` lists all six in
  // order, from `name` at index 0 to `fault` at index 5.
  EXPECT_EQ(merged->name, "missing_field");
  EXPECT_EQ(merged->field, "name");
  ASSERT_EQ(merged->history.size(), 6u);
  EXPECT_EQ(merged->history[5].field, "fault");
  // Findings keep their own ids when they are merged, so they can still be told apart.
  EXPECT_NE(merged->history[0].id, merged->history[1].id);
}

// Covers what the kind table cannot produce by itself: unknown statuses, statuses that need the
// name header, and bodies that do not decode. One operation is enough, as the previous tests run
// through the others.
TEST(ToolPlatformDispatch, StatusesOutsideTheKinds) {
  const rt::Operation& op = dc::kGetDeploymentOperation;
  const std::string complete = R"({"name":"gw","id":"1","message":"bad gateway","temporary":false,"timeout":false,"fault":true})";
  struct Case {
    int status;
    std::string header;
    std::string body;
    std::string name;  // of the client error; empty: a service error
    // Compared only when it is not empty. The `decoding_error` rows leave it empty because the end
    // of their text comes from the decoder, and the loop checks the prefix instead.
    std::string message;
    // Compared in full for client errors. For a service error only `fault` is checked.
    bool temporary, timeout, fault;
  };
  // For `invalid_response` the flags follow the status: 500 is a fault, 503 temporary, 504
  // temporary and a timeout, 408 a timeout, 418 and 201 none. An empty body drops the `, body:`
  // part. At 500 the body is decoded only under the exact header `unexpected`, where a capital U
  // does not match, while 502 is decoded without a header too. In the 404 rows a number for `name`
  // fails decoding, member names match in any letter case, and a null `fault` counts as missing.
  const Case cases[] = {
      {500, "", "boom", "invalid_response", "[deployments getDeployment]: invalid response code 500, body: boom", false,
       false, true},
      {500, "Unexpected", "boom", "invalid_response",
       "[deployments getDeployment]: invalid response code 500, body: boom", false, false, true},
      {500, "unexpected", "", "decoding_error", "", false, false, false},
      {500, "unexpected", complete, "", "bad gateway", false, false, true},
      {503, "", "", "invalid_response", "[deployments getDeployment]: invalid response code 503", true, false, false},
      {504, "", "late", "invalid_response", "[deployments getDeployment]: invalid response code 504, body: late", true,
       true, false},
      {408, "", "", "invalid_response", "[deployments getDeployment]: invalid response code 408", false, true, false},
      {418, "", "", "invalid_response", "[deployments getDeployment]: invalid response code 418", false, false, false},
      {201, "", "{}", "invalid_response", "[deployments getDeployment]: invalid response code 201, body: {}", false,
       false, false},
      {502, "unexpected", complete, "", "bad gateway", false, false, true},
      {502, "", "<html>bad</html>", "decoding_error", "", false, false, false},
      {404, "", R"({"name":1,"id":"1","message":"m","temporary":false,"timeout":false,"fault":false})", "decoding_error",
       "", false, false, false},
      {404, "", R"({"NAME":"n","Id":"1","MESSAGE":"folded","temporary":false,"timeout":false,"fault":null})",
       "validation_error", R"([deployments getDeployment]: invalid response: "fault" is missing from body)", false,
       false, false},
      {404, "", std::string(100, '[') + std::string(100, ']'), "decoding_error", "", false, false, false},
  };
  for (const Case& c : cases) {
    // Cutting the body to 20 characters keeps the row of 200 brackets from flooding the trace.
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body.substr(0, 20));
    auto result = Dispatch(op, Answer(c.status, c.body, c.header));
    ASSERT_FALSE(result);
    if (!c.message.empty()) {
      EXPECT_EQ(result.error().Message(), c.message);
    }
    if (c.name.empty()) {
      const auto* e = support::As<er::ToolPlatformError>(result.error());
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->fault, c.fault);
      // Skips the rest, since a service error has no client error to inspect.
      continue;
    }
    const auto* ce = ClientErrorOf(result);
    ASSERT_NE(ce, nullptr) << result.error().Message();
    EXPECT_EQ(ce->name, c.name);
    EXPECT_EQ(ce->temporary, c.temporary);
    EXPECT_EQ(ce->timeout, c.timeout);
    EXPECT_EQ(ce->fault, c.fault);
    if (c.name == "decoding_error") {
      // `rfind` with position 0 tests for a prefix.
      EXPECT_EQ(result.error().Message().rfind("[deployments getDeployment]: failed to decode response body: ", 0), 0u)
          << result.error().Message();
      EXPECT_TRUE(ce->cause);
    }
  }
}

TEST(ToolPlatformDispatch, BodiesAreBoundedBeforeDecoding) {
  // Only brackets outside strings count. The outer object, the array and the object inside it make
  // 3, the four brackets in the string add nothing, and the object under `c` reaches only 2.
  EXPECT_EQ(rt::JSONDepth(R"({"a":[1,{"b":"[[[["}],"c":{}})"), 3);
  // The escaped quote does not end the string, so the brackets after it are still text and the
  // depth stays 0.
  EXPECT_EQ(rt::JSONDepth(R"("\"[[")"), 0);
  er::ErrorBody body;
  EXPECT_TRUE(rt::DecodeJSONBody(std::string(rt::kMaxResponseBodyBytes + 1, ' '), support::reflect::AnyRef::Of(body)));
  // The enclosing object is a level of its own, so this many arrays inside it come to one more
  // than `kMaxResponseDepth`.
  std::string deep = R"({"name":)" + std::string(rt::kMaxResponseDepth, '[') + std::string(rt::kMaxResponseDepth, ']') + "}";
  auto err = rt::DecodeJSONBody(deep, support::reflect::AnyRef::Of(body));
  ASSERT_TRUE(err);
  // An array where a string belongs would be an error as well, so the text is checked to make sure
  // that the depth limit was the reason.
  EXPECT_NE(err.Message().find("nested deeper"), std::string::npos) << err.Message();
}

TEST(ToolPlatformDispatch, SuccessWithoutBodyAndStreamedBodies) {
  // revokeKey has no result: its 200 body is not decoded.
  auto revoked = Dispatch(kc::kRevokeKeyOperation, Answer(200, "not json"));
  ASSERT_TRUE(revoked) << revoked.error().Message();
  // The payload has no value, the same outcome as for an operation answered with an empty object.
  EXPECT_FALSE(revoked->has_value());
  // Error bodies handed over as a stream read as collected ones.
  shttp::Response r = Answer(409, "");
  // `Body` stays empty, so the message can only come from the stream. Were the stream not read,
  // the empty body would fail decoding instead.
  r.BodyStream = shttp::StringReader(R"({"name":"c","id":"1","message":"taken","temporary":true,"timeout":false,"fault":false})");
  auto conflict = Dispatch(kc::kCreateKeyOperation, r);
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().Message(), "taken");
}

}  // namespace
