// The two closed enumerations the generator shares with the target scripts.
//
// `Feature` names a capability of generated code that a target may support, ignore or use
// (85 values, 0 to 84; -1 is the invalid value). Files, scripts and messages carry the names
// only: the values never leave the process. `Test` names a conformance test of generated SDKs
// (614 values); its names are the ids target scripts skip and test workflows carry.
//
//   features::Feature f = features::FeatureFromString("retries");  // Feature::Retries
//   std::string_view name = features::String(f);                  // "retries"
//   features::String(features::Feature(-1));                       // "unknown"
//
// Thread-safety: constant tables.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace generator::features {

enum class Feature : std::int64_t {
  Invalid = -1,
  Core = 0,
  GetRequestBodies = 1,
  Flattening = 2,
  GlobalSecurity = 3,
  MethodSecurity = 4,
  GlobalServerURLs = 5,
  MethodServerURLs = 6,
  Globals = 7,
  HiddenGlobals = 8,
  Enums = 9,
  OpenEnums = 10,
  ServerIDs = 11,
  NameOverrides = 12,
  Includes = 13,
  Docs = 14,
  Examples = 15,
  Groups = 16,
  Deprecations = 17,
  Retries = 18,
  Pagination = 19,
  InputOutputModels = 20,
  Ignores = 21,
  TypeOverrides = 22,
  Errors = 23,
  ErrorUnions = 24,
  AcceptHeaders = 25,
  Unions = 26,
  SliceUnions = 27,
  MultiLevelTagging = 28,
  DownloadStreams = 29,
  Bigint = 30,
  Decimal = 31,
  Sets = 32,
  DevContainers = 33,
  ConstsAndDefaults = 34,
  DefaultArrays = 35,
  DefaultObjects = 36,
  AdditionalProperties = 37,
  Tests = 38,
  TagBasedOrdering = 39,
  DisallowCircularRefs = 40,
  ServerEvents = 41,
  ServerEventsSentinels = 42,
  UrlBasedPagination = 43,
  ResponseFormat = 44,
  Oauth2ClientCredentials = 45,
  Oauth2Password = 46,
  Webhooks = 47,
  WebhookHandlers = 48,
  Callbacks = 49,
  SdkHooks = 50,
  AdditionalDependencies = 51,
  Nullables = 52,
  UploadStreams = 53,
  GlobalSecurityFlattening = 54,
  GlobalSecurityCallbacks = 55,
  IntellisenseMarkdownSupport = 56,
  StringNumberFormats = 57,
  MethodArguments = 58,
  MultipartFileContentType = 59,
  FlatRequests = 60,
  OperationTimeout = 61,
  DefaultEnabledRetries = 62,
  DeepObjectParams = 63,
  EnvVarSecurityUsage = 64,
  EnvVarGlobals = 65,
  CustomSecuritySchemes = 66,
  MockServer = 67,
  EnumUnions = 68,
  AllowReserved = 69,
  ReactQueryHooks = 70,
  CustomCodeRegions = 71,
  McpServer = 72,
  JsonlResponses = 73,
  ConfigurableModuleName = 74,
  ExamplesDirectory = 75,
  TransformJq = 76,
  OperationPolling = 77,
  ModelNamespaces = 78,
  PublicExports = 79,
  MethodSignatures = 80,
  FormatBinary = 81,
  ContentMediaTypeApplicationJSON = 82,
  Uuid = 83,
  Duration = 84,
};

inline constexpr std::int64_t kFeatureCount = 85;

// The name of the value; "unknown" for any value outside 0 to 84.
std::string_view String(Feature f);
// The value whose name equals the text exactly (case-sensitive, untrimmed); Feature::Invalid
// for any other text.
Feature FeatureFromString(std::string_view name);
// Every feature ordered by name in byte order, except that `urlBasedPagination` and `uuid`
// come before `unions` and `uploadStreams`.
std::span<const Feature> AllFeatures();

// A conformance test id by value (0 to 613).
enum class Test : std::int64_t {};
inline constexpr std::int64_t kTestCount = 614;

// The id of the test; "unknown" for any value outside 0 to 613.
std::string_view String(Test t);
// Every test in value order.
std::span<const Test> AllTests();

}  // namespace generator::features
