/*
 * Turns a deployment config written in YAML, JSON or TOML into a validated Config, then fetches
 * the sources it names and uploads them as assets. ParseConfig picks a reader by file extension;
 * each reader yields the same kind of JSON tree, so FromTree and Validate work alike for the three
 * formats. Relative locations are then joined to the config's directory, which SourceReader::Read
 * relies on when it decides between disk and HTTP. A local file is streamed through a reader that
 * holds it to the size measured at opening, while a remote one is fetched with retries and
 * buffered whole. Upload ties these together: it reads one source, sends it by source type and
 * closes the stream.
 */
#include "tool-platform/cli/internal/deploy/deploy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include "support/format.h"
#include "support/json/json.h"
#include "support/mime/types.h"
#include "support/text/utf8.h"
#include "support/url/url.h"
#include "support/yaml/yaml.h"

namespace tool_platform::cli::deploy {

namespace shttp = support::http;
using nlohmann::json;

namespace {

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which bytes above 0x7F become where char is signed.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// ---- Reading the three formats into one JSON tree ----

constexpr int kMaxDepth = 64;

// Recursive conversion in which document, alias, sequence and mapping steps all add to the depth.
// Counting aliases matters: one that leads back into its own parent ends in an error at kMaxDepth
// instead of recursing forever.
support::Result<json> FromYAML(const support::yaml::Node& n, int depth) {
  if (depth > kMaxDepth) return std::unexpected(support::New("document nested too deeply"));
  using K = support::yaml::Kind;
  switch (n.Kind) {
    case K::Document:
      if (n.Content.empty()) return json();
      return FromYAML(*n.Content.front(), depth + 1);
    case K::Alias:
      if (!n.Alias()) return json();
      return FromYAML(*n.Alias(), depth + 1);
    case K::Scalar:
      // A null becomes JSON null, which Text and FromTree treat like a missing member.
      if (n.Tag.str() == "!!null") return json();
      // Because of this, an unquoted 5 or true is accepted for a string field in YAML, while the
      // same value in JSON or TOML stays a number or boolean and is refused by Text.
      return json(n.Value);  // every scalar reads as its text
    case K::Sequence: {
      json out = json::array();
      for (const auto& c : n.Content) {
        auto v = FromYAML(*c, depth + 1);
        if (!v) return v;
        out.push_back(std::move(*v));
      }
      return out;
    }
    case K::Mapping: {
      json out = json::object();
      // Content alternates key and value, so the loop steps by two; the i + 1 bound keeps it from
      // reading past a key that has no value.
      for (std::size_t i = 0; i + 1 < n.Content.size(); i += 2) {
        const auto& key = *n.Content[i];
        if (key.Kind != K::Scalar) return std::unexpected(support::New("mapping key is not a scalar"));
        auto v = FromYAML(*n.Content[i + 1], depth + 1);
        if (!v) return v;
        // Assignment rather than insertion: if a key occurs twice in Content, the later value
        // replaces the earlier one.
        out[key.Value] = std::move(*v);
      }
      return out;
    }
    default: return json();
  }
}

// Characters the TOML library's white-space test stops at an unreachable point for (it asks
// for every character outside strings, and for some inside them). They are shown to the
// library as characters of the private-use area it answers safely, and put back in the keys
// and texts it returns; a text that holds those private-use characters itself is refused.
bool UnsafeForTOMLLibrary(char32_t c) {
  // Only characters from 0xA1 to 0xFEFE, without 0x3000, can be picked; ASCII never is, so TOML
  // syntax passes through unchanged.
  if (c <= 0xA0 || c >= 0xFEFF || c == 0x3000) return false;
  // Splits the range into blocks of 0x3FA characters and picks three of them. For 0xE9 the
  // quotient is 0 and for 0x3042 it is 11, so both are shielded; 0x4E00 gives 19 and is left
  // alone. Block 11 covers 0x2C5E to 0x3057.
  const std::uint64_t child = (static_cast<std::uint64_t>(c) - 0xA0) / 0x3FA;
  return child == 0 || child == 11 || child == 63;
}
// The window's own characters fall in blocks 56 to 60 of the test above, so a shielded character
// is never picked itself.
constexpr char32_t kShieldBase = 0xE000;
constexpr char32_t kShieldEnd = kShieldBase + 0x1000;
char32_t Shield(char32_t c) {
  // The three source ranges are slid to offsets 0, 0x400 and 0xC00 of the window without
  // overlapping, which is what makes the mapping reversible. It holds only for characters
  // UnsafeForTOMLLibrary picks. Example: 0x3042 becomes 0xE000 + 0x400 + 0x442 = 0xE842.
  if (c < 0x2C00) return kShieldBase + (c - 0xA0);            // 0xA1..0x499 → 0xE001..0xE3F9
  if (c < 0xF000) return kShieldBase + 0x400 + (c - 0x2C00);  // 0x2C8E..0x3087 → 0xE48E..0xE887
  return kShieldBase + 0xC00 + (c - 0xFB00);                  // 0xFB26..0xFEFE → 0xEC26..0xEFFE
}
char32_t Unshield(char32_t c) {
  // Tells the range from the offset alone, so these limits must change together with those in
  // Shield. 0xE842 lies between offsets 0x400 and 0xC00 and gives back 0x3042.
  if (c < kShieldBase + 0x400) return c - kShieldBase + 0xA0;
  if (c < kShieldBase + 0xC00) return c - kShieldBase - 0x400 + 0x2C00;
  return c - kShieldBase - 0xC00 + 0xFB00;
}

// `text` (well-formed UTF-8) with every character `from` picks replaced by `to` of it.
template <class Pick, class Map>
std::string MapRunes(std::string_view text, Pick from, Map to) {
  // Bytes that do not decode are copied as they are, and a decoded size of 0 counts as 1 so that
  // the loop moves forward on any input.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const support::text::DecodedRune r = support::text::DecodeRune(text, i);
    if (r.Valid && from(r.Rune)) {
      support::text::AppendRune(out, to(r.Rune));
    } else {
      out.append(text.substr(i, r.Size == 0 ? 1 : r.Size));
    }
    i += r.Size == 0 ? 1 : r.Size;
  }
  return out;
}

std::string UnshieldText(std::string_view text) {
  // Picks the whole window, including values Shield does not produce. That is harmless to the
  // content only because CheckTOMLText has already refused texts that hold such characters
  // themselves.
  return MapRunes(text, [](char32_t c) { return c >= kShieldBase && c < kShieldEnd; }, Unshield);
}

// The keys and texts of a tree read from shielded TOML, as they were written.
void UnshieldTree(json& j) {
  if (j.is_string()) {
    j = UnshieldText(j.get_ref<const std::string&>());
  } else if (j.is_array()) {
    for (json& v : j) UnshieldTree(v);
  } else if (j.is_object()) {
    // A key cannot be changed in place, so the object is rebuilt with restored keys and its values
    // are moved over once they have been restored.
    json out = json::object();
    for (auto& [k, v] : j.items()) {
      UnshieldTree(v);
      out[UnshieldText(k)] = std::move(v);
    }
    j = std::move(out);
  }
}

// What the TOML library is not given, so that a clear error comes before it could stop at one
// of its assertions: text that is not well-formed UTF-8, non-ASCII characters outside strings
// and comments (no valid TOML has them), private-use characters that shielding stands for, a
// table header whose name does not begin as a name can, and an array whose next value is a
// "}". Lines and columns count from 1.
support::Error CheckTOMLText(std::string_view text) {
  // One pass over the text as a state machine, whose state says whether quotes, brackets and
  // non-ASCII characters have a meaning at this point. It is a filter, not a full TOML check: an
  // empty Error only means that the library may be given the text.
  enum class In { Code, Comment, Basic, Literal, MultiBasic, MultiLiteral };
  In in = In::Code;
  bool escaped = false;   // the last character was a backslash in a basic string
  bool lineStart = true;  // nothing but blanks since the last line break, outside strings
  int arrays = 0;         // the array values open here: a "[" inside one is no table header
  // The last character outside comments but blanks and line breaks ('"' for a string): a quote
  // opens a string only where a key or a value may begin, at the start of a line or after one
  // of "=[,{."; elsewhere the library reads it as part of a bare value.
  char last = '\n';
  std::size_t line = 1, column = 1;
  // The mark is skipped up front because it is a non-ASCII character, which the Code state would
  // refuse.
  std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // a byte-order mark
  auto at = [&](const std::string& what) {
    return support::Errorf("%s at line %d, column %d", what, static_cast<long long>(line),
                           static_cast<long long>(column));
  };
  // The end of a multi-line string: three quotes, of which up to two more before them belong
  // to the text (five at most); 0 when `rest` does not start with three.
  auto closing = [](std::string_view rest, char quote) -> std::size_t {
    // The run is capped at five: at most two quotes of text followed by the three that close. For
    // a string ending in one quote of its own, four quotes stand in a row, the result is 4 and all
    // of them are consumed, so the fourth does not open a new string.
    std::size_t run = 0;
    while (run < rest.size() && run < 5 && rest[run] == quote) ++run;
    return run >= 3 ? run : 0;
  };
  while (i < text.size()) {
    const support::text::DecodedRune r = support::text::DecodeRune(text, i);
    if (!r.Valid) return at("invalid UTF-8");
    const char32_t c = r.Rune;
    // Tested before looking at the state, so it applies inside strings and comments too; otherwise
    // UnshieldTree would turn a character the user wrote into a different one.
    if (c >= kShieldBase && c < kShieldEnd) {
      return at(support::Sprintf("unsupported private-use character U+%04X", static_cast<unsigned>(c)));
    }
    const bool ascii = c < 0x80;
    const std::string_view rest = text.substr(i);
    std::size_t take = r.Size;
    switch (in) {
      case In::Code: {
        if (!ascii) {
          return at(
              support::Sprintf("unexpected character U+%04X outside a string or comment", static_cast<unsigned>(c)));
        }
        // A "[" at the start of a line is a header only if no array is open. In "a = [1," followed
        // by a line "[2]]", the second bracket is a nested array, and the count goes 1, 2, 1, 0.
        const bool header = lineStart && arrays == 0 && c == '[';
        const bool opens = lineStart || last == '=' || last == '[' || last == ',' || last == '{' || last == '.';
        // In "[[name]]" the first bracket is the header and the second raises the count to 1,
        // which the first "]" takes back. The last "]" meets a count of 0, hence the guard in the
        // next line.
        if (c == '[' && !header && (arrays > 0 || !lineStart)) ++arrays;
        if (c == ']' && arrays > 0) --arrays;
        if (header) {
          // The library takes any character after a table header's brackets for the start of a
          // name (an assertion in its debug form): only those that can begin one may follow.
          std::size_t j = i + 1;
          if (j < text.size() && text[j] == '[') ++j;
          while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
          // At the end of the text a "]" is assumed, which passes this test and leaves the
          // unfinished header for the library to report.
          const char next = j < text.size() ? text[j] : ']';
          if (!(std::isalnum(static_cast<unsigned char>(next)) || next == '_' || next == '-' || next == '"' ||
                next == '\'' || next == ']')) {
            return at("a table name must begin with a letter, a digit, '_', '-' or a quote");
          }
        }
        // Blanks keep the line start alive, so an indented header is still seen as one. This must
        // come after header and opens are computed, since they need the value from before this
        // character.
        lineStart = c == '\n' || (lineStart && (c == ' ' || c == '\t' || c == '\r'));
        if (c == '}' && arrays > 0 && (last == '[' || last == ',')) {
          // Where the library expects an array's next value it asserts that one begins.
          return at("an array value is missing before '}'");
        }
        // Line breaks and comments leave this unchanged, so a string on the line after a "," or
        // "[" is still recognised as a value.
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '#') last = static_cast<char>(c);
        if (c == '#') {
          in = In::Comment;
        } else if (!opens && (c == '"' || c == '\'')) {
          // part of a bare value, as the library reads it
        } else if (rest.starts_with(R"(""")")) {
          in = In::MultiBasic;
          // The three quotes are taken as one step and are tested for before a single quote;
          // otherwise they would read as an empty string followed by the opening of another.
          take = 3;
        } else if (rest.starts_with("'''")) {
          in = In::MultiLiteral;
          take = 3;
        } else if (c == '"') {
          in = In::Basic;
        } else if (c == '\'') {
          in = In::Literal;
        }
        break;
      }
      case In::Comment:
        if (c == '\n') {
          in = In::Code;
          // The line break that ends a comment is consumed here and never reaches the Code state,
          // so the line start has to be set by hand.
          lineStart = true;
        }
        break;
      case In::Literal:
        // A line break also ends a one-line string. An unclosed quote thus affects only its own
        // line in this check, and the text after it is again examined as code.
        if (c == '\'' || c == '\n') {
          in = In::Code;
          lineStart = c == '\n';
          last = '"';
        }
        break;
      case In::MultiLiteral:
        if (std::size_t run = closing(rest, '\''); run > 0) {
          in = In::Code;
          take = run;
          last = '"';
        }
        break;
      case In::Basic:
      case In::MultiBasic:
        // The character after a backslash is passed over whatever it is, so an escaped quote does
        // not close the string, while two backslashes before a quote do let it close.
        if (escaped) {
          escaped = false;
          break;
        }
        if (c == '\\') {
          escaped = true;
        } else if (in == In::Basic && (c == '"' || c == '\n')) {
          in = In::Code;
          lineStart = c == '\n';
          last = '"';
        } else if (std::size_t run = in == In::MultiBasic ? closing(rest, '"') : 0; run > 0) {
          in = In::Code;
          take = run;
          last = '"';
        }
        break;
    }
    // A step may cover several bytes, so the position is advanced byte by byte. UTF-8 continuation
    // bytes, those of the form 10xxxxxx, are not counted: a two-byte "é" moves the column by one.
    for (std::size_t k = 0; k < take; ++k) {
      if (text[i + k] == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        ++column;
      }
    }
    i += take;
  }
  return {};
}

