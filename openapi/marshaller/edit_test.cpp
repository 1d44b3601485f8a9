// Edits of loaded example documents, written back with `Marshal`: what was edited changes,
// everything else (key order, comments, anchors, styles) stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "openapi/marshaller/load.h"
#include "openapi/marshaller/testdata/models.h"
#include "openapi/marshaller/testdata/written.h"
#include "openapi/marshaller/writer.h"
#include "openapi/yml/nodes.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace edit_tests {

namespace m = openapi::marshaller;
namespace tm = openapi::marshaller::testmodels;
namespace rf = support::reflect;
namespace y = support::yaml;
using y::NodePtr;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::pair<tm::Document, std::vector<support::Error>> Load(std::string_view text) {
  tm::Register();
  tm::Document doc;
  auto found = m::UnmarshalBytes(support::Context(), text, rf::AnyRef::Of(doc));
  EXPECT_TRUE(found.has_value()) << (found ? "" : found.error().Message());
  return {std::move(doc), found ? *found : std::vector<support::Error>{}};
}

std::string Write(tm::Document& doc) {
  std::ostringstream out;
  support::Error err = m::Marshal(support::Context(), rf::AnyRef::Of(doc), out);
  EXPECT_FALSE(err) << err.Message();
  return out.str();
}

NodePtr Scalar(std::string text) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Tag = "!!str";
  n->Value = std::move(text);
  return n;
}

// Calls f(path, item) for every path item, f(operation) for every operation.
template <class P, class O>
void EachPath(tm::Document& doc, P&& on_path, O&& on_operation) {
  if (!doc.Paths) return;
  doc.Paths->All()([&](const std::string& path, const std::shared_ptr<tm::PathItem>& item) {
    if (!item) return true;
    on_path(path, *item);
    for (const auto& op : {item->Get, item->Post, item->Delete})
      if (op) on_operation(*op);
    return true;
  });
}

