// The paths walk: every path item and operation that survives the skip rules becomes an AST
// operation filed under its groups; the same walk serves the webhooks. Also the per-operation
// options (method parameters, request flattening, React Query hooks, MCP tools, event-stream
// overloads) and the debug operation filter.
#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "generator/internal/ast/arguments.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/naming.h"
#include "generator/internal/ast/polling.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/extensions/entity.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/globals_mcp.h"
#include "generator/internal/extensions/polling.h"
#include "generator/internal/extensions/sse.h"
#include "generator/internal/openapi/operations.h"
#include "generator/internal/openapi/schema.h"
#include "generator/internal/register/register.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/internal/utils/utils.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/core/operation.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/server.h"
#include "support/format.h"

namespace generator::generate {

namespace paths_detail {

// The value's type as the messages name it ("int", "string", "bool", ...).
std::string TypeName(const support::reflect::AnyValue& v) {
  // The probes ask for one exact stored type each, so both integer widths are named "int" and a
  // value of another kind falls through to its reflected type name. An empty or nil value must be
  // caught before v.Type() is dereferenced.
  if (v.As<bool>()) return "bool";
  if (v.As<std::int64_t>() || v.As<int>()) return "int";
  if (v.As<double>()) return "float64";
  if (v.As<std::string>()) return "string";
  if (v.As<std::vector<support::reflect::AnyValue>>()) return "[]interface {}";
  if (v.As<std::map<std::string, support::reflect::AnyValue>>()) return "map[string]interface {}";
  return v.Empty() || v.IsNil() ? std::string("<nil>") : support::reflect::detail::NameOf(*v.Type());
}

// No conversion takes place: a float such as 4.0 or a numeral in quotes gives nullopt, which lets
// the caller report the wrong type rather than round or parse it.
std::optional<std::int64_t> IntOf(const support::reflect::AnyValue& v) {
  if (const auto* i = v.As<std::int64_t>()) return *i;
  if (const auto* i = v.As<int>()) return *i;
  if (const auto* i = v.As<std::int32_t>()) return *i;
  return std::nullopt;
}

// The node of the operation's `requestBody` key, else the operation's own node.
support::yaml::NodePtr RequestBodyNode(const oas::Operation& op) {
  if (const auto* core = op.GetCore(); core && core->RequestBody.KeyNode) return core->RequestBody.KeyNode;
  return op.GetRootNode();
}

// Whether the request body of a GET operation can be left out, keeping the operation: the
// document marks the body optional, or it declares nothing to send (no media type, or only
// object schemas without members).
bool GetBodyCanBeLeftOut(const support::Context& ctx, const oas::Operation& op, const document::DocumentInfo* info) {
  auto body = resolution::Resolve(ctx, op.RequestBody.get(), info);
  // A body that cannot be resolved answers false, so the caller treats the operation as
  // unsupported instead of dropping a body that may matter.
  if (!body || !*body) return false;
  if (!(*body)->GetRequired()) return true;
  const auto& content = (*body)->Content;
  if (!content || content->Len() == 0) return true;
  bool empty = true;
  content->All()([&](const std::string&, const std::shared_ptr<oas::MediaType>& media) {
    // Returning true goes on to the next media type; one without a schema describes nothing to
    // send and does not count against the body.
    if (!media || !media->Schema) return true;
    auto schema = resolution::Resolve(ctx, media->Schema.get(), info);
    if (!schema || !*schema || !openapi::IsObjectSchema(*schema)) {
      empty = false;
      return false;
    }
    const auto& s = *(*schema)->GetSchema();
    // A missing additionalProperties counts as closed here, as does false. So an object schema
    // with no further keywords is empty, while the same schema with additionalProperties: true may
    // carry data and keeps the body.
    const bool closed = !s.AdditionalProperties || s.AdditionalProperties->GetBool() == std::optional<bool>(false);
    if ((s.Properties && s.Properties->Len() > 0) || s.AllOf || s.OneOf || s.AnyOf || s.Items || !closed) empty = false;
    return empty;
  });
  return empty;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The groups being filled, insertion-ordered. Without the document order each list ends up as
// inserting every operation before the first one whose effective ID is at or after its own
// leaves it: ascending IDs, and of equal IDs the later filed first. That order is made by one
// sort at the end instead of an insertion per operation.
class GroupFiler {
 public:
  explicit GroupFiler(bool keepOrder) : keepOrder_(keepOrder) {}
  // An operation in two groups is stored twice, each group owning its copy. order_ remembers
  // groups by first filing, since the unordered map has no usable order. With keepOrder_ the ID
  // stays empty, as no sort will read it.
  void File(const std::string& group, const ast::Operation& op) {
    auto [it, inserted] = lists_.try_emplace(group);
    if (inserted) order_.push_back(group);
    it->second.push_back(Entry{keepOrder_ ? std::string() : op.GetID(), next_++, op});
  }
  // Operations are moved out of the lists, so this can be called once per filer. The user-agent
  // flag is put on every operation at this point because whether some operation needs it is known
  // only when the walk has ended.
  std::shared_ptr<OperationGroups> Result(bool usesUserAgent) {
    auto out = std::make_shared<OperationGroups>();
    out->Init();
    for (const std::string& g : order_) {
      auto& list = lists_[g];
      if (!keepOrder_) {
        std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
          // Filing numbers are unique, so the order is total and std::sort need not be stable.
          // Filed as b (0), a (1), a (2), the list becomes a (2), a (1), b (0).
          if (a.id != b.id) return a.id < b.id;
          return a.seq > b.seq;
        });
      }
      std::vector<ast::Operation> ops;
      ops.reserve(list.size());
      for (Entry& e : list) {
        if (usesUserAgent) e.op.UsesUserAgentHeader = true;
        ops.push_back(std::move(e.op));
      }
      out->Set(g, std::move(ops));
    }
    return out;
  }

