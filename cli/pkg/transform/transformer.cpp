// The transformer frame and the entry points that fill it.
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "cli/pkg/transform/internal.h"
#include "cli/pkg/transform/transform.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/writer.h"
#include "openapi/openapi/openapi.h"
#include "openapi/yml/config.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/yaml/yaml.h"

namespace cli::transform {
namespace oa = ::openapi::openapi;
namespace yml = ::openapi::yml;
namespace y = support::yaml;

namespace {

// Writes all of `text` to `w`; a failing stream is an error.
support::Error WriteAll(std::ostream& w, std::string_view text) {
  w.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Flushing before the test pushes buffered bytes out, so a write that fails late still shows in
  // the stream state.
  w.flush();
  if (!w) return support::New("failed to write the document");
  return {};
}

// Holds one run: input, options, the transform and the output. `r` wins over `schemaPath` when it
// is set, while `w` is dereferenced without a test and so must be set. Both pointers are borrowed,
// so the streams have to outlive `Do`.
template <class T>
struct transformer {
  std::istream* r = nullptr;
  std::string schemaPath;
  bool jsonOut = false;
  std::function<support::Result<Document>(const support::Context&, Document, const T&)> transformFn;
  std::ostream* w = nullptr;
  T args;

  // Loads the document, hands it to `transformFn`, sets the output format and marshals the result,
  // returning at the first error. The argument order matters to callers: `transformFn` takes over
  // the loaded document and gives back the one to write.
  support::Error Do(const support::Context& ctx) const {
    std::string bytes;
    if (r) {
      std::ostringstream text;
      text << r->rdbuf();
      if (r->bad()) return support::New("failed to read the document");
      bytes = std::move(text).str();
    } else {
      auto read = support::fs::ReadRegularFile(support::fs::OS(), schemaPath);
      if (!read) return read.error();
      bytes = std::move(*read);
    }
    const oa::UnmarshalOption skip[] = {oa::WithSkipValidation()};
    auto loaded = oa::UnmarshalBytes(ctx, bytes, skip);
    if (!loaded) return loaded.error();
    bytes.clear();
    // `clear` alone would keep the capacity. The source text is no longer needed here, and a large
    // one would otherwise sit in memory through the transform and the marshalling.
    bytes.shrink_to_fit();
    auto result = transformFn(ctx, std::move(loaded->first), args);
    if (!result) return result.error();
    Document doc = std::move(*result);
    // A transform can succeed and still hand back null, which `GetCore` below would dereference.
    if (!doc) return support::New("the transform returned no document");
    // A configuration of the document's own: never one another task could be changing.
    const std::shared_ptr<yml::Config>& detected = doc->GetCore()->GetConfig();
    auto config = std::make_shared<yml::Config>(detected ? *detected : yml::DefaultConfig());
    // The caller's choice replaces the detected format, while the other settings copied from the
    // document stay. JSON input with `jsonOut` false is therefore set to come out as YAML.
    config->OutputFormat = jsonOut ? yml::OutputFormatJSON : yml::OutputFormatYAML;
    doc->GetCore()->SetConfig(config);
    // Marshalling goes to memory first, so an error halfway through leaves `w` untouched instead
    // of holding a truncated document.
    std::ostringstream out;
    if (support::Error err = ::openapi::marshaller::Marshal(ctx, support::reflect::AnyRef::Of(*doc), out)) return err;
    return WriteAll(*w, out.view());
  }
};

// `T` is deduced from `a`, and `fn` must be callable with the context, a `Document` and a `const
// T&`. A null `r` selects reading from `schemaPath`. Note the inversion: `yamlOut` is stored as
// its opposite, `jsonOut`.
template <class T, class F>
support::Error Run(const support::Context& ctx, std::istream* r, std::string_view schemaPath, std::ostream& w,
                   bool yamlOut, F fn, T a) {
  transformer<T> t{.r = r, .schemaPath = std::string(schemaPath), .jsonOut = !yamlOut, .transformFn = fn, .w = &w,
                   .args = std::move(a)};
  return t.Do(ctx);
}

normalizeArgs NormalizeArgs(std::string_view schemaPath, bool prefixItems) {
  normalizeArgs a;
  a.PrefixItems = prefixItems;
  a.schemaPath = std::string(schemaPath);
  return a;
}

// Copies the operations out of the span, so the result does not depend on the caller's storage.
// `include` is passed on unchanged beside the list.
args FilterArgs(std::string_view schemaPath, std::span<const std::string> ops, bool include) {
  return args{.includeOps = {ops.begin(), ops.end()}, .include = include, .schemaPath = std::string(schemaPath)};
}

// The unused-component removal of a document read from `schemaPath`.
auto RemoveOrphansFrom(std::string_view schemaPath) {
  // The closure owns a copy of the path, because a captured `string_view` could outlive its text.
  // Capturing is also how the path gets to `removeOrphansAt`, since the `Empty` arguments carry
  // none.
  return [location = std::string(schemaPath)](const support::Context& ctx, Document doc, const Empty&) {
    return removeOrphansAt(ctx, std::move(doc), location);
  };
}

}  // namespace

support::Result<y::NodePtr> syncDoc(const support::Context& ctx, oa::OpenAPI& doc) {
  // The root is fetched only after `Sync` has succeeded; on failure the caller gets the error and
  // no tree.
  if (support::Error err = oa::Sync(ctx, doc)) return std::unexpected(err);
  return doc.GetCore()->GetRootNode();
}

// Builds a fresh `Document` from a node tree. A non-empty document node is read directly; a null
// root, another kind of node or an empty document node takes the slower way through text at the
// end.
support::Result<Document> reloadFromYAML(const support::Context& ctx, const y::NodePtr& root) {
  if (root && root->Kind == y::Kind::Document && !root->Content.empty()) {
    // The tree is read again as it stands: what a serialisation as YAML and a fresh parse would
    // give, without writing and parsing the whole document (the transforms run on documents
    // of many megabytes, and chained). The formatting is the one that text would be detected
    // with: JSON when the top node is a flow mapping (the text would begin with "{"), else
    // YAML with the text styles of the first keys and values, two-space indentation and a
    // final line feed.
    auto doc = support::reflect::detail::MakeShared<oa::OpenAPI>();
    // This object does not come from `UnmarshalBytes`, so its cache and configuration are put in
    // place here, before the nodes are read into it.
    doc->InitCache();
    // A head comment rules out JSON because it would be written first: the text would then begin
    // with "#", not "{".
    const bool flow = y::HasStyle(root->Content[0]->Style, y::Style::Flow) &&
                      root->Content[0]->Kind == y::Kind::Mapping && root->HeadComment().empty();
    // Only an opening line is passed in place of the full text, enough to tell "{" from anything
    // else; the tree itself is passed beside it.
    auto config = yml::GetConfigFromDoc(flow ? "{\n" : "\n", root);
    doc->GetCore()->SetConfig(std::move(config));
    auto read = ::openapi::marshaller::UnmarshalNode(ctx, "", root, support::reflect::AnyRef::Of(*doc));
    if (!read) return std::unexpected(read.error());
    return doc;
  }
  y::Node none;
  ::openapi::marshaller::adoptRemovedAnchors(root);
  // A null root is emitted as the default-constructed node, so `Emit` always has a node to work
  // on.
  auto text = y::Emit(root ? *root : none, y::EmitOptions{2});
  if (!text) return std::unexpected(text.error());
  const oa::UnmarshalOption skip[] = {oa::WithSkipValidation()};
  auto loaded = oa::UnmarshalBytes(ctx, *text, skip);
  if (!loaded) return std::unexpected(loaded.error());
  return std::move(loaded->first);
}

support::Error RemoveUnused(const support::Context& ctx, std::string_view schemaPath, std::ostream& w, bool yamlOut) {
  return Run(ctx, nullptr, schemaPath, w, yamlOut, RemoveOrphansFrom(schemaPath), Empty{});
}
// The bytes come from `r`, but `schemaPath` still matters: it is the location handed to the
// removal.
support::Error RemoveUnusedFromReader(const support::Context& ctx, std::istream& r, std::string_view schemaPath,
                                      std::ostream& w, bool yamlOut) {
  return Run(ctx, &r, schemaPath, w, yamlOut, RemoveOrphansFrom(schemaPath), Empty{});
}
support::Error CleanupDocument(const support::Context& ctx, std::string_view schemaPath, std::ostream& w, bool yamlOut) {
  return Run(ctx, nullptr, schemaPath, w, yamlOut, Cleanup, Empty{});
}
// With `r` set, `schemaPath` is not opened, and `Cleanup` receives no path because its arguments
// are `Empty`.
support::Error CleanupFromReader(const support::Context& ctx, std::istream& r, std::string_view schemaPath,
                                 std::ostream& w, bool yamlOut) {
  return Run(ctx, &r, schemaPath, w, yamlOut, Cleanup, Empty{});
}
support::Error FormatDocument(const support::Context& ctx, std::string_view schemaPath, std::ostream& w, bool yamlOut) {
  return Run(ctx, nullptr, schemaPath, w, yamlOut, Format, Empty{});
}
support::Error FormatFromReader(const support::Context& ctx, std::istream& r, std::string_view schemaPath,
                                std::ostream& w, bool yamlOut) {
  return Run(ctx, &r, schemaPath, w, yamlOut, Format, Empty{});
}
support::Error NormalizeDocument(const support::Context& ctx, std::string_view schemaPath, bool prefixItems,
                                 std::ostream& w, bool yamlOut) {
  return Run(ctx, nullptr, schemaPath, w, yamlOut, Normalize, NormalizeArgs(schemaPath, prefixItems));
}
// The path is not read as input here, yet it still reaches `Normalize` inside its arguments.
support::Error NormalizeFromReader(const support::Context& ctx, std::istream& r, std::string_view schemaPath,
                                   bool prefixItems, std::ostream& w, bool yamlOut) {
  return Run(ctx, &r, schemaPath, w, yamlOut, Normalize, NormalizeArgs(schemaPath, prefixItems));
}
// Despite its name, `includeOps` is passed on for both values of `include`; the flag tells
// `filterOperations` which way to treat the list.
support::Error FilterOperations(const support::Context& ctx, std::string_view schemaPath,
                                std::span<const std::string> includeOps, bool include, std::ostream& w, bool yamlOut) {
  return Run(ctx, nullptr, schemaPath, w, yamlOut, filterOperations, FilterArgs(schemaPath, includeOps, include));
}
support::Error FilterOperationsFromReader(const support::Context& ctx, std::istream& r, std::string_view schemaPath,
                                          std::span<const std::string> includeOps, bool include, std::ostream& w,
                                          bool yamlOut) {
  return Run(ctx, &r, schemaPath, w, yamlOut, filterOperations, FilterArgs(schemaPath, includeOps, include));
}

}  // namespace cli::transform
