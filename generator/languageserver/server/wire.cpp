/*
 * Translates between LSP JSON text and the server's structs. The decoders declared in the header
 * run their text through ParseParams, then pull out members with small typed helpers; the first
 * failed check returns its error and stops the decode. Encoders build a JSON value and turn it
 * into text through Dump, while EncodePos and EncodeRange return values to be nested in larger
 * ones. No state is kept between calls.
 */
#include "generator/languageserver/server/wire.h"

#include <limits>
#include <string>
#include <utility>

namespace generator::languageserver::server::wire {

namespace {

support::Error Invalid(const std::string& what) { return support::New("invalid params: " + what); }

// A missing member and one of the wrong type give the same error. `where` needs its own trailing
// dot: "textDocument." and "uri" give "textDocument.uri must be a string".
support::Result<std::string> StringMember(const json& j, const char* key, const std::string& where) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::unexpected(Invalid(where + key + " must be a string"));
  return it->get<std::string>();
}

// Accepts only JSON integers: 3 passes, while 3.0 is held as a float and is rejected.
support::Result<std::int64_t> IntegerMember(const json& j, const char* key, const std::string& where) {
  auto it = j.find(key);
  if (it == j.end() || !(it->is_number_integer() || it->is_number_unsigned())) {
    return std::unexpected(Invalid(where + key + " must be an integer"));
  }
  // The parser stores non-negative integers as unsigned, so one may exceed the signed range. It is
  // capped rather than wrapped negative: 9223372036854775808 becomes 9223372036854775807.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return it->get<std::int64_t>();
}

// Returns a copy of the nested object, so the result does not depend on the lifetime of `j`.
support::Result<json> Object(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_object()) return std::unexpected(Invalid(std::string(key) + " must be an object"));
  return *it;
}

// `where` comes without a trailing dot because it also stands alone in the first error; the dot is
// added for members, as in "range.start.line must be an integer".
support::Result<Position> DecodePos(const json& j, const std::string& where) {
  if (!j.is_object()) return std::unexpected(Invalid(where + " must be an object"));
  auto line = IntegerMember(j, "line", where + ".");
  if (!line) return std::unexpected(line.error());
  auto ch = IntegerMember(j, "character", where + ".");
  if (!ch) return std::unexpected(ch.error());
  return Position{.Line = *line, .Character = *ch};
}

support::Result<Range> DecodeRange(const json& j) {
  if (!j.is_object()) return std::unexpected(Invalid("range must be an object"));
  auto s = j.find("start");
  auto e = j.find("end");
  if (s == j.end() || e == j.end()) return std::unexpected(Invalid("range needs start and end"));
  auto start = DecodePos(*s, "range.start");
  if (!start) return std::unexpected(start.error());
  auto end = DecodePos(*e, "range.end");
  if (!end) return std::unexpected(end.error());
  return Range{.Start = *start, .End = *end};
}

support::Result<std::string> DocumentURI(const json& params) {
  auto doc = Object(params, "textDocument");
  if (!doc) return std::unexpected(doc.error());
  return StringMember(*doc, "uri", "textDocument.");
}

// A braced list of pairs that start with strings becomes a JSON object; the other encoders rely on
// this too.
json EncodePos(const Position& p) { return json{{"line", p.Line}, {"character", p.Character}}; }

}  // namespace