// Unlike FromYAML, this keeps integers, floats and booleans as such, so a number given for a
// string field is later refused by Text. Date and time values become strings and are accepted
// there.
support::Result<json> FromTOML(const toml::node& n, int depth) {
  if (depth > kMaxDepth) return std::unexpected(support::New("document nested too deeply"));
  if (const auto* t = n.as_table()) {
    json out = json::object();
    for (const auto& [k, v] : *t) {
      auto x = FromTOML(v, depth + 1);
      if (!x) return x;
      out[std::string(k.str())] = std::move(*x);
    }
    return out;
  }
  if (const auto* a = n.as_array()) {
    json out = json::array();
    for (const auto& v : *a) {
      auto x = FromTOML(v, depth + 1);
      if (!x) return x;
      out.push_back(std::move(*x));
    }
    return out;
  }
  if (const auto* s = n.as_string()) return json(s->get());
  if (const auto* i = n.as_integer()) return json(i->get());
  if (const auto* f = n.as_floating_point()) return json(f->get());
  if (const auto* b = n.as_boolean()) return json(b->get());
  // Dates and times read as their TOML text.
  std::ostringstream text;
  if (const auto* d = n.as_date()) text << *d;
  else if (const auto* t = n.as_time()) text << *t;
  else if (const auto* dt = n.as_date_time()) text << *dt;
  return json(text.str());
}

