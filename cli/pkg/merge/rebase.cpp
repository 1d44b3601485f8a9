// References to other files, rebased from an input's folder to the output's.
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>

#include "cli/pkg/merge/internal.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/referenced_kinds.h"
#include "openapi/openapi/walk.h"
#include "openapi/references/reference.h"
#include "support/yaml/yaml.h"

namespace cli::merge {

namespace {

namespace stdfs = std::filesystem;
namespace refs = ::openapi::references;

// Whether the text begins with a URI scheme ("https:", "file:", "urn:").
bool HasScheme(std::string_view ref) {
  // The cast matters: std::isalpha is undefined for negative char values, which non-ASCII bytes
  // can produce.
  if (ref.empty() || !std::isalpha(static_cast<unsigned char>(ref[0]))) return false;
  for (std::size_t i = 1; i < ref.size(); ++i) {
    const char c = ref[i];
    // A Windows path such as "C:/x.yaml" also ends up here and counts as having a scheme, so it is
    // left as written.
    if (c == ':') return true;
    // "ops/list.yaml" stops at the slash, before any colon could count.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  // Reached by names such as "schemas.yaml", made of allowed characters but without a colon.
  return false;
}

// The folder a path names, made absolute and lexically normal.
stdfs::path AbsoluteFolder(const std::string& dir) {
  std::error_code ec;
  // An empty folder name stands for the current directory. The error_code overload reports failure
  // without throwing, and the path is then used as given.
  stdfs::path p = stdfs::absolute(dir.empty() ? stdfs::path(".") : stdfs::path(dir), ec);
  if (ec) p = stdfs::path(dir);
  // Purely textual: "." and ".." are folded away without resolving symbolic links, and the folder
  // need not exist.
  return p.lexically_normal();
}

}  // namespace

// Returns the value node itself, not a copy of its text, so a caller can rewrite the reference in
// place. Null means that the operation is not written as a reference.
support::yaml::NodePtr operationRefNode(const support::yaml::NodePtr& operation) {
  if (!operation || operation->Kind != support::yaml::Kind::Mapping) return nullptr;
  for (std::size_t i = 0; i + 1 < operation->Content.size(); i += 2) {
    const auto& key = operation->Content[i];
    const auto& value = operation->Content[i + 1];
    if (key && key->Value == "$ref" && value && value->Kind == support::yaml::Kind::Scalar) return value;
  }
  return nullptr;
}

void rebaseTreeReferences(const support::yaml::NodePtr& node, const std::string& fromDir, const std::string& toDir,
                          int depth) {
  namespace y = support::yaml;
  // Aliases are not followed, because a node reached both at its anchor and through an alias would
  // be rebased twice. The depth limit bounds the recursion.
  if (!node || depth > y::kMaxDepth || node->Kind == y::Kind::Alias) return;
  if (node->Kind == y::Kind::Mapping) {
    for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2) {
      const auto& key = node->Content[i];
      const auto& value = node->Content[i + 1];
      if (!key) continue;
      // A "$ref" whose value is not a scalar, for example a property with that name, is not a
      // reference and is searched like any other key.
      if (key->Value == "$ref" && value && value->Kind == y::Kind::Scalar) {
        value->Value = rebasedReference(value->Value, fromDir, toDir);
        continue;
      }
      // Example and default values, enumerations and extensions are data.
      const std::string& k = key->Value;
      if (k == "example" || k == "default" || k == "enum" || k == "const" || k.starts_with("x-")) continue;
      rebaseTreeReferences(value, fromDir, toDir, depth + 1);
    }
    return;
  }
  // Covers sequences and the document node; a scalar has no children, so the recursion ends there.
  for (const auto& child : node->Content) rebaseTreeReferences(child, fromDir, toDir, depth + 1);
}

namespace {

// The node at the fragment of a reference ("#/a/b"; "" or "#" for the whole document).
support::yaml::NodePtr nodeAtFragment(support::yaml::NodePtr node, std::string_view fragment) {
  namespace y = support::yaml;
  // A parsed file starts with a document node, and the path in the fragment begins at its content.
  if (node && node->Kind == y::Kind::Document) node = node->Content.empty() ? nullptr : node->Content[0];
  if (fragment.starts_with('#')) fragment.remove_prefix(1);
  // Position 0 holds the leading slash, so reading starts behind it. "#/paths/~1pets/get" is read
  // as "paths", "/pets" and "get"; a fragment ending in a slash finishes with an empty key.
  std::size_t start = 1;
  while (node && !fragment.empty() && start <= fragment.size()) {
    const std::size_t slash = fragment.find('/', start);
    std::string token(fragment.substr(start, slash == std::string_view::npos ? slash : slash - start));
    // "~1" has to be decoded before "~0". "~01" stands for the text "~1", and the reverse order
    // would turn it into "/".
    for (std::size_t at; (at = token.find("~1")) != std::string::npos;) token.replace(at, 2, "/");
    for (std::size_t at; (at = token.find("~0")) != std::string::npos;) token.replace(at, 2, "~");
    y::NodePtr next;
    // Keys are looked up in mappings alone; a step into a sequence or scalar, or a key that is not
    // there, gives null.
    if (node->Kind == y::Kind::Mapping) {
      for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2)
        if (node->Content[i] && node->Content[i]->Value == token) next = node->Content[i + 1];
    }
    node = next;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return node;
}

bool IsMethodKey(std::string_view key) {
  // The match is exact and in lower case, which keeps "parameters", "summary" and extensions of a
  // path item from being treated as operations.
  for (std::string_view m : {"get", "put", "post", "delete", "options", "head", "patch", "trace"})
    if (key == m) return true;
  return false;
}

}  // namespace

void inlineOperationReferences(const support::yaml::NodePtr& root, const std::string& dir,
                               const std::function<support::Result<std::string>(const std::string&)>& read) {
  namespace y = support::yaml;
  // Accepts either a document node or the top mapping itself.
  y::NodePtr top = root && root->Kind == y::Kind::Document && !root->Content.empty() ? root->Content[0] : root;
  if (!top || top->Kind != y::Kind::Mapping) return;
  for (std::size_t i = 0; i + 1 < top->Content.size(); i += 2) {
    const auto& section = top->Content[i];
    if (!section || (section->Value != "paths" && section->Value != "webhooks")) continue;
    const y::NodePtr& items = top->Content[i + 1];
    if (!items || items->Kind != y::Kind::Mapping) continue;
    // Starts at 1 and steps by 2 to visit the path items, which are the values of the pairs.
    for (std::size_t p = 1; p < items->Content.size(); p += 2) {
      const y::NodePtr& item = items->Content[p];
      if (!item || item->Kind != y::Kind::Mapping) continue;
      for (std::size_t m = 0; m + 1 < item->Content.size(); m += 2) {
        if (!item->Content[m] || !IsMethodKey(item->Content[m]->Value)) continue;
        const y::NodePtr ref = operationRefNode(item->Content[m + 1]);
        // References within the document, absolute paths and URIs are left alone; what remains is
        // a file relative to `dir`.
        if (!ref || ref->Value.empty() || ref->Value.front() == '#' || ref->Value.front() == '/' ||
            HasScheme(ref->Value))
          continue;
        const std::size_t hash = ref->Value.find('#');
        const std::string file = ref->Value.substr(0, hash);
        const stdfs::path path = (stdfs::path(dir) / file).lexically_normal();
        auto text = read(path.string());
        // A file that can't be read or parsed leaves the reference as it stands, and no error is
        // reported.
        if (!text) continue;
        // Parsed anew for each reference, so two operations that point at the same file get
        // separate trees, and rebasing one does not alter the other.
        auto tree = y::Parse(*text);
        if (!tree) continue;
        y::NodePtr op = nodeAtFragment(*tree, hash == std::string::npos ? "" : std::string_view(ref->Value).substr(hash));
        // A target that is itself a reference is not followed further; the original reference then
        // stays.
        if (!op || op->Kind != y::Kind::Mapping || operationRefNode(op)) continue;
        // Its references were written for its own file's folder.
        rebaseTreeReferences(op, path.parent_path().string(), dir);
        item->Content[m + 1] = op;
      }
    }
  }
}

// From "in/api" to "out", "ops/list.yaml#/get" becomes "../in/api/ops/list.yaml#/get". The
// fragment is cut off first and put back unchanged, because it is not part of the file path.
std::string rebasedReference(std::string_view ref, const std::string& fromDir, const std::string& toDir) {
  if (ref.empty() || ref.front() == '#' || ref.front() == '/' || HasScheme(ref)) return std::string(ref);
  const std::size_t hash = ref.find('#');
  const std::string_view file = ref.substr(0, hash);
  const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : ref.substr(hash);
  if (file.empty()) return std::string(ref);
  const stdfs::path target = (AbsoluteFolder(fromDir) / stdfs::path(std::string(file))).lexically_normal();
  stdfs::path relative = target.lexically_relative(AbsoluteFolder(toDir));
  // The result is empty when no relative path exists, as between two Windows drives; the reference
  // is then kept as written.
  if (relative.empty()) return std::string(ref);
  // The generic form uses forward slashes on every platform, as references need.
  std::string out = relative.generic_string();
  // A target in the output's own folder reads as "./name", as relative references usually do.
  if (!out.starts_with("../") && !out.starts_with("./")) out.insert(0, "./");
  out += fragment;
  return out;
}

void rebaseExternalReferences(const support::Context& ctx, oa::OpenAPI& doc, const std::string& fromDir,
                              const std::string& toDir) {
  // Besides saving the walk, this keeps the spelling: rebasing within one folder would turn
  // "a.yaml" into "./a.yaml".
  if (AbsoluteFolder(fromDir) == AbsoluteFolder(toDir)) return;
  // A document that names its own base resolves its references against that, not its file.
  if (doc.Self && !doc.Self->empty()) return;
  auto rebase = [&](std::optional<refs::Reference>& ref) {
    if (!ref) return;
    const std::string text = ref->str();
    // Assigned just when the text differs, so references that need no change keep their value
    // untouched.
    if (std::string moved = rebasedReference(text, fromDir, toDir); moved != text) ref = refs::Reference(moved);
  };
  oa::Matcher matcher;
  matcher.Schema = [&](oa::WalkSchema* s) -> support::Error {
    // Schemas without a schema object have no Ref field to change.
    if (!s || !s->IsReference() || !s->GetSchema()) return {};
    const std::string text = s->GetRef();
    if (std::string moved = rebasedReference(text, fromDir, toDir); moved != text)
      s->GetSchema()->Ref = refs::Reference(moved);
    return {};
  };
  // An operation written as a reference to another file ("get: {$ref: ops/list.yaml}"), which
  // some documents use though OpenAPI has no such reference: the model holds no field for it,
  // so the text is changed in the tree, which the writer keeps.
  matcher.Operation = [&](oa::Operation* op) -> support::Error {
    if (!op) return {};
    if (const support::yaml::NodePtr ref = operationRefNode(op->GetRootNode()))
      ref->Value = rebasedReference(ref->Value, fromDir, toDir);
    return {};
  };
// The kinds list expands this once per kind, giving the matcher one callback for each; a kind
// added to that list is covered here without further work.
#define VANTOREL_REBASE_CASE_(R)        \
  matcher.R = [&](oa::R* r) {           \
    if (r) rebase(r->Reference);        \
    return support::Error();            \
  };
  VANTOREL_REFERENCED_OBJECT_KINDS(VANTOREL_REBASE_CASE_)
#undef VANTOREL_REBASE_CASE_
  oa::Walk(ctx, &doc, [&](const oa::WalkItem& item) {
    (void)item.Match(matcher);
    // Going on is right for each item, as the callbacks above report no errors that could end the
    // walk.
    return true;
  });
}

}  // namespace cli::merge
