// The merge entry points, the pipeline and the small merges (version, info, servers,
// parameters, webhooks).
#include "cli/pkg/merge/merge.h"

#include <sstream>

#include "cli/internal/log/log.h"
#include "cli/internal/utils/utils.h"
#include "cli/pkg/merge/internal.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/inline.h"
#include "openapi/openapi/inline_fs.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/server.h"
#include "openapi/yml/config.h"
#include "support/format.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/reflect/reflect.h"
#include "support/text/semver.h"
#include "support/text/strings.h"
#include "support/yaml/yaml.h"

namespace cli::merge {

namespace fs = support::fs;
namespace rf = support::reflect;

namespace {

// The whole of a regular file no larger than a document may be: a FIFO or a device would
// never end, a folder is no document.
support::Result<std::string> ReadInput(const std::string& path) { return fs::ReadRegularFile(fs::OS(), path); }

void Append(Warnings& to, const Warnings& from) { to.insert(to.end(), from.begin(), from.end()); }

// Gives the text that two parameters are matched by: "in=query|name=id" for an inline parameter,
// "$ref=" and the reference text otherwise. The different prefixes keep an inline parameter from
// matching a reference, and a null or empty entry gives "", so two such entries match each other.
std::string ParameterKey(const std::shared_ptr<oa::ReferencedParameter>& p) {
  if (!p) return "";
  if (p->Object) return "in=" + p->Object->In.str() + "|name=" + p->Object->Name;
  if (p->IsReference()) return "$ref=" + p->GetReference();
  return "";
}

// Notes which input brought each operation of one webhook, under "name|method", so that its
// operation id can later take that input's suffix. An existing key is overwritten: the last input
// to bring the method counts.
void RegisterWebhooks(mergeState& state, const std::shared_ptr<oa::PathItemMap>& hooks, const std::string& name,
                      const std::string& ns, int counter) {
  if (!hooks) return;
  auto [w, found] = hooks->Get(name);
  // A webhook without an object, such as an unresolved reference, has no operations to record.
  if (!found || !w || !w->Object || !w->Object->Map) return;
  w->Object->Map->All()([&](const oa::HTTPMethod& m, const std::shared_ptr<oa::Operation>&) {
    state.webhookTracker[name + "|" + m.str()] = {ns, counter};
    return true;
  });
}

void RegisterAllWebhooks(mergeState& state, const std::shared_ptr<oa::PathItemMap>& hooks, const std::string& ns,
                         int counter) {
  if (!hooks) return;
  hooks->Keys()([&](const std::string& name) {
    RegisterWebhooks(state, hooks, name, ns, counter);
    return true;
  });
}

}  // namespace

std::string derefStr(const std::optional<std::string>& s) { return s.value_or(""); }

// Joins two texts after trimming both. "A" and "  A " give "A", "A" and "B" give "A\nB", and a
// blank side yields the other one. Two blank sides give nullopt rather than an empty string, so
// the field stays absent.
std::optional<std::string> appendStrPtrs(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  const std::string x(support::text::TrimSpace(derefStr(a))), y(support::text::TrimSpace(derefStr(b)));
  if (!x.empty() && !y.empty() && x != y) return x + "\n" + y;
  if (!x.empty()) return x;
  if (!y.empty()) return y;
  return std::nullopt;
}

// The incoming document wins for title, version, terms, contact, license and extensions, even
// where it leaves them empty. Summary and description are joined instead, which needs the merged
// document's old texts as well as the incoming ones.
void mergeInfo(oa::Info& merged, oa::Info& incoming) {
  auto summary = appendStrPtrs(merged.Summary, incoming.Summary);
  auto description = appendStrPtrs(merged.Description, incoming.Description);
  merged.Title = incoming.Title;
  merged.Version = incoming.Version;
  merged.TermsOfService = incoming.TermsOfService;
  merged.Contact = incoming.Contact;
  merged.License = incoming.License;
  merged.Extensions = incoming.Extensions;
  merged.Summary = std::move(summary);
  merged.Description = std::move(description);
}

// A current version that does not parse is given up for whatever comes in, parsable or not.
// Otherwise the incoming one must parse and be strictly greater: "3.1" against "3.1.0" is a tie
// and keeps the current text.
bool takeIncomingVersion(std::string_view current, std::string_view incoming) {
  using support::text::SemVerMode;
  auto cur = support::text::ParseSemVer(current, SemVerMode::Permissive);
  if (!cur) return true;
  auto in = support::text::ParseSemVer(incoming, SemVerMode::Permissive);
  return in && *in > *cur;
}

// Returns the list for the merged document and, second, the later list when the two must stay
// apart. The second part is filled only if `keepApart` is set, both lists have entries and no URL
// is shared; the first is then empty, and the caller has to place both lists itself.
std::pair<std::vector<std::shared_ptr<oa::Server>>, std::vector<std::shared_ptr<oa::Server>>> mergeServers(
    std::vector<std::shared_ptr<oa::Server>> earlier, std::vector<std::shared_ptr<oa::Server>> later, bool keepApart) {
  if (earlier.empty()) return {std::move(later), {}};
  if (later.empty()) return {std::move(earlier), {}};
  auto url = [](const std::shared_ptr<oa::Server>& s) { return s ? s->URL : std::string(); };
  if (keepApart) {
    bool shared = false;
    for (const auto& l : later)
      for (const auto& e : earlier) shared = shared || url(l) == url(e);
    if (!shared) return {{}, std::move(later)};
  }
  // A server with a known URL is replaced where it stands, others go to the end: U1, U2 with a
  // later U2, U3 gives U1, the later U2, U3. Appended servers are searched too, so of two later
  // entries with one URL the last stays.
  for (auto& l : later) {
    auto it = std::find_if(earlier.begin(), earlier.end(), [&](const auto& e) { return url(e) == url(l); });
    if (it != earlier.end()) *it = l;
    else earlier.push_back(l);
  }
  return {std::move(earlier), {}};
}

// Operations with servers of their own keep them. The others receive copies of the pointers, so
// they share the same Server objects, and a change to one server shows in each of these
// operations.
void setOperationServers(oa::OpenAPI& doc, const std::vector<std::shared_ptr<oa::Server>>& servers) {
  ForEachOperation(PathMap(doc), [&](const std::string&, const std::string&, const std::shared_ptr<oa::Operation>& op) {
    if (op->Servers.empty()) op->Servers = servers;
  });
}

// Follows the pattern of mergeServers, with ParameterKey in place of the URL: a match is replaced
// in its old position, a new parameter goes to the end, and an empty side yields the other list
// whole.
std::vector<std::shared_ptr<oa::ReferencedParameter>> mergeParameters(
    std::vector<std::shared_ptr<oa::ReferencedParameter>> earlier,
    std::vector<std::shared_ptr<oa::ReferencedParameter>> later) {
  if (earlier.empty()) return later;
  if (later.empty()) return earlier;
  for (auto& l : later) {
    const std::string key = ParameterKey(l);
    auto it = std::find_if(earlier.begin(), earlier.end(), [&](const auto& e) { return ParameterKey(e) == key; });
    if (it != earlier.end()) *it = l;
    else earlier.push_back(l);
  }
  return earlier;
}

// Loads without validation, so a document that breaks other OpenAPI rules still gets through to
// the merge; the version is checked here.
support::Result<std::shared_ptr<oa::OpenAPI>> loadOpenAPIDocument(const support::Context& ctx, std::string_view bytes) {
  const oa::UnmarshalOption skip[] = {oa::WithSkipValidation()};
  auto loaded = oa::UnmarshalBytes(ctx, bytes, skip);
  if (!loaded) return std::unexpected(loaded.error());
  std::shared_ptr<oa::OpenAPI> doc = std::move(loaded->first);
  // The dot is part of the test: "3.0.3" and "3.1.0" pass, while "30.1" fails. A Swagger 2.0 file
  // has no `openapi` field, so its version is empty and it fails here too.
  if (!doc || doc->OpenAPI.size() < 2 || !doc->OpenAPI.starts_with("3."))
    return std::unexpected(support::New("only OpenAPI 3.x is supported"));
  return doc;
}

// Folds `d` into `m` and changes both. Servers, security and tags are settled while the two
// documents still hold their operations separately; once the paths are joined, nothing here could
// tell which document's defaults an operation relied on. The returned `captured` is what the next
// step must receive as `mergedCaptured`.
MergeStepResult mergeDocumentsWithState(mergeState& state, oa::OpenAPI& m, oa::OpenAPI& d,
                                        const CapturedSecurity& mergedCaptured, const std::string& ns,
                                        const CapturedSecurity& incomingCaptured, int counter) {
  MergeStepResult out;
  if (takeIncomingVersion(m.OpenAPI, d.OpenAPI)) m.OpenAPI = d.OpenAPI;
  mergeInfo(m.Info, d.Info);
  if (d.Extensions) {
    auto [e, w] = mergeExtensions(std::move(m.Extensions), d.Extensions);
    m.Extensions = std::move(e);
    for (const auto& warning : w) out.warnings.push_back(support::Errorf("%w in global extension", warning));
  }
  auto [servers, apart] = mergeServers(m.Servers, d.Servers, true);
  if (!apart.empty()) {
    // Both documents push their lists down to their own operations before the document list is
    // cleared, since the first call reads that very list. `servers` is empty in this branch and
    // must not be assigned.
    setOperationServers(m, m.Servers);
    setOperationServers(d, d.Servers);
    ClearDocumentServers(m);
  } else {
    m.Servers = std::move(servers);
  }
  out.captured = mergeSecurity(m, d, mergedCaptured, incomingCaptured);
  // Each document has its own rename map, because the same tag name may get a different suffix on
  // either side. The operations must follow before the paths are joined.
  auto [mergedRenames, incomingRenames] = mergeTagsWithState(state, m, d, ns, counter);
  updateOperationTagRefs(m, mergedRenames);
  updateOperationTagRefs(d, incomingRenames);
  Append(out.warnings, mergePathsWithState(state, m, d, ns, counter));
  if (d.Components) {
    if (m.Components) Append(out.warnings, mergeComponents(*m.Components, *d.Components));
    else m.Components = d.Components;
  }
  if (d.Webhooks) {
    if (!m.Webhooks) {
      m.Webhooks = d.Webhooks;
      RegisterAllWebhooks(state, m.Webhooks, ns, counter);
    } else {
      d.Webhooks->All()([&](const std::string& name, const std::shared_ptr<oa::ReferencedPathItem>& w) {
        // A webhook known to both sides is merged under its old name, with the warnings collected;
        // a new name is simply added.
        if (auto [old, found] = m.Webhooks->Get(name); found) {
          auto [kept, warnings] = mergeReferencedPathItems(old, w);
          m.Webhooks->Set(name, kept);
          Append(out.warnings, warnings);
        } else {
          m.Webhooks->Set(name, w);
        }
        // Registers from the incoming map, not from the merged one, so that methods which came
        // from earlier inputs alone keep their entry for those inputs.
        RegisterWebhooks(state, d.Webhooks, name, ns, counter);
        return true;
      });
    }
  }
  if (d.ExternalDocs) m.ExternalDocs = d.ExternalDocs;
  return out;
}

// The result has two successful forms. Missing bytes mean failure, with the cause in `err`; with
// bytes present, `err` holds the joined warnings or is empty. Callers must therefore look at the
// bytes first.
MergeOutput merge(const support::Context& ctx, const std::vector<std::string>& contents,
                  const std::vector<std::string>& namespaces, bool yamlOut, const std::vector<std::string>& locations,
                  const std::string& outLocation) {
  if (support::Error err = validateNamespaceSlice(namespaces, contents.size())) return {std::nullopt, err};
  mergeState state = newMergeState();
  std::shared_ptr<oa::OpenAPI> merged;
  CapturedSecurity carried;
  Warnings warnings;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    auto doc = loadOpenAPIDocument(ctx, contents[i]);
    if (!doc) return {std::nullopt, doc.error()};
    oa::OpenAPI& d = **doc;
    // Needs both the input's path and the output's. Without them, as when documents are passed as
    // plain text, relative references stay as written.
    if (i < locations.size() && !outLocation.empty())
      rebaseExternalReferences(ctx, d, fs::Dir(locations[i]), fs::Dir(outLocation));
    // Taken before the namespace step below renames the schemes, so that later steps can compare
    // requirements by their original names: with namespaces "a" and "b", both inputs' "ApiKey"
    // would otherwise already read "a_ApiKey" and "b_ApiKey".
    CapturedSecurity captured = captureOriginalSecurity(d);
    const std::string ns = i < namespaces.size() ? namespaces[i] : std::string();
    if (!ns.empty()) {
      // The renames come first and the references follow in one pass that needs the maps of every
      // kind, since a response, for instance, may refer to a schema.
      RenameMap schemas = applyNamespaceToSchemas(d, ns);
      namespaceMappings mappings;
      mappings.Parameters = applyNamespaceToParameters(d, ns);
      mappings.Responses = applyNamespaceToResponses(d, ns);
      mappings.RequestBodies = applyNamespaceToRequestBodies(d, ns);
      mappings.Headers = applyNamespaceToHeaders(d, ns);
      mappings.SecuritySchemes = applyNamespaceToSecuritySchemes(d, ns);
      if (support::Error err = updateAllReferencesInDocument(ctx, d, schemas, mappings))
        return {std::nullopt, support::Errorf("failed to update references for namespace %s: %w", ns, err)};
      // Security requirements name a scheme by its plain key instead of a `$ref`, so the reference
      // pass does not reach them.
      updateSecurityRequirements(d, mappings.SecuritySchemes);
    }
    // The first document is not folded but becomes the target itself. Its state and webhooks are
    // registered here with number 1, and later inputs count on from there: index 1 gets number 2.
    if (!merged) {
      initMergeState(state, d, ns);
      RegisterAllWebhooks(state, d.Webhooks, ns, 1);
      merged = *doc;
      carried = std::move(captured);
      continue;
    }
    MergeStepResult step =
        mergeDocumentsWithState(state, *merged, d, carried, ns, captured, static_cast<int>(i) + 1);
    carried = std::move(step.captured);
    Append(warnings, step.warnings);
  }
  if (!merged) return {std::nullopt, support::New("no documents to merge")};
  // The clean-up waits until the last input is in, because a new suffix must not repeat an id from
  // whichever input. It also runs when there was just one input.
  deduplicateOperationIds(state, *merged);
  if (merged->Components) Append(warnings, deduplicateSecuritySchemes(*merged));
  normalizeOperationTags(*merged);
  if (state.pathDeleted)
    if (support::Error err = alignPathOrder(ctx, *merged)) return {std::nullopt, err};