// The member of an object named `key`: exactly, else without regard to letter case.
const json* Member(const json& obj, std::string_view key) {
  // The key passed in must be lower case, as the second pass compares it with lowered names. An
  // exact match wins whatever else is there; among other spellings the first in the object's
  // sorted order is taken, so "TYPE" comes before "Type".
  if (auto it = obj.find(std::string(key)); it != obj.end()) return &*it;
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (Lower(it.key()) == key) return &*it;
  return nullptr;
}

const char* TypeWord(const json& v) {
  switch (v.type()) {
    case json::value_t::object: return "object";
    case json::value_t::array: return "array";
    case json::value_t::string: return "string";
    case json::value_t::boolean: return "bool";
    case json::value_t::null: return "null";
    // Integers, unsigned integers and floats share one word, as the messages need no finer
    // distinction.
    default: return "number";
  }
}

support::Error Text(const json& obj, std::string_view key, std::string& out, std::string_view where) {
  const json* v = Member(obj, key);
  // A missing or null member leaves the field as it was, with no error. Whether an empty field is
  // acceptable is decided later by Validate, not here.
  if (!v || v->is_null()) return {};
  if (!v->is_string())
    return support::Errorf("cannot unmarshal %s into field %s.%s of type string", TypeWord(*v), where, key);
  out = v->get<std::string>();
  return {};
}

