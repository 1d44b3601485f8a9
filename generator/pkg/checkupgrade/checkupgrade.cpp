/*
 * Compares a project's gen.yaml with the defaults of a new SDK. Check drives the work: FindGenYaml
 * picks the path, ParseGenYaml turns the text into a tree through ToValue, and the two section
 * functions gather defaults and descriptions and hand them to Compare. Compare walks the defaults,
 * looks each key up in the flattened section and lets valuesEqual sort it into differences or
 * matches. A key of the file without a default therefore yields no entry. Nothing is kept between
 * calls.
 */
#include "generator/pkg/checkupgrade/checkupgrade.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "generator/pkg/generate/generator.h"
#include "generator/pkg/templates/catalogue.h"
#include "support/fs/fs.h"
#include "support/yaml/node.h"
#include "support/yaml/yaml.h"

namespace generator::checkupgrade {

namespace y = support::yaml;

namespace {

using List = std::vector<Value>;

// Nodes into generic values, with an explicit stack so that deep documents cannot exhaust
// the thread's stack. Aliases are followed (the parser bounds their expansion).
Value ToValue(const y::Node* root) {
  // A node still to be converted and the slot that receives its value. Slots lie inside result and
  // must not move while work is pending: references into a std::map survive inserts, and a list
  // gets its full size before pointers to its elements are taken.
  struct Work {
    const y::Node* node;
    Value* out;
  };
  Value result;
  std::vector<Work> stack{{root, &result}};
  while (!stack.empty()) {
    Work w = stack.back();
    stack.pop_back();
    const y::Node* n = y::FollowAliases(w.node);
    if (!n) continue;
    if (n->Kind == y::Kind::Document) {
      // The document's content is written to the same slot. An empty document leaves it absent,
      // which ParseGenYaml accepts as an empty mapping.
      if (!n->Content.empty()) stack.push_back({n->Content[0].get(), w.out});
      continue;
    }
    if (n->Kind == y::Kind::Mapping) {
      *w.out = Value(Mapping{});
      // Fetched after the assignment, as it points at the mapping now stored in the slot.
      Mapping* m = w.out->As<Mapping>();
      // Content alternates keys and values, so the index moves by two and i + 1 must still be in
      // range.
      for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
        const y::Node* k = y::FollowAliases(n->Content[i].get());
        // Keys are taken by their text whatever their tag, so a key written 1 becomes "1".
        Value& slot = (*m)[k ? k->Value : std::string()];
        stack.push_back({n->Content[i + 1].get(), &slot});
      }
      continue;
    }
    if (n->Kind == y::Kind::Sequence) {
      *w.out = Value(List(n->Content.size()));
      List* l = w.out->As<List>();
      for (std::size_t i = 0; i < n->Content.size(); ++i) stack.push_back({n->Content[i].get(), &(*l)[i]});
      continue;
    }
    std::string tag = y::ShortTag(*n);
    // The slot stays empty but its key exists, so Compare sees "key: ~" as set and different from
    // a non-empty default, unlike a key that is missing.
    if (tag == "!!null") continue;
    if (tag == "!!bool") {
      *w.out = Value(n->Value == "true" || n->Value == "True" || n->Value == "TRUE");
    } else if (tag == "!!int") {
      // Base 0 honours a prefix, so 0x1F becomes 31. A number beyond 64 bits makes stoll throw and
      // is kept as its text.
      try {
        *w.out = Value(static_cast<std::int64_t>(std::stoll(n->Value, nullptr, 0)));
      } catch (...) {
        *w.out = Value(n->Value);
      }
    } else if (tag == "!!float") {
      // Spellings that stod cannot read, such as .inf, are kept as text.
      try {
        *w.out = Value(std::stod(n->Value));
      } catch (...) {
        *w.out = Value(n->Value);
      }
    } else {
      *w.out = Value(n->Value);
    }
  }
  return result;
}

// The text form on which valuesEqual bases its scalar comparison, so the boolean true and the text
// "true" come out the same.
std::string Plain(const Value& v) {
  if (v.IsNil()) return "<nil>";
  if (const auto* s = v.As<std::string>()) return *s;
  if (const auto* b = v.As<bool>()) return *b ? "true" : "false";
  if (const auto* i = v.As<std::int64_t>()) return std::to_string(*i);
  if (const auto* d = v.As<double>()) return fmt::format("{}", *d);
  return support::Sprintf("%v", v);
}

// Brings both list types to one shape: ToValue produces lists of values, while a default may be a
// list of strings. ok tells an empty list from something that is no list, as both return an empty
// vector.
std::vector<Value> ToSlice(const Value& v, bool& ok) {
  ok = false;
  if (const auto* l = v.As<List>()) {
    ok = true;
    return *l;
  }
  if (const auto* s = v.As<std::vector<std::string>>()) {
    ok = true;
    std::vector<Value> out;
    for (const auto& x : *s) out.emplace_back(x);
    return out;
  }
  return {};
}

SectionResult Compare(std::string name, const Mapping& section, const Mapping& defaults,
                      const std::map<std::string, std::string>& descriptions, bool includeMatches) {
  SectionResult out;
  out.Name = std::move(name);
  // Holds "auth" as a whole as well as "auth.x", so defaults can name either.
  Mapping current = flattenMap(section, "");
  for (const auto& [key, def] : defaults) {
    // The suffix is tested on the full dotted key, so names inside nested mappings are skipped
    // too.
    if (key.ends_with("Name") || key == "version") continue;
    auto desc = descriptions.find(key);
    std::string description = desc == descriptions.end() ? std::string() : desc->second;
    auto it = current.find(key);
    if (it != current.end()) {
      ConfigDifference d{key, it->second, def, description};
      if (!valuesEqual(it->second, def)) out.Differences.push_back(std::move(d));
      else if (includeMatches) out.Matches.push_back(std::move(d));
    } else if (includeMatches) {
      // A key that is not set counts as a match, since the default applies; its empty current
      // value distinguishes it from a key set to the default.
      out.Matches.push_back(ConfigDifference{key, Value(), def, description});
    }
  }
  auto byKey = [](const ConfigDifference& a, const ConfigDifference& b) { return a.Key < b.Key; };
  std::sort(out.Differences.begin(), out.Differences.end(), byKey);
  std::sort(out.Matches.begin(), out.Matches.end(), byKey);
  return out;
}

// Fields without a description get no entry, and Compare then reports an empty text.
std::map<std::string, std::string> Descriptions(const std::vector<config::SDKGenConfigField>& fields) {
  std::map<std::string, std::string> out;
  for (const auto& f : fields) {
    if (f.Description) out[f.Name] = *f.Description;
  }
  return out;
}

}  // namespace

