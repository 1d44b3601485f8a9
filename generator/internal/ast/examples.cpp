/*
 * Turns YAML example values into JSON text and back, and holds the list and merge operations for
 * examples and comments. For output, Convert reads a YAML node into an ordered JSON value,
 * following aliases and merge keys, and Write prints that value. For input, JSONToNode builds YAML
 * nodes from parsed JSON, which NewExampleFromJSON emits and parses again before storing. The list
 * functions identify examples by name, and the merges for comments fill gaps without replacing
 * text already present. Values and documentation are held through shared pointers, so each copy or
 * merge also decides what two records go on sharing.
 */
#include "generator/internal/ast/examples.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "generator/internal/ast/walk.h"
#include "generator/internal/ast/yaml_form.h"
#include "support/json/json.h"
#include "support/yaml/yaml.h"

namespace generator::ast {
namespace y = support::yaml;
using OJson = nlohmann::ordered_json;

namespace {

std::string FloatText(double d) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof(buf), d);
  return std::string(buf, res.ptr);
}

// The value of a scalar as the YAML reader resolves it.
support::Result<OJson> ScalarValue(const y::Node& n) {
  // The tag picks the branch, not the look of the text: a value tagged as a string stays a string
  // even if it reads "1". Tags without a branch below also end as strings.
  const std::string tag = y::ShortTag(n);
  const std::string& v = n.Value;
  if (tag == "!!null") return OJson(nullptr);
  if (tag == "!!bool") {
    const bool t = v == "true" || v == "True" || v == "TRUE";
    return OJson(t);
  }
  if (tag == "!!int") {
    std::string text = v;
    // Underscores are only digit separators here, so "1_000" is read as 1000.
    std::erase(text, '_');
    int base = 10;
    std::size_t skip = 0;
    bool negative = false;
    // The sign is taken off before the prefix test so that signed hex and octal work. For "-0x1F"
    // skip goes from 1 to 3, the digits "1F" give 31 in base 16, and the result is -31.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
      negative = text[0] == '-';
      skip = 1;
    }
    if (text.compare(skip, 2, "0x") == 0) base = 16, skip += 2;
    else if (text.compare(skip, 2, "0o") == 0) base = 8, skip += 2;
    std::int64_t value = 0;
    auto res = std::from_chars(text.data() + skip, text.data() + text.size(), value, base);
    // The integer result counts only if every character was consumed and the magnitude fits in 64
    // signed bits. Otherwise the value falls back to a double, so 9223372036854775808, one past
    // the largest int64, is kept as a floating-point number.
    if (res.ec == std::errc() && res.ptr == text.data() + text.size()) return OJson(negative ? -value : value);
    return OJson(std::strtod(v.c_str(), nullptr));
  }
  if (tag == "!!float") {
    if (v == ".inf" || v == ".Inf" || v == ".INF" || v == "+.inf") return OJson(HUGE_VAL);
    if (v == "-.inf" || v == "-.Inf" || v == "-.INF") return OJson(-HUGE_VAL);
    if (v == ".nan" || v == ".NaN" || v == ".NAN") return OJson(std::nan(""));
    return OJson(std::strtod(v.c_str(), nullptr));
  }
  return OJson(v);
}

