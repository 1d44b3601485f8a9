// The AST build driver: the fixed order of the handlers, the grouping of operations into
// sub-SDKs, the registration check, the used data types, the naming listing, and the seams of
// the subsystems that come later (security, public exports, the Terraform provider model).
#include "generator/pkg/generate/ast_builder.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <unordered_set>

#include "generator/internal/ast/public_exports.h"
#include "generator/internal/ast/walk.h"
#include "generator/internal/ast_post_processing/post_processing.h"
#include "generator/internal/buckettypes/bucketer.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/namer/namer.h"
#include "generator/internal/openapi/nestedrefs.h"
#include "generator/internal/openapi/operations.h"
#include "generator/internal/register/register.h"
#include "generator/internal/schemas/schemas.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/tag.h"
#include "support/format.h"
#include "support/text/duration.h"

namespace generator::generate {

namespace ast_builder_detail {

// Reads the steady clock, so a change of the system time during a build cannot distort the logged
// duration.
std::string Elapsed(std::chrono::steady_clock::time_point start) {
  return support::text::FormatDuration(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start));
}

// Makes a new object at each call, so extensions written to one type do not show up on another.
// `All` is assigned an empty map.
std::shared_ptr<ast::TypeDefExtensions> EmptyExtensions() {
  auto ext = std::make_shared<ast::TypeDefExtensions>();
  ext->All = std::map<std::string, support::reflect::AnyValue>{};
  return ext;
}

// The kinds `checkFinishedAST` looks up in the register. Types of other kinds still count as used
// types but skip the lookup.
bool IsNamedKind(const ast::DataType& t) {
  return t == ast::datatypes::EnumT || t == ast::datatypes::Class || t == ast::datatypes::Error ||
         t == ast::datatypes::Union;
}

// The first tag with exactly this name wins, and null entries are passed over. The result points
// into the document, which must outlive it; null means the document declares no such tag.
const oas::Tag* FindTag(const oas::OpenAPI& doc, std::string_view name) {
  for (const auto& t : doc.Tags)
    if (t && t->Name == name) return t.get();
  return nullptr;
}

}  // namespace ast_builder_detail

namespace abd = ast_builder_detail;

// ---- the driver -------------------------------------------------------------------------------

