// Path, query and header parameters from annotated request records.
#include <algorithm>

#include "platform-client/pkg/utils/utils.h"
#include "support/text/strings.h"
#include "support/url/url.h"

namespace platform_client::utils {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

using support::text::Join;

// A non-empty request annotation marks the request body. The path and query visitors skip such
// fields; the header visitor does not ask.
bool IsBodyField(const rf::FieldInfo& f) {
  auto r = f.Tag("request");
  return r.has_value() && !r->empty();
}

// The globals fill-in: the field to use (its value and annotations) and whether it is taken.
struct Chosen {
  rf::AnyRef value;
  const rf::FieldInfo* field;
  bool taken;
};

// Looks for a globals field with the same name. The request wins when its field is not optional,
// even if blank, or holds a value; otherwise the globals value steps in together with its
// annotations. With an empty WorkspaceID in the request and from-client in the globals, the result
// is from-client, marked as taken so that the second pass skips it.
Chosen FromGlobals(rf::AnyRef record, const rf::FieldInfo& f, rf::AnyRef globals, std::string_view kind) {
  Chosen c{record.Field(f.Index()), &f, false};
  rf::AnyRef g = Follow(globals);
  if (!g.Valid() || !IsModelRecord(g.Type())) return c;
  const rf::FieldInfo* gf = g.Type().FieldByName(f.Name());
  if (gf == nullptr) return c;
  bool optional = f.Type().Kind() == rf::Kind::Optional;
  if (!optional || !isNil(c.value)) {
    c.taken = true;
    return c;
  }
  bool allowed = kind == "queryParam" ? QueryParamOf(*gf).has_value()
                                      : (kind == "pathParam" ? PathParamOf(f).has_value() : HeaderParamOf(f).has_value());
  if (!allowed) return c;
  return Chosen{g.Field(gf->Index()), gf, true};
}

// Both passes over the request record and the globals record.
template <class Visit>
void TwoPasses(rf::AnyRef params, rf::AnyRef globals, std::string_view kind, Visit&& visit) {
  std::vector<std::string> taken;
  rf::AnyRef record = Follow(params);
  if (record.Valid() && IsModelRecord(record.Type())) {
    for (const rf::FieldInfo& f : record.Type().Fields()) {
      Chosen c = FromGlobals(record, f, globals, kind);
      if (c.taken) taken.push_back(f.Name());
      // A false result ends both passes, so an error raised by the visitor is not followed by
      // further work.
      if (!visit(f, c)) return;
    }
  }
  rf::AnyRef g = Follow(globals);
  if (g.Valid() && IsModelRecord(g.Type())) {
    for (const rf::FieldInfo& f : g.Type().Fields()) {
      if (std::find(taken.begin(), taken.end(), f.Name()) != taken.end()) continue;
      if (!visit(f, Chosen{g.Field(f.Index()), &f, false})) return;
    }
  }
}

// Sorting by key text makes the result independent of the map's own order; the comparison is
// textual, so key 10 comes before key 9.
std::vector<std::pair<std::string, std::string>> SortedEntries(rf::AnyRef map) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& [k, v] : map.Entries()) out.emplace_back(valToString(k), valToString(v));
  std::sort(out.begin(), out.end());
  return out;
}

// Stores the text for one placeholder. An absent value, empty list or empty map stores nothing,
// whereas a model record stores an entry even if all its fields were skipped.
void getSimplePathParams(std::map<std::string, std::string>& out, const std::string& name, rf::AnyRef value,
                         bool explode) {
  rf::AnyRef v = Follow(value);
  if (!v.Valid()) return;
  const rf::TypeInfo& t = v.Type();
  if (t.Kind() == rf::Kind::List || t.Kind() == rf::Kind::Array) {
    if (v.Len() == 0) return;
    std::vector<std::string> items;
    // Items are escaped before joining, so a comma inside a value becomes %2C and differs from the
    // separating comma.
    for (std::size_t i = 0; i < v.Len(); ++i) items.push_back(PathSegmentEscape(valToString(v.Index(i))));
    out[name] = Join(items, ",");
  } else if (t.Kind() == rf::Kind::Map) {
    if (v.Len() == 0) return;
    std::vector<std::string> items;
    for (auto& [k, val] : SortedEntries(v)) {
      items.push_back(PathSegmentEscape(k) + (explode ? "=" : ",") + PathSegmentEscape(val));
    }
    out[name] = Join(items, ",");
  } else if (IsModelRecord(t)) {
    std::vector<std::string> items;
    for (const rf::FieldInfo& f : t.Fields()) {
      auto tag = parseParamTag("pathParam", f, "simple", explode);
      rf::AnyRef fv = v.Field(f.Index());
      if (!tag || isNil(fv)) continue;
      items.push_back(PathSegmentEscape(tag->ParamName) + (explode ? "=" : ",") + PathSegmentEscape(valToString(fv)));
    }
    out[name] = Join(items, ",");
  } else {
    out[name] = PathSegmentEscape(valToString(v));
  }
}