support::Result<json> ParseParams(const std::optional<std::string>& params, bool optional) {
  if (!params) {
    if (optional) return json::object();
    return std::unexpected(Invalid("missing params"));
  }
  // The `false` turns off exceptions: malformed text yields a discarded value, which the next
  // check reports as an ordinary error.
  json j = json::parse(*params, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::unexpected(Invalid("params must be an object"));
  return j;
}

// Output is compact, with non-ASCII text left unescaped. Invalid UTF-8 is replaced by U+FFFD,
// where the default strict handler would throw.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

support::Result<DidOpen> DecodeDidOpen(const std::optional<std::string>& params) {
  auto p = ParseParams(params, false);
  if (!p) return std::unexpected(p.error());
  auto doc = Object(*p, "textDocument");
  if (!doc) return std::unexpected(doc.error());
  auto uri = StringMember(*doc, "uri", "textDocument.");
  if (!uri) return std::unexpected(uri.error());
  auto text = StringMember(*doc, "text", "textDocument.");
  if (!text) return std::unexpected(text.error());
  // An absent version stays 0, but an explicit null fails the integer check, unlike in
  // DecodeDidChange.
  std::int64_t version = 0;
  if (doc->contains("version")) {
    auto v = IntegerMember(*doc, "version", "textDocument.");
    if (!v) return std::unexpected(v.error());
    version = *v;
  }
  return DidOpen{.URI = std::move(*uri), .Version = version, .Text = std::move(*text)};
}

support::Result<DidChange> DecodeDidChange(const std::optional<std::string>& params) {
  auto p = ParseParams(params, false);
  if (!p) return std::unexpected(p.error());
  auto doc = Object(*p, "textDocument");
  if (!doc) return std::unexpected(doc.error());
  auto uri = StringMember(*doc, "uri", "textDocument.");
  if (!uri) return std::unexpected(uri.error());
  DidChange out{.URI = std::move(*uri), .Version = 0, .Changes = {}};
  if (auto v = doc->find("version"); v != doc->end() && !v->is_null()) {
    auto n = IntegerMember(*doc, "version", "textDocument.");
    if (!n) return std::unexpected(n.error());
    out.Version = *n;
  }
  auto changes = p->find("contentChanges");
  if (changes == p->end() || !changes->is_array()) return std::unexpected(Invalid("contentChanges must be an array"));
  // Array order is kept because LSP applies each change to the state left by the one before. One
  // bad element fails the whole decode.
  for (const json& c : *changes) {
    if (!c.is_object()) return std::unexpected(Invalid("a content change must be an object"));
    auto text = StringMember(c, "text", "contentChanges[].");
    if (!text) return std::unexpected(text.error());
    ContentChange change{.Range = std::nullopt, .Text = std::move(*text)};
    // An absent or null range leaves the optional empty; in LSP such a change carries the full new
    // text.
    if (auto r = c.find("range"); r != c.end() && !r->is_null()) {
      auto range = DecodeRange(*r);
      if (!range) return std::unexpected(range.error());
      change.Range = *range;
    }
    out.Changes.push_back(std::move(change));
  }
  return out;
}

support::Result<std::string> DecodeDocumentURI(const std::optional<std::string>& params) {
  auto p = ParseParams(params, false);
  if (!p) return std::unexpected(p.error());
  return DocumentURI(*p);
}

support::Result<TextDocumentPositionParams> DecodePosition(const std::optional<std::string>& params) {
  auto p = ParseParams(params, false);
  if (!p) return std::unexpected(p.error());
  auto uri = DocumentURI(*p);
  if (!uri) return std::unexpected(uri.error());
  // DecodePos takes a value, so a missing member is caught here, with the message DecodePos gives
  // for a non-object.
  auto pos = p->find("position");
  if (pos == p->end()) return std::unexpected(Invalid("position must be an object"));
  auto position = DecodePos(*pos, "position");
  if (!position) return std::unexpected(position.error());
  return TextDocumentPositionParams{.URI = std::move(*uri), .Pos = *position};
}

support::Result<Rename> DecodeRename(const std::optional<std::string>& params) {
  auto pos = DecodePosition(params);
  if (!pos) return std::unexpected(pos.error());
  // DecodePosition does not return newName, so the text is parsed again. The result needs no check
  // because the same text has just passed the same parse.
  auto p = ParseParams(params, false);
  auto name = StringMember(*p, "newName", "");
  if (!name) return std::unexpected(name.error());
  return Rename{.Position = std::move(*pos), .NewName = std::move(*name)};
}

json EncodeRange(const Range& r) { return json{{"start", EncodePos(r.Start)}, {"end", EncodePos(r.End)}}; }

std::string EncodeHover(const Hover& h) {
  return Dump(json{{"contents", {{"kind", "markdown"}, {"value", h.Markdown}}}, {"range", EncodeRange(h.Range)}});
}

std::string EncodePrepareRename(const PrepareRenameResult& r) {
  return Dump(json{{"range", EncodeRange(r.Range)}, {"placeholder", r.Placeholder}});
}

std::string EncodeWorkspaceEdit(const WorkspaceEdit& e) {
  // Starting from an object makes an edit without changes print as {}; a default json value would
  // print null.
  json changes = json::object();
  for (const auto& [uri, edits] : e.Changes) {
    json list = json::array();
    for (const TextEdit& t : edits) list.push_back(json{{"range", EncodeRange(t.Range)}, {"newText", t.NewText}});
    changes[uri] = std::move(list);
  }
  return Dump(json{{"changes", std::move(changes)}});
}

std::string EncodeDiagnostics(const std::string& uri, const std::vector<Diagnostic>& diagnostics) {
  // Starting from an array makes an empty list print as [], which in LSP clears the diagnostics
  // shown for this document.
  json list = json::array();
  for (const Diagnostic& d : diagnostics) {
    list.push_back(json{{"range", EncodeRange(d.Range)},
                        {"severity", d.Severity},
                        {"code", d.Code},
                        {"codeDescription", {{"href", d.CodeHref}}},
                        {"source", d.Source},
                        {"message", d.Message}});
  }
  return Dump(json{{"uri", uri}, {"diagnostics", std::move(list)}});
}

}  // namespace generator::languageserver::server::wire