// Checks shapes only, not values. A null root, as from an empty YAML document, gives an empty
// Config, and unknown members are ignored without a message.
support::Result<Config> FromTree(const json& root) {
  Config cfg;
  if (root.is_null()) return cfg;
  if (!root.is_object()) return std::unexpected(support::Errorf("cannot unmarshal %s into Config", TypeWord(root)));
  if (auto err = Text(root, "schema_version", cfg.SchemaVersion, "Config")) return std::unexpected(err);
  if (auto err = Text(root, "type", cfg.Type, "Config")) return std::unexpected(err);
  if (const json* sources = Member(root, "sources"); sources && !sources->is_null()) {
    if (!sources->is_array())
      return std::unexpected(support::Errorf("cannot unmarshal %s into field Config.sources of type []Source", TypeWord(*sources)));
    for (const json& s : *sources) {
      Source src;
      // A null entry still adds an empty Source, so the indexes in later messages match the
      // positions in the file; Source::Validate then refuses it for its empty type.
      if (!s.is_null()) {
        if (!s.is_object()) return std::unexpected(support::Errorf("cannot unmarshal %s into Source", TypeWord(s)));
        // Each key is paired with a pointer to the field it fills, so a new string field needs
        // just one more pair here.
        for (auto [key, field] : {std::pair{"type", &src.Type}, std::pair{"location", &src.Location},
                                  std::pair{"name", &src.Name}, std::pair{"slug", &src.Slug},
                                  std::pair{"runtime", &src.Runtime}})
          if (auto err = Text(s, key, *field, "Source")) return std::unexpected(err);
      }
      cfg.Sources.push_back(std::move(src));
    }
  }
  return cfg;
}

template <class List>
std::string Listed(const List& items) {
  // Joins with spaces inside brackets: the items a and b read "[a b]".
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? " " : "") + std::string(items[i]);
  return out + "]";
}

support::Error FailDuplicates(std::string_view what, const std::vector<std::string>& keys) {
  std::map<std::string, int> counts;
  // The map sorts its keys, so the order of first appearance is kept apart and decides the order
  // of the message. The keys b, a, b give one entry, 'b' (2 times).
  std::vector<std::string> order;
  for (const auto& k : keys)
    if (counts[k]++ == 0) order.push_back(k);
  std::vector<std::string> repeated;
  for (const auto& k : order)
    if (counts[k] > 1) repeated.push_back(support::Sprintf("'%s' (%d times)", k, counts[k]));
  if (repeated.empty()) return {};
  return support::Errorf("%s: %v", what, repeated);
}

bool IsAbsolutePath(std::string_view p) { return !p.empty() && p.front() == '/'; }

}  // namespace

std::string Extension(std::string_view path) {
  // Only the part after the last slash or backslash is searched, so a dot in a directory name does
  // not count: "conf.d/app" has no extension, while "A/B.YAML" gives ".yaml", dot included and in
  // lower case.
  std::size_t slash = path.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return {};
  return Lower(base.substr(dot));
}

// A location that does not parse, or whose scheme is not listed, is treated as a file path.
// ParseConfig and SourceReader::Read both depend on this one test, so a location left untouched as
// a URL is also fetched as one.
bool IsURL(std::string_view location) {
  auto u = support::url::Parse(location);
  if (!u) return false;
  std::string scheme = Lower(u->Scheme);
  return std::find(kURLSchemes.begin(), kURLSchemes.end(), scheme) != kURLSchemes.end();
}

// Reports the first problem found. The type comes first because it decides whether a runtime is
// required at all.
support::Error Source::Validate() const {
  if (std::find(kAllowedSourceTypes.begin(), kAllowedSourceTypes.end(), Type) == kAllowedSourceTypes.end())
    return support::Errorf("source has unsupported type %q (allowed types: %s)", Type, Listed(kAllowedSourceTypes));
  if (Location.empty()) return support::New("source is missing required field 'Location'");
  if (Name.empty()) return support::New("source is missing required field 'name'");
  if (Slug.empty()) return support::New("source is missing required field 'slug'");
  // Only presence is checked here; the value of the runtime is not compared with the list in the
  // message.
  if (Type == SourceTypeFunction && Runtime.empty())
    return support::New(
        "source of type 'function' is missing required field 'runtime' (allowed values: nodejs:22, python:3.12)");
  return {};
}