void Add(Values& values, const std::string& name, std::string text) { values[name].push_back(std::move(text)); }
// Appends to the values already under a name, so two fields that share a parameter name both
// survive.
void Merge(Values& into, const Values& from) {
  for (const auto& [k, vs] : from) {
    auto& list = into[k];
    list.insert(list.end(), vs.begin(), vs.end());
  }
}

void deepObjectMap(Values& out, const std::string& prefix, rf::AnyRef map);

// Lists repeat the key, and nested maps add a bracket level through deepObjectMap, which calls
// back here. A map under filter whose key a holds a map with b set to 1 gives filter[a][b]=1.
void deepObjectValue(Values& out, const std::string& key, rf::AnyRef value) {
  rf::AnyRef v = Follow(value);
  if (!v.Valid()) return;
  if (v.Kind() == rf::Kind::List || v.Kind() == rf::Kind::Array) {
    for (std::size_t i = 0; i < v.Len(); ++i) Add(out, key, valToString(v.Index(i)));
  } else if (v.Kind() == rf::Kind::Map) {
    deepObjectMap(out, key, v);
  } else {
    Add(out, key, valToString(v));
  }
}

void deepObjectMap(Values& out, const std::string& prefix, rf::AnyRef map) {
  for (auto& [k, val] : map.Entries()) deepObjectValue(out, prefix + "[" + valToString(k) + "]", val);
}

void deepObjectStruct(Values& out, const std::string& prefix, rf::AnyRef record) {
  for (const rf::FieldInfo& f : record.Type().Fields()) {
    rf::AnyRef fv = Follow(record.Field(f.Index()));
    const auto& tag = QueryParamOf(f);
    if (!fv.Valid() || !tag) continue;
    // An inline field adds no bracket of its own, so its members sit at the level of the parent.
    std::string key = tag->Inline ? prefix : prefix + "[" + tag->ParamName + "]";
    if (IsModelRecord(fv.Type())) deepObjectStruct(out, key, fv);
    else deepObjectValue(out, key, fv);
  }
}

Values populateDeepObjectParams(const paramTag& tag, rf::AnyRef value) {
  Values out;
  rf::AnyRef v = Follow(value);
  if (!v.Valid()) return out;
  if (v.Kind() == rf::Kind::Map) deepObjectMap(out, tag.ParamName, v);
  else if (IsModelRecord(v.Type())) deepObjectStruct(out, tag.ParamName, v);
  return out;
}

// An empty name makes populateForm skip the field.
std::string QueryFieldName(const rf::FieldInfo& f) {
  const auto& tag = QueryParamOf(f);
  return tag ? tag->ParamName : std::string();
}

}  // namespace