 private:
  struct Entry {
    std::string id;
    std::uint64_t seq = 0;
    ast::Operation op;
  };
  bool keepOrder_;
  std::uint64_t next_ = 0;
  std::vector<std::string> order_;
  std::unordered_map<std::string, std::vector<Entry>> lists_;
};

// A server list's URL for the usage event: the default one with placeholders kept, else the
// first server's.
void FillServerURL(AnalyticsData* facts, const std::shared_ptr<ast::Servers>& servers) {
  // The first non-empty URL wins and later calls change nothing: handlePaths offers a path's
  // servers before its operations offer theirs.
  if (!facts || !facts->ServerURL.empty() || !servers) return;
  facts->ServerURL = servers->GetDefaultURL(false);
  if (facts->ServerURL.empty() && !servers->Servers.empty()) facts->ServerURL = servers->Servers.front()->URL;
}

// The flag is shared by the whole process, so the response format warning in
// mcpServerFeatureEnabled appears once however many operations or builders ask; the atomic lets
// concurrent callers race for it without both warning.
std::atomic<bool>& MCPFormatWarned() {
  static std::atomic<bool> warned{false};
  return warned;
}

// State of one handlePaths call, passed by reference to each operation. params and filer point to
// objects owned by that call or its caller, so the struct must not outlive it; usesUserAgent only
// goes from false to true.
struct WalkState {
  const handlePathsParams* params = nullptr;
  security::GlobalSecurityMatcher matcher;
  GroupFiler* filer = nullptr;
  bool usesUserAgent = false;
};

support::Error HandlePathOperation(Builder& b, const support::Context& parent, WalkState& st, const std::string& path,
                                   const oas::PathItem& item, const std::shared_ptr<ast::Servers>& itemServers,
                                   const std::optional<extensions::Errors>& itemErrors, const std::string& method,
                                   const oas::Operation& op);

}  // namespace paths_detail

namespace pd = paths_detail;

