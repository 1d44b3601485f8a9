/*
 * Reads overlay text into records, writes records back as YAML, validates them and deep-copies
 * nodes. Parse reads the file and hands its text to ParseText, which decodes the root mapping;
 * DecodeOverlay, DecodeInfo and DecodeAction share DecodeMapping, and keys they do not know are
 * kept as extensions. ToString builds a new node tree from the records and emits it, so fields
 * left out on reading and writing must stay in step. Decoding stops at its first error and accepts
 * incomplete overlays, whereas Validate gathers its findings into one error.
 */
#include "openapi/overlay/overlay.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "openapi/internal/version/version.h"
#include "support/fs/regular_file.h"
#include "support/url/url.h"
#include "support/yaml/yaml.h"

namespace openapi::overlay {
namespace {

namespace yaml = support::yaml;
using yaml::Kind;
using yaml::Node;
using yaml::NodePtr;
using Version = openapi::version::Version;

// Both the check in ValidateVersion and the list in its message come from this table, so a version
// added here reaches both.
const Version kSupported[] = {{1, 0, 0}, {1, 1, 0}};

support::Error UnsupportedVersionError() {
  std::string list;
  for (const Version& v : kSupported) {
    if (!list.empty()) list += ", ";
    list += v.String();
  }
  return support::Errorf("overlay version must be one of: `%s`", list);
}

// ---- decoding

std::string KindText(const Node& n) {
  switch (n.Kind) {
    case Kind::Mapping: return "!!map";
    case Kind::Sequence: return "!!seq";
    case Kind::Scalar: return n.Tag.empty() ? "!!str" : n.Tag;
    case Kind::Alias: return "alias";
    default: return "node";
  }
}

support::Error TypeError(const Node& n, std::string_view into) {
  std::string shown = n.Kind == Kind::Scalar ? " `" + n.Value + "`" : "";
  return support::Errorf("yaml: unmarshal errors:\n  line %d: cannot unmarshal %s%s into %s", n.Line, KindText(n), shown,
                         into);
}

const Node* Resolve(const NodePtr& p) {
  const Node* n = p.get();
  if (n != nullptr && n->Kind == Kind::Alias) n = yaml::ResolveAlias(n);
  return n;
}

// Takes the scalar's text whatever its tag, so `overlay: 3` yields "3" and is left for validation
// to judge. A YAML null gives the empty string; an absent node leaves `out` untouched.
support::Error DecodeString(const NodePtr& p, std::string& out) {
  const Node* n = Resolve(p);
  if (n == nullptr) return {};
  if (n->Kind != Kind::Scalar) return TypeError(*n, "string");
  out = n->Tag == "!!null" ? std::string() : n->Value;
  return {};
}

support::Error DecodeBool(const NodePtr& p, bool& out) {
  const Node* n = Resolve(p);
  if (n == nullptr) return {};
  if (n->Kind == Kind::Scalar && n->Tag == "!!null") {
    out = false;
    return {};
  }
  if (n->Kind == Kind::Scalar) {
    static const char* const kTrue[] = {"true", "True", "TRUE", "y", "Y", "yes", "Yes", "YES", "on", "On", "ON"};
    static const char* const kFalse[] = {"false", "False", "FALSE", "n", "N", "no", "No", "NO", "off", "Off", "OFF"};
    // Accepts a string tag too, so that an unquoted word such as `yes` counts as a bool even when
    // tagged as text. The style test then keeps quoted text out: `remove: "true"` is a type error.
    const bool plain = n->Tag == "!!bool" || n->Tag == "!!str" || n->Tag.empty();
    if (plain && !yaml::HasStyle(n->Style, yaml::Style::DoubleQuoted) && !yaml::HasStyle(n->Style, yaml::Style::SingleQuoted)) {
      for (const char* t : kTrue) {
        if (n->Value == t) {
          out = true;
          return {};
        }
      }
      for (const char* f : kFalse) {
        if (n->Value == f) {
          out = false;
          return {};
        }
      }
    }
  }
  return TypeError(*n, "bool");
}

// Walks the members of a mapping, handing each to `field`, which answers false for a key that
// names no field; those go into `ext`.
template <class F>
support::Error DecodeMapping(const NodePtr& p, std::string_view into, Extensions& ext, F field) {
  const Node* n = Resolve(p);
  // A null or absent mapping is no error and leaves the record at its defaults, so `info:` without
  // a value decodes like a missing `info`.
  if (n == nullptr || (n->Kind == Kind::Scalar && n->Tag == "!!null")) return {};
  if (n->Kind != Kind::Mapping) return TypeError(*n, into);
  // Keys and values alternate in `Content`, hence the step of two; the bound keeps `i + 1` inside
  // the list.
  for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
    const std::string& key = n->Content[i]->Value;
    bool known = false;
    if (auto err = field(key, n->Content[i + 1], known)) return err;
    // The value node is shared, not copied or resolved, so an alias, style or comment on it is
    // still there when the overlay is written. A repeated unknown key replaces the earlier entry.
    if (!known) ext[key] = n->Content[i + 1];
  }
  return {};
}

support::Error DecodeInfo(const NodePtr& p, Info& info) {
  return DecodeMapping(p, "overlay.Info", info.Extensions, [&](const std::string& k, const NodePtr& v, bool& known) {
    // Set first so that each matching branch can simply return; the fall-through at the end resets
    // it, which sends the key to the extensions.
    known = true;
    if (k == "title") return DecodeString(v, info.Title);
    if (k == "version") return DecodeString(v, info.Version);
    if (k == "description") return DecodeString(v, info.Description);
    known = false;
    return support::Error();
  });
}

support::Error DecodeAction(const NodePtr& p, Action& a) {
  return DecodeMapping(p, "overlay.Action", a.Extensions, [&](const std::string& k, const NodePtr& v, bool& known) {
    known = true;
    if (k == "target") return DecodeString(v, a.Target);
    if (k == "description") return DecodeString(v, a.Description);
    if (k == "update") {
      // Kept as the raw node, since an update may be any YAML value. For `update: null` this is a
      // scalar node rather than a null pointer, and HasUpdate relies on that difference.
      a.Update = v;
      return support::Error();
    }
    if (k == "remove") return DecodeBool(v, a.Remove);
    if (k == "copy") return DecodeString(v, a.Copy);
    known = false;
    return support::Error();
  });
}

support::Error DecodeOverlay(const NodePtr& top, Overlay& o) {
  return DecodeMapping(top, "overlay.Overlay", o.Extensions, [&](const std::string& k, const NodePtr& v, bool& known) {
    known = true;
    if (k == "overlay") return DecodeString(v, o.Version);
    if (k == "x-vantorel-jsonpath") return DecodeString(v, o.JSONPathVersion);
    if (k == "info") return DecodeInfo(v, o.Info);
    if (k == "extends") return DecodeString(v, o.Extends);
    if (k == "actions") {
      const Node* n = Resolve(v);
      if (n == nullptr || (n->Kind == Kind::Scalar && n->Tag == "!!null")) return support::Error();
      if (n->Kind != Kind::Sequence) return TypeError(*n, "[]overlay.Action");
      for (const NodePtr& item : n->Content) {
        // A null item decodes to an empty action and is still appended, so the indexes in
        // validation messages match the positions in the file.
        Action a;
        if (auto err = DecodeAction(item, a)) return err;
        o.Actions.push_back(std::move(a));
      }
      return support::Error();
    }
    known = false;
    return support::Error();
  });
}

// ---- encoding

NodePtr Str(std::string v) {
  auto n = std::make_shared<Node>();
  n->Kind = Kind::Scalar;
  n->Tag = "!!str";
  n->Value = std::move(v);
  return n;
}

NodePtr NewMapping() {
  auto n = std::make_shared<Node>();
  n->Kind = Kind::Mapping;
  n->Tag = "!!map";
  return n;
}

void Put(Node& m, std::string key, NodePtr value) {
  m.Content.push_back(Str(std::move(key)));
  m.Content.push_back(std::move(value));
}

// `named` must list the keys the record itself can write. A clash is refused even if that field is
// currently empty and would be left out, because the output would otherwise read back as the
// field. A null value is written as an empty string.
support::Error PutExtensions(Node& m, const Extensions& ext, std::initializer_list<std::string_view> named) {
  for (const auto& [k, v] : ext) {
    for (std::string_view n : named) {
      if (k == n) return support::Errorf("extension key %q is already defined as a field", k);
    }
    Put(m, k, v ? v : Str(""));
  }
  return {};
}

}  // namespace