// Recursive step from YAML node to JSON value; the first error ends the whole conversion. A null
// node becomes JSON null, as does an empty document. The ordered JSON type is what keeps mapping
// members in document order.
support::Result<OJson> Convert(const y::Node* n, int depth) {
  // Following an alias also adds to the depth, so an alias that leads back to a node containing it
  // ends in this error instead of endless recursion.
  if (depth > 1000) return std::unexpected(support::New("example value nested too deeply"));
  if (n == nullptr) return OJson(nullptr);
  switch (n->Kind) {
    case y::Kind::Document:
      if (n->Content.empty()) return OJson(nullptr);
      return Convert(n->Content[0].get(), depth + 1);
    case y::Kind::Sequence: {
      OJson out = OJson::array();
      for (const auto& c : n->Content) {
        auto v = Convert(c.get(), depth + 1);
        if (!v) return v;
        out.push_back(std::move(*v));
      }
      return out;
    }
    case y::Kind::Mapping: {
      OJson out = OJson::object();
      // Content holds keys and values alternately, so the loop steps by two; the bound leaves out
      // a last key that has no value.
      for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
        auto k = Convert(n->Content[i].get(), depth + 1);
        if (!k) return k;
        // JSON member names must be strings. A null key becomes "null", and other non-string keys
        // use their JSON text, so the keys 1 and true become "1" and "true".
        std::string key = k->is_null() ? "null" : k->is_string() ? k->get<std::string>() : k->dump();
        auto v = Convert(n->Content[i + 1].get(), depth + 1);
        if (!v) return v;
        // A merge key only adds members that are still absent, while an ordinary key below assigns
        // over what is there. So merging {x: 1, y: 2} and then reading y: 3 gives x 1 and y 3,
        // with y in the place it got from the merge. A merge value that is not an object adds
        // nothing, and "<<" itself never becomes a member.
        if (key == "<<") {
          if (v->is_object()) {
            for (auto it = v->begin(); it != v->end(); ++it)
              if (!out.contains(it.key())) out[it.key()] = it.value();
          }
          continue;
        }
        out[key] = std::move(*v);
      }
      return out;
    }
    case y::Kind::Scalar: return ScalarValue(*n);
    case y::Kind::Alias: {
      const y::Node* target = y::FollowAliases(n);
      if (target == nullptr) return OJson(nullptr);
      return Convert(target, depth + 1);
    }
    default: return std::unexpected(support::New("unknown node kind: unknown"));
  }
}

// Appends to out as it goes, so after an error out holds a partial text that callers must drop.
// Separators are a comma with a line break between members and a bare line break after the last:
// [1, 2] gives "[", "1,", "2", "]" on four lines. Empty arrays and objects stay on one line.
support::Error Write(std::string& out, const OJson& v, bool sortKeys) {
  switch (v.type()) {
    case OJson::value_t::null: out += "null"; return {};
    case OJson::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return {};
    case OJson::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return {};
    case OJson::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return {};
    case OJson::value_t::number_float: {
      const double d = v.get<double>();
      // JSON has no notation for infinity or NaN, so the whole write fails instead of printing a
      // word that no JSON parser would accept.
      if (!std::isfinite(d)) return support::Errorf("json: unsupported value: %s", FloatText(d));
      out += FloatText(d);
      return {};
    }
    case OJson::value_t::string: support::json::AppendQuoted(out, v.get<std::string>(), true); return {};
    case OJson::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return {};
      }
      out += "[\n";
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (auto err = Write(out, v[i], sortKeys)) return err;
        out += i + 1 < v.size() ? ",\n" : "\n";
      }
      out += "]";
      return {};
    }
    case OJson::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return {};
      }
      // Sorting is done on pointers to the members, so the values are neither copied nor reordered
      // in v itself. The pointers stay valid because v is constant throughout the call.
      std::vector<std::pair<std::string, const OJson*>> members;
      for (auto it = v.begin(); it != v.end(); ++it) members.emplace_back(it.key(), &it.value());
      if (sortKeys) std::stable_sort(members.begin(), members.end(), [](auto& a, auto& b) { return a.first < b.first; });
      out += "{\n";
      for (std::size_t i = 0; i < members.size(); ++i) {
        support::json::AppendQuoted(out, members[i].first, true);
        out += ": ";
        if (auto err = Write(out, *members[i].second, sortKeys)) return err;
        out += i + 1 < members.size() ? ",\n" : "\n";
      }
      out += "}";
      return {};
    }
    default: return support::New("json: unsupported value");
  }
}