support::Result<std::shared_ptr<ast::AST>> Builder::GenerateAST(const support::Context& parent,
                                                                const document::DocumentInfo& doc,
                                                                AnalyticsData& facts) {
  auto start = std::chrono::steady_clock::now();
  g.log->Debug("starting generateAST");
  instrument::ScopedSpan span(g.tracer.get(), "Generator.generateAST");
  // Common exit for failures: the error goes on the span first and is moved into the result
  // second, since after the move there would be nothing left to record.
  auto fail = [&](support::Error err) -> support::Result<std::shared_ptr<ast::AST>> {
    span.RecordError(err);
    return std::unexpected(std::move(err));
  };
  const support::Context& ctx = parent;
  if (!doc.Doc) return fail(support::New("no document to build the AST from"));
  const oas::OpenAPI& d = *doc.Doc;
  auto& ext = *sub().Extensions;

  // 2. extension-name rewrites
  {
    // An absent extension map is replaced by an empty one, so the rewrite step always gets a map.
    // It runs before the other extension readers below.
    std::shared_ptr<const extensions::ExtensionMap> docExt = d.Extensions;
    if (!docExt) docExt = std::make_shared<extensions::ExtensionMap>();
    if (support::Error err = ext.HandleRewriteExtension({extensions::WithDocumentExtensions(docExt)})) return fail(err);
  }
  // 3. the converter
  schemas.reset();
  namer.reset();
  // `ensureConverter` makes only what does not exist yet, so without the two resets a second build
  // on this `Builder` would go on with the converter and namer of the first.
  ensureConverter();
  // 4.
  record(ctx, "core");
  if (isSupported(ctx, "envVarSecurityUsage")) record(ctx, "envVarSecurityUsage");
  // 5. the run's nested-reference registry
  if (!fixes().SharedNestedComponentsJan2026 && sub().NestedReferences) {
    sub().NestedReferences->Clear();
    openapi::PopulateFromDocument(ctx, &doc, *sub().NestedReferences);
  }
  // 6.
  tree.reset();
  // The caches hold plain pointers to types of an earlier build. They are emptied together with
  // the tree, so no conversion of this build can pick up a type made for the last one.
  typeCaches.clear();
  makeTree(ctx, doc);
  // 7.
  if (auto c = handleDocumentComments(ctx, d, *tree); !c) return fail(c.error());
  // 8.
  auto security = handleGlobalSecurity(ctx, doc, *tree);
  if (!security) return fail(security.error());
  // 9.
  auto servers = handleGlobalServers(ctx, d.Servers, tree.get());
  if (!servers) return fail(servers.error());
  if (*servers) {
    facts.ServerURL = (*servers)->GetDefaultURL(false);
    // With no default URL the first listed server's URL is taken as it stands; with an empty
    // server list `ServerURL` stays empty.
    if (facts.ServerURL.empty() && !(*servers)->Servers.empty()) facts.ServerURL = (*servers)->Servers.front()->URL;
    record(ctx, "globalServerURLs");
  }
  // 10.
  std::optional<std::int64_t> timeout;
  // Where the target lacks the feature the extension is not read here at all: `timeout` stays
  // unset for the paths step, whatever the document says.
  if (isSupported(ctx, "operationTimeout")) {
    auto t = ext.HandleGlobalTimeoutExtension(&d);
    if (!t) return fail(t.error());
    timeout = *t;
    if (timeout) record(ctx, "operationTimeout");
  }
  // 11.
  bool defaultRetries = isSupported(ctx, "defaultEnabledRetries");
  // Recorded on the target's support alone, whereas "retries" below is recorded only when the
  // reader gives a global retry configuration. The flag is also handed to that reader.
  if (defaultRetries) record(ctx, "defaultEnabledRetries");
  auto retries = ext.HandleGlobalRetryExtension(&d, defaultRetries);
  if (!retries) return fail(retries.error());
  if (*retries) record(ctx, "retries");
  // 12.
  auto overrides = ext.HandleGlobalNameOverrideExtensions(&d);
  if (!overrides) return fail(overrides.error());
  if (!overrides->empty()) record(ctx, "nameOverrides");
  // 13.
  auto globals = handleGlobals(ctx, d, tree.get(), *overrides, &doc);
  if (!globals) return fail(globals.error());
  if (*globals) record(ctx, "globals");
  // 14.
  auto maxParams = ext.GetMaxMethodParams(d.Extensions.get());
  if (!maxParams) return fail(maxParams.error());
  auto flatten = ext.GetFlattenRequest(d.Extensions.get());
  if (!flatten) return fail(flatten.error());
  // 15.
  handlePathsParams params;
  params.Paths = d.Paths;
  params.SecuritySchemes = security->Schemes;
  params.GlobalSecurity = security->Security;
  params.GlobalNameOverrides = *overrides;
  params.GlobalRetries = *retries;
  params.GlobalTimeout = timeout;
  params.AnalyticsData = &facts;
  params.Globals = *globals;
  params.MaxMethodParams = *maxParams;
  params.FlattenRequest = *flatten;
  params.DocInfo = &doc;
  // 16.
  MemoryMark("ast: document");
  // The groups are kept aside here and filed into SDKs by `groupOperations` in step 19, which is
  // why the test for an empty SDK tree has to wait until step 20.
  auto groups = handlePaths(ctx, params);
  if (!groups) return fail(groups.error());
  MemoryMark("ast: paths");
  // 17.
  auto webhooks = handleWebhooks(ctx, doc, params);
  if (!webhooks) return fail(webhooks.error());
  tree->Webhooks = *webhooks;
  // 18.
  if (support::Error err = handleComponents(ctx, doc, *tree)) return fail(err);
  MemoryMark("ast: components");
  // 19.
  if (support::Error err = groupOperations(ctx, doc, **groups)) return fail(err);
  // 20.
  bool anyOperation = !tree->MainSDK->Operations.empty() || ast::HasOperations(tree->MainSDK->SubSDKs);
  // A document with webhooks alone passes; one with neither operations nor webhooks fails.
  // `Webhooks` is null when the document has none, so the pointer is tested before its length.
  if (!anyOperation && (!tree->Webhooks || tree->Webhooks->Len() == 0)) {
    return fail(errors::MakeError(
        errors::ValidationError{.Message = "no valid methods or webhooks found", .Severity = errors::SeverityError}));
  }
  // 21.
  if (isSupported(ctx, "tagBasedOrdering") && !d.Tags.empty()) {
    const auto& languages = config().Languages;
    if (auto it = languages.find(g.target.Target); it != languages.end()) {
      if (auto key = it->second.Cfg.find("maintainTagBasedOrdering"); key != it->second.Cfg.end()) {
        // The setting counts only when it holds a boolean true; a missing key or a value of
        // another type leaves the sub-SDKs in the order grouping made them.
        if (const bool* on = key->second.As<bool>(); on && *on) {
          std::vector<ast::Tag> tags;
          for (const auto& t : d.Tags)
            if (t) tags.push_back(ast::Tag{.Name = t->Name});
          tree->MainSDK->SortSubSDKsByTags(tags);
        }
      }
    }
  }
  // 22.
  if (support::Error err = ast_post_processing::RunPostProcessing(ctx, *tree, *sub().Register, *sub().Cycles,
                                                                  sub().Config.get(), doc.SchemaPath)) {
    return fail(err);
  }
  // Logged before naming, bucketing and the Terraform step, so the time shown leaves those out.
  g.log->Debug(support::Sprintf("generateAST completed in '%s'", abd::Elapsed(start)));
  // 23, 24 and the test of step 26: one walk of the finished AST (naming and bucketing change
  // neither the types reached nor their transformations).
  MemoryMark("ast: post-processed");
  // Runs for validation-only builds too, so `UsedTypes` and the registration warnings do not
  // depend on the naming block below. The result is kept for step 26.
  bool usesJq = checkFinishedAST(ctx);
  // 25.
  if (!g.validationOnly) {
    // The wrapper holds a shared pointer to this same tree, not a copy of the AST, so what the
    // resolver changes through it is seen by the bucketing that follows.
    AST wrapper{.Model = support::reflect::AnyValue(tree)};
    if (support::Error err = g.resolveNames(ctx, wrapper)) return fail(err);
    MemoryMark("ast: named");
    buckettypes::Bucketer bucketer({.Config = sub().Config.get(),
                                    .Sanitizer = sub().Sanitizer.get(),
                                    .Target = g.target.Target,
                                    .CollectGlobalsAndServersModels = nullptr});
    // The reserved names and the split settings must be in place before `BucketTypes` runs.
    bucketer.SetReservedModelFileNames(g.reservedModelFileNames);
    bucketer.SetSplitThresholds(g.splitModelThreshold, g.splitModelChunkSize);
    auto bucketed = bucketer.BucketTypes(ctx, *tree);
    if (!bucketed) return fail(bucketed.error());
    MemoryMark("ast: bucketed");
    // Both halves of the pair are stored before `BuildPublicExports` is called, so it gets a tree
    // that already carries its buckets.
    tree->BucketedTypes = bucketed->first;
    tree->OperationServers = bucketed->second;
    tree->PublicExports = BuildPublicExports(ctx, *tree);
    // Two null tests are needed: `As` gives null when the value holds another type, and the shared
    // pointer it finds may itself be empty.
    if (const auto* exports = tree->PublicExports.As<std::shared_ptr<ast::PublicExports>>();
        exports && *exports && (g.target.Target == "python" || g.target.Target == "typescript")) {
      bool resources = false;
      if (auto v = config().GetLanguageConfigValue("imports")) {
        if (const auto* ic = v->As<configuration::ImportConfig>()) {
          auto it = ic->Paths.find("resources");
          // A "resources" entry with an empty path counts as not configured.
          resources = it != ic->Paths.end() && !it->second.empty();
        }
      }
      if ((*exports)->HasExplicitExports() || resources) record(ctx, "publicExports");
    }
    if (g.target.Target == "typescript") {
      if (auto v = config().GetLanguageConfigValue("methodSignature")) {
        if (const std::string* s = configuration::TextOf(*v); s && *s == "params-object") record(ctx, "methodSignatures");
      }
    }
  }
  // 26.
  if (usesJq && isSupported(ctx, "transformJq")) record(ctx, "transformJq");
  // 27.
  if (support::Error err = generateTerraformAST(ctx, *tree)) {
    return fail(support::Errorf("failed to prepare Terraform generation: %w", err));
  }
  return tree;
}

