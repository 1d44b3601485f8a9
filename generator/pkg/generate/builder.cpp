// The builder object, the naming listing, and the seams of the subsystems that come later
// (security, public exports, the Terraform provider model).
#include "generator/pkg/generate/ast_builder.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/public_exports.h"
#include "generator/internal/ast/terraform_provider.h"
#include "generator/internal/ast/walk.h"
#include "generator/internal/ast_post_processing/post_processing.h"
#include "generator/internal/buckettypes/bucketer.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/namer/namer.h"
#include "generator/internal/naming/enum_names.h"
#include "generator/internal/naming/resolver.h"
#include "generator/internal/openapi/nestedrefs.h"
#include "generator/internal/openapi/operations.h"
#include "generator/internal/register/register.h"
#include "generator/internal/schemas/schemas.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/encoding.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/tag.h"
#include "support/format.h"
#include "support/text/duration.h"

namespace generator::generate {

namespace builder_detail {

// Stands in for an unset Fixes in Builder::fixes, which returns a reference; the function-local
// static keeps that reference valid for the rest of the run.
const config::FixFlags& NoFixes() {
  static const config::FixFlags none{};
  return none;
}

// Each call makes a fresh object, so a change to one type's extensions cannot show up in another.
// All is set to an empty map rather than left at its default.
std::shared_ptr<ast::TypeDefExtensions> EmptyExtensions() {
  auto ext = std::make_shared<ast::TypeDefExtensions>();
  ext->All = std::map<std::string, support::reflect::AnyValue>{};
  return ext;
}

// The kinds that the naming listing reports; collectTypeNameInfo passes over every other kind of
// type.
bool IsNamedKind(const ast::DataType& t) {
  return t == ast::datatypes::EnumT || t == ast::datatypes::Class || t == ast::datatypes::Error ||
         t == ast::datatypes::Union;
}

// The name in title case without separators: words split at "_", "-", white space and dots
// (a dot between digits stays), at a lower-to-upper change, before the last capital of a run
// followed by a lower-case letter, and after a run of digits.
std::string TitleCase(std::string_view name) {
  // For example, "HTTPServer2go" is cut before the S (a lower-case letter follows it) and after
  // the 2, giving "HTTP", "Server2" and "go", which join as "HttpServer2Go".
  std::vector<std::string> words;
  std::string cur;
  // Empty words are dropped, so leading, trailing or doubled separators add nothing. The clear
  // matters because a moved-from string has unspecified content.
  auto flush = [&] {
    if (!cur.empty()) words.push_back(std::move(cur));
    cur.clear();
  };
  // The character tests are undefined for negative values, which a plain char can hold for
  // non-ASCII bytes, hence the casts.
  auto isUpper = [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; };
  auto isLower = [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; };
  auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // Must come before the separator test, which would otherwise split at this dot: "v1.2" becomes
    // "V1.2", while "v1.x" becomes "V1X".
    if (c == '.' && i > 0 && i + 1 < name.size() && isDigit(name[i - 1]) && isDigit(name[i + 1])) {
      cur += c;
      continue;
    }
    if (c == '_' || c == '-' || c == '.' || std::isspace(static_cast<unsigned char>(c))) {
      flush();
      continue;
    }
    // Boundaries are judged against the last character kept in the current word, so right after a
    // separator there is nothing to compare and no second split.
    if (!cur.empty()) {
      char prev = cur.back();
      if (isUpper(c) && (isLower(prev) || isDigit(prev))) {
        flush();
      } else if (isUpper(c) && isUpper(prev) && i + 1 < name.size() && isLower(name[i + 1])) {
        flush();
      } else if (!isDigit(c) && isDigit(prev)) {
        flush();
      }
    }
    cur += c;
  }
  flush();
  std::string out;
  for (std::string& w : words) {
    for (std::size_t i = 0; i < w.size(); ++i) {
      unsigned char ch = static_cast<unsigned char>(w[i]);
      w[i] = static_cast<char>(i == 0 ? std::toupper(ch) : std::tolower(ch));
    }
    out += w;
  }
  return out;
}

std::string Trimmed(std::string_view s) {
  // The kept text is the half-open range from b to e; for input that is all white space the two
  // meet and the result is empty.
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace builder_detail

namespace abd = builder_detail;

// ---- the builder object ------------------------------------------------------------------------

Builder::Builder(Generator& gen, BuilderLimits l) : g(gen), limits(l) {}
Builder::~Builder() = default;

// The result refers into the configuration when fixes are set there, and otherwise to the shared
// default flags, so callers need no null check.
const config::FixFlags& Builder::fixes() const {
  const auto& f = config().Generation.Fixes;
  if (f) return *f;
  return abd::NoFixes();
}

// The arena belongs to the register, so the register must be set before the first call, and
// TypeDefs made here live only as long as that arena.
ast::Arena& Builder::arena() const { return *sub().Register->Arena; }

// Without a feature service no feature counts as supported, and record below quietly does nothing.
bool Builder::isSupported(const support::Context& ctx, std::string_view feature) const {
  return sub().Features && sub().Features->IsFeatureSupported(ctx, feature);
}

void Builder::record(const support::Context& ctx, std::string_view feature) const {
  if (sub().Features) sub().Features->RecordFeatureUsage(ctx, feature);
}

std::shared_ptr<std::map<std::string, ast::TypeDef*>> Builder::typeCacheFor(const schemas::Params& p) {
  // Each conversion of an operation's body or parameter would otherwise convert every
  // component it reaches again, and the register would fold each new class into the one it
  // already holds; the copies it folded stayed in the run's arena (most of the memory of a
  // document with thousands of operations over one large graph of components).
  if (p.MaxDepth > 0 || (p.Encoding && p.Encoding->Len() > 0)) return nullptr;
  // Conversions inside an error response get no shared cache either, so their types are never
  // mixed with those made for other places.
  if (p.ContextStack && ast::HasFrameOfType(*p.ContextStack, ast::contexttypes::ResponseError.str())) return nullptr;
  // Only conversions that agree on all three parts share a map. With method "json", a request and
  // an empty parameter type, the key is "json|request|".
  const std::string key = p.SerializationMethod + "|" + (p.IsRequest ? "request" : "response") + "|" + p.ParamType;
  auto& cache = typeCaches[key];
  if (!cache) cache = std::make_shared<std::map<std::string, ast::TypeDef*>>();
  return cache;
}

// Safe to repeat: each object is made once and then kept. The namer comes first because the schema
// converter is given a raw pointer to it, and both are given the generator's subsystem, which must
// therefore be set up by then.
void Builder::ensureConverter() {
  if (!namer) namer = std::make_unique<namer::Namer>(g.subsystem.get());
  if (!schemas) schemas = std::make_unique<schemas::Schemas>(sub().Config, g.target, g.subsystem.get(), namer.get());
}

support::Result<Builder::NestingGuard> Builder::enterNesting(std::string_view what,
                                                             const support::yaml::NodePtr& node) {
  // Tested before the count goes up, so a refused call leaves it unchanged. With MaxNesting 3,
  // calls at counts 0, 1 and 2 pass and one at 3 gets a finding located at the node.
  if (nesting_ >= limits.MaxNesting) {
    return std::unexpected(errors::MakeError(errors::ValidationError{
        .Message = support::Sprintf("%s nests deeper than %d levels", std::string(what), limits.MaxNesting),
        .Node = node,
        .Severity = errors::SeverityError}));
  }
  ++nesting_;
  // The guard holds the address of this builder's counter, so it must not outlive the builder.
  return NestingGuard(&nesting_);
}

std::shared_ptr<ast::Pagination> toASTPagination(const extensions::Pagination& p) {
  auto out = std::make_shared<ast::Pagination>();
  out->Type = p.Type.str();
  // Inputs stay unset when the extension gives none, which keeps "absent" distinct from an empty
  // list.
  if (p.Inputs) out->Inputs = support::reflect::AnyValue(*p.Inputs);
  out->Outputs.Results = p.Outputs.Results;
  out->Outputs.NumPages = p.Outputs.NumPages;
  out->Outputs.NextCursor = p.Outputs.NextCursor;
  out->Outputs.NextURL = p.Outputs.NextURL;
  // Runs last because it works on the node whose inputs and outputs were filled in above.
  ast::ComputePaginationDotNotation(out.get());
  return out;
}

// ---- the tree

void Builder::makeTree(const support::Context& ctx, const document::DocumentInfo& doc) {
  // Also makes the converter, so that it exists by the time there is a tree.
  ensureConverter();
  auto& reg = *sub().Register;
  ast::TypeDef* root = arena().New<ast::TypeDef>();
  root->Name = config().Generation.SDKClassName;
  root->Scope = ast::scopes::SDK;
  root->Type = ast::datatypes::Class;
  root->ContextStack = std::make_shared<ast::ContextStack>();
  root->Extensions = abd::EmptyExtensions();
  // The register may fold a type into one it already holds, so the SDK below must use the returned
  // pointer and not the one allocated here.
  root = reg.RegisterType(ctx, root, false);

  auto main = std::make_shared<ast::SDK>();
  main->Type = root;
  main->OutputTests = g.outputTests;
  main->TestGroup = g.testGroup;

  // The tree uses the register's arena, where the root was allocated. Its Components pointer below
  // shares ownership of the register while pointing at the map inside it, so the map stays alive
  // as long as the tree needs it.
  tree = ast::NewAST(reg.Arena);
  tree->MainSDK = main;
  if (doc.Doc) tree->OpenAPIDocument = support::reflect::AnyValue(std::shared_ptr<oas::OpenAPI>(doc.Doc));
  // The register's own map: types registered later appear in it.
  tree->Components = std::shared_ptr<ast::ComponentsMap>(sub().Register, &sub().Register->Types);
  if (!tree->Webhooks) {
    tree->Webhooks = std::make_shared<ast::WebhooksMap>();
    tree->Webhooks->Init();
  }
}

// ---- the naming listing ---------------------------------------------------------------------

std::vector<typeNameInfo> collectTypeNameInfo(ast::AST& tree) {
  // Walks the tree from the main SDK and makes one entry per distinct key, in the order the walk
  // first reaches them. A tree without a main SDK gives an empty listing.
  std::vector<typeNameInfo> out;
  if (!tree.MainSDK) return out;
  std::set<std::string, std::less<>> keys;
  ast::Ancestors ancestors;
  ast::VisitedSet visited;
  // Only a type's first visit counts (its key is kept once), so each node is visited once.
  visited.OncePerNode = true;
  (void)ast::WalkSDK(
      tree, tree.MainSDK.get(), ancestors,
      [&](ast::Node node, const ast::Ancestors& up, ast::AST&) -> support::Error {
        // Returning no error only passes over this node; it does not end the walk.
        if (ast::GetNodeType(node) != "TypeDef") return {};
        ast::TypeDef* t = node.As<ast::TypeDef>();
        if (!abd::IsNamedKind(t->Type)) return {};
        std::string key;
        // Types with a context stack are keyed by registration ID, with a fallback when that
        // cannot be made. The rest, such as an SDK root with an empty stack, are keyed by scope
        // and kind, so two of them alike in both share one entry.
        if (t->ContextStack && !t->ContextStack->empty()) {
          auto id = t->GetRegistrationID();
          key = id ? *id : t->GetRegistrationIDOrType();
        } else {
          key = "scope:" + t->Scope.str() + " type:" + t->Type.str();
        }
        // Different nodes can yield the same key; the first one reached wins, and its depth and
        // description are the ones listed.
        if (!keys.insert(key).second) return {};
        // Only TypeDef ancestors count, so fields and other nodes in between add no indentation.
        std::int64_t depth = 0;
        for (const ast::Node& a : up)
          if (ast::GetNodeType(a) == "TypeDef") ++depth;
        std::string description;
        if (t->Type == ast::datatypes::EnumT) {
          // The conditional yields a temporary, whose life the reference extends, so this is a
          // copy and also works when Enum is null. Values a, b, c and d give "enum: a, b, c ...".
          const auto& values = t->Enum ? t->Enum->Values : std::vector<std::string>{};
          if (values.empty()) {
            description = "enum";
          } else {
            description = "enum: ";
            for (std::size_t i = 0; i < values.size() && i < 3; ++i) description += (i ? ", " : "") + values[i];
            if (values.size() > 3) description += " ...";
          }
        } else if (t->Type == ast::datatypes::Class) {
          const ast::Fields& fields = t->FieldList();
          if (fields.empty()) {
            description = "empty";
          } else {
            for (std::size_t i = 0; i < fields.size() && i < 3; ++i) {
              const ast::FieldDef* f = fields[i];
              std::string typeText;
              // A component is shown by its name, another type by its kind, and a field without a
              // type leaves the part after the colon empty.
              if (f->Type) typeText = f->Type->IsComponent ? f->Type->Name : f->Type->Type.str();
              description += (i ? ", " : "") + support::Sprintf("%s: %s", f->Name, typeText);
            }
            if (fields.size() >= 4) description += " ...";
          }
          if (t->Scope == ast::scopes::SDK) description = "SDK " + description;
        } else {
          description = t->Type.str();
        }
        std::string label = t->ItemType ? std::string("array") : abd::TitleCase(t->Name);
        if (abd::Trimmed(label).empty()) label.clear();
        typeNameInfo info;
        info.Name = t->Name;
        info.Description = description;
        info.Depth = depth;
        info.ID = key;
        // One space per level: at depth 2, a class named "pet_owner" without fields reads "
        // PetOwner (empty)".
        info.NameWithDepth = std::string(static_cast<std::size_t>(depth), ' ') + label;
        if (!description.empty()) info.NameWithDepth += " (" + description + ")";
        info.Scope = t->Scope.str();
        // A plain pointer into the tree's types, so an entry must not be used after their arena is
        // gone.
        info.Type = t;
        out.push_back(std::move(info));
        return {};
      },
      visited);
  return out;
}

// ---- seams of later subsystems -----------------------------------------------------------------

support::reflect::AnyValue Builder::BuildPublicExports(const support::Context& ctx, ast::AST& tree) {
  // A null result becomes an empty value rather than a value holding a null pointer.
  auto exports = ast::BuildPublicExports(ctx, &tree);
  if (!exports) return {};
  return support::reflect::AnyValue(std::move(exports));
}

support::Error Builder::generateTerraformAST(const support::Context& ctx, ast::AST& tree) {
  // Other targets return at once, leaving the tree untouched and without an error.
  if (g.target.Target != "terraform") return {};
  const auto start = std::chrono::steady_clock::now();
  g.log->Debug("starting generateTerraformAST");
  instrument::ScopedSpan span(g.tracer.get(), "Generator.generateTerraformAST");
  // A configuration without a "terraform" section reads as empty settings.
  ast::TerraformSettings settings;
  auto section = config().GetLanguageConfig("terraform");
  // A failed lookup is an error, whereas a lookup that succeeds with a null section keeps the
  // empty settings.
  if (!section) return section.error();
  if (*section) settings = (*section)->Cfg;
  auto provider = ast::BuildTerraformProvider(logging::WithLogger(ctx, g.log), tree, settings);
  if (!provider) return provider.error();
  g.log->Debug(support::Sprintf("generateTerraformAST completed in '%s'",
                                support::text::FormatDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now() - start))));
  // Set only once the provider was built, so after any error above the tree keeps its earlier
  // value.
  tree.TerraformProvider = support::reflect::AnyValue(*provider);
  return {};
}

// ---- the name resolver of the run ---------------------------------------------------------------

namespace builder_detail {

// Keeps no state: each call builds its own resolver from the generator's configuration and works
// on the types in its register, so types must be registered before names are resolved.
class RegisterNameResolver final : public NameResolver {
 public:
  support::Error ResolveNames(const support::Context& ctx, Generator& g, const ImportSettings& imports,
                              bool keepDocumentOrder) override {
    const std::string& t = g.target.Target;
    // Stays null for targets other than the three below, and the resolver then gets no enum namer.
    std::unique_ptr<naming::EnumNamer> enums;
    if (t == "go" || t == "terraform" || t == "mockserver") enums = std::make_unique<naming::goEnumNamer>();
    naming::Resolver resolver(*g.subsystem->Config, std::move(enums));
    configuration::ImportConfig config{
        .Option = configuration::ImportOption(imports.Option), .Paths = imports.Paths, .Relative = imports.Relative};
    resolver.ResolveNames(ctx, *g.subsystem->Register, config, keepDocumentOrder, false);
    return {};
  }
};

}  // namespace builder_detail

std::shared_ptr<NameResolver> NewNameResolver() { return std::make_shared<builder_detail::RegisterNameResolver>(); }

}  // namespace generator::generate