support::Result<Mapping> ParseGenYaml(std::string_view text) {
  auto doc = y::Parse(text);
  if (!doc) return std::unexpected(doc.error());
  Value v = ToValue(doc->get());
  // Tested before the mapping check, so a document that is empty or null is a valid file without
  // settings, while a list or scalar at the top is an error.
  if (v.IsNil()) return Mapping{};
  if (auto* m = v.As<Mapping>()) return std::move(*m);
  return std::unexpected(support::New("gen.yaml is not a mapping"));
}

// The first path that exists and is not a directory wins; an empty result means neither qualified.
// The relative parts begin with a slash, so dir is passed without one at its end.
std::string FindGenYaml(std::string_view dir) {
  auto& os = support::fs::OS();
  for (const char* rel : {"/.vantorel/gen.yaml", "/gen.yaml"}) {
    std::string path = std::string(dir) + rel;
    if (auto info = os.Stat(path); info && !info->IsDir()) return path;
  }
  return {};
}

// Only the key is looked at; Check drops targets whose value is not a mapping.
std::vector<std::string> FindTargets(const Mapping& genYaml) {
  std::vector<std::string> known = templates::AllSupportedTemplateNames();
  std::vector<std::string> out;
  for (const auto& [key, value] : genYaml) {
    if (std::find(known.begin(), known.end(), key) != known.end()) out.push_back(key);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Keeps every mapping whole beside its members: {a: {b: {c: 1}}} gives a, a.b and a.b.c. Lists are
// stored as they are and not entered.
Mapping flattenMap(const Mapping& m, std::string_view prefix) {
  Mapping out;
  // Pending (mapping, prefix) pairs: nested mappings are flattened without recursion.
  std::vector<std::pair<const Mapping*, std::string>> stack{{&m, std::string(prefix)}};
  while (!stack.empty()) {
    // Copied out, because pop_back destroys the entry that the loop below still needs.
    auto [map, pre] = stack.back();
    stack.pop_back();
    for (const auto& [key, value] : *map) {
      std::string flat = pre.empty() ? key : pre + "." + key;
      out[flat] = value;
      if (const auto* nested = value.As<Mapping>()) stack.emplace_back(nested, flat);
    }
  }
  return out;
}

bool valuesEqual(const Value& a, const Value& b) {
  // Pairs still to compare; mappings and lists push their members.
  std::vector<std::pair<const Value*, const Value*>> stack{{&a, &b}};
  while (!stack.empty()) {
    auto [x, z] = stack.back();
    stack.pop_back();
    if (x->IsNil()) {
      if (!z->IsNil()) return false;
      continue;
    }
    if (z->IsNil()) return false;
    const auto* mx = x->As<Mapping>();
    const auto* mz = z->As<Mapping>();
    if (mx && mz) {
      // With equal sizes and unique keys, finding every key of one side in the other proves that
      // the key sets are the same.
      if (mx->size() != mz->size()) return false;
      for (const auto& [k, v] : *mx) {
        auto it = mz->find(k);
        if (it == mz->end()) return false;
        stack.emplace_back(&v, &it->second);
      }
      continue;
    }
    bool lx = false, lz = false;
    std::vector<Value> sx = ToSlice(*x, lx), sz = ToSlice(*z, lz);
    if (lx && lz) {
      if (sx.size() != sz.size()) return false;
      for (std::size_t i = 0; i < sx.size(); ++i) {
        // sx and sz are local copies that end with this pass, so pointers to their elements could
        // not go on the stack; a nested call compares them instead.
        if (!valuesEqual(sx[i], sz[i])) return false;
      }
      continue;
    }
    // Scalars and values of unlike shape meet here, where the integer 1 equals the text "1".
    if (Plain(*x) != Plain(*z)) return false;
  }
  return true;
}

std::string FormatValue(const Value& v) {
  if (const auto* m = v.As<Mapping>()) {
    std::vector<std::string> entries;
    for (const auto& [k, x] : *m) entries.push_back(k + ":" + FormatValue(x));
    // The map is ordered by key, but the joined texts can order differently: key a precedes a-b,
    // yet "a-b:1" sorts before "a:1".
    std::sort(entries.begin(), entries.end());
    std::string out = "{";
    for (std::size_t i = 0; i < entries.size(); ++i) out += (i ? ", " : "") + entries[i];
    return out + "}";
  }
  if (const auto* l = v.As<List>()) {
    std::string out = "[";
    for (std::size_t i = 0; i < l->size(); ++i) out += (i ? ", " : "") + FormatValue((*l)[i]);
    return out + "]";
  }
  return Plain(v);
}

SectionResult checkGenerationSection(const Mapping& section, const std::vector<config::SDKGenConfigField>& fields,
                                     bool includeMatches) {
  Mapping defaults;
  for (const auto& f : fields) {
    // A field without a default has nothing to compare against and is left out.
    if (!f.DefaultValue.IsNil()) defaults[f.Name] = f.DefaultValue;
  }
  return Compare("generation", section, defaults, Descriptions(fields), includeMatches);
}

SectionResult checkLanguageSection(std::string_view target, const Mapping& section, const config::LanguageConfig& defaults,
                                   const std::vector<config::SDKGenConfigField>& fields, bool includeMatches) {
  // The values come from the language defaults; fields only contribute descriptions.
  Mapping d(defaults.Cfg.begin(), defaults.Cfg.end());
  return Compare(std::string(target), section, d, Descriptions(fields), includeMatches);
}

support::Result<Result> Check(std::string_view dir, bool includeMatches) {
  std::string path = FindGenYaml(dir);
  if (path.empty()) {
    return std::unexpected(
        support::Errorf("could not find gen.yaml in %s (looked in: .vantorel/gen.yaml, gen.yaml)", std::string(dir)));
  }
  auto text = support::fs::OS().ReadFile(path);
  if (!text) return std::unexpected(support::Errorf("reading gen.yaml: %w", text.error()));
  auto parsed = ParseGenYaml(*text);
  if (!parsed) return std::unexpected(support::Errorf("parsing gen.yaml: %w", parsed.error()));
  Result out;
  out.GenYamlPath = path;
  // A missing section, or one that is not a mapping, leaves Generation null and is not an error.
  if (auto it = parsed->find("generation"); it != parsed->end()) {
    if (const auto* m = it->second.As<Mapping>()) {
      out.Generation = std::make_shared<SectionResult>(
          checkGenerationSection(*m, config::GetGenerationDefaults(true), includeMatches));
    }
  }
  auto gen = generate::New({});
  for (const std::string& name : FindTargets(*parsed)) {
    // at cannot throw here, as FindTargets returned keys of this same mapping.
    const auto* section = parsed->at(name).As<Mapping>();
    if (!section || !gen) continue;
    auto defaults = (*gen)->GetLanguageConfigDefaults(name, true);
    if (!defaults) continue;
    // Stays empty if the lookup below fails; the section is still compared, with empty
    // descriptions.
    std::vector<config::SDKGenConfigField> fields;
    if (auto target = templates::GetTargetFromTargetString(name)) {
      if (auto f = templates::GetLanguageConfigFields(*target, true)) fields = std::move(*f);
    }
    out.Languages[name] = std::make_shared<SectionResult>(checkLanguageSection(name, *section, *defaults, fields, includeMatches));
  }
  return out;
}

}  // namespace generator::checkupgrade