// ---- grouping into sub-SDKs ------------------------------------------------------------------

support::Result<std::pair<std::shared_ptr<ast::SDK>, bool>> Builder::getOrCreateSubSDK(
    const support::Context& ctx, std::string_view name, std::string_view group, SubSDKTable& table,
    const ast::ContextStack& stack) {
  // The type is made and registered before the table is searched, because the identifier is
  // computed from an SDK that already has its name, group and type. A hit therefore leaves a spare
  // type, dealt with below.
  ast::TypeDef* t = arena().New<ast::TypeDef>();
  t->ContextStack = std::make_shared<ast::ContextStack>(stack);
  t->Extensions = abd::EmptyExtensions();
  t->Name = std::string(name);
  t->Scope = ast::scopes::SDK;
  t->Type = ast::datatypes::Class;
  // The register may answer with a different type from the one passed in, so only the returned
  // pointer is used from here on.
  t = sub().Register->RegisterType(ctx, t, false);

  auto sdk = std::make_shared<ast::SDK>();
  sdk->FieldName = std::string(name);
  sdk->Group = std::string(group);
  sdk->Type = t;
  bool fix = fixes().NameResolutionFeb2025;
  auto id = sdk->ID(fix);
  if (!id) return std::unexpected(id.error());
  if (auto it = table.find(*id); it != table.end()) {
    // On a hit the type just registered is surplus and, with the fix on, is taken out again. The
    // comparison matters: if the register gave back the very type the existing SDK uses, removing
    // it would unregister a type still in use.
    if (fix && t != it->second->Type) sub().Register->UnregisterType(t);
    return std::make_pair(it->second, false);
  }
  table.emplace(*id, sdk);
  // True tells the caller to attach the new SDK to its parent; this method only enters it in the
  // table.
  return std::make_pair(sdk, true);
}