// Objects come out in ascending key order because nlohmann::json, unlike the ordered type used by
// Convert, keeps its members sorted.
y::NodePtr JSONToNode(const nlohmann::json& j) {
  auto scalar = [](std::string tag, std::string value) {
    auto n = std::make_shared<y::Node>();
    n->Kind = y::Kind::Scalar;
    n->Tag = std::move(tag);
    n->Value = std::move(value);
    return n;
  };
  switch (j.type()) {
    case nlohmann::json::value_t::null: return scalar("!!null", "null");
    case nlohmann::json::value_t::boolean: return scalar("!!bool", j.get<bool>() ? "true" : "false");
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: {
      // Integers also go through double, so those beyond 2^53 can be rounded: 9007199254740993
      // becomes 9007199254740992.
      const double d = j.get<double>();
      std::string text = FloatText(d);
      // The tag follows the printed text, not the JSON type: 1.0 prints as "1" and is tagged as an
      // integer, while 100000 prints as "1e+05" and is tagged as a float because of the "e" and
      // "+".
      const bool whole = text.find_first_not_of("-0123456789") == std::string::npos;
      return scalar(whole ? "!!int" : "!!float", text);
    }
    case nlohmann::json::value_t::string: return scalar("!!str", j.get<std::string>());
    case nlohmann::json::value_t::array: {
      auto n = yamlform::Sequence();
      for (const auto& e : j) n->Content.push_back(JSONToNode(e));
      return n;
    }
    default: {
      auto n = yamlform::Mapping();
      for (auto it = j.begin(); it != j.end(); ++it) yamlform::Put(*n, it.key(), JSONToNode(it.value()));
      return n;
    }
  }
}

}  // namespace

support::Result<std::string> YAMLToJSON(const y::Node* node) {
  auto v = Convert(node, 0);
  if (!v) return std::unexpected(v.error());
  std::string out;
  if (auto err = Write(out, *v, false)) return std::unexpected(err);
  return out;
}

std::shared_ptr<Example> NewExample(std::string name, std::string description, y::NodePtr value) {
  return std::make_shared<Example>(std::move(name), std::move(description), std::move(value));
}

// The value makes a full trip from JSON through YAML text to parsed YAML, so the stored node is
// one the YAML parser built. Each stage wraps its error with its own prefix, which tells a caller
// where the trip failed.
support::Result<std::shared_ptr<Example>> NewExampleFromJSON(std::string name, std::string description,
                                                             std::string_view json) {
  nlohmann::json j;
  try {
    // The JSON library reports bad input by throwing; the exception is turned into an error result
    // here so that it does not leave the function.
    j = nlohmann::json::parse(json);
  } catch (const std::exception& e) {
    return std::unexpected(support::Errorf("failed to unmarshal example JSON: %w", support::New(e.what())));
  }
  auto text = y::Emit(*JSONToNode(j));
  if (!text) return std::unexpected(support::Errorf("failed to marshal example into YAML: %w", text.error()));
  auto doc = y::Parse(*text);
  if (!doc) return std::unexpected(support::Errorf("failed to unmarshal example back to YAML: %w", doc.error()));
  // The parser returns a document node around the content; only the first node inside it is
  // stored.
  y::NodePtr value = *doc && !(*doc)->Content.empty() ? (*doc)->Content[0] : nullptr;
  return NewExample(std::move(name), std::move(description), std::move(value));
}

// Replacing a field of the copy's top node leaves the original alone, but changing a child node in
// place shows in both examples.
std::shared_ptr<Example> Example::Clone() const {
  auto c = std::make_shared<Example>(name, Description, Value ? std::make_shared<y::Node>(*Value) : nullptr);
  return c;
}

support::Result<std::string> Example::ToJSON() const {
  if (!Value) return std::string("null");
  return YAMLToJSON(Value.get());
}