support::Error Config::Validate() const {
  if (std::find(kSchemaVersions.begin(), kSchemaVersions.end(), SchemaVersion) == kSchemaVersions.end())
    return support::Errorf("unexpected value for 'schema_version': '%s'. Expected one of %s", SchemaVersion,
                           Listed(kSchemaVersions));
  if (Type != "deployment")
    return support::Errorf("unexpected value for 'type': '%s'. Expected '%s'", Type, "deployment");
  if (Sources.empty()) return support::New("must specify at least one source");
  std::vector<std::string> names, slugs;
  for (std::size_t i = 0; i < Sources.size(); ++i) {
    // Each source is checked before any comparison between them, so two sources without a name are
    // reported as missing it and not as duplicates. The index counts from 0.
    if (auto err = Sources[i].Validate()) return support::Errorf("source at index %d: %w", i, err);
    names.push_back(Sources[i].Name);
    slugs.push_back(Sources[i].Slug);
  }
  if (auto err = FailDuplicates("source names must be unique", names)) return err;
  return FailDuplicates("source slugs must be unique", slugs);
}

// The path serves twice, for the extension that selects the format and for the directory that
// relative locations start from; the content is not read from it here.
support::Result<Config> ParseConfig(std::string_view content, std::string_view path) {
  std::string ext = Extension(path);
  support::Result<json> tree = json();
  if (ext == ".yml" || ext == ".yaml") {
    auto doc = support::yaml::Parse(content);
    if (!doc) return std::unexpected(support::Errorf("failed to parse config YAML: %w", doc.error()));
    tree = FromYAML(**doc, 0);
    if (!tree) return std::unexpected(support::Errorf("failed to parse config YAML: %w", tree.error()));
  } else if (ext == ".json") {
    try {
      // The last two arguments make errors throw, so that the catch below sees them, and make
      // comments in the JSON an error.
      tree = json::parse(content.begin(), content.end(), nullptr, true, false);
    } catch (const std::exception& e) {
      return std::unexpected(support::Errorf("failed to parse config JSON: %w", support::New(e.what())));
    }
    // Measures nesting on the text itself, skipping strings and their escapes. It runs after a
    // successful parse, so brackets are known to balance and quotes to be closed. "[[1]]" gives 2;
    // 64 levels pass and 65 are refused.
    if (support::Error depth = [&]() -> support::Error {
          int d = 0, deepest = 0;
          bool in = false;
          for (std::size_t i = 0; i < content.size(); ++i) {
            char c = content[i];
            if (in) { if (c == '\\') ++i; else if (c == '"') in = false; continue; }
            if (c == '"') in = true;
            else if (c == '[' || c == '{') deepest = std::max(deepest, ++d);
            else if (c == ']' || c == '}') --d;
          }
          return deepest > kMaxDepth ? support::New("document nested too deeply") : support::Error();
        }())
      return std::unexpected(support::Errorf("failed to parse config JSON: %w", depth));
  } else if (ext == ".toml") {
    // Must run before the library sees the text: it prevents input that would trip an assertion,
    // and it guarantees that the characters shielded next occur only in strings and comments.
    if (support::Error err = CheckTOMLText(content)) {
      return std::unexpected(support::Errorf("failed to parse config TOML: %w", err));
    }
    try {
      const std::string shielded = MapRunes(content, UnsafeForTOMLLibrary, Shield);
      toml::table t = toml::parse(shielded);
      tree = FromTOML(t, 0);
      // Restoring happens on the finished tree, so FromTree compares and stores names and values
      // as the user wrote them.
      if (tree) UnshieldTree(*tree);
    } catch (const toml::parse_error& e) {
      return std::unexpected(support::Errorf("failed to parse config TOML: %w", support::New(std::string(e.description()))));
    }
    if (!tree) return std::unexpected(support::Errorf("failed to parse config TOML: %w", tree.error()));
  } else {
    return std::unexpected(
        support::Errorf("unsupported config file format: %s (supported: .json, .yaml, .yml, .toml)", ext));
  }
  // Each branch above has returned on failure, so the tree holds a value here. Errors about its
  // shape get the prefix of the format that was read.
  auto cfg = FromTree(*tree);
  if (!cfg) {
    const char* format = ext == ".json" ? "failed to parse config JSON: %w"
                         : ext == ".toml" ? "failed to parse config TOML: %w"
                                          : "failed to parse config YAML: %w";
    return std::unexpected(support::Errorf(format, cfg.error()));
  }
  // Validation has to come before the rewriting of locations: once joined to the directory, an
  // empty location would no longer look empty.
  if (auto err = cfg->Validate()) return std::unexpected(err);
  std::string dir = support::fs::Dir(path);
  for (Source& s : cfg->Sources) {
    // Relative locations count from the config file's directory, not from the working directory,
    // so "api.json" named in "conf/app.yaml" means "conf/api.json".
    if (!IsURL(s.Location) && !IsAbsolutePath(s.Location)) s.Location = support::fs::Clean(support::fs::Join(dir, s.Location));
  }
  return cfg;
}

// Stream extraction stops after the first complete value, so text after it is ignored, where
// json::parse in ParseConfig would refuse it. The result is neither validated nor are its
// locations resolved.
support::Result<Config> DecodeFirstJSONValue(std::string_view text) {
  json root;
  try {
    std::istringstream in{std::string(text)};
    in >> root;
  } catch (const std::exception& e) {
    return std::unexpected(support::New(e.what()));
  }
  return FromTree(root);
}