// An update counts as missing only when the pointer is null or each property tested here has its
// default value. `update: {}` and `update: null` both have a node kind, so they count as present.
bool Action::HasUpdate() const {
  if (!Update) return false;
  const Node& n = *Update;
  return !(n.Kind == Kind::None && n.Style == yaml::Style::Default && n.Tag.empty() && n.Value.empty() &&
           n.Anchor().empty() && !n.Alias() && n.Content.empty() && n.HeadComment().empty() && n.LineComment().empty() &&
           n.FootComment().empty() && n.Line == 0 && n.Column == 0);
}

std::string ValidationErrors::Error() const {
  std::string out;
  for (std::size_t i = 0; i < Errors.size(); ++i) {
    if (i > 0) out += '\n';
    out += Errors[i].Message();
  }
  return out;
}

// Wraps a copy of the whole list as a typed error, so callers can get the separate findings back
// with `support::As<ValidationErrors>`.
support::Error ValidationErrors::Return() const {
  if (Errors.empty()) return {};
  return support::Typed(*this);
}

support::Result<Overlay> ParseText(std::string_view text) {
  auto doc = yaml::Parse(text);
  if (!doc) return std::unexpected(doc.error());
  Overlay o;
  // Text without content gives a default overlay, not an error; Validate then reports the missing
  // fields.
  if ((*doc)->Content.empty()) return o;
  if (auto err = DecodeOverlay((*doc)->Content[0], o)) return std::unexpected(err);
  return o;
}