// Each group takes one of four ways: the unnamed group goes to the main SDK; a group in `kinded`
// goes there too, without repeats; a dotted path on a target with multi-level tagging becomes a
// chain of nested SDKs; anything else becomes one SDK directly under the main one. Groups are
// taken in key order, which decides the order sub-SDKs are created in.
support::Error Builder::groupOperations(const support::Context& ctx, const document::DocumentInfo& doc,
                                        OperationGroups& groups) {
  const oas::OpenAPI& d = *doc.Doc;
  SubSDKTable table;
  std::map<std::string, std::string> tagPaths = openapi::BuildTagPathMap(d.Tags);
  std::set<std::string, std::less<>> kinded;
  for (const auto& t : d.Tags) {
    // A tag with no kind, an empty kind or the kind "nav" still makes a sub-SDK; any other kind
    // sends its operations to the main SDK.
    if (t && t->Kind && !t->Kind->empty() && *t->Kind != "nav") kinded.insert(t->Name);
  }
  // Shared by all groups in `kinded`: an operation filed under two such tags reaches the main SDK
  // once, through the first. Other groups neither consult nor fill it.
  std::unordered_set<std::string> seen;
  ast::SDK& main = *tree->MainSDK;
  bool multiLevel = isSupported(ctx, "multiLevelTagging");
  bool cli = g.target.Target == "cli";

  std::vector<std::string> keys;
  groups.Keys()([&](const std::string& k) {
    keys.push_back(k);
    // Returning true keeps the iteration going; false would end it early.
    return true;
  });
  for (const std::string& group : keys) {
    auto [ops, present] = groups.Get(group);
    if (!present) continue;
    if (group.empty()) {
      main.AddOperations(ops);
      continue;
    }
    if (kinded.contains(group)) {
      std::vector<ast::Operation> kept;
      for (const ast::Operation& op : ops) {
        if (seen.insert(op.ID).second) kept.push_back(op);
      }
      main.AddOperations(kept);
      continue;
    }
    auto comment = handleTagComments(ctx, abd::FindTag(d, group));
    if (!comment) return comment.error();
    // An empty comment must not overwrite one already set, since two groups can lead to the same
    // SDK.
    bool hasComment = *comment && !(*comment)->IsEmpty();
    std::string path = group;
    // If the map gives "store.pets" for the group "pets", the operations go to `pets` under
    // `store`. The comment above is still looked up by the group's own name.
    if (auto it = tagPaths.find(group); it != tagPaths.end()) path = it->second;
    // A path such as ".." has no names to split into, so it is kept whole as one flat SDK name.
    bool dotsOnly = std::all_of(path.begin(), path.end(), [](char c) { return c == '.'; });
    if (multiLevel && path.find('.') != std::string::npos && !dotsOnly) {
      std::vector<std::string> parts;
      std::size_t from = 0;
      // For "a.bc" the first pass finds the dot at 1, adds "a" and goes on from 2; the second
      // finds no dot, adds "bc" and stops.
      while (true) {
        std::size_t dot = path.find('.', from);
        parts.push_back(path.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos) break;
        from = dot + 1;
      }
      ast::SDK* parentSDK = &main;
      std::string joined;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        // For "a.b.c" the groups are "a", "a.b" and "a.b.c", while the names are "a", "b" and "c".
        // A later path "a.b.d" asks for the same first two levels again and adds only its last.
        joined = i == 0 ? parts[i] : joined + "." + parts[i];
        auto got = getOrCreateSubSDK(ctx, parts[i], joined, table, parentSDK->ChildContextStack());
        if (!got) return got.error();
        auto [sdk, created] = *got;
        // An SDK found in the table already hangs under its parent; adding it again would list it
        // twice.
        if (created) {
          parentSDK->SubSDKs.push_back(sdk);
          // Only the levels above the last are handled here, as the last gets the group's comment
          // after the loop. The tag is looked up by the bare part, such as "store" for
          // "store.pets".
          if (cli && i + 1 < parts.size()) {
            auto own = handleTagComments(ctx, abd::FindTag(d, parts[i]));
            if (!own) return own.error();
            if (*own && !(*own)->IsEmpty()) sdk->Comments = *own;
          }
        }
        // The plain pointer stays valid because the table and the parent's list both own the SDK.
        // The next level takes its context stack from it.
        parentSDK = sdk.get();
      }
      parentSDK->AddOperations(ops);
      if (hasComment) parentSDK->Comments = *comment;
    } else {
      // Name and group are both the whole path, so without multi-level tagging "store.pets" is one
      // SDK whose name contains the dot.
      auto got = getOrCreateSubSDK(ctx, path, path, table, main.ChildContextStack());
      if (!got) return got.error();
      auto [sdk, created] = *got;
      if (created) main.SubSDKs.push_back(sdk);
      sdk->AddOperations(ops);
      if (hasComment) sdk->Comments = *comment;
    }
  }
  return {};
}