support::Result<std::string> EncodeConfigJSON(const Config& cfg) {
  // Writes the member names that FromTree reads, in a fixed order, so the output can be decoded
  // again. An empty runtime is left out rather than written as an empty string.
  support::json::Writer w({.Indent = "  ", .EscapeHTML = true, .TrailingNewline = true});
  w.BeginObject().Key("schema_version").String(cfg.SchemaVersion).Key("type").String(cfg.Type).Key("sources").BeginArray();
  for (const Source& s : cfg.Sources) {
    w.BeginObject().Key("type").String(s.Type).Key("location").String(s.Location).Key("name").String(s.Name);
    w.Key("slug").String(s.Slug);
    if (!s.Runtime.empty()) w.Key("runtime").String(s.Runtime);
    w.EndObject();
  }
  w.EndArray().EndObject();
  return w.Finish();
}

// The file is borrowed and stays open on return; a read of 0 bytes marks its end.
support::Result<Config> NewConfig(support::fs::File& file, std::string_view path) {
  std::string data;
  char buf[64 * 1024];
  for (;;) {
    auto n = file.Read(buf);
    if (!n) return std::unexpected(support::Errorf("failed to read config file: %w", n.error()));
    if (*n == 0) break;
    data.append(buf, *n);
    // Checked after each chunk, so an oversized or endless file stops at most one buffer past the
    // limit. A file of exactly kMaxConfigBytes is accepted.
    if (static_cast<std::int64_t>(data.size()) > kMaxConfigBytes)
      return std::unexpected(support::Errorf("failed to read config file: %w",
                                             support::Errorf("file is larger than %d bytes", kMaxConfigBytes)));
  }
  return ParseConfig(data, path);
}

// ---- Local sources ----

namespace {

// Owns the descriptor and delivers exactly the announced number of bytes or an error, because the
// length has already been declared to the receiver. The mutex keeps Close from releasing the
// descriptor while a read on it is under way.
class FixedSizeFile final : public shttp::BodyReader {
 public:
  FixedSizeFile(int fd, std::int64_t size, std::string path) : fd_(fd), size_(size), path_(std::move(path)) {}
  ~FixedSizeFile() override { Close(); }
  support::Result<std::size_t> Read(char* out, std::size_t n) override {
    std::lock_guard lock(mu_);
    // After Close a read looks like the end of the stream, not like an error.
    if (fd_ < 0 || n == 0) return 0;
    if (pos_ >= size_) return Trailing();
    // Never asks for bytes beyond the announced size. With 10 of 12 bytes sent and a large buffer,
    // 2 are requested.
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - pos_));
    ssize_t got;
    do got = ::read(fd_, out, want);
    while (got < 0 && errno == EINTR);
    if (got < 0) return std::unexpected(support::Errorf("read %s: %s", path_, std::strerror(errno)));
    // The end of the file before size_ bytes means that it shrank after it was measured.
    if (got == 0)
      return std::unexpected(support::Errorf("%s changed size during the upload: %d of %d bytes", path_, pos_, size_));
    pos_ += got;
    if (pos_ == size_) {
      // The last byte went out: a file that has grown meanwhile fails the send now, since the
      // client stops asking once the declared length is reached.
      if (auto more = Trailing(); !more) return std::unexpected(more.error());
    }
    return static_cast<std::size_t>(got);
  }
  // Marking the descriptor as closed makes repeated calls harmless, which matters because Upload
  // closes the stream and the destructor does so again. Without it, a number since reused for
  // another file could be closed.
  void Close() override {
    std::lock_guard lock(mu_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // Expects the caller to hold mu_, which is not recursive. It tries to read one byte past the
  // announced size; getting one means the file grew.
  support::Result<std::size_t> Trailing() {
    char extra;
    ssize_t got;
    do got = ::read(fd_, &extra, 1);
    while (got < 0 && errno == EINTR);
    if (got > 0) return std::unexpected(support::Errorf("%s changed size during the upload: more than %d bytes", path_, size_));
    return 0;
  }
  std::mutex mu_;
  int fd_;
  std::int64_t size_;
  std::int64_t pos_ = 0;
  std::string path_;
};

support::Result<Content> ReadLocal(const std::string& path) {
  // Non-blocking open, so that a FIFO named as a source cannot hang the push.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return std::unexpected(support::Errorf("failed to read local file: %w",
                                           support::fs::MakePathError("open", path, errno)));
  // Type and size are taken from the open descriptor and not from the path, so they describe the
  // very file that will be read even if the path is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved first because close may overwrite it.
    int e = errno;
    ::close(fd);
    return std::unexpected(support::Errorf("failed to get file info: %w", support::fs::MakePathError("stat", path, e)));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(support::Errorf("failed to read local file: open %s: not a regular file", path));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // From here the reader owns the descriptor; every earlier return after a successful open has to
  // close it itself.
  return Content{NewFixedSizeFileReader(fd, st.st_size, path), st.st_size};
}

// ---- Remote sources ----

std::string LogStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &tm);
  return buf;
}

// An address as the retry log shows it: a password becomes "xxxxx".
std::string Shown(const std::string& address) {
  auto u = support::url::Parse(address);
  if (!u || !u->HasUserInfo) return address;
  // Only the part after the first colon is masked: "bob:pw" becomes "bob:xxxxx", and user info
  // without a colon is shown unchanged.
  std::size_t colon = u->UserInfo.find(':');
  if (colon == std::string::npos) return address;
  u->UserInfo = u->UserInfo.substr(0, colon) + ":xxxxx";
  return u->String();
}