  const auto& detected = merged->GetCore() ? merged->GetCore()->GetConfig() : nullptr;
  // Works on a copy of the detected settings, or of the defaults, and changes the output format
  // alone, so the first input's other formatting settings carry over.
  auto config = std::make_shared<::openapi::yml::Config>(detected ? *detected : ::openapi::yml::DefaultConfig());
  config->OutputFormat = yamlOut ? ::openapi::yml::OutputFormatYAML : ::openapi::yml::OutputFormatJSON;
  merged->GetCore()->SetConfig(config);
  std::ostringstream out;
  if (support::Error err = ::openapi::marshaller::Marshal(ctx, rf::AnyRef::Of(*merged), out))
    return {std::nullopt, err};
  return {out.str(), warnings.empty() ? support::Error() : support::Join(warnings)};
}

support::Error MergeOpenAPIDocuments(const support::Context& ctx, const std::vector<std::string>& paths,
                                     const std::string& outFile) {
  std::vector<MergeInput> inputs;
  inputs.reserve(paths.size());
  for (const auto& p : paths) inputs.push_back({p, ""});
  return MergeOpenAPIDocumentsWithNamespaces(ctx, inputs, outFile, utils::HasYAMLExt(outFile));
}

support::Error MergeOpenAPIDocumentsWithNamespaces(const support::Context& ctx, const std::vector<MergeInput>& inputs,
                                                   const std::string& outFile, bool yamlOut) {
  // Checks the namespaces before reading a file, so a bad one is reported together with its
  // input's path even if that file does not exist.
  for (const auto& in : inputs)
    if (support::Error err = validateNamespace(in.Namespace)) return support::Errorf("input %s: %w", in.Path, err);
  std::vector<std::string> contents;
  std::vector<std::string> namespaces;
  std::vector<std::string> locations;
  contents.reserve(inputs.size());
  // Every input is held in memory before the output is written; this is what lets the output name
  // one of the inputs.
  for (const auto& in : inputs) {
    auto bytes = ReadInput(in.Path);
    if (!bytes) return bytes.error();
    contents.push_back(std::move(*bytes));
    namespaces.push_back(in.Namespace);
    locations.push_back(in.Path);
  }
  MergeOutput result = merge(ctx, contents, namespaces, yamlOut, locations, outFile);
  // Without bytes the merge has failed and the output is left alone. An error beside bytes is a
  // set of warnings, which is logged and does not stop the write.
  if (!result.bytes) return result.err;
  if (result.err) log::From(ctx).Warnf("Got warning(s) when merging:  %s\n\n", result.err.Message());
  return fs::OS().WriteFileAtomic(outFile, *result.bytes, 0644);
}