namespace {
// A system error as these messages have always read it ("open a.yaml: No such file or
// directory"); other errors (not a regular file, too large) as they are.
support::Error SystemWorded(const support::Error& err) {
  const auto* path = support::As<support::fs::PathError>(err);
  const auto* code = support::As<support::fs::Errno>(err);
  if (!path || !code) return err;
  return support::Errorf("%s %s: %s", path->Op, path->Path, std::strerror(code->Code));
}
}  // namespace

support::Result<Overlay> Parse(std::string_view path) {
  std::error_code ec;
  // The file is opened by its absolute path, which therefore appears in the inner "open ..." text,
  // while the outer message quotes the path as the caller gave it.
  const std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) {
    return std::unexpected(support::Errorf("failed to get absolute path for %q: %w", path, support::New(ec.message())));
  }
  // A folder opens like a file and reads as nothing; say what it is instead.
  if (std::filesystem::is_directory(abs, ec)) {
    const support::Error cause = support::Errorf("read %s: %s", abs.string(), std::strerror(EISDIR));
    return std::unexpected(support::Errorf("failed to read overlay file at path %q: %w", path, cause));
  }
  auto text = support::fs::ReadRegularFile(support::fs::OS(), abs.string());
  if (!text) return std::unexpected(support::Errorf("failed to read overlay file at path %q: %w", path, SystemWorded(text.error())));
  auto o = ParseText(*text);
  // The path is not part of this error; a caller that wants it, such as LoadOverlay, adds it.
  if (!o) return std::unexpected(yaml::WithColumn(o.error()));
  return o;
}

support::Result<std::string> Overlay::ToString() const {
  auto root = NewMapping();
  // `overlay`, the info title and version, `actions` and each `target` are written even when
  // empty, while the other named fields are left out when unset. Extensions follow the named keys
  // of their record.
  Put(*root, "overlay", Str(Version));
  if (!JSONPathVersion.empty()) Put(*root, "x-vantorel-jsonpath", Str(JSONPathVersion));
  auto info = NewMapping();
  Put(*info, "title", Str(Info.Title));
  Put(*info, "version", Str(Info.Version));
  if (!Info.Description.empty()) Put(*info, "description", Str(Info.Description));
  if (auto err = PutExtensions(*info, Info.Extensions, {"title", "version", "description"})) return std::unexpected(err);
  Put(*root, "info", info);
  if (!Extends.empty()) Put(*root, "extends", Str(Extends));
  auto actions = std::make_shared<Node>();
  actions->Kind = Kind::Sequence;
  actions->Tag = "!!seq";
  // Flow style makes an empty list come out as `actions: []`.
  if (Actions.empty()) actions->Style = yaml::Style::Flow;
  for (const Action& a : Actions) {
    auto m = NewMapping();
    Put(*m, "target", Str(a.Target));
    if (!a.Description.empty()) Put(*m, "description", Str(a.Description));
    // The tree being built points at the overlay's own update node, so nothing here may modify it;
    // its style and comments carry over into the output.
    if (a.HasUpdate()) Put(*m, "update", a.Update);
    if (a.Remove) {
      auto t = std::make_shared<Node>();
      t->Kind = Kind::Scalar;
      t->Tag = "!!bool";
      t->Value = "true";
      Put(*m, "remove", t);
    }
    if (!a.Copy.empty()) Put(*m, "copy", Str(a.Copy));
    if (auto err = PutExtensions(*m, a.Extensions, {"target", "description", "update", "remove", "copy"})) {
      return std::unexpected(err);
    }
    actions->Content.push_back(m);
  }
  Put(*root, "actions", actions);
  if (auto err = PutExtensions(*root, Extensions, {"overlay", "x-vantorel-jsonpath", "info", "extends", "actions"})) {
    return std::unexpected(err);
  }
  yaml::EmitOptions opts;
  opts.Indent = 2;
  return yaml::Emit(*root, opts);
}