// True means skip. An unset or empty variable skips nothing; otherwise just the operations listed,
// separated by commas, are kept. Matching is exact and spaces are not trimmed: with "listPets,
// getPet" the second element begins with a space and getPet is skipped.
bool shouldSkipOperationBasedOnEnvDebugFilter(std::string_view operationID) {
  const char* raw = std::getenv("VANTOREL_DEBUG_OPERATION_FILTER");
  if (!raw || !*raw) return false;
  std::string_view filter(raw);
  std::size_t from = 0;
  while (true) {
    std::size_t comma = filter.find(',', from);
    // from may equal the filter's length after a trailing comma, which substr allows: "a," yields
    // "a" and then an empty element, and that one matches an operation without an operationId.
    std::string_view element = filter.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    if (element == operationID) return false;
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return true;
}

// Walks the path items in the configured order and passes each operation to HandlePathOperation,
// which files the results in the GroupFiler. Error and server settings are settled on the way
// down, from the outer level to the path item to the operation. An error that skip does not accept
// ends the walk, and the groups filed so far are discarded.
support::Result<std::shared_ptr<OperationGroups>> Builder::handlePaths(const support::Context& ctx,
                                                                       const handlePathsParams& params) {
  pd::GroupFiler filer(config().MaintainOpenAPIOrder());
  if (!params.Paths || !params.Paths->Map) return filer.Result(false);
  auto& ext = *sub().Extensions;
  auto pathsErrors = ext.HandleErrors(params.Paths->Extensions.get());
  if (!pathsErrors) return std::unexpected(pathsErrors.error());
  if (*pathsErrors) record(ctx, "errors");

  // Webhooks go through this function too and are not counted, so their walk must leave the tally
  // of the ordinary paths alone.
  if (!params.IsWebhooks) g.resetOperationTally();
  pd::WalkState st;
  st.params = &params;
  st.matcher = security::NewGlobalSecurityMatcher(params.GlobalSecurity);
  st.filer = &filer;

  std::vector<std::string> keys;
  params.Paths->Map->AllOrdered(config().GetSequencedMapIterationOrder())(
      [&](const std::string& k, const std::shared_ptr<oas::ReferencedPathItem>&) {
        keys.push_back(k);
        return true;
      });
  for (const std::string& path : keys) {
    auto [ref, present] = params.Paths->Map->Get(path);
    if (!present || !ref) continue;
    auto item = resolution::Resolve(ctx, ref.get(), params.DocInfo);
    if (!item) return std::unexpected(item.error());
    if (!*item) continue;
    const oas::PathItem& pi = **item;
    // The ignore test comes before the errors and servers of the path item are read, so mistakes
    // in those parts of an ignored path cannot fail the run.
    auto ignored = ext.Ignore(pi.Extensions.get());
    if (!ignored) return std::unexpected(ignored.error());
    if (*ignored) {
      record(ctx, "ignores");
      continue;
    }
    auto own = ext.HandleErrors(pi.Extensions.get());
    if (!own) return std::unexpected(own.error());
    if (*own) record(ctx, "errors");
    std::optional<extensions::Errors> itemErrors = extensions::MergeErrors(*pathsErrors, *own);
    auto servers = handleServers(ctx, pi.Servers, "operations");
    if (!servers) {
      // skip decides whether a failure stays local: if it accepts the error, just this path and
      // its operations are dropped; otherwise the whole walk fails.
      if (g.skip(ctx, path, "path", servers.error())) continue;
      return std::unexpected(servers.error());
    }
    pd::FillServerURL(params.AnalyticsData, *servers);
    for (const auto& [method, op] : openapi::SortOperationsLikeLibOpenAPI(pi, config())) {
      if (!op) continue;
      if (support::Error err = pd::HandlePathOperation(*this, ctx, st, path, pi, *servers, itemErrors, method.str(), *op)) {
        return std::unexpected(err);
      }
    }
  }
  return filer.Result(st.usesUserAgent);
}

namespace paths_detail {

// Turns one operation into AST operations, one for each variant that handleOperation returns, and
// files each under its groups. An empty error means success, but also that the operation was
// filtered, ignored or skipped. The numbered steps depend on each other: settings are gathered
// first, handleOperation resolves request and responses, and the loop then adds what a single
// variant needs before filing it.
support::Error HandlePathOperation(Builder& b, const support::Context& parent, WalkState& st, const std::string& path,
                                   const oas::PathItem& item, const std::shared_ptr<ast::Servers>& itemServers,
                                   const std::optional<extensions::Errors>& itemErrors, const std::string& method,
                                   const oas::Operation& op) {
  const handlePathsParams& params = *st.params;
  auto& ext = *b.sub().Extensions;
  const std::string& target = b.g.target.Target;
  // 1–3.
  const extensions::ExtensionMap* E = op.Extensions.get();
  std::string rawID = op.GetOperationID();
  // The filter sees the raw operationId, before a fallback name exists, and runs before the tally,
  // so a filtered operation does not count as declared.
  if (shouldSkipOperationBasedOnEnvDebugFilter(rawID)) return {};
  auto ignored = ext.Ignore(E);
  if (!ignored) return ignored.error();
  if (*ignored) {
    b.record(parent, "ignores");
    return {};
  }
  // Counted after the ignore check but before the body check, so an operation left out further
  // down is still part of the declared total.
  if (!params.IsWebhooks) b.g.noteOperationDeclared();
  // 4.
  auto own = ext.HandleErrors(E);
  if (!own) return own.error();
  if (*own) b.record(parent, "errors");
  std::optional<extensions::Errors> errorsCfg = extensions::MergeErrors(itemErrors, *own);
  // 5. A GET with a body the target cannot send: an optional or empty body is left out of the
  // operation, with a warning; any other leaves the operation out.
  bool dropBody = false;
  if (op.RequestBody && oas::EqualFold(method, "GET")) {
    if (b.isSupported(parent, "getRequestBodies")) {
      b.record(parent, "getRequestBodies");
    } else if (GetBodyCanBeLeftOut(parent, op, params.DocInfo)) {
      dropBody = true;
      const std::string name = rawID.empty() ? "GET " + path : rawID;
      logging::LogWarning(parent, "request body left out: " + name,
                          errors::MakeError(errors::UnsupportedError{
                              .Message = support::Sprintf("the request body of GET operation %s is optional or empty and is "
                                                          "left out: request bodies are not supported for GET operations in "
                                                          "%s clients",
                                                          name, target),
                              .Node = RequestBodyNode(op)}));
    } else {
      support::Error err = errors::MakeError(errors::UnsupportedError{
          .Message = support::Sprintf("request bodies are not supported for GET operations in %s clients", target),
          .Node = RequestBodyNode(op)});
      // Noted before skip is asked, so the tally has the reason whichever way that goes. Without
      // an operationId, a GET on /pets is noted as "GET /pets".
      if (!params.IsWebhooks) b.g.noteOperationLeftOut(rawID.empty() ? "GET " + path : rawID, err.Message());
      if (b.g.skip(parent, path, "path", err)) return {};
      return err;
    }
  }
  // 6.
  std::string id = rawID;
  // Without an operationId a GET on /pets becomes "get_/pets". A webhook sent by post takes its
  // bare key instead, so orderPaid stays "orderPaid" and not "post_orderPaid".
  if (id.empty()) id = support::Sprintf("%s_%s", method, path);
  if (params.IsWebhooks && rawID.empty() && method == "post") id = path;
  // 7.
  support::Context ctx =
      logging::WithFields(parent, {logging::String("operation", id), logging::String("type", "paths")});
  // 8.
  std::shared_ptr<ast::Servers> servers = itemServers;
  // Servers on the operation replace those of the path item as a whole; the two lists are not
  // merged.
  if (!op.Servers.empty()) {
    auto own = b.handleServers(ctx, op.Servers, "operations");
    if (!own) return own.error();
    servers = *own;
  }
  if (servers) {
    b.record(ctx, "methodServerURLs");
    FillServerURL(params.AnalyticsData, servers);
  }
  // 9.
  std::shared_ptr<ast::EntityOperationV1> entityOperation;
  if (target == "terraform") {
    auto e = ext.HandleEntityOperationExtension(&op);
    if (!e) return e.error();
    if (*e) entityOperation = std::make_shared<ast::EntityOperationV1>(ast::EntityOperationV1{.Value = support::reflect::AnyValue(**e)});
  }
  // 10.
  auto pagination = ext.HandleOperationPaginationExtension(ctx, &op, params.DocInfo);
  if (!pagination) return pagination.error();
  std::optional<extensions::Pagination> paging = *pagination;
  if (paging) {
    // Dropping the setting is silent and keeps the operation: both handleOperation and the
    // extension record below then see no pagination.
    if (paging->Type.str() == "url" && !b.isSupported(ctx, "urlBasedPagination")) {
      paging.reset();
    } else {
      b.record(ctx, "pagination");
    }
  }
  // 11.
  auto opRetries = ext.HandleOperationRetryExtension(&op);
  if (!opRetries) return opRetries.error();
  // 12.
  std::optional<std::string> goOptional;
  if (target == "go") {
    auto v = ext.GetGoOptionalMethodArguments(E);
    if (!v) return v.error();
    goOptional = *v;
  }
  // 13.
  std::shared_ptr<ast::ReactHook> reactHook;
  if (!params.IsWebhooks && b.reactQueryHooksFeatureEnabled(ctx)) {
    auto hook = ext.HandleReactHookExtension(&op);
    if (!hook) return hook.error();
    if (*hook) reactHook = std::make_shared<ast::ReactHook>(ast::ReactHook{.Value = support::reflect::AnyValue(**hook)});
    // Hooks are on by default: an operation without the extension still counts as using the
    // feature, and just an explicit Disabled prevents that.
    if (!*hook || !(*hook)->Disabled) b.record(ctx, "reactQueryHooks");
  }
  // 14.
  std::optional<std::int64_t> timeout;
  if (b.isSupported(ctx, "operationTimeout")) {
    auto t = ext.HandleOperationTimeoutExtension(&op);
    if (!t) return t.error();
    timeout = t->second ? t->first : params.GlobalTimeout;
    if (timeout) b.record(ctx, "operationTimeout");
  }
  // 15.
  auto sse = b.determineSSEOverload(ctx, op, params.DocInfo);
  if (!sse) return sse.error();
  // 16.
  auto rateLimits = ext.HandleDocsRateLimitExtension(&op);
  if (!rateLimits) return rateLimits.error();
  // 17.
  std::optional<extensions::Retries> retries = params.GlobalRetries;
  if (opRetries->second) {
    b.record(ctx, "retries");
    retries = opRetries->first;
  }
  // 18.
  Builder::operationInputs in;
  in.OperationID = id;
  in.Location = params.IsWebhooks ? "webhooks" : "operations";
  in.Operation = &op;
  // op still holds the body after it was dropped, so leaving this field unset is what keeps it out
  // of the request; code that read op.RequestBody directly would bring it back.
  if (!dropBody) in.RequestBody = op.RequestBody;
  in.Servers = servers;
  in.Retries = retries;
  in.Timeout = timeout;
  if (*rateLimits) in.RateLimits = **rateLimits;
  in.Pagination = paging;
  in.PathItemParameters = item.Parameters;
  in.GlobalNameOverrides = params.GlobalNameOverrides;
  in.Globals = params.Globals;
  in.SecuritySchemes = params.SecuritySchemes;
  in.ErrorsConfig = errorsCfg;
  in.DocInfo = params.DocInfo;
  auto resolved = b.handleOperation(ctx, in);
  if (!resolved) {
    // handleOperation fails or succeeds for all variants together, so a skip here removes the
    // operation completely, and nothing of it has been filed yet.
    if (b.g.skip(ctx, id, "operation", resolved.error())) {
      if (!params.IsWebhooks) b.g.noteOperationLeftOut(id, resolved.error().Message());
      return {};
    }
    return resolved.error();
  }
  // 19. the variants
  for (resolvedOperation& R : *resolved) {
    ast::BaseOperation& B = *R.Operation;
    if (B.UsesUserAgentHeader) st.usesUserAgent = true;
    auto extRecord = std::make_shared<ast::OperationExtensions>();
    // 2.
    auto usage = ext.IsUsageExample(E);
    if (!usage) return usage.error();
    if (*usage) {
      auto cfg = ext.GetUsageConfig(E);
      if (!cfg) return cfg.error();
      extRecord->UsageExample = std::make_shared<ast::UsageExampleConfig>(ast::UsageExampleConfig{
          .Title = cfg->Title, .Description = cfg->Description, .Position = cfg->Position, .Tags = cfg->Tags});
      b.record(ctx, "examples");
    }
    // 3.
    auto methodName = b.methodNameOverride(ctx, op, id, params.GlobalNameOverrides);
    if (!methodName) return methodName.error();
    auto exports = ext.HandlePublicExportsExtension(E);
    if (!exports) return exports.error();
    // 4.
    auto callbacks = b.handleCallbacks(ctx, id, op.Callbacks.get(), params.GlobalNameOverrides, params.DocInfo);
    if (!callbacks) return callbacks.error();
    // 5.
    ast::Operation O;
    // Copies the shared base part, so changes made to O, such as dropping an empty request, leave
    // the resolved variant B as it was. The polling step further down still reads B.
    static_cast<ast::BaseOperation&>(O) = B;
    auto S = b.handleSecurity(ctx, *params.DocInfo, R.ContextStack, params.SecuritySchemes.get(),
                              params.GlobalSecurity.get(), op.Security, "not-optional", st.matcher, "operations",
                              false);
    if (!S) return S.error();
    // A null result falls back to the global security. With a result, the operation's own Security
    // wins; failing that, the global one is attached just when hoisted fields exist, so an
    // operation that resolves to neither gets no security assigned.
    if (!*S) {
      O.GlobalSecurity = params.GlobalSecurity ? params.GlobalSecurity->Security : nullptr;
    } else {
      if ((*S)->Security) {
        b.record(ctx, "methodSecurity");
        O.Security = (*S)->Security;
      } else {
        const auto& hoisted = (*S)->SecurityConfig.HoistedSecurityConfig;
        if (hoisted && !hoisted->Fields.empty() && params.GlobalSecurity) O.GlobalSecurity = params.GlobalSecurity->Security;
      }
      O.HoistedSecurityConfig = (*S)->SecurityConfig.HoistedSecurityConfig;
      O.OAuth2Config = (*S)->SecurityConfig.OAuth2Config;
    }
    // 6.
    if (O.Request && ast::IsEmpty(O.Request->Params.get()) && !O.Request->RequestBody) O.Request.reset();
    // 7.
    auto comments = b.handleOperationComments(ctx, op);
    if (!comments) return comments.error();
    // 8.
    auto testing = ext.IsTestingEnabled(E);
    if (!testing) return testing.error();
    // 9.
    ast::TypeDef* globalsType = nullptr;
    if (!R.GlobalParams.empty()) {
      ast::TypeDef* t = b.arena().New<ast::TypeDef>();
      // The variant's ID is used, so two variants of one operation register separate types, for
      // example createPetGlobals and createPet_multipartGlobals.
      t->Name = B.ID + "Globals";
      t->Type = ast::datatypes::Class;
      t->Fields = std::make_shared<ast::Fields>(R.GlobalParams);
      t->Scope = ast::scopes::Operations;
      t->ContextStack = std::make_shared<ast::ContextStack>();
      t->Extensions = std::make_shared<ast::TypeDefExtensions>();
      t->Extensions->All = std::map<std::string, support::reflect::AnyValue>{};
      globalsType = b.sub().Register->RegisterType(ctx, t, true);
    }
    // 10.
    auto maxParams = b.getMaxMethodParams(ctx, op, params);
    if (!maxParams) return maxParams.error();
    auto flatten = b.requestFlatteningEnabled(ctx, op, O.Request.get(), params);
    if (!flatten) return flatten.error();
    // 11.
    auto mcp = ext.HandleMCPExtension(&op);
    if (!mcp) return mcp.error();
    // The feature check comes first, so its warnings can appear even for an operation whose
    // extension disables the tool. This only records use; the extension itself is stored below in
    // either case.
    if (b.mcpServerFeatureEnabled(ctx, params.IsWebhooks, O.Security) && (!*mcp || !(*mcp)->Disabled)) {
      b.record(ctx, "mcpServer");
    }
    // 12.
    std::shared_ptr<ast::Polling> polling;
    if (b.isSupported(ctx, "operationPolling")) {
      auto extension = ext.HandlePollingExtension(E);
      if (!extension) return extension.error();
      // A null pointer stands for a missing extension, and the result may be null as well, so use
      // of the feature is recorded only once a polling object exists.
      auto converted = ast::NewPollingFromExtensionsPolling(B, *extension ? &**extension : nullptr);
      if (!converted) return converted.error();
      polling = *converted;
    }
    auto missingCodes = ext.HandleEntityMissingCodesExtension(E);
    if (!missingCodes) return missingCodes.error();
    if (polling) b.record(ctx, "operationPolling");
    // 13.
    extRecord->MethodNameOverride = *methodName;
    extRecord->Retries = retries ? std::make_shared<ast::Retries>(ast::Retries{.Value = support::reflect::AnyValue(*retries)})
                                 : nullptr;
    extRecord->Timeout = timeout;
    if (paging) extRecord->Pagination = toASTPagination(*paging);
    if (*rateLimits)
      for (const auto& r : **rateLimits) extRecord->DocsRateLimits.push_back(ast::RateLimit{.Value = support::reflect::AnyValue(r)});
    extRecord->ReactHook = reactHook;
    if (*mcp) extRecord->MCP = std::make_shared<ast::MCP>(ast::MCP{.Value = support::reflect::AnyValue(**mcp)});
    extRecord->SSEOverload = *sse;
    if (*exports)
      for (const auto& e : **exports)
        extRecord->PublicExports.push_back(
            ast::PublicExport{.Group = e.Group, .Name = e.Name, .Representation = e.Representation});
    extRecord->GoOptionalMethodArguments = goOptional;
    extRecord->All = utils::ExtensionsToPlainMap(E);
    extRecord->EntityOperation = entityOperation;
    extRecord->EntityMissingCodes = *missingCodes;
    extRecord->Polling = polling;

    O.Path = path;
    O.Method = method;
    O.Servers = servers;
    O.Comments = *comments;
    O.Tags = op.Tags;
    O.Callbacks = *callbacks;
    O.Extensions = extRecord;
    O.Globals = globalsType;
    O.MaxMethodParams = *maxParams;
    // Three states are folded into one flag: a missing setting and true both give false, and just
    // an explicit false marks the tests as disabled.
    O.TestExplicitlyDisabled = *testing && !**testing;
    O.Location = std::make_shared<ast::OpenAPILocation>(ast::OpenAPILocation{.Node = op.GetRootNode()});
    if (params.IsWebhooks) {
      O.Webhook = std::make_shared<ast::Webhook>();
      O.Webhook->Key = path;
      if (params.WebhookSecurity) {
        const auto& ws = *params.WebhookSecurity;
        O.Webhook->Security = std::make_shared<ast::WebhookSecurity>(
            ast::WebhookSecurity{.Type = ws.Type,
                                 .HeaderName = ws.HeaderName,
                                 .SignatureTextEncoding = ws.SignatureTextEncoding,
                                 .Algorithm = ws.SignatureAlgorithm,
                                 .ConsumerShouldProvideSecret = ws.ConsumerShouldProvideSecret.value_or(true)});
      }
      // Must run after handleSecurity has filled these fields and before NewArguments, which is
      // handed O.Security; otherwise a webhook method could gain a security argument.
      O.Security = nullptr;
      O.GlobalSecurity = nullptr;
      O.OAuth2Config.clear();
    }
    // 14.
    if (O.Request && O.Request->RequestBody && O.Request->RequestBody->Optional) {
      // A body dropped for a GET never gets here, since it was not handed to handleOperation; the
      // warning concerns optional bodies that stay in the method.
      logging::LogWarning(
          ctx, "validation warning",
          errors::MakeError(errors::ValidationError{
              .Message = support::Sprintf("request body is optional for operation: '%s' did you mean to add `required: true`?",
                                          Upper(method) + " " + path),
              .Node = RequestBodyNode(op),
              .Severity = errors::SeverityWarn}));
    }
    // 15.
    bool paramsFirst = false;
    // Missing, null, empty and "body-first" all leave the body first. Another string or another
    // type is an error rather than a silent default, so a typo is noticed.
    if (auto v = b.config().GetLanguageConfigValue("flatteningOrder")) {
      if (const std::string* s = configuration::TextOf(*v)) {
        if (*s == "parameters-first") {
          paramsFirst = true;
        } else if (!s->empty() && *s != "body-first") {
          return support::Errorf("unrecognised flatteningOrder value: %v", *s);
        }
      } else if (!v->Empty() && !v->IsNil()) {
        return support::Errorf("flatteningOrder must be a string, got %s", TypeName(*v));
      }
    }
    std::optional<bool> constOptional;
    if (auto v = b.config().GetLanguageConfigValue("constFieldsAlwaysOptional")) {
      if (auto flag = configuration::BoolOf(*v)) constOptional = *flag;
    }
    // 16.
    auto args = ast::NewArguments(O, O.Security, paramsFirst, *maxParams, *flatten, constOptional);
    if (!args) return args.error();
    if ((*args)->Warning) {
      logging::LogWarning(ctx, "validation warning",
                          errors::MakeError(errors::ValidationError{.Message = (*args)->Warning.Err.Message(),
                                                                    .Node = op.GetRootNode(),
                                                                    .Severity = errors::SeverityWarn}));
    }
    O.Arguments = *args;
    // 17.
    if (b.isSupported(ctx, "flattening") && *maxParams > 0 && O.Request && !ast::IsEmpty(O.Request->Params.get()) &&
        O.Request->Field && O.Request->Field->Type && O.Request->Field->Type->Type == ast::datatypes::Class &&
        *maxParams >= static_cast<std::int64_t>(O.Request->Field->Type->FieldList().size())) {
      // Recorded just when the request class fits the limit: with a maximum of 4, three fields
      // count as flattening and five do not.
      b.record(ctx, "flattening");
    }
    if ((*args)->Flattening == "all" || (*args)->Flattening == "body") b.record(ctx, "flatRequests");
    if (b.isSupported(ctx, "acceptHeaders") && O.GetAcceptTypes().size() > 1) b.record(ctx, "acceptHeaders");
    // 18.
    auto groups = b.getOperationTags(ctx, op);
    if (!groups) return groups.error();
    std::vector<std::string> unique;
    // Tags may repeat, and filing under [a, b, a] unchanged would put the operation into group a
    // twice. Order of first appearance is kept, and an operation without groups goes to the group
    // with the empty name.
    for (const std::string& gname : *groups)
      if (std::find(unique.begin(), unique.end(), gname) == unique.end()) unique.push_back(gname);
    if (unique.empty()) unique.push_back("");
    // 19.
    for (const std::string& gname : unique) st.filer->File(gname, O);
  }
  // 20.
  if (!b.g.validationOnly) b.g.log->Debug("operation valid");
  return {};
}

}  // namespace paths_detail

// Resolves request and responses of one operation and returns one entry for each request variant
// that handleRequests finds. The context stack carries groups and operation ID into both steps,
// and an error in one variant discards them all.
support::Result<std::vector<resolvedOperation>> Builder::handleOperation(const support::Context& ctx,
                                                                         const operationInputs& in) {
  if (!in.Operation) {
    return std::unexpected(errors::MakeError(errors::ValidationError{
        .Message = support::Sprintf("operation %q has no responses", in.OperationID), .Severity = errors::SeverityError}));
  }
  const oas::Operation& op = *in.Operation;
  auto groups = getOperationTags(ctx, op);
  if (!groups) return std::unexpected(groups.error());
  auto stack = std::make_shared<ast::ContextStack>();
  for (const std::string& gname : *groups) ast::Append(*stack, ast::ContextType("operationTag"), gname);
  ast::AppendOperation(*stack, in.OperationID);

  requestInputs req;
  req.Location = in.Location;
  req.RequestBody = in.RequestBody;
  req.HasServers = in.Servers != nullptr;
  req.HasRetries = in.Retries.has_value();
  req.Operation = &op;
  req.PathItemParameters = in.PathItemParameters;
  req.GlobalNameOverrides = in.GlobalNameOverrides;
  req.Globals = in.Globals;
  req.OperationID = in.OperationID;
  req.DocInfo = in.DocInfo;
  auto variants = handleRequests(ctx, stack, req);
  if (!variants) return std::unexpected(variants.error());
  std::vector<request> list = std::move(*variants);
  // An operation without request variants still needs its responses, so a default request makes
  // the loop run once.
  if (list.empty()) list.emplace_back();

  std::vector<resolvedOperation> out;
  for (const request& v : list) {
    // Each variant needs its own stack: UpdateOperation writes the variant ID into it, and the
    // returned entries keep their stack, so a shared one would end with the last variant's ID in
    // all of them.
    auto vstack = ast::Clone(stack);
    std::string variantID = in.OperationID;
    std::string suffix;
    if (list.size() > 1 && v.SerializationMethod &&
        (!fixes().NameResolutionFeb2025 || v.SerializationMethod->str() != "json")) {
      // Suffixes appear just when there are several variants. With json and multipart, createPet
      // gives createPet_json and createPet_multipart; with the NameResolutionFeb2025 fix on, json
      // keeps the plain createPet. OriginalID holds the unsuffixed ID in both cases.
      variantID = support::Sprintf("%s_%s", in.OperationID, v.SerializationMethod->str());
      suffix = support::Sprintf("_%s", v.SerializationMethod->str());
    }
    ast::UpdateOperation(*vstack, variantID);
    auto base = std::make_shared<ast::BaseOperation>();
    base->ID = variantID;
    base->OriginalID = in.OperationID;
    base->UsesUserAgentHeader = v.UsesUserAgentHeader;
    base->Request = v.Request;
    base->SerializationMethod = v.SerializationMethod;
    base->SerializationMethodSuffix = suffix;
    auto response = handleResponses(ctx, vstack, &op.Responses, ast::Scope(in.Location),
                                    in.Pagination ? &*in.Pagination : nullptr, in.ErrorsConfig, in.DocInfo);
    if (!response) return std::unexpected(response.error());
    base->Response = std::move(*response);
    out.push_back(resolvedOperation{.ContextStack = vstack, .Operation = base, .GlobalParams = v.GlobalParams});
  }
  return out;
}

support::Result<std::vector<std::string>> Builder::getOperationTags(const support::Context& ctx,
                                                                    const oas::Operation& op) {
  auto groups = sub().Extensions->GetGroupsWithNode(&op);
  if (!groups) return std::unexpected(groups.error());
  // If the groups extension is present it replaces the tags completely, even with an empty list.
  // Both handleOperation and the filing step call this function, so naming context and groups
  // agree.
  if (groups->second) {
    record(ctx, "groups");
    return groups->first;
  }
  return op.Tags;
}

// Precedence runs from weak to strong: global patterns in list order, where a later match
// overwrites an earlier one, then the operation's own extension. An empty string means no
// override. Patterns are compiled even if the operation has its own name, so an invalid one fails
// regardless.
support::Result<std::string> Builder::methodNameOverride(const support::Context& ctx, const oas::Operation& op,
                                                         std::string_view operationID,
                                                         const std::vector<extensions::NameOverride>& overrides) {
  auto own = sub().Extensions->HandleOperationMethodNameExtension(&op);
  if (!own) return std::unexpected(own.error());
  std::string result;
  for (const extensions::NameOverride& o : overrides) {
    if (o.OperationId.empty()) continue;
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(8 << 20);
    RE2 pattern(o.OperationId, options);
    if (!pattern.ok()) {
      return std::unexpected(errors::MakeError(errors::ValidationError{
          .Message = support::Sprintf("invalid operationId pattern %q in x-vantorel-name-override: %s", o.OperationId,
                                      pattern.error()),
          .Node = o.Node,
          .Severity = errors::SeverityError}));
    }
    // The match is not anchored: "get" also hits "widgetList", so a pattern for one operation
    // needs ^ and $. The piece is built from pointer and length because a string_view need not end
    // in NUL.
    if (RE2::PartialMatch(re2::StringPiece(operationID.data(), operationID.size()), pattern)) {
      result = o.GlobalMethodNameOverride;
    }
  }
  if (*own) {
    record(ctx, "nameOverrides");
    result = (*own)->Name;
  }
  return result;
}

// ---- per-operation options ------------------------------------------------------------------------

support::Result<std::int64_t> Builder::getMaxMethodParams(const support::Context& ctx, const oas::Operation& op,
                                                          const handlePathsParams& params) {
  // An unsupported feature gives 0. Where it is supported, the value comes from the language
  // configuration, is replaced by the setting in params and then by the operation's own; with none
  // of the three it stays 0.
  if (!isSupported(ctx, "flattening")) return 0;
  std::int64_t result = 0;
  std::int64_t configured = 4;
  if (auto v = config().GetLanguageConfigValue("maxMethodParams")) {
    auto n = pd::IntOf(*v);
    if (!n) return std::unexpected(support::Errorf("maxMethodParams must be an int or int64, got %s", pd::TypeName(*v)));
    configured = *n;
    result = *n;
  }
  bool overridden = false;
  if (params.MaxMethodParams) {
    result = *params.MaxMethodParams;
    overridden = true;
  }
  auto own = sub().Extensions->GetMaxMethodParams(op.Extensions.get());
  if (!own) return std::unexpected(own.error());
  if (*own) {
    result = **own;
    overridden = true;
  }
  // The notice is for a configured number other than 4: with 6 in the configuration and 2 on the
  // operation the result is 2 and the notice appears; with 4 configured, or nothing, the override
  // passes silently.
  if (overridden && configured != 4) {
    logging::From(ctx)->Info(
        support::Sprintf("maxMethodParams from `gen.yaml` is overridden by the OpenAPI document with the %s extension",
                         std::string(sub().Extensions->GetResolvedName(extensions::Extension::MaxMethodParams))),
        {logging::Int("maxMethodParams", result)});
  }
  return result;
}

support::Result<bool> Builder::requestFlatteningEnabled(const support::Context& ctx, const oas::Operation& op,
                                                        const ast::Request* request, const handlePathsParams& params) {
  if (!isSupported(ctx, "flattening") || !isSupported(ctx, "flatRequests")) return false;
  // A request that may be missing or null has to remain one argument, because separate fields
  // could not express that it is absent. This holds whatever the settings below say.
  if (request && request->Field && (request->Field->Optional || request->Field->Nullable)) return false;
  bool configured = false;
  if (auto v = config().GetLanguageConfigValue("flattenRequests")) {
    const bool* b = v->As<bool>();
    if (!b) {
      return std::unexpected(support::Errorf("%s must be a boolean, got %s", "flattenRequests", pd::TypeName(*v)));
    }
    configured = *b;
  }
  bool result = params.FlattenRequest ? *params.FlattenRequest : configured;
  bool set = params.FlattenRequest.has_value();
  auto own = sub().Extensions->GetFlattenRequest(op.Extensions.get());
  if (!own) return std::unexpected(own.error());
  if (*own) {
    result = **own;
    set = true;
  }
  if (set && result != configured) {
    logging::From(ctx)->Info(
        support::Sprintf("%s from `gen.yaml` is overridden by the OpenAPI document with the %s extension",
                         "flattenRequests",
                         std::string(sub().Extensions->GetResolvedName(extensions::Extension::FlattenRequest))),
        {logging::Bool("flattenRequests", result)});
  }
  return result;
}

bool Builder::reactQueryHooksFeatureEnabled(const support::Context& ctx) {
  if (!isSupported(ctx, "reactQueryHooks")) return false;
  auto v = config().GetLanguageConfigValue("enableReactQuery");
  if (!v) return false;
  const bool* b = v->As<bool>();
  return b && *b;
}

bool Builder::mcpServerFeatureEnabled(const support::Context& ctx, bool isWebhook, const ast::FieldDef* security) {
  // The switch is tested first so that a project without an MCP server sees none of the warnings
  // below.
  auto v = config().GetLanguageConfigValue("enableMCPServer");
  const bool* on = v ? v->As<bool>() : nullptr;
  if (!on || !*on) return false;
  if (isWebhook) return false;
  if (security) {
    logging::LogWarning(ctx, "mcp tool generation skipped",
                        support::New("per-operation security is not supported in MCP server generation"));
    return false;
  }
  if (!isSupported(ctx, "mcpServer")) return false;
  auto format = getResponseFormat(ctx);
  if (format && *format == "flat") return true;
  bool expected = false;
  // Only the caller that flips the flag from false to true logs; the others see the exchange fail.
  // The method still returns false for all of them, so each operation goes without the feature.
  if (pd::MCPFormatWarned().compare_exchange_strong(expected, true)) {
    logging::LogWarning(ctx, "mcp server generation disabled",
                        support::Errorf("'responseFormat: %s' is not supported yet", format ? *format : std::string()));
  }
  return false;
}

support::Result<std::shared_ptr<ast::SSEOverloadConfig>> Builder::determineSSEOverload(
    const support::Context& ctx, const oas::Operation& op, const document::DocumentInfo* info) {
  using Out = std::shared_ptr<ast::SSEOverloadConfig>;
  auto& ext = *sub().Extensions;
  auto explicitOverload = ext.GetSSEOverload(op.Extensions.get());
  if (!explicitOverload) return std::unexpected(explicitOverload.error());
  // When the extension asks for the overload, an operation that cannot have it fails. With
  // inference the same finding is quiet and yields null, as the document did not ask for it there.
  if (*explicitOverload) {
    auto cfg = ext.OperationCanHaveSSEOverload(ctx, &op, info);
    if (!cfg) return std::unexpected(cfg.error());
    return std::make_shared<ast::SSEOverloadConfig>(ast::SSEOverloadConfig{.In = cfg->In, .Name = cfg->Name});
  }
  if (config().Generation.InferSSEOverload) {
    auto cfg = ext.OperationCanInferSSEOverload(ctx, &op, info);
    if (!cfg) return std::unexpected(cfg.error());
    if (*cfg) return std::make_shared<ast::SSEOverloadConfig>(ast::SSEOverloadConfig{.In = (*cfg)->In, .Name = (*cfg)->Name});
  }
  return Out();
}

}  // namespace generator::generate