// Only transport errors can be worth repeating, and not those whose reason contains one of these
// fragments, since a bad scheme or certificate would fail the same way again. The match is on
// message text and case-sensitive, so it depends on the transport's wording.
bool RetriedTransportFailure(const support::Error& err) {
  const auto* t = support::As<shttp::TransportError>(err);
  if (!t) return false;
  for (const char* permanent : {"redirects", "unsupported scheme", "Unsupported protocol", "certificate", "SSL peer",
                                "header"})
    if (t->Reason.find(permanent) != std::string::npos) return false;
  return true;
}

std::string Duration(std::chrono::nanoseconds d) {
  // 2000 ms reads "2s" and 1500 ms reads "1.5s"; anything below a millisecond is cut off first.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + "s";
  return support::Sprintf("%.3gs", static_cast<double>(ms) / 1000.0);
}

}  // namespace

std::shared_ptr<shttp::BodyReader> NewFixedSizeFileReader(int fd, std::int64_t size, std::string path) {
  return std::make_shared<FixedSizeFile>(fd, size, std::move(path));
}

RetryHTTPClient::RetryHTTPClient(RetryOptions options)
    : opts_(std::move(options)), client_(shttp::ClientOptions{.Timeout = opts_.AttemptTimeout}) {
  // The timeout above applies to a single attempt, not to the whole sequence. The client is built
  // from opts_, so opts_ has to stay declared before it in the class.
  if (!opts_.Log) opts_.Log = [](std::string_view line) { std::cerr << LogStamp() << line << "\n"; };
}

// Runs attempts until the lambda returns no error, a permanent error or the context ends. A status
// that is not retried, such as 404, counts as success here and is returned for the caller to
// judge.
support::Result<shttp::Response> RetryHTTPClient::Do(const support::Context& ctx, shttp::Request request) const {
  request.Ctx = ctx;
  // The body is left as a stream, so the caller can stop reading at its own size limit.
  request.StreamResponse = true;
  const std::string shown = Shown(request.URL);
  int attempts = 0;
  support::Result<shttp::Response> last = std::unexpected(support::New("no attempt"));
  int lastStatus = 0;
  shttp::RetryPolicy policy;
  policy.MaxElapsed = std::chrono::hours(24);  // the context bounds the whole read
  // Doubles from MinWait up to MaxWait; with 1 s and 30 s the waits are 1, 2, 4, 8, 16, 30, 30.
  // The exponent is capped at 30 to bound the shift.
  policy.NextInterval = [&](int n) {
    auto wait = opts_.MinWait * (1LL << std::min(n, 30));
    return std::min<std::chrono::nanoseconds>(wait, opts_.MaxWait);
  };
  policy.Clock = opts_.Clock;
  support::Error err = shttp::RetryLoop(ctx, policy, [&]() -> support::Error {
    ++attempts;
    opts_.Log(support::Sprintf("[DEBUG] %s %s", request.Method, shown));
    // The request is passed without being moved from, as later attempts send it again.
    last = client_.Do(request);
    lastStatus = 0;
    support::Error cause;
    std::chrono::nanoseconds wait{0};
    bool retry = false;
    if (!last) {
      opts_.Log(support::Sprintf("[ERR] %s %s request failed: %v", request.Method, shown, last.error()));
      cause = last.error();
      retry = RetriedTransportFailure(cause);
    } else {
      lastStatus = last->StatusCode;
      // Too many requests and server errors may pass with time; 501 is left out because a method
      // that is not implemented will not become so by repeating.
      retry = lastStatus == 429 || (lastStatus >= 500 && lastStatus != 501);
      if (!retry) return {};
      if (lastStatus == 429 || lastStatus == 503)
        wait = shttp::RetryAfterDelay(last->Header.Get("Retry-After"), support::datetime::DateTime::Now());
      // For 429 the cause stays empty, which is why the final message below has a form without
      // one.
      if (lastStatus != 429) cause = support::Errorf("unexpected HTTP status %s", last->Status);
      // This response is about to be dropped in favour of another attempt, so its open stream is
      // closed first.
      if (last->BodyStream) last->BodyStream->Close();
    }
    if (!retry) return shttp::Permanent(cause);
    // MaxRetries does not count the first attempt: with 4, the first failure leaves 4, the fifth
    // leaves 0 and ends the loop after five requests.
    int left = opts_.MaxRetries - (attempts - 1);
    if (left <= 0) {
      support::Error gaveUp = cause ? support::Errorf("%s %s giving up after %d attempt(s): %w", request.Method, shown,
                                                      attempts, cause)
                                    : support::Errorf("%s %s giving up after %d attempt(s)", request.Method, shown, attempts);
      return shttp::Permanent(gaveUp);
    }
    // A positive delay asked for by the server replaces the computed one and is not held to
    // MaxWait here; the context still limits the total time.
    std::chrono::nanoseconds next = wait.count() > 0 ? wait : policy.NextInterval(attempts - 1);
    std::string desc = support::Sprintf("%s %s", request.Method, shown);
    if (lastStatus != 0) desc += support::Sprintf(" (status: %d)", lastStatus);
    opts_.Log(support::Sprintf("[DEBUG] %s: retrying in %s (%d left)", desc, Duration(next), left));
    return support::Typed(shttp::TemporaryError{.Wait = next, .Text = cause ? cause.Message() : "retry"});
  });
  // The error is looked at first because last may then hold a response whose stream has already
  // been closed.
  if (err) return std::unexpected(err);
  return last;
}

const RetryHTTPClient& SharedRetryHTTPClient() {
  // Built on first use and shared from then on; C++ guarantees that the initialisation runs once
  // even if several threads arrive together.
  static const RetryHTTPClient client;
  return client;
}