// An example without a value gives an empty string, unlike ToJSON, while a written YAML null gives
// "null". Infinity also differs: here a plain float prints as "inf", where ToJSON fails.
support::Result<std::string> Example::ToString() const {
  if (!Value) return std::string();
  const y::Node* n = Value.get();
  if (n->Kind == y::Kind::Document && !n->Content.empty()) n = n->Content[0].get();
  if (n->Kind == y::Kind::Mapping || n->Kind == y::Kind::Sequence) return ToJSON();
  auto v = Convert(n, 0);
  if (!v) return std::unexpected(v.error());
  if (v->is_null()) return std::string("null");
  if (v->is_string()) return v->get<std::string>();
  if (v->is_boolean()) return std::string(v->get<bool>() ? "true" : "false");
  if (v->is_number_integer()) return std::to_string(v->get<std::int64_t>());
  if (v->is_number_float()) return FloatText(v->get<double>());
  // An alias whose target is a mapping or sequence passes the kind test above, since the node
  // itself is an alias. It is written here with sorted keys.
  std::string out;
  if (auto err = Write(out, *v, true)) return std::unexpected(err);
  return out;
}

// The value node is put into the mapping by pointer, so the result shares it with this example.
support::Result<y::NodePtr> Example::MarshalYAML() const {
  auto map = yamlform::Mapping();
  if (!name.empty()) yamlform::Put(*map, "name", yamlform::Scalar("!!str", name));
  if (Value) yamlform::Put(*map, "value", Value);
  if (!Description.empty()) yamlform::Put(*map, "description", yamlform::Scalar("!!str", Description));
  return map;
}

// Null entries are kept as null, so positions in the copy match those in the original list.
std::shared_ptr<Examples> CloneExamples(const std::shared_ptr<Examples>& list) {
  if (!list) return nullptr;
  auto out = std::make_shared<Examples>();
  for (const auto& e : *list) out->push_back(e ? e->Clone() : nullptr);
  return out;
}

// With no matcher set for this kind of record, the empty error returned means success.
support::Error MatchExamples(Examples* list, const Matchers& m) {
  return m.Examples ? m.Examples(list) : support::Error();
}

std::shared_ptr<Example> FindByName(const Examples& list, std::string_view name) {
  for (const auto& e : list)
    if (e && e->Name() == name) return e;
  return nullptr;
}

// Works on the caller's list in place and returns the same pointer. A replacement keeps the old
// entry's position. A null example matches no name and is appended.
std::shared_ptr<Examples> AppendExample(std::shared_ptr<Examples> list, std::shared_ptr<Example> example) {
  if (!list) return std::make_shared<Examples>(Examples{std::move(example)});
  for (auto& e : *list) {
    if (e && example && e->Name() == example->Name()) {
      e = std::move(example);
      return list;
    }
  }
  list->push_back(std::move(example));
  return list;
}

void MergeExamples(Examples* list, const Examples* other) {
  if (list == nullptr || other == nullptr) return;
  // The name check runs against the growing list, so if other holds two entries with the same new
  // name, only the first is added. Added entries are shared with other, not cloned.
  for (const auto& e : *other)
    if (e && !FindByName(*list, e->Name())) list->push_back(e);
}

support::Result<y::NodePtr> MarshalExamples(const Examples& list) {
  return yamlform::Encode(support::reflect::AnyRef::Of(list));
}

support::Error UnmarshalExamples(const y::Node& node, Examples& list) {
  const y::Node* n = &node;
  if (n->Kind == y::Kind::Document && !n->Content.empty()) n = n->Content[0].get();
  if (n->Kind != y::Kind::Sequence) return support::Errorf("expected sequence node, got %v", static_cast<int>(n->Kind));
  // Items are collected here first and appended at the end, so an error in a later item leaves
  // list as it was.
  Examples read;
  for (const auto& item : n->Content) {
    if (item->Kind != y::Kind::Mapping) {
      return support::Errorf("yaml: cannot unmarshal %s into an example", y::ShortTag(*item));
    }
    std::string name, description;
    // The node exists before any key is read, so an item without a "value" key gets an empty node
    // of kind None, not a null pointer. ToJSON then fails on it with the unknown kind error.
    auto value = std::make_shared<y::Node>();
    for (std::size_t i = 0; i + 1 < item->Content.size(); i += 2) {
      const std::string& key = item->Content[i]->Value;
      const y::Node& v = *item->Content[i + 1];
      if (key == "name" || key == "description") {
        if (v.Kind != y::Kind::Scalar) return support::Errorf("yaml: cannot unmarshal %s into string", y::ShortTag(v));
        (key == "name" ? name : description) = v.Value;
      } else if (key == "value") {
        *value = v;
      }
    }
    read.push_back(NewExample(std::move(name), std::move(description), std::move(value)));
  }
  list.insert(list.end(), read.begin(), read.end());
  return {};
}