support::Error Overlay::Format(std::string& out) const {
  auto text = ToString();
  if (!text) return text.error();
  // Reached only after ToString succeeded, so a failure leaves `out` as it was.
  out += *text;
  return {};
}

bool Overlay::IsV110OrLater() const {
  auto v = openapi::version::Parse(Version);
  // An unreadable version counts as older, so without an explicit engine choice such an overlay
  // uses the legacy dialect.
  if (!v) return false;
  return *v >= openapi::version::Version{1, 1, 0};
}

bool Overlay::UsesRFC9535() const {
  if (JSONPathVersion == "rfc9535") return true;
  if (JSONPathVersion == "legacy") return false;
  // Any other value, including none, is ignored in favour of the version: "other" with version
  // 1.1.0 still selects RFC 9535.
  return IsV110OrLater();
}

std::vector<support::Error> Overlay::ValidateVersion() const {
  auto v = openapi::version::Parse(Version);
  if (!v) return {support::New("overlay version is invalid")};
  for (const openapi::version::Version& s : kSupported) {
    // Compares parsed numbers, not text, so `01.1.0` passes as 1.1.0. `1.2.0` is refused here
    // although IsV110OrLater accepts it.
    if (*v == s) return {};
  }
  return {UnsupportedVersionError()};
}

support::Error Overlay::Validate() const {
  ValidationErrors errs;
  errs.Errors = ValidateVersion();
  if (Info.Version.empty()) errs.Errors.push_back(support::New("overlay info version must be defined"));
  if (Info.Title.empty()) errs.Errors.push_back(support::New("overlay info title must be defined"));
  // Only the URL syntax is checked; whether the scheme is supported is decided when the document
  // is loaded.
  if (!Extends.empty() && !support::url::Parse(Extends)) errs.Errors.push_back(support::New("overlay extends must be a valid URL"));
  if (Actions.empty()) {
    errs.Errors.push_back(support::New("overlay must define at least one action"));
  } else {
    for (std::size_t i = 0; i < Actions.size(); ++i) {
      const Action& a = Actions[i];
      if (a.Target.empty()) errs.Errors.push_back(support::Errorf("overlay action at index %d target must be defined", i));
      // The selectors are compiled as applying compiles them, so an overlay that validates
      // never fails on its own selectors later.
      if (!a.Target.empty()) {
        if (auto path = NewPath(a.Target); !path) {
          errs.Errors.push_back(support::Errorf("overlay action at index %d target %q is invalid: %s", i, a.Target,
                                                path.error().Message()));
        }
      }
      if (!a.Copy.empty()) {
        if (auto path = NewPath(a.Copy); !path) {
          errs.Errors.push_back(support::Errorf("overlay action at index %d copy %q is invalid: %s", i, a.Copy,
                                                path.error().Message()));
        }
      }
      // Only remove with update is reported; remove together with copy passes.
      if (a.Remove && a.HasUpdate()) {
        errs.Errors.push_back(support::Errorf("overlay action at index %d should not both set remove and define update", i));
      }
    }
  }
  return errs.Return();
}

std::string PlaygroundURL() {
  // A variable that is set but empty counts as unset.
  if (const char* v = std::getenv("VANTOREL_OVERLAY_PLAYGROUND_URL"); v != nullptr && *v != '\0') return v;
  return "https://overlay.vantorel.dev/playground";
}

namespace {
// Alias targets are copied once per copy and shared by every alias to them, so a chain of
// aliases to aliases stays as small as the source instead of growing exponentially.
NodePtr CloneWith(const Node& n, std::unordered_map<const Node*, NodePtr>& targets) {
  auto c = std::make_shared<Node>();
  c->Kind = n.Kind;
  c->Style = n.Style;
  c->Tag = n.Tag;
  c->Value = n.Value;
  c->SetAnchor(n.Anchor());
  c->SetHeadComment(n.HeadComment());
  c->SetLineComment(n.LineComment());
  c->SetFootComment(n.FootComment());
  if (n.Alias()) {
    // The reference stays valid while the recursive call adds entries, because `unordered_map`
    // does not move its elements when it rehashes. The second alias to the same target finds the
    // entry filled and shares that copy.
    NodePtr& target = targets[n.Alias().get()];
    if (!target) target = CloneWith(*n.Alias(), targets);
    c->SetAlias(target);
  }
  c->Content.reserve(n.Content.size());
  for (const NodePtr& item : n.Content) c->Content.push_back(item ? CloneWith(*item, targets) : nullptr);
  return c;
}
}  // namespace

NodePtr Clone(const Node& n) {
  // The map lives for one call, so two clones of the same node share no alias targets with each
  // other.
  std::unordered_map<const Node*, NodePtr> targets;
  return CloneWith(n, targets);
}

}  // namespace openapi::overlay
