// Operations, requests and responses: one SDK method with its input, output, security, servers
// and extension values.
//
//   op.GetAcceptTypes();   // {"application/json;q=1", "application/xml;q=0"}
//
// Thread-safety: none, except `GetExampleSeed`, whose cache is written on first use (call it
// before render workers share the operation, or accept the benign repeat of the computation).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/arguments.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/typedef.h"
#include "support/errors.h"

namespace generator::ast {

struct Matchers;

// Stand-ins for the operation-level extension records, holding the parsed value.
struct Retries { support::reflect::AnyValue Value; };
VANTOREL_DECLARE(Retries);
struct RateLimit { support::reflect::AnyValue Value; };
VANTOREL_DECLARE(RateLimit);
struct ReactHook { support::reflect::AnyValue Value; };
VANTOREL_DECLARE(ReactHook);
struct MCP { support::reflect::AnyValue Value; };
VANTOREL_DECLARE(MCP);
struct EntityOperationV1 { support::reflect::AnyValue Value; };
VANTOREL_DECLARE(EntityOperationV1);
struct Polling;  // polling.h
struct SSEOverloadConfig {
  std::string In{};
  std::string Name{};
};
VANTOREL_DECLARE(SSEOverloadConfig);
struct UsageExampleConfig {
  std::string Title{};
  std::string Description{};
  std::int64_t Position = 0;
  std::vector<std::string> Tags{};
};
VANTOREL_DECLARE(UsageExampleConfig);
struct WebhookSecurity {
  std::string Type{};
  std::string HeaderName{};
  std::string SignatureTextEncoding{};
  std::string Algorithm{};
  bool ConsumerShouldProvideSecret = false;
};
VANTOREL_DECLARE(WebhookSecurity);

struct OperationExtensions {
  std::string MethodNameOverride{};
  std::shared_ptr<UsageExampleConfig> UsageExample{};
  std::shared_ptr<ast::Retries> Retries{};
  std::optional<std::int64_t> Timeout{};
  std::shared_ptr<ast::Pagination> Pagination{};
  std::vector<RateLimit> DocsRateLimits{};
  std::shared_ptr<ast::ReactHook> ReactHook{};
  std::shared_ptr<ast::MCP> MCP{};
  std::shared_ptr<SSEOverloadConfig> SSEOverload{};
  std::vector<PublicExport> PublicExports{};
  std::optional<std::string> GoOptionalMethodArguments{};
  std::map<std::string, support::reflect::AnyValue> All{};
  std::shared_ptr<EntityOperationV1> EntityOperation{};
  std::shared_ptr<ast::Polling> Polling{};
  std::vector<std::int64_t> EntityMissingCodes{};
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(OperationExtensions);

struct Param {
  FieldDef* Field = nullptr;
  std::shared_ptr<ast::Examples> Examples{};
  bool Hidden = false;
  bool AllowEmptyValue = false;
  bool HasMatchConfigUsePriorState() const;
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(Param);

struct RequestParams {
  std::vector<Param> QueryParams{};
  std::vector<Param> PathParams{};
  std::vector<Param> HeaderParams{};
  bool HasQueryParams() const { return !QueryParams.empty(); }
  bool HasPathParams() const { return !PathParams.empty(); }
  bool HasHeaderParams() const { return !HeaderParams.empty(); }
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(RequestParams);
bool IsEmpty(const RequestParams* p);
bool HasVisibleParams(const RequestParams* p);

struct Request {
  FieldDef* Field = nullptr;
  FieldDef* RequestBody = nullptr;
  std::vector<std::string> MatchedContentTypes{};
  bool IsRequestBody = false;
  bool IsRequestBodyRequired = false;
  std::shared_ptr<RequestParams> Params{};
  std::shared_ptr<ast::Examples> Examples{};
  bool ContainsTruncated() const;
  TypeDef* FindEntityTypeDef(std::string_view entity) const;
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(Request);

struct ResponseBodyContent {
  std::string SerializationMethod{};
  std::string ContentType{};
  FieldDef* Content = nullptr;
  bool UsageExample = false;
  std::shared_ptr<ast::Examples> Examples{};
  std::string SSESentinel{};
  static bool IsEqual(const ResponseBodyContent* a, const ResponseBodyContent* b);
  ResponseBodyContent Clone(Arena& arena) const;
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(ResponseBodyContent);

struct SubResponse {
  std::vector<std::string> Code{};
  bool Headers = false;
  std::vector<ResponseBodyContent> Content{};
  bool Error = false;
  // Whether two groups may share one (same headers flag, contents, error flag and first digit).
  static bool IsEqualExceptExactCode(const SubResponse* a, const SubResponse* b);
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(SubResponse);

using SubResponses = std::vector<SubResponse>;
SubResponse* FindByCode(SubResponses& list, std::string_view code);

struct Response {
  TypeDef* Type = nullptr;
  SubResponses Responses{};
  bool ContainsTruncated() const;
  TypeDef* FindEntityTypeDef(std::string_view entity) const;
  FieldDef* TerraformBodyFieldDef(std::string_view entity) const;
  std::vector<std::string> GetErrorStatusCodes() const;
  const SubResponse* FirstSuccessCodeSubResponse() const;
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(Response);

struct BaseOperation {
  std::string ID{};
  std::string OriginalID{};
  std::shared_ptr<ast::Request> Request{};
  ast::Response Response{};
  bool UsesUserAgentHeader = false;
  std::optional<ast::SerializationMethod> SerializationMethod{};
  std::string SerializationMethodSuffix{};
};
VANTOREL_DECLARE(BaseOperation);

struct Webhook {
  std::string Key{};
  std::shared_ptr<WebhookSecurity> Security{};
};
VANTOREL_DECLARE(Webhook);

struct Operation : BaseOperation {
  std::string Path{};
  std::string Method{};
  FieldDef* Security = nullptr;
  FieldDef* GlobalSecurity = nullptr;
  std::shared_ptr<ast::HoistedSecurityConfig> HoistedSecurityConfig{};
  ast::OAuth2Config OAuth2Config;
  ast::Scope Scope{};
  std::shared_ptr<ast::Servers> Servers{};
  std::shared_ptr<Comment> Comments{};
  std::vector<std::string> Tags{};
  bool UsesUserAgentHeader = false;
  std::vector<TypeDef*> Callbacks{};
  SDK* OwningSDK = nullptr;
  std::shared_ptr<OperationExtensions> Extensions{};
  TypeDef* Globals = nullptr;
  std::int64_t MaxMethodParams = 0;
  std::shared_ptr<ast::Arguments> Arguments{};
  bool TestExplicitlyDisabled = false;
  std::shared_ptr<ast::Webhook> Webhook{};
  std::shared_ptr<OpenAPILocation> Location{};
  mutable std::uint64_t exampleSeed = 0;  // cache of GetExampleSeed; 0: not computed

  std::string GetID() const;
  std::uint64_t GetExampleSeed() const;
  std::string GetSerializationMethod() const;
  std::vector<std::string> GetAcceptTypes() const;
  bool ContainsTruncated() const;
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(Operation);

}  // namespace generator::ast