// ---------------------------------------------------------------------------------------------
// Comments.

std::shared_ptr<ExternalDocs> ExternalDocs::Clone(const std::shared_ptr<ExternalDocs>& d) {
  return d ? std::make_shared<ExternalDocs>(*d) : nullptr;
}
void ExternalDocs::Merge(const ExternalDocs* o) {
  if (o == nullptr) return;
  if (Description.empty()) Description = o->Description;
  if (URL.empty()) URL = o->URL;
}
support::Error ExternalDocs::Match(const Matchers& m) { return m.ExternalDocs ? m.ExternalDocs(this) : support::Error(); }

std::shared_ptr<ExtendedComment> ExtendedComment::Clone(const std::shared_ptr<ExtendedComment>& c) {
  return c ? std::make_shared<ExtendedComment>(*c) : nullptr;
}
void ExtendedComment::Merge(const ExtendedComment* o) {
  if (o == nullptr) return;
  if (Description.empty()) Description = o->Description;
  if (Summary.empty()) Summary = o->Summary;
}
support::Error ExtendedComment::Match(const Matchers& m) {
  return m.ExtendedComment ? m.ExtendedComment(this) : support::Error();
}

std::shared_ptr<Comment> Comment::Clone(const std::shared_ptr<Comment>& c) {
  if (!c) return nullptr;
  // The plain copy still points at the original's documentation records. They are replaced below
  // with copies, so a later Merge into the clone, which writes into those records, does not change
  // the original.
  auto out = std::make_shared<Comment>(*c);
  out->ExternalDocs = ExternalDocs::Clone(c->ExternalDocs);
  if (c->ExtendedComments) {
    out->ExtendedComments.emplace();
    for (const auto& [k, v] : *c->ExtendedComments) (*out->ExtendedComments)[k] = ExtendedComment::Clone(v);
  }
  return out;
}

// Texts are filled one by one, and Deprecated is set if either side has it. A record that this
// comment lacks is taken by pointer and then shared with o; a record both have is merged in place.
void Comment::Merge(const Comment* o) {
  if (o == nullptr) return;
  Deprecated = Deprecated || o->Deprecated;
  if (DeprecationMessage.empty()) DeprecationMessage = o->DeprecationMessage;
  if (DeprecationReplacement.empty()) DeprecationReplacement = o->DeprecationReplacement;
  if (Description.empty()) Description = o->Description;
  if (Summary.empty()) Summary = o->Summary;
  if (!ExternalDocs) ExternalDocs = o->ExternalDocs;
  else ExternalDocs->Merge(o->ExternalDocs.get());
  if (o->ExtendedComments) {
    if (!ExtendedComments) ExtendedComments.emplace();
    for (const auto& [k, v] : *o->ExtendedComments) {
      // Keys found only in o are added, and keys in both are merged entry by entry. An entry that
      // is null on either side is left as it stands.
      auto it = ExtendedComments->find(k);
      if (it == ExtendedComments->end()) ExtendedComments->emplace(k, v);
      else if (it->second && v) it->second->Merge(v.get());
    }
  }
}

// A deprecation flag alone makes a comment non-empty, and so does an ExternalDocs record even with
// empty texts. A map of extended comments counts only if it has entries.
bool Comment::IsEmpty() const {
  return Summary.empty() && Description.empty() && !ExternalDocs && (!ExtendedComments || ExtendedComments->empty()) &&
         !Deprecated && DeprecationReplacement.empty() && DeprecationMessage.empty();
}
bool IsEmpty(const Comment* c) { return c == nullptr || c->IsEmpty(); }

support::Error Comment::Match(const Matchers& m) { return m.Comment ? m.Comment(this) : support::Error(); }

}  // namespace generator::ast
