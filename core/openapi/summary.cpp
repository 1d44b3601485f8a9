// Document descriptors, bundle annotations and summaries.
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/openapi/openapi.h"
#include "openapi/extensions/extensions.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/server.h"
#include "support/json/json.h"
#include "support/yaml/node.h"
#include "support/yaml/yaml.h"

namespace core::openapi {
namespace oa = ::openapi::openapi;
namespace y = support::yaml;

namespace {

// True for a scalar whose tag resolves to null, such as a plain `~`.
bool IsNull(const y::Node& n) { return n.Kind == y::Kind::Scalar && y::ShortTag(n) == "!!null"; }

support::Error CannotUnmarshal(const y::Node& n, std::string_view into) {
  return support::Errorf("yaml: unmarshal errors:\n  line %d: cannot unmarshal %s into %s", n.Line, y::ShortTag(n),
                         into);
}

// Calls `field(key, value)` for each entry of a mapping node (aliases followed); a null value
// node stands for an absent record, any other non-mapping is a decoding error.
template <class F>
support::Error EachEntry(const y::Node* node, std::string_view into, F&& field) {
  node = y::ResolveAlias(node);
  if (node == nullptr || IsNull(*node)) return {};
  if (node->Kind != y::Kind::Mapping) return CannotUnmarshal(*node, into);
  // A mapping's `Content` alternates key and value, so entry n sits at 2n and 2n+1. The bound `i +
  // 1` keeps a key without a value from reading past the end.
  for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2) {
    const y::Node* k = y::ResolveAlias(node->Content[i].get());
    const y::Node* v = y::ResolveAlias(node->Content[i + 1].get());
    // Entries with a non-scalar key are skipped, not refused, as such a key can name none of the
    // wanted fields.
    if (k == nullptr || v == nullptr || k->Kind != y::Kind::Scalar) continue;
    // The first error ends the walk. `field` gets the value with its alias already resolved, so
    // callbacks can look at its kind directly.
    if (support::Error err = field(k->Value, *v)) return err;
  }
  return {};
}

// Takes the scalar's source text whatever its type, so `version: 2` gives "2" without any number
// formatting. A null gives "", the same as a missing key.
support::Error ReadText(const y::Node& v, std::string& out) {
  if (v.Kind != y::Kind::Scalar) return CannotUnmarshal(v, "string");
  out = IsNull(v) ? std::string() : v.Value;
  return {};
}

support::Result<DocumentDescriptor> DecodeDescriptor(std::istream& in) {
  // Stream buffer iterators copy white space too, which YAML needs for its indentation and line
  // ends.
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto doc = y::Parse(text);
  if (!doc) return std::unexpected(doc.error());
  // A document node without children has no root to decode; returning here is also what allows
  // `Content[0]` below.
  if ((*doc)->Content.empty()) return std::unexpected(support::New("EOF"));
  DocumentDescriptor d;
  // Walks the root, then `info`, then `license`, with nested callbacks that write straight into
  // `d`. Keys not named here are ignored whatever their value, so a malformed `paths` still gives
  // a descriptor as long as the YAML itself parses.
  support::Error err = EachEntry((*doc)->Content[0].get(), "openapi.slimDocument", [&](const std::string& key, const y::Node& v) {
    if (key == "info") {
      return EachEntry(&v, "openapi.slimDocumentInfo", [&](const std::string& k, const y::Node& iv) -> support::Error {
        if (k == "title") return ReadText(iv, d.Title);
        if (k == "summary") return ReadText(iv, d.Summary);
        if (k == "description") return ReadText(iv, d.Description);
        if (k == "version") return ReadText(iv, d.Version);
        if (k == "license") {
          return EachEntry(&iv, "openapi.slimLicense", [&](const std::string& lk, const y::Node& lv) -> support::Error {
            return lk == "identifier" ? ReadText(lv, d.LicenseSPDX) : support::Error{};
          });
        }
        return {};
      });
    }
    if (key == "externalDocs") {
      return EachEntry(&v, "openapi.slimExternalDocs", [&](const std::string& k, const y::Node& ev) -> support::Error {
        return k == "url" ? ReadText(ev, d.DocumentationURL) : support::Error{};
      });
    }
    return support::Error{};
  });
  // An error discards the texts gathered so far; a caller gets a complete descriptor or none.
  if (err) return std::unexpected(err);
  return d;
}

// "summary -- description", or whichever of the two is present.
std::string JoinDescription(const std::string& summary, const std::string& description) {
  // With "S" and "D" the result is "S -- D". When both are empty the last line returns the empty
  // description.
  if (!summary.empty() && !description.empty()) return summary + " -- " + description;
  return summary.empty() ? description : summary;
}

// A scalar extension as its text; a missing one, a mapping or a list gives "".
std::string ExtensionText(const std::shared_ptr<::openapi::extensions::Extensions>& ext, const std::string& key) {
  if (!ext) return {};
  auto [node, ok] = ext->Get(key);
  const y::Node* n = y::ResolveAlias(node.get());
  if (!ok || n == nullptr || n->Kind != y::Kind::Scalar) return {};
  // The text is returned without looking at the type, so an override written as the number 123
  // becomes "123".
  return n->Value;
}

// Writes the keys in a fixed order. The Begin and End calls must stay paired, as the writer is
// driven by hand here; an early return between them would leave the JSON unclosed.
void WriteSummary(support::json::Writer& w, const Summary& s) {
  w.BeginObject();
  w.Key("info").BeginObject();
  w.Key("title").String(s.Info.Title);
  w.Key("summary").String(s.Info.Summary);
  w.Key("description").String(s.Info.Description);
  w.Key("version").String(s.Info.Version);
  // The licence and the info summary are written even when empty, as they are for a summary from
  // `GetOASSummary`.
  w.Key("license").BeginObject().Key("identifier").String(s.Info.License.Identifier).EndObject();
  w.EndObject();
  w.Key("operations").BeginArray();
  for (const Operation& op : s.Operations) {
    w.BeginObject();
    w.Key("method").String(op.Method);
    w.Key("path").String(op.Path);
    w.Key("operation_id").String(op.OperationID);
    if (!op.Description.empty()) w.Key("description").String(op.Description);
    // Tags have no emptiness check, unlike the optional texts around them: an operation without
    // tags gets `"tags":[]`.
    w.Key("tags").BeginArray();
    for (const std::string& tag : op.Tags) w.String(tag);
    w.EndArray();
    if (!op.MethodNameOverride.empty()) w.Key("method_name_override").String(op.MethodNameOverride);
    if (!op.GroupOverride.empty()) w.Key("group_override").String(op.GroupOverride);
    w.EndObject();
  }
  w.EndArray();
  w.Key("servers").BeginArray();
  for (const Server& srv : s.Servers) {
    w.BeginObject();
    w.Key("location").String(srv.Location);
    if (!srv.ID.empty()) w.Key("id").String(srv.ID);
    // A server's description is written even when empty, while an operation's is left out.
    w.Key("description").String(srv.Description);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

}  // namespace

// The prefix is added here and nowhere else, so `NewAnnotationsFromOpenAPI`, which calls this,
// returns the same message without wrapping it twice.
support::Result<DocumentDescriptor> NewDocumentDescriptor(std::istream& in) {
  auto d = DecodeDescriptor(in);
  if (!d) return std::unexpected(support::Errorf("failed to yaml decode document: %w", d.error()));
  return d;
}

support::Result<ocicommon::Annotations> NewAnnotationsFromOpenAPI(std::istream& in) {
  auto d = NewDocumentDescriptor(in);
  if (!d) return std::unexpected(d.error());
  // `info.summary` has no annotation and is dropped. Fields not listed stay empty, so a later
  // `MarshalMap` leaves the defaults for them in place.
  return ocicommon::Annotations{.Documentation = d->DocumentationURL,
                                .Title = d->Title,
                                .Description = d->Description,
                                .Version = d->Version,
                                .Licenses = d->LicenseSPDX};
}

std::string MarshalJSON(const Summary& summary) {
  support::json::Writer w;
  WriteSummary(w, summary);
  return std::string(w.Text());
}

// Parses without validation, then copies what it needs into `s`. The summary owns its strings, so
// it outlives the document model, which is released on return.
support::Result<Summary> GetOASSummary(std::string_view contents) {
  const oa::UnmarshalOption opts[] = {oa::WithSkipValidation()};
  auto loaded = oa::UnmarshalBytes(support::Background(), contents, opts);
  if (!loaded) return std::unexpected(support::Errorf("failed to load document: %w", loaded.error()));
  const oa::OpenAPI& doc = *loaded->first;

  Summary s;
  s.Info.Title = doc.GetInfo().GetTitle();
  s.Info.Version = doc.GetInfo().GetVersion();
  s.Info.Description = JoinDescription(doc.GetInfo().GetSummary(), doc.GetInfo().GetDescription());
  // The fallback needs both texts empty: a document with neither title nor version gets "0.0.0",
  // but one with title "T" and no version keeps its empty version.
  if (s.Info.Title.empty() && s.Info.Version.empty()) s.Info.Version = "0.0.0";

  for (const auto& srv : doc.Servers) {
    if (!srv) continue;
    s.Servers.push_back(Server{.Location = srv->GetURL(),
                               .ID = ExtensionText(srv->GetExtensions(), "x-vantorel-server-id"),
                               .Description = srv->GetDescription()});
  }
  // OpenAPI defines "/" as the default server, so consumers can count on at least one entry. Only
  // the document's own server list is read, not lists on paths or operations.
  if (s.Servers.empty()) s.Servers.push_back(Server{.Location = "/"});

  if (doc.Paths) {
    // The callbacks return true to go on to the next entry, so a skipped path or operation does
    // not end the walk.
    doc.Paths->All()([&](const std::string& path, const std::shared_ptr<oa::ReferencedPathItem>& ref) {
      if (!ref) return true;
      const std::shared_ptr<oa::PathItem> item = ref->GetObject();
      // A path item written as an unresolved `$ref` contributes nothing and is passed over here
      // without an error.
      if (!item || !item->Map) return true;
      item->All()([&](const oa::HTTPMethod& method, const std::shared_ptr<oa::Operation>& op) {
        if (!op) return true;
        Operation o;
        o.Method = method.str();
        o.Path = path;
        o.OperationID = op->GetOperationID();
        // An empty `operationId` is treated like a missing one: "post" on "/users" becomes
        // "post_/users". Identifiers the document does give are kept as they are, with no check
        // for duplicates.
        if (o.OperationID.empty()) o.OperationID = o.Method + "_" + path;
        o.Description = JoinDescription(op->GetSummary(), op->GetDescription());
        o.Tags = op->GetTags();
        const auto ext = op->GetExtensions();
        // A mapping or list under these extension keys reads as "", so it looks the same as no
        // override.
        o.MethodNameOverride = ExtensionText(ext, "x-vantorel-name-override");
        o.GroupOverride = ExtensionText(ext, "x-vantorel-group");
        s.Operations.push_back(std::move(o));
        return true;
      });
      return true;
    });
  }
  return s;
}

}  // namespace core::openapi