// Works byte by byte, so a two-byte letter such as é becomes %C3%A9. The slash is not in the kept
// set: a/b turns into a%2Fb and remains one path segment.
std::string PathSegmentEscape(std::string_view text) {
  std::string out;
  // The unsigned type keeps bytes above 127 valid for isalnum and for the shift that indexes kHex.
  for (unsigned char c : text) {
    if (std::isalnum(c) || std::string_view("-_.~$&+:=@").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// Escapes the path part alone; scheme, host, query and fragment are copied as given. The percent
// sign is kept, so text that is already escaped is not escaped twice.
std::string EscapeURLPath(std::string_view url) {
  std::size_t start = 0;
  if (std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    start = url.find('/', scheme + 3);
    if (start == std::string_view::npos) return std::string(url);
  }
  // npos is the largest value, so min picks whichever mark comes first and gives npos only when
  // both are absent.
  std::size_t end = std::min(url.find('?', start), url.find('#', start));
  if (end == std::string_view::npos) end = url.size();
  std::string out(url.substr(0, start));
  for (unsigned char c : url.substr(start, end - start)) {
    if (std::isalnum(c) || std::string_view("-._~!$&'()*+,;=:@/%").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  out += url.substr(end);
  return out;
}

std::string CanonicalHeaderKey(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    c = upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
              : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Casing leaves a hyphen unchanged, so the test works on the converted character: x-session-id
    // becomes X-Session-Id.
    upper = c == '-';
  }
  return out;
}

// Appends path to the path of base. An added slash joins the two, and runs of slashes are then cut
// to one: /base/ and /v1 first give /base///v1, then /base/v1.
support::Result<std::string> JoinURLPath(std::string_view base, std::string_view path) {
  auto u = support::url::Parse(base);
  if (!u) return std::unexpected(u.error());
  std::string joined = u->Path + "/" + std::string(path);
  std::string collapsed;
  for (char c : joined) {
    if (c == '/' && !collapsed.empty() && collapsed.back() == '/') continue;
    collapsed += c;
  }
  // Must follow the collapsing. In /a//../b the dots would otherwise remove only the empty segment
  // and leave /a/b instead of /b.
  std::string clean = support::url::RemoveDotSegments(collapsed);
  if (!path.empty() && path.back() == '/' && (clean.empty() || clean.back() != '/')) clean += '/';
  if (clean.empty() || clean.front() != '/') clean.insert(clean.begin(), '/');
  u->Path = clean;
  return u->String();
}

// With an empty map the template comes back untouched, placeholders included. With at least one
// entry, a name not in the map is replaced by nothing.
std::string ReplaceParameters(std::string_view text, const std::map<std::string, std::string>& params) {
  if (params.empty()) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find('{', pos);
    std::size_t close = open == std::string_view::npos ? open : text.find('}', open + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    // The shortest span: the last "{" before the "}".
    std::size_t inner = text.rfind('{', close);
    // For /{{b}} the inner brace is at 2 and the closing one at 4: /{ is copied as text, b is
    // replaced, and the last } follows as ordinary text.
    out.append(text.substr(pos, inner - pos));
    auto it = params.find(std::string(text.substr(inner + 1, close - inner - 1)));
    if (it != params.end()) out += it->second;
    pos = close + 1;
  }
  return out;
}

// Returns one text per item when exploding, otherwise a single joined text. An empty list gives no
// text in both cases, so populateForm adds no blank parameter for it.
std::vector<std::string> parseDelimitedArray(bool explode, rf::AnyRef list, std::string_view delimiter) {
  rf::AnyRef v = Follow(list);
  std::vector<std::string> items;
  if (!v.Valid()) return items;
  for (std::size_t i = 0; i < v.Len(); ++i) items.push_back(valToString(v.Index(i)));
  if (explode || items.empty()) return items;
  return {Join(items, delimiter)};
}

// Flattens one value into form parameters. Exploded records and maps use their own field names or
// keys and ignore the given name; otherwise the pairs are joined under that name, with the
// delimiter both between a key and its value and between pairs. Fields method=get and path=/a then
// become method,get,path,/a.
Values populateForm(std::string_view nameView, bool explode, rf::AnyRef value, std::string_view delimiter,
                    const std::optional<std::string>& defaultValue, const FieldNameFn& fieldName) {
  Values out;
  std::string name(nameView);
  rf::AnyRef v = Follow(value);
  if (!v.Valid()) {
    // The default replaces an absent value only; a present but empty list adds nothing.
    if (defaultValue) Add(out, name, *defaultValue);
    return out;
  }
  const rf::TypeInfo& t = v.Type();
  if (IsPlainValue(t)) {
    Add(out, name, valToString(v));
  } else if (IsModelRecord(t)) {
    std::vector<std::string> items;
    for (const rf::FieldInfo& f : t.Fields()) {
      rf::AnyRef fv = v.Field(f.Index());
      if (isNil(fv)) continue;
      std::string fname = fieldName(f);
      if (fname.empty()) continue;
      if (explode) Add(out, fname, valToString(fv));
      else items.push_back(fname + std::string(delimiter) + valToString(fv));
    }
    if (!items.empty()) Add(out, name, Join(items, delimiter));
  } else if (t.Kind() == rf::Kind::Map) {
    std::vector<std::string> items;
    for (auto& [k, val] : SortedEntries(v)) {
      if (explode) Add(out, k, val);
      else items.push_back(k + std::string(delimiter) + val);
    }
    if (!items.empty()) Add(out, name, Join(items, delimiter));
  } else if (t.Kind() == rf::Kind::List || t.Kind() == rf::Kind::Array) {
    for (auto& text : parseDelimitedArray(explode, v, delimiter)) Add(out, name, text);
  } else {
    Add(out, name, valToString(v));
  }
  return out;
}

support::Result<std::string> GenerateURL(const support::Context&, std::string_view serverURL, std::string_view path,
                                         rf::AnyRef pathParams, rf::AnyRef globals) {
  std::string url(serverURL);
  // One trailing slash is cut so that a path beginning with a slash does not produce two.
  if (!url.empty() && url.back() == '/') url.pop_back();
  url += path;
  std::map<std::string, std::string> params;
  support::Error failure;
  TwoPasses(pathParams, globals, "pathParam", [&](const rf::FieldInfo& f, const Chosen& c) {
    if (IsBodyField(f) || !PathParamOf(f)) return true;
    // A borrowed globals value follows the globals annotation if there is one, otherwise the
    // request field's.
    const auto& tag = PathParamOf(*c.field) ? PathParamOf(*c.field) : PathParamOf(f);
    if (!tag->Serialization.empty()) {
      if (isNil(c.value)) return true;
      if (tag->Serialization == "json") {
        auto text = StandardJSON(Follow(c.value));
        if (!text) {
          failure = support::Errorf("error marshaling json: %v", text.error());
          return false;
        }
        params[tag->ParamName] = PathSegmentEscape(*text);
      }
      return true;
    }
    if (tag->Style == "simple") getSimplePathParams(params, tag->ParamName, c.value, tag->Explode);
    return true;
  });
  if (failure) return std::unexpected(failure);
  return ReplaceParameters(url, params);
}

// Builds the query from both passes and writes it to the request at the very end, so a failure
// leaves the URL unchanged.
support::Error PopulateQueryParams(const support::Context&, Request& req, rf::AnyRef queryParams, rf::AnyRef globals) {
  bool present = false;
  (void)QueryOf(req.URL, &present);
  // An existing query wins outright: not even const or default parameters are added.
  if (present) return {};
  Values values;
  support::Error failure;
  TwoPasses(queryParams, globals, "queryParam", [&](const rf::FieldInfo& f, const Chosen& c) {
    if (IsBodyField(f) || !QueryParamOf(f)) return true;
    const paramTag& ownTag = *QueryParamOf(f);
    // A const is added before the value is looked at, so whatever the caller stored there is
    // ignored.
    if (auto constText = parseConstTag(f)) {
      Add(values, ownTag.ParamName, *constText);
      return true;
    }
    // Handed to the form and pipeDelimited styles only; JSON and deepObject fields that are absent
    // add nothing.
    std::optional<std::string> defaultValue = parseDefaultTag(f);
    const paramTag& tag = QueryParamOf(*c.field) ? *QueryParamOf(*c.field) : ownTag;
    if (!tag.Serialization.empty()) {
      if (isNil(c.value)) return true;
      if (tag.Serialization == "json") {
        auto text = StandardJSON(Follow(c.value));
        if (!text) {
          failure = support::Errorf("error marshaling json: %v", text.error());
          return false;
        }
        Add(values, tag.ParamName, *text);
      }
      return true;
    }
    if (tag.Style == "form") {
      Merge(values, populateForm(tag.ParamName, tag.Explode, c.value, ",", defaultValue, QueryFieldName));
    } else if (tag.Style == "pipeDelimited") {
      Merge(values, populateForm(tag.ParamName, tag.Explode, c.value, "|", defaultValue, QueryFieldName));
    } else if (tag.Style == "deepObject") {
      Merge(values, populateDeepObjectParams(tag, c.value));
    } else {
      failure = support::Errorf("unsupported style: %s", tag.Style);
      return false;
    }
    return true;
  });
  if (failure) return failure;
  req.URL = WithQuery(req.URL, EncodeValues(values));
  return {};
}

namespace {
// Returns plain text without any escaping. An absent value gives an empty text, which
// PopulateHeaders takes as a sign to send nothing.
std::string serializeHeader(rf::AnyRef value, bool explode) {
  rf::AnyRef v = Follow(value);
  if (!v.Valid()) return {};
  std::vector<std::string> items;
  if (v.Kind() == rf::Kind::List || v.Kind() == rf::Kind::Array) {
    for (std::size_t i = 0; i < v.Len(); ++i) items.push_back(valToString(v.Index(i)));
  } else if (v.Kind() == rf::Kind::Map) {
    for (auto& [k, val] : SortedEntries(v)) {
      if (explode) {
        items.push_back(k + "=" + val);
      } else {
        // Key and value become separate items, so a map with a=1 and b=2 is sent as a,1,b,2;
        // exploded it is a=1,b=2.
        items.push_back(k);
        items.push_back(val);
      }
    }
  } else if (v.Kind() == rf::Kind::Record) {
    for (const rf::FieldInfo& f : v.Type().Fields()) {
      rf::AnyRef fv = v.Field(f.Index());
      const auto& tag = HeaderParamOf(f);
      if (isNil(fv) || !tag || tag->ParamName.empty()) continue;
      if (explode) {
        items.push_back(tag->ParamName + "=" + valToString(fv));
      } else {
        items.push_back(tag->ParamName);
        items.push_back(valToString(fv));
      }
    }
  } else {
    return valToString(v);
  }
  return Join(items, ",");
}
}  // namespace

void PopulateHeaders(const support::Context&, Request& req, rf::AnyRef headerParams, rf::AnyRef globals) {
  TwoPasses(headerParams, globals, "header", [&](const rf::FieldInfo&, const Chosen& c) {
    const auto& tag = HeaderParamOf(*c.field);
    if (!tag) return true;
    std::string text = serializeHeader(c.value, tag->Explode);
    // Add keeps headers already present, and an empty text sends no header, so a blank string
    // counts as absent.
    if (!text.empty()) req.Header.Add(CanonicalHeaderKey(tag->ParamName), text);
    return true;
  });
}

}  // namespace platform_client::utils