SourceReader NewSourceReader(Source source) { return SourceReader(std::move(source)); }

support::Result<Content> SourceReader::Read(const support::Context& ctx) const {
  if (!IsURL(source_.Location)) return ReadLocal(source_.Location);
  // One limit covers all attempts, the waits between them and the reading of the body, because the
  // same context is passed to the client for the whole exchange.
  auto [limited, cancel] = support::WithTimeout(ctx, kRemoteReadTimeout);
  // Cancels the context on every way out. It is declared before Closer and so destroyed after it:
  // the body is closed first, then the context is released.
  struct Release {
    support::CancelFunc& c;
    ~Release() { c(); }
  } release{cancel};
  const RetryHTTPClient& client = client_ ? *client_ : SharedRetryHTTPClient();
  shttp::Request req{.URL = source_.Location};
  if (!support::url::Parse(req.URL))
    return std::unexpected(support::Errorf("failed to create request: %w", support::url::Parse(req.URL).error()));
  req.Header.Set("User-Agent", "mirl-cli/1.0");
  req.Header.Set("Accept", "application/yaml, application/json, text/yaml, text/plain, */*");
  auto res = client.Do(limited, std::move(req));
  if (!res) return std::unexpected(support::Errorf("failed to fetch remote file: %w", res.error()));
  // A streamed body and one already in memory are brought to the same interface, so the reading
  // loop below serves both.
  std::shared_ptr<shttp::BodyReader> body = res->BodyStream ? res->BodyStream : shttp::StringReader(res->Body);
  struct Closer {
    std::shared_ptr<shttp::BodyReader>& b;
    ~Closer() { b->Close(); }
  } closer{body};
  // Stricter than the retry client: any status but 200 is an error, including other successful
  // ones such as 204.
  if (res->StatusCode != 200)
    return std::unexpected(support::Errorf("remote file request failed with status %d: %s", res->StatusCode, res->Status));
  if (std::string declared = res->Header.Get("Content-Length"); !declared.empty()) {
    // The header only allows an early refusal. Unreadable text gives 0 and passes, since the loop
    // below counts the bytes that really arrive.
    long long n = std::atoll(declared.c_str());
    if (n > kMaxRemoteSourceBytes)
      return std::unexpected(
          support::Errorf("remote file too large: %d bytes (max: %d bytes)", n, kMaxRemoteSourceBytes));
  }
  std::string bytes;
  char buf[4096];
  // Reads up to one byte over the limit, which tells a body of exactly the maximum size from a
  // larger one. With the limit reached, one more byte is requested; if it comes, the size test
  // after the loop refuses the file.
  while (static_cast<std::int64_t>(bytes.size()) <= kMaxRemoteSourceBytes) {
    std::size_t want = std::min<std::size_t>(sizeof buf, static_cast<std::size_t>(kMaxRemoteSourceBytes + 1) - bytes.size());
    auto n = body->Read(buf, want);
    if (!n) return std::unexpected(support::Errorf("failed to read remote file content: %w", n.error()));
    if (*n == 0) break;
    bytes.append(buf, *n);
  }
  if (static_cast<std::int64_t>(bytes.size()) > kMaxRemoteSourceBytes)
    return std::unexpected(support::Errorf("remote file too large: exceeds %d bytes", kMaxRemoteSourceBytes));
  // Taken before the move in the next line, after which the size of bytes could no longer be
  // relied on.
  std::int64_t length = static_cast<std::int64_t>(bytes.size());
  return Content{shttp::StringReader(std::move(bytes)), length};
}

std::string SourceReader::GetContentType() const {
  std::string ext = Extension(source_.Location);
  // YAML and JSON are settled here so that the result does not depend on the MIME table; an
  // extension that the table does not know is sent as YAML.
  if (ext == ".yml" || ext == ".yaml") return "application/yaml";
  if (ext == ".json") return "application/json";
  if (std::string type = support::mime::TypeByExtension(ext); !type.empty()) return type;
  return "application/yaml";
}

// The source is read before anything is sent, so a read failure never reaches the API. The
// content's length is declared along with its stream, and the two must agree.
support::Result<UploadResponse> Upload(const support::Context& ctx, const api::AssetsClient& assets,
                                       const UploadRequest& request) {
  const Source& src = request.SourceReader.GetSource();
  auto content = request.SourceReader.Read(ctx);
  if (!content) return std::unexpected(support::Errorf("failed to read source: %w", content.error()));
  api::UploadAssetForm form{.APIKey = api::Secret(request.APIKey),
                            .ProjectSlug = request.ProjectSlug,
                            .Reader = content->Stream,
                            .ContentType = request.SourceReader.GetContentType(),
                            .ContentLength = content->Length};
  // Every type other than function goes to the OpenAPI endpoint, so a type added to
  // kAllowedSourceTypes lands there unless it gets its own branch.
  auto asset = src.Type == SourceTypeFunction ? assets.UploadFunctions(ctx, form) : assets.UploadOpenAPIv3(ctx, form);
  // Closed before the result is examined, so the stream is released on failure as well.
  content->Stream->Close();
  if (!asset)
    return std::unexpected(support::Errorf("failed to upload asset in project '%s' for source %s: %w",
                                           request.ProjectSlug, src.Location, asset.error()));
  return UploadResponse{asset->ID, src.Name, src.Slug, src.Runtime};
}

}  // namespace tool_platform::cli::deploy