// Every example document: written unedited it is its source text byte for byte; edited (a text in every operation, one parameter fewer in each, an
// `x-` key on every path item, servers reversed, a property removed and one added), it reads
// back with exactly those edits.
TEST(EditingExamples, EveryDocumentRoundTripsAndTakesEdits) {
  const auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "OpenAPI examples not found";
  int edited = 0;
  for (const char* dir : {"3.0/yaml", "3.1/yaml", "3.0/json"}) {
    if (!std::filesystem::exists(root / dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(root / dir)) {
      if (!entry.is_regular_file()) continue;
      const std::string text = ReadFile(entry.path());
      auto [doc, findings] = Load(text);
      // Unedited, every document comes back byte for byte.
      EXPECT_EQ(Write(doc), text) << entry.path();
      // The edits, and what they should read back as.
      std::vector<std::string> summaries, operation_ids;
      std::vector<std::size_t> parameters;
      int n = 0;
      EachPath(
          doc, [](const std::string&, tm::PathItem& item) {
            if (!item.Extensions) item.Extensions = std::make_shared<openapi::extensions::Extensions>();
            item.Extensions->Set("x-edited", Scalar("yes"));
          },
          [&](tm::Operation& op) {
            op.Summary = "Edited " + std::to_string(n++);
            if (!op.Parameters.empty()) op.Parameters.erase(op.Parameters.begin());
            op.Deprecated = true;
            summaries.push_back(*op.Summary);
            operation_ids.push_back(op.OperationID.value_or(""));
            parameters.push_back(op.Parameters.size());
          });
      std::reverse(doc.Servers.begin(), doc.Servers.end());
      std::vector<std::string> urls;
      for (const auto& s : doc.Servers) urls.push_back(s ? s->URL : "");
      doc.Info.Description.reset();
      doc.Info.Title = "Edited title";
      const std::string written = Write(doc);

      auto [back, again] = Load(written);
      EXPECT_EQ(back.Info.Title, "Edited title") << entry.path();
      EXPECT_FALSE(back.Info.Description.has_value()) << entry.path();
      std::vector<std::string> back_urls;
      for (const auto& s : back.Servers) back_urls.push_back(s ? s->URL : "");
      EXPECT_EQ(back_urls, urls) << entry.path();
      std::size_t i = 0;
      EachPath(
          back,
          [&](const std::string& path, tm::PathItem& item) {
            ASSERT_TRUE(item.Extensions) << path;
            auto [node, found] = item.Extensions->Get("x-edited");
            EXPECT_TRUE(found && node && node->Value == "yes") << entry.path() << " " << path;
          },
          [&](tm::Operation& op) {
            ASSERT_LT(i, summaries.size());
            EXPECT_EQ(op.Summary.value_or(""), summaries[i]) << entry.path();
            EXPECT_EQ(op.OperationID.value_or(""), operation_ids[i]) << entry.path();
            EXPECT_EQ(op.Parameters.size(), parameters[i]) << entry.path();
            EXPECT_EQ(op.Deprecated, std::optional<bool>(true)) << entry.path();
            ++i;
          });
      EXPECT_EQ(i, summaries.size()) << entry.path();
      // Written twice, the edited document stays as it is.
      EXPECT_EQ(Write(doc), written) << entry.path();
      ++edited;
    }
  }
  EXPECT_GT(edited, 10);
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The pet store, with comments on its parameters and servers that share values through an
// anchor, an alias and a merge key.
std::string PetStore() {
  const auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) return "";
  std::string text = ReadFile(root / "3.0/yaml/petstore-expanded.yaml");
  text = Replace(text, "        - name: tags\n", "        # by tags\n        - name: tags # the filter\n");
  text = Replace(text, "        - name: limit\n", "        # paging\n        - name: limit\n");
  text = Replace(text, "servers:\n  - url: http://petstore.swagger.io/api\n",
                 "servers:\n  - url: &api http://petstore.swagger.io/api\n    variables: &vars {region: eu, tier: gold}\n"
                 "  - url: *api\n    variables:\n      <<: *vars\n      zone: a\n");
  return text;
}

TEST(EditingExamples, ListsMapsCommentsAliasesAndMergeKeys) {
  const std::string text = PetStore();
  if (text.empty()) GTEST_SKIP() << "OpenAPI examples not found";
  auto [doc, findings] = Load(text);
  EXPECT_TRUE(findings.empty());
  // Unedited, it is written as the emitter writes its tree (which drops the blank lines).
  auto tree = y::Parse(text);
  ASSERT_TRUE(tree.has_value());
  EXPECT_EQ(Write(doc), tm::UneditedWrite(*tree, *doc.GetCore()->GetConfig()));
  auto find_pets = doc.Paths->Get("/pets").first->Get;
  ASSERT_TRUE(find_pets && find_pets->Parameters.size() == 2);

  // Models in a list reordered: their comments go with them.
  std::swap(find_pets->Parameters[0], find_pets->Parameters[1]);
  // A list of scalars added, then reordered, shortened and appended to.
  find_pets->Tags = std::vector<std::string>{"pets", "read", "list"};
  std::string out = Write(doc);
  EXPECT_NE(out.find("      parameters:\n        # paging\n        - name: limit\n"), std::string::npos) << out;
  EXPECT_NE(out.find("        # by tags\n        - name: tags # the filter\n          in: query\n"), std::string::npos)
      << out;
  EXPECT_LT(out.find("name: limit"), out.find("name: tags"));
  EXPECT_NE(out.find("tags:\n        - pets\n        - read\n        - list\n"), std::string::npos) << out;
  *find_pets->Tags = {"list", "pets", "new"};
  out = Write(doc);
  EXPECT_NE(out.find("tags:\n        - list\n        - pets\n        - new\n"), std::string::npos) << out;
  // Removing the last element of a list of models.
  find_pets->Parameters.pop_back();
  out = Write(doc);
  EXPECT_EQ(out.find("# by tags"), std::string::npos) << out;
  EXPECT_NE(out.find("# paging\n        - name: limit\n"), std::string::npos) << out;

  // The merging mapping: a merged value left alone stays merged; one changed gets a pair of its
  // own and leaves the merge source (the first server's variables) alone.
  auto& first = *doc.Servers[0];
  auto& second = *doc.Servers[1];
  second.Variables->Set(tm::VariableName("region"), "ap");
  out = Write(doc);
  EXPECT_NE(out.find("    variables: &vars {region: eu, tier: gold}\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    variables:\n      <<: *vars\n      zone: a\n      region: ap\npaths:"), std::string::npos)
      << out;
  // Map entries changed, removed and added in place; a value behind the alias is edited at its
  // anchor. The merging mapping keeps what it had through the merge: the removed entry becomes
  // its own.
  first.Variables->Set(tm::VariableName("region"), "us");
  first.Variables->Delete(tm::VariableName("tier"));
  first.Variables->Set(tm::VariableName("zone"), "b");
  second.URL = "https://pets.example/api";
  first.URL = second.URL;
  out = Write(doc);
  EXPECT_NE(out.find("  - url: &api https://pets.example/api\n    variables: &vars {region: us, zone: b}\n"
                     "  - url: *api\n    variables:\n      <<: *vars\n      zone: a\n      region: ap\n      tier: gold\n"),
            std::string::npos)
      << out;
  auto [back, again] = Load(out);
  ASSERT_EQ(back.Servers.size(), 2u);
  EXPECT_EQ(back.Servers[0]->Variables->Len(), 2);
  EXPECT_EQ(back.Servers[1]->Variables->Get(tm::VariableName("region")).first, "ap");
  EXPECT_EQ(back.Servers[1]->Variables->Get(tm::VariableName("tier")).first, "gold");
  EXPECT_EQ(back.Servers[1]->URL, "https://pets.example/api");

  // Optional properties and extensions: added, changed, removed.
  doc.Info.Description.reset();
  find_pets->Deprecated = true;
  doc.Info.Extensions = std::make_shared<openapi::extensions::Extensions>();
  doc.Info.Extensions->Set("x-audience", Scalar("public"));
  out = Write(doc);
  EXPECT_EQ(out.find("  description: A sample API"), std::string::npos) << out;
  EXPECT_NE(out.find("    name: Apache 2.0\n    url: https://www.apache.org/licenses/LICENSE-2.0.html\n  x-audience: public\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("        - new\n      deprecated: true\n    post:"), std::string::npos) << out;
  doc.Info.Extensions->Set("x-audience", Scalar("internal"));
  out = Write(doc);
  EXPECT_NE(out.find("  x-audience: internal\n"), std::string::npos) << out;
  doc.Info.Extensions->Delete("x-audience");
  out = Write(doc);
  EXPECT_EQ(out.find("x-audience"), std::string::npos) << out;
}

// A document whose mappings repeat keys (a record's property and extension, an ordered map's
// entry, a property of a wide record): reading takes the last occurrence of each, with a
// finding. Writing leaves the occurrences that no model holds as they were: unedited, the
// document comes back byte for byte; an edit elsewhere keeps both pairs; an edit of the
// property changes the occurrence that was read; removing it removes every occurrence, so that
// no earlier one comes back as its value.
TEST(EditingExamples, RepeatedKeysKeepTheirPairs) {
  const std::string text = ReadFile(support::testing::SourcePath("openapi/marshaller/testdata/repeated_keys.yaml"));
  ASSERT_FALSE(text.empty());
  {
    auto [doc, findings] = Load(text);
    std::vector<std::string> messages;
    for (const support::Error& f : findings) messages.push_back(f.Message());
    const std::vector<std::string> want = {
        "[6:3] warning validation-duplicate-key mapping key `\"title\"` at line `6` is a duplicate; previous definition "
        "at line `3`",
        "[8:3] warning validation-duplicate-key mapping key `\"x-team\"` at line `8` is a duplicate; previous definition "
        "at line `7`",
        "[16:3] warning validation-duplicate-key mapping key `\"/a\"` at line `16` is a duplicate; previous definition "
        "at line `10`",
        "[40:7] warning validation-duplicate-key mapping key `\"description\"` at line `40` is a duplicate; previous "
        "definition at line `24`",
    };
    EXPECT_EQ(messages, want);
    EXPECT_EQ(doc.Info.Title, "Second title");
    EXPECT_EQ(*doc.Paths->Get("/a").first->Get->Summary, "Second a");
  }
  auto pet = [](tm::Document& d) { return d.Components->Schemas->Get("Pet").first->Object; };
  struct Case {
    const char* what;
    std::function<void(tm::Document&)> edit;
    std::string want;
  };
  const Case cases[] = {
      {"unedited", [](tm::Document&) {}, text},
      {"a value elsewhere", [](tm::Document& d) { d.Info.Version = "2.0"; },
       Replace(text, "  version: \"1.0\"\n", "  version: \"2.0\"\n")},
      {"the repeated property", [](tm::Document& d) { d.Info.Title = "Third title"; },
       Replace(text, "  title: Second title\n", "  title: Third title\n")},
      {"the repeated extension", [](tm::Document& d) { d.Info.Extensions->Set("x-team", Scalar("c")); },
       Replace(text, "  x-team: b\n", "  x-team: c\n")},
      {"the repeated map entry", [](tm::Document& d) { d.Paths->Get("/a").first->Get->Summary = "Third a"; },
       Replace(text, "      summary: Second a\n", "      summary: Third a\n")},
      {"another map entry", [](tm::Document& d) { d.Paths->Get("/b").first->Get->Summary = "Other b"; },
       Replace(text, "      summary: B\n", "      summary: Other b\n")},
      {"a property of a wide record", [&](tm::Document& d) { pet(d)->Title = "Cat"; },
       Replace(text, "      title: Pet\n", "      title: Cat\n")},
      {"the repeated property of a wide record", [&](tm::Document& d) { pet(d)->Description = "Third description"; },
       Replace(text, "      description: Second description\n", "      description: Third description\n")},
      {"the repeated property removed", [&](tm::Document& d) { pet(d)->Description.reset(); },
       Replace(Replace(text, "      description: First description\n", ""), "      description: Second description\n",
               "")},
      {"the repeated map entry removed", [](tm::Document& d) { d.Paths->Delete("/a"); },
       Replace(Replace(text, "  /a:\n    get:\n      summary: First a\n", ""), "  /a:\n    get:\n      summary: Second a\n",
               "")},
      {"the repeated extension removed", [](tm::Document& d) { d.Info.Extensions->Delete("x-team"); },
       Replace(text, "  x-team: a\n  x-team: b\n", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [doc, findings] = Load(text);
    c.edit(doc);
    const std::string out = Write(doc);
    EXPECT_EQ(out, c.want);
    // Written again, nothing more changes.
    EXPECT_EQ(Write(doc), out);
  }
}

// Every way of changing a loaded model is written: fields set and cleared, models reached
// through references into lists and maps, entries added, removed, replaced and reordered,
// copies put in place, YAML node values replaced or changed in place. Each edit is made twice,
// with a write before, between and after, so that what a write records of the models never
// hides a later edit; and a write after the last edit changes nothing more.
TEST(EditingExamples, EveryWayOfEditingIsWritten) {
  const std::string text = ReadFile(support::testing::SourcePath("openapi/marshaller/testdata/edits.yaml"));
  ASSERT_FALSE(text.empty());
  using Doc = tm::Document;
  auto pets = [](Doc& d) { return d.Paths->Get("/pets").first; };
  auto list = [&](Doc& d) { return pets(d)->Get; };
  auto media = [&](Doc& d) {
    return list(d)->Responses->Get("200").first->Content->Get("application/json").first;
  };
  auto id_schema = [&](Doc& d) { return media(d)->Schema->Object->Properties->Get("id").first->Object; };
  struct Case {
    const char* what;
    std::function<void(Doc&, const std::string&)> edit;
    std::function<std::string(Doc&)> read;
  };
  const Case cases[] = {
      {"a text field of a record held by value", [](Doc& d, const std::string& v) { d.Info.Title = v; },
       [](Doc& d) { return d.Info.Title; }},
      {"an optional field set", [&](Doc& d, const std::string& v) { pets(d)->Get->Description = v; },
       [&](Doc& d) { return list(d)->Description.value_or("(none)"); }},
      {"an optional field cleared and set",
       [](Doc& d, const std::string& v) {
         if (v == "first") d.Info.Description.reset();
         else d.Info.Description = v;
       },
       [](Doc& d) { return d.Info.Description.value_or("first"); }},
      {"a model in a list", [](Doc& d, const std::string& v) { d.Servers[1]->URL = v; },
       [](Doc& d) { return d.Servers[1]->URL; }},
      {"a number", [](Doc& d, const std::string& v) { d.Servers[0]->Port = v == "first" ? 8080 : 9090; },
       [](Doc& d) {
         const auto port = d.Servers[0]->Port;
         return port == 8080 ? std::string("first") : port == 9090 ? std::string("second") : std::to_string(port);
       }},
      {"a text in a list of texts", [&](Doc& d, const std::string& v) { (*list(d)->Tags)[1] = v; },
       [&](Doc& d) { return (*list(d)->Tags)[1]; }},
      {"a text appended to a list of texts", [&](Doc& d, const std::string& v) { list(d)->Tags->push_back(v); },
       [&](Doc& d) { return list(d)->Tags->back(); }},
      {"a model added to a list",
       [&](Doc& d, const std::string& v) {
         auto p = std::make_shared<tm::Parameter>();
         p->Name = v;
         p->In = tm::ParameterIn("header");
         list(d)->Parameters.push_back(p);
       },
       [&](Doc& d) { return list(d)->Parameters.back()->Name; }},
      {"models of a list removed and reordered",
       [&](Doc& d, const std::string& v) {
         auto& ps = list(d)->Parameters;
         if (v == "first") std::swap(ps[0], ps[1]);
         else ps.erase(ps.begin());
       },
       [&](Doc& d) {
         std::string names;
         for (const auto& p : list(d)->Parameters) names += p->Name + ",";
         return names == "page,limit," ? std::string("first") : names == "limit," ? std::string("second") : names;
       }},
      {"a model in a map, through a reference", [&](Doc& d, const std::string& v) { list(d)->Summary = v; },
       [&](Doc& d) { return list(d)->Summary.value_or(""); }},
      {"a model deep in maps and lists", [&](Doc& d, const std::string& v) { id_schema(d)->Type->Single = v; },
       [&](Doc& d) { return id_schema(d)->Type->Single.value_or(""); }},
      {"a map entry added",
       [](Doc& d, const std::string& v) {
         auto item = std::make_shared<tm::PathItem>();
         item->Summary = v;
         d.Paths->Set("/" + v, item);
       },
       [](Doc& d) {
         std::string last;
         d.Paths->All()([&](const std::string& k, const std::shared_ptr<tm::PathItem>&) {
           last = k.substr(1);
           return true;
         });
         return last;
       }},
      {"a map entry removed",
       [](Doc& d, const std::string& v) { d.Paths->Delete(v == "first" ? "/pets/{id}" : "/pets"); },
       [](Doc& d) {
         return d.Paths->Len() == 1 ? std::string("first") : d.Paths->Len() == 0 ? std::string("second") : std::string("?");
       }},
      {"a map entry replaced by an edited copy",
       [&](Doc& d, const std::string& v) {
         auto copy = std::make_shared<tm::PathItem>(*pets(d));
         copy->Summary = v;
         d.Paths->Set("/pets", copy);
       },
       [&](Doc& d) { return pets(d)->Summary.value_or(""); }},
      {"an unedited copy put under another key",
       [&](Doc& d, const std::string& v) { d.Paths->Set("/" + v, std::make_shared<tm::PathItem>(*pets(d))); },
       [](Doc& d) {
         std::string last;  // the last key other than /pets whose operation is the one of /pets
         d.Paths->All()([&](const std::string& k, const std::shared_ptr<tm::PathItem>& item) {
           if (k != "/pets" && item && item->Get && item->Get->OperationID == std::optional<std::string>("listPets"))
             last = k.substr(1);
           return true;
         });
         return last;
       }},
      {"a text map", [](Doc& d, const std::string& v) { d.Servers[0]->Variables->Set(tm::VariableName("region"), v); },
       [](Doc& d) { return d.Servers[0]->Variables->Get(tm::VariableName("region")).first; }},
      {"an extension set", [&](Doc& d, const std::string& v) { pets(d)->Extensions->Set("x-owner", Scalar(v)); },
       [&](Doc& d) { return pets(d)->Extensions->Get("x-owner").first->Value; }},
      {"a YAML node value replaced", [&](Doc& d, const std::string& v) { media(d)->Example = Scalar(v); },
       [&](Doc& d) { return media(d)->Example->Value; }},
      {"a YAML node value changed in place",
       [&](Doc& d, const std::string& v) { media(d)->Example->Content[1]->Value = v; },
       [&](Doc& d) { return media(d)->Example->Content[1]->Value; }},
      {"a model replaced by one made in code",
       [](Doc& d, const std::string& v) {
         auto schema = std::make_shared<tm::SchemaOrRef>();
         schema->Object = std::make_shared<tm::Schema>();
         schema->Object->Title = v;
         d.Components->Schemas->Set("Pet", schema);
       },
       [](Doc& d) { return d.Components->Schemas->Get("Pet").first->Object->Title.value_or(""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [doc, findings] = Load(text);
    ASSERT_EQ(Write(doc), text);
    for (const std::string value : {"first", "second"}) {
      SCOPED_TRACE(value);
      c.edit(doc, value);
      const std::string out = Write(doc);
      EXPECT_NE(out, text);
      auto [back, again] = Load(out);
      EXPECT_EQ(c.read(back), value) << out;
      EXPECT_EQ(c.read(doc), value);
      EXPECT_EQ(Write(doc), out);
    }
  }
}

}  // namespace edit_tests