// ---- checks over the finished AST --------------------------------------------------------------

bool Builder::checkFinishedAST(const support::Context& ctx) {
  auto& reg = *sub().Register;
  tree->UsedTypes.clear();
  bool jq = false;
  // Every step below is the same at each visit of a type (sets, and warnings kept once by
  // their text), so each node is visited once.
  (void)ast::WalkOnce(*tree, [&](ast::Node node, const ast::Ancestors&, ast::AST& a) -> support::Error {
    if (node.Kind() != ast::NodeKind::TypeDef) return {};
    ast::TypeDef* t = node.As<ast::TypeDef>();
    // Noted before the filters below, so types that skip the registration check are listed as
    // well.
    a.UsedTypes[t->Type.str()] = true;
    if (t->Extensions && ((t->Extensions->TransformFromAPI && t->Extensions->TransformFromAPI->Type == "jq") ||
                          (t->Extensions->TransformToAPI && t->Extensions->TransformToAPI->Type == "jq"))) {
      jq = true;
    }
    // The registration check is skipped without a warning logger, for unnamed kinds and for types
    // with no context stack.
    if (!g.warningLogger || !abd::IsNamedKind(t->Type) || !t->ContextStack) return {};
    auto id = t->GetRegistrationID();
    // A type whose identifier cannot be computed is passed over. The check only warns: the
    // callback returns no error on any path, so the walk's result is dropped.
    if (!id) return {};
    auto [held, found] = reg.Types.Get(*id);
    // Compares addresses, not contents: a different object held under the same identifier gives
    // "not registered properly", and no entry at all gives "not registered".
    if (!found || held != t) {
      std::string name = t->OriginalName.empty() ? t->Name : t->OriginalName;
      if (!found) {
        g.warningLogger->LogWarning(ctx, "type not registered", support::Errorf("%q not registered", name));
      } else {
        g.warningLogger->LogWarning(ctx, "type not registered properly",
                                    support::Errorf("%q not registered properly", name));
      }
    }
    return {};
  });
  return jq;
}

// ---- the generator's AST builder ---------------------------------------------------------------

namespace ast_builder_detail {

// Holds no state of its own. Example calculation gets a fresh `Builder` with no tree or converter
// from the earlier build, so it works from the AST it is handed.
class DefaultASTBuilder final : public ASTBuilder {
 public:
  support::Result<ASTPtr> GenerateAST(const support::Context& ctx, Generator& g, const document::DocumentInfo& doc,
                                      AnalyticsData& facts) override {
    Builder b(g);
    auto built = b.GenerateAST(ctx, doc, facts);
    if (!built) return std::unexpected(built.error());
    auto out = std::make_shared<AST>();
    // The stored type must stay `std::shared_ptr<ast::AST>`, the one `PreCalculateExamples` asks
    // for; with another type that method would find nothing and return without an error.
    out->Model = support::reflect::AnyValue(*built);
    return out;
  }
  support::Error PreCalculateExamples(const support::Context& ctx, Generator& g, AST& tree) override {
    auto* built = tree.Model.As<std::shared_ptr<ast::AST>>();
    // A model of another type or an empty pointer means there is nothing to do, not a failure.
    if (!built || !*built) return {};
    Builder b(g);
    return b.preCalculateExamples(ctx, built->get());
  }
};

}  // namespace ast_builder_detail

std::shared_ptr<ASTBuilder> NewASTBuilder() { return std::make_shared<ast_builder_detail::DefaultASTBuilder>(); }

}  // namespace generator::generate