support::Error MergeByResolvingLocalReferences(const support::Context& ctx, const std::string& inFile,
                                               const std::string& outFile, const std::string&, bool,
                                               const std::string&, const std::string&) {
  auto bytes = ReadInput(inFile);
  if (!bytes) return bytes.error();
  // Operations written as references to other files are no references the model follows:
  // they are put in place first, so that they are inlined too and the security schemes their
  // requirements name are kept.
  if (bytes->find("$ref") != std::string::npos) {
    // Text that does not parse here is passed on unchanged, and the loader below gets to report
    // it.
    if (auto tree = support::yaml::Parse(*bytes)) {
      const std::string dir = fs::Dir(inFile);
      auto files = oa::confinedReader(oa::confinementFolder(inFile, ""), nullptr);
      bool replaced = false;
      inlineOperationReferences(*tree, dir, [&](const std::string& path) -> support::Result<std::string> {
        auto file = files->Open(path);
        if (!file) return std::unexpected(file.error());
        // Set once a referenced file has been opened. If none was, the original bytes are used as
        // they are and not emitted again from the tree.
        replaced = true;
        return fs::ReadAll(**file);
      });
      if (replaced)
        if (auto text = support::yaml::Emit(**tree)) *bytes = std::move(*text);
    }
  }
  const oa::UnmarshalOption skip[] = {oa::WithSkipValidation()};
  auto loaded = oa::UnmarshalBytes(ctx, *bytes, skip);
  if (!loaded) return loaded.error();
  std::shared_ptr<oa::OpenAPI> doc = std::move(loaded->first);
  oa::InlineOptions opts;
  // Holds a plain pointer into `doc`, so `doc` has to live until the inlining is done.
  opts.ResolveOptions.RootDocument = rf::AnyValue(doc.get());
  opts.ResolveOptions.TargetLocation = inFile;
  opts.RemoveUnusedComponents = true;
  if (support::Error err = oa::Inline(ctx, doc.get(), opts)) return err;
  // Marshals into memory first, so a failure here returns before the output file is touched.
  std::ostringstream out;
  if (support::Error err = ::openapi::marshaller::Marshal(ctx, rf::AnyRef::Of(*doc), out)) return err;
  return fs::OS().WriteFileAtomic(outFile, out.str(), 0666);
}

}  // namespace cli::merge
