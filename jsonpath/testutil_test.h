// Test helpers: YAML node trees from JSON text (exact number texts, key order and tags as a
// YAML parser gives them) and back to JSON values for comparison.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/yaml/node.h"

namespace jsonpath::testutil {

namespace yaml = support::yaml;

// Receives the JSON parser's events and hangs a node for each value under the container now open.
// stack_ is the path of open containers: its front is the document and its back takes the next key
// or value. The raw pointers stay valid because the node behind each one is owned by its parent's
// Content, and the document by doc.
class NodeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  yaml::NodePtr doc = std::make_shared<yaml::Node>();
  NodeBuilder() {
    doc->Kind = yaml::Kind::Document;
    stack_.push_back(doc.get());
  }
  bool null() override { return add(scalar("!!null", "null")); }
  bool boolean(bool v) override { return add(scalar("!!bool", v ? "true" : "false")); }
  bool number_integer(number_integer_t v) override { return add(scalar("!!int", std::to_string(v))); }
  bool number_unsigned(number_unsigned_t v) override { return add(scalar("!!int", std::to_string(v))); }
  // The parser passes the number's own text along, so "1.50" keeps its last zero. Integers too
  // large for 64 bits arrive here too, as 18446744073709551616 does; without a point or exponent
  // they keep the "!!int" tag.
  bool number_float(number_float_t, const string_t& s) override {
    const bool isFloat = s.find_first_of(".eE") != std::string::npos;
    return add(scalar(isFloat ? "!!float" : "!!int", s));
  }
  bool string(string_t& v) override {
    auto n = scalar("!!str", v);
    n->Style = yaml::Style::DoubleQuoted;
    return add(n);
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(yaml::Kind::Mapping, "!!map"); }
  bool key(string_t& v) override {
    auto n = scalar("!!str", v);
    n->Style = yaml::Style::DoubleQuoted;
    // Keys share Content with the values, so a mapping alternates key, value, key, value. ToJSON
    // relies on this order. Duplicate keys are all kept.
    stack_.back()->Content.push_back(n);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(yaml::Kind::Sequence, "!!seq"); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  static yaml::NodePtr scalar(const char* tag, std::string value) {
    auto n = std::make_shared<yaml::Node>();
    n->Kind = yaml::Kind::Scalar;
    n->Tag = tag;
    n->Value = std::move(value);
    return n;
  }
  bool add(yaml::NodePtr n) {
    stack_.back()->Content.push_back(std::move(n));
    return true;
  }
  bool open(yaml::Kind k, const char* tag) {
    auto n = std::make_shared<yaml::Node>();
    n->Kind = k;
    n->Tag = tag;
    // The pointer is taken before the move empties n, and the node is added before it goes on the
    // stack; the other way round it would become its own child.
    yaml::Node* raw = n.get();
    add(std::move(n));
    stack_.push_back(raw);
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
  std::vector<yaml::Node*> stack_;
};

// The document node of a JSON text (a node tree as the YAML parser would give it).
inline yaml::NodePtr FromJSON(const std::string& text) {
  NodeBuilder b;
  nlohmann::json::sax_parse(text, &b);
  return b.doc;
}

// The top node of a JSON text.
inline yaml::NodePtr Top(const std::string& text) { return FromJSON(text)->Content.at(0); }

inline nlohmann::json ToJSON(const yaml::Node& n) {
  switch (n.Kind) {
    case yaml::Kind::Document:
      return n.Content.empty() ? nlohmann::json() : ToJSON(*n.Content[0]);
    case yaml::Kind::Sequence: {
      nlohmann::json a = nlohmann::json::array();
      for (const auto& c : n.Content) a.push_back(ToJSON(*c));
      return a;
    }
    case yaml::Kind::Mapping: {
      nlohmann::json o = nlohmann::json::object();
      // Walks key and value in steps of two. Writing the bound as i + 1 avoids unsigned
      // wrap-around on an empty mapping and passes over a last key without a value. For a repeated
      // key the last value wins: {"a":1,"a":2} gives {"a":2}.
      for (std::size_t i = 0; i + 1 < n.Content.size(); i += 2) o[n.Content[i]->Value] = ToJSON(*n.Content[i + 1]);
      return o;
    }
    case yaml::Kind::Scalar:
      if (n.Tag == "!!null") return nullptr;
      if (n.Tag == "!!bool") return n.Value == "true";
      // Reading the text back as JSON yields a number to compare, not a string. Text outside
      // JSON's number grammar, such as 0x1F, makes parse throw.
      if (n.Tag == "!!int" || n.Tag == "!!float") return nlohmann::json::parse(n.Value);
      return n.Value;
    default:
      return nullptr;
  }
}

}  // namespace jsonpath::testutil
