// Field annotations and the text of values.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "platform-client/pkg/types/date.h"
#include "platform-client/pkg/types/numbers.h"
#include "platform-client/pkg/types/stream.h"
#include "platform-client/pkg/utils/utils.h"
#include "support/datetime/datetime.h"

namespace platform_client::utils {
namespace {

// The items of an annotation value: "a,b=c" → {a: true, b: c}; later items win, items with
// more than one "=" are ignored.
std::map<std::string, std::string, std::less<>> Items(std::string_view value) {
  std::map<std::string, std::string, std::less<>> out;
  std::size_t pos = 0;
  while (pos <= value.size()) {
    std::size_t comma = value.find(',', pos);
    std::string_view item = value.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      out[std::string(item)] = "true";
    } else if (item.find('=', eq + 1) == std::string_view::npos) {
      out[std::string(item.substr(0, eq))] = std::string(item.substr(eq + 1));
    }
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

struct CachedTags {
  std::optional<paramTag> path, query, header;
  std::optional<requestTag> request;
  multipartFormTag multipart;
  formTag form;
  support::Result<std::optional<securityTag>> security;
};

const CachedTags& CacheOf(const rf::FieldInfo& field) {
  static std::shared_mutex mu;
  static auto* cache = new std::unordered_map<const rf::FieldInfo*, std::unique_ptr<CachedTags>>();
  {
    std::shared_lock lock(mu);
    if (auto it = cache->find(&field); it != cache->end()) return *it->second;
  }
  auto tags = std::make_unique<CachedTags>();
  tags->path = parseParamTag("pathParam", field, "simple", false);
  tags->query = parseParamTag("queryParam", field, "form", true);
  tags->header = parseParamTag("header", field, "simple", false);
  tags->request = getRequestTag(field);
  tags->multipart = parseMultipartFormTag(field);
  tags->form = parseFormTag(field);
  tags->security = parseSecurityTag(field);
  std::unique_lock lock(mu);
  auto [it, inserted] = cache->emplace(&field, std::move(tags));
  return *it->second;
}

// Go's %v of a float: the shortest digits that read back, in exponent form when the decimal
// exponent is below -4 or at least 6.
template <class F>
std::string FloatText(F v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, end);
  // sci: [-]d[.ddd]e±XX
  bool neg = sci[0] == '-';
  std::string body = neg ? sci.substr(1) : sci;
  std::size_t e = body.find('e');
  std::string mant = body.substr(0, e);
  int exp = std::stoi(body.substr(e + 1));
  std::string digits;
  for (char c : mant) {
    if (c != '.') digits += c;
  }
  std::string out;
  if (exp < -4 || exp >= 6) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char eb[16];
    std::snprintf(eb, sizeof eb, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    out += eb;
  } else if (exp < 0) {
    out = "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
  } else {
    auto whole = static_cast<std::size_t>(exp + 1);
    if (digits.size() <= whole) {
      out = digits + std::string(whole - digits.size(), '0');
    } else {
      out = digits.substr(0, whole) + "." + digits.substr(whole);
    }
  }
  return neg ? "-" + out : out;
}

}  // namespace

std::optional<paramTag> parseParamTag(std::string_view kind, const rf::FieldInfo& field, std::string_view defaultStyle,
                                      bool defaultExplode) {
  auto value = field.Tag(kind);
  if (!value || value->empty()) return std::nullopt;
  paramTag tag{.Style = std::string(defaultStyle), .Explode = defaultExplode, .ParamName = Lower(field.Name())};
  for (const auto& [k, v] : Items(*value)) {
    if (k == "style") tag.Style = v;
    else if (k == "explode") tag.Explode = v == "true";
    else if (k == "name") tag.ParamName = v;
    else if (k == "serialization") tag.Serialization = v;
    else if (k == "inline") tag.Inline = v == "true";
  }
  return tag;
}

std::optional<requestTag> getRequestTag(const rf::FieldInfo& field) {
  auto value = field.Tag("request");
  if (!value || value->empty()) return std::nullopt;
  requestTag tag;
  for (const auto& [k, v] : Items(*value)) {
    if (k == "mediaType") tag.MediaType = v;
  }
  return tag;
}

multipartFormTag parseMultipartFormTag(const rf::FieldInfo& field) {
  multipartFormTag tag;
  auto value = field.Tag("multipartForm");
  if (!value || value->empty()) return tag;
  for (const auto& [k, v] : Items(*value)) {
    if (k == "file") tag.File = v == "true";
    else if (k == "content") tag.Content = v == "true";
    else if (k == "json") tag.JSON = v == "true";
    else if (k == "name") tag.Name = v;
  }
  return tag;
}

formTag parseFormTag(const rf::FieldInfo& field) {
  formTag tag;
  auto value = field.Tag("form");
  if (!value || value->empty()) return tag;
  for (const auto& [k, v] : Items(*value)) {
    if (k == "name") tag.Name = v;
    else if (k == "json") tag.JSON = v == "true";
    else if (k == "style") tag.Style = v;
    else if (k == "explode") tag.Explode = v == "true";
  }
  return tag;
}

support::Result<std::optional<securityTag>> parseSecurityTag(const rf::FieldInfo& field) {
  auto value = field.Tag("security");
  if (!value || value->empty()) return std::optional<securityTag>();
  securityTag tag;
  std::size_t pos = 0;
  std::string_view text = *value;
  while (pos <= text.size()) {
    std::size_t comma = text.find(',', pos);
    std::string_view item = text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    std::size_t eq = item.find('=');
    std::string_view key = item.substr(0, eq);
    bool hasValue = eq != std::string_view::npos;
    std::string val = hasValue ? std::string(item.substr(eq + 1)) : std::string();
    bool tooMany = hasValue && item.find('=', eq + 1) != std::string_view::npos;
    if (!tooMany) {
      if (key == "option") tag.Option = true;
      else if (key == "scheme") tag.Scheme = true;
      else if (key == "name" || key == "type" || key == "subtype" || key == "env") {
        if (!hasValue) {
          return std::unexpected(support::Errorf("malformed security annotation on field %s: %q has no value",
                                                 field.Name(), std::string(key)));
        }
        if (key == "name") tag.Name = val;
        else if (key == "type") tag.Type = val;
        else if (key == "subtype") tag.SubType = val;
        else tag.Env = val;
      }
    }
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return std::optional<securityTag>(tag);
}

std::optional<std::string> parseConstTag(const rf::FieldInfo& field) {
  auto v = field.Tag("const");
  if (!v || v->empty()) return std::nullopt;
  return std::string(*v);
}

std::optional<std::string> parseDefaultTag(const rf::FieldInfo& field) {
  auto v = field.Tag("default");
  if (!v || v->empty()) return std::nullopt;
  return std::string(*v);
}

const std::optional<paramTag>& PathParamOf(const rf::FieldInfo& field) { return CacheOf(field).path; }
const std::optional<paramTag>& QueryParamOf(const rf::FieldInfo& field) { return CacheOf(field).query; }
const std::optional<paramTag>& HeaderParamOf(const rf::FieldInfo& field) { return CacheOf(field).header; }
const std::optional<requestTag>& RequestTagOf(const rf::FieldInfo& field) { return CacheOf(field).request; }
const multipartFormTag& MultipartFormTagOf(const rf::FieldInfo& field) { return CacheOf(field).multipart; }
const formTag& FormTagOf(const rf::FieldInfo& field) { return CacheOf(field).form; }
const support::Result<std::optional<securityTag>>& SecurityTagOf(const rf::FieldInfo& field) {
  return CacheOf(field).security;
}

rf::AnyRef Follow(rf::AnyRef value) {
  for (int guard = 0; value.Valid() && guard < 64; ++guard) {
    if (value.Kind() == rf::Kind::Optional) {
      if (value.IsNil()) return {};
      value = value.Elem();
    } else if (value.Kind() == rf::Kind::Any) {
      rf::AnyValue* held = value.HeldAny();
      if (held == nullptr || held->Empty()) return {};
      value = held->Ref();
    } else {
      return value;
    }
  }
  return value;
}

bool isNil(rf::AnyRef value) {
  if (!value.Valid()) return true;
  if (auto* s = value.As<types::Stream>()) return s->Empty();
  switch (value.Kind()) {
    case rf::Kind::Optional: return value.IsNil();
    case rf::Kind::Any: {
      rf::AnyValue* held = value.HeldAny();
      return held == nullptr || held->IsNil();
    }
    default: return false;
  }
}

bool IsPlainValue(const rf::TypeInfo& type) {
  return &type == &rf::TypeOf<support::datetime::DateTime>() || &type == &rf::TypeOf<types::Date>() ||
         &type == &rf::TypeOf<types::BigInt>() || &type == &rf::TypeOf<types::Decimal>();
}

bool IsModelRecord(const rf::TypeInfo& type) { return type.Kind() == rf::Kind::Record && !IsPlainValue(type); }

std::string valToString(rf::AnyRef value) {
  rf::AnyRef v = Follow(value);
  if (!v.Valid()) return "<nil>";
  const rf::TypeInfo& t = v.Type();
  if (auto* d = v.As<types::Date>()) return d->String();
  if (auto* b = v.As<types::BigInt>()) return b->String();
  if (auto* x = v.As<types::Decimal>()) return x->String();
  if (auto* dt = v.As<support::datetime::DateTime>()) return support::datetime::FormatRFC3339(*dt);
  switch (t.Kind()) {
    case rf::Kind::String: return std::string(v.Text());
    case rf::Kind::Bool: return v.Bool() ? "true" : "false";
    case rf::Kind::Float32: return FloatText(static_cast<float>(v.Float()));
    case rf::Kind::Float64: return FloatText(v.Float());
    case rf::Kind::Record: {
      std::string out = "{";
      for (std::size_t i = 0; i < v.NumFields(); ++i) {
        if (i > 0) out += ' ';
        out += valToString(v.Field(i));
      }
      return out + "}";
    }
    case rf::Kind::List:
    case rf::Kind::Array: {
      std::string out = "[";
      for (std::size_t i = 0; i < v.Len(); ++i) {
        if (i > 0) out += ' ';
        out += valToString(v.Index(i));
      }
      return out + "]";
    }
    case rf::Kind::Map: {
      std::vector<std::pair<std::string, std::string>> items;
      for (auto& [k, val] : v.Entries()) items.emplace_back(valToString(k), valToString(val));
      std::sort(items.begin(), items.end());
      std::string out = "map[";
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ' ';
        out += items[i].first + ":" + items[i].second;
      }
      return out + "]";
    }
    default:
      if (rf::IsSignedInt(t.Kind())) return std::to_string(v.Int());
      if (rf::IsUnsignedInt(t.Kind())) return std::to_string(v.Uint());
      return v.String();
  }
}

}  // namespace platform_client::utils
