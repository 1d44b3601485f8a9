// A schema reached by `$ref` is one type wherever it is used, whatever wraps it: a union of an
// id or the object, a union of the reference alone, a nullable wrapper with a null member,
// `allOf` of only the reference with annotations (as keywords or as a second member), and those
// wrappers as array items and map values. The fixture (testdata/shared_references.yaml) is built, post-processed and named as
// a generation run does, with the fix flags of an existing SDK and of a new one, for the three
// landed targets; the registered types are grouped by the place in the document they were
// converted from (a copy of a component made for one use has the component's place), and no
// place gives two types unless its variants differ.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/configuration.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/document/document.h"
#include "generator/internal/register/register.h"
#include "generator/pkg/generate/naming_testing.h"
#include "openapi/openapi/openapi.h"
#include "support/testing/testdata.h"

namespace generator::schemas {
namespace {
namespace shared_references_test {

namespace stdfs = std::filesystem;

using generate::testing::FileWithFixes;

std::string Fixture() {
  std::ifstream in(support::testing::SourcePath("generator/internal/schemas/testdata/shared_references.yaml"),
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The line of the document where the named component's schema starts (its first keyword).
int ComponentLine(const std::string& text, const std::string& name) {
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n)
    if (line == "    " + name + ":") return n + 1;
  return 0;
}

// Where a type was converted from: the line of its schema (an enum keeps it on its base type);
// a type that keeps no location (the SDK, an operation's request) by its name.
using Place = std::string;

Place PlaceOf(const ast::TypeDef& t) {
  const ast::OpenAPILocation* at = t.Location ? t.Location.get()
                                   : t.Enum && t.Enum->Type ? t.Enum->Type->Location.get()
                                                            : nullptr;
  return at && at->Node ? "line " + std::to_string(at->Node->Line) : "name " + t.Name;
}

struct Built {
  generate::testing::NamingOutcome outcome;
  // place -> the names of the types made from it
  std::map<Place, std::vector<std::string>> byPlace;
};

Built Build(const std::string& text, const std::string& target, bool current, const std::string& outDir) {
  Built out;
  auto loaded = ::openapi::openapi::UnmarshalBytes(support::Context(), text);
  if (!loaded || !loaded->first) {
    out.outcome.Build.Err = support::New("does not load");
    return out;
  }
  document::DocumentInfo info{.Doc = loaded->first, .Schema = text, .SchemaPath = "shared_references.yaml",
                              .IsRemote = false, .Validator = nullptr};
  out.outcome = generate::testing::BuildAndName(document::WithEmbedded(support::Context()), info, target, outDir,
                                                FileWithFixes(current));
  if (out.outcome.Build.Err || !out.outcome.Build.Gen) return out;
  out.outcome.Build.Gen->subsystem->Register->Types.All()([&](const std::string&, ast::TypeDef* t) {
    if (t == nullptr) return true;
    out.byPlace[PlaceOf(*t)].push_back(t->Name);
    return true;
  });
  return out;
}

std::string Describe(const Built& b) {
  std::string out;
  for (const auto& [place, names] : b.byPlace) {
    out += "  " + place + ":";
    for (const std::string& n : names) out += " " + n;
    out += "\n";
  }
  return out;
}

TEST(SharedReferences, OneTypePerReferencedSchemaWhateverWrapsIt) {
  const std::string text = Fixture();
  ASSERT_FALSE(text.empty()) << "testdata/shared_references.yaml is missing";
  const std::string scratch =
      (stdfs::path(::testing::TempDir()) / ("shared-references-" + std::to_string(::getpid()))).string();
  // Customer has a read-only property, so its request form differs from its response form:
  // the one schema with two types. Every other component is one type in both directions.
  const std::map<std::string, std::size_t> expected{{"Account", 1}, {"Status", 1}, {"Customer", 2}, {"Charge", 1}};
  for (const char* target : {"typescript", "python", "go"}) {
    for (bool current : {false, true}) {
      SCOPED_TRACE(std::string(target) + (current ? " (new SDK fixes)" : " (no fixes)"));
      const Built b = Build(text, target, current, scratch);
      ASSERT_FALSE(b.outcome.Build.Err) << b.outcome.Build.Err.Message();
      for (const std::string& line : b.outcome.Problems) ADD_FAILURE() << line;
      std::set<Place> components;
      for (const auto& [name, count] : expected) {
        const int line = ComponentLine(text, name);
        ASSERT_GT(line, 0) << name;
        const Place place = "line " + std::to_string(line);
        components.insert(place);
        auto it = b.byPlace.find(place);
        const std::size_t made = it == b.byPlace.end() ? 0 : it->second.size();
        EXPECT_EQ(made, count) << name << " (" << place << "); the types by place:\n" << Describe(b);
      }
      // Every other place (an inline object, enum or union) gives one type at most.
      for (const auto& [place, names] : b.byPlace) {
        if (components.contains(place)) continue;
        EXPECT_EQ(names.size(), 1u) << place << "; the types by place:\n" << Describe(b);
      }
      // The unions of an id or the object stay unions, of the shared type: Customer.account,
      // Customer.history's items, Charge.account and Charge.customer.
      std::size_t unions = 0;
      b.outcome.Build.Gen->subsystem->Register->Types.All()([&](const std::string&, ast::TypeDef* t) {
        if (t == nullptr || t->Type != ast::datatypes::Union || !t->AssociatedTypes) return true;
        ++unions;
        for (ast::TypeDef* member : *t->AssociatedTypes) {
          if (member == nullptr || member->Type == ast::datatypes::String) continue;
          const Place place = PlaceOf(*member);
          EXPECT_TRUE(components.contains(place)) << t->Name << " has a member " << member->Name << " from " << place;
        }
        return true;
      });
      EXPECT_EQ(unions, 4u) << Describe(b);

      // A default beside the wrapped enum stays with the field that uses the shared enum.
      std::size_t customers = 0;
      b.outcome.Build.Gen->subsystem->Register->Types.All()([&](const std::string&, ast::TypeDef* t) {
        if (t == nullptr || PlaceOf(*t) != "line " + std::to_string(ComponentLine(text, "Customer"))) return true;
        ++customers;
        const ast::FieldDef* status = nullptr;
        const ast::FieldDef* initial = nullptr;
        for (const ast::FieldDef* f : t->FieldList()) {
          if (f->Name == "status") status = f;
          if (f->Name == "initialStatus") initial = f;
        }
        if (!status || !initial) {
          ADD_FAILURE() << t->Name << " lacks status or initialStatus";
          return true;
        }
        EXPECT_EQ(status->Type, initial->Type) << "one Status enum";
        EXPECT_FALSE(status->Default);
        if (!initial->Default) {
          ADD_FAILURE() << t->Name << ": initialStatus has no default";
          return true;
        }
        const std::string* value = initial->Default->Value.As<std::string>();
        EXPECT_TRUE(value && *value == "closed");
        return true;
      });
      EXPECT_EQ(customers, 2u);
    }
  }
  std::error_code ec;
  stdfs::remove_all(scratch, ec);
}

// The forms large documents write where a copy per use used to be made, each in a small
// document: "X or null" written as `anyOf` of the reference and an object that may be null, in
// OpenAPI 3.0 and 3.1; an object member that says more than that (a union that stays); inline
// properties that allOf compositions inherit from a referenced schema, one of them overridden,
// some through a composition that is itself composed.
// Each component gives the types the case names, every other place one type at most, and the
// named fields have the type of the named component (or a union when it is empty).
struct FieldCheck {
  std::string owner, field;
  std::string typeOf;  // the component whose type the field has; empty: a union
  bool nullable = false;
};

struct FormCase {
  const char* name;
  std::string yaml;
  std::map<std::string, std::size_t> components;  // component -> its types
  std::vector<FieldCheck> fields;
  std::size_t unions = 0;
};

std::string Document(const std::string& version, const std::vector<std::string>& operations,
                     const std::string& schemas) {
  std::string out = "openapi: " + version + "\ninfo: {title: Forms, version: '1'}\npaths:\n";
  for (const std::string& name : operations) {
    out += "  /" + name + ":\n    get:\n      operationId: get" + name + "\n      responses:\n        '200':\n"
           "          description: OK\n          content:\n            application/json:\n"
           "              schema: {$ref: '#/components/schemas/" + name + "'}\n";
  }
  return out + "components:\n  schemas:\n" + schemas;
}

const std::vector<FormCase>& FormCases() {
  static const std::vector<FormCase> cases{
      {"a reference or an object that may be null (3.0)",
       Document("3.0.3", {"Group", "Team"}, R"(    User:
      type: object
      properties:
        id: {type: string}
    Group:
      type: object
      properties:
        owner:
          anyOf:
            - {$ref: '#/components/schemas/User'}
            - {type: object, nullable: true}
        manager:
          description: The manager.
          x-navigation: true
          anyOf:
            - {$ref: '#/components/schemas/User'}
            - {type: object, nullable: true, description: Nothing, or a user.}
    Team:
      type: object
      properties:
        lead:
          readOnly: true
          anyOf:
            - {$ref: '#/components/schemas/User'}
            - {type: object, nullable: true}
)"),
       {{"User", 1}, {"Group", 1}, {"Team", 1}},
       {{"Group", "owner", "User", true}, {"Group", "manager", "User", true}, {"Team", "lead", "User", true}},
       0},
      {"a reference or an object that may be null (3.1)",
       Document("3.1.0", {"Group"}, R"(    User:
      type: object
      properties:
        id: {type: string}
    Group:
      type: object
      properties:
        owner:
          anyOf:
            - {$ref: '#/components/schemas/User'}
            - {type: [object, 'null']}
)"),
       {{"User", 1}, {"Group", 1}},
       {{"Group", "owner", "User", true}},
       0},
      {"an object member that says more stays a member",
       Document("3.0.3", {"Group"}, R"(    User:
      type: object
      properties:
        id: {type: string}
    Group:
      type: object
      properties:
        owner:
          anyOf:
            - {$ref: '#/components/schemas/User'}
            - type: object
              nullable: true
              properties:
                name: {type: string}
)"),
       {{"User", 1}, {"Group", 1}},
       {{"Group", "owner", "", true}},
       1},
      {"inline properties inherited through allOf",
       Document("3.0.3", {"FlatFee", "PerUnit", "Discount", "DbSummary", "DbDetail"}, R"(    PriceChange:
      type: object
      properties:
        option:
          type: string
          enum: [NoChange, Percentage]
        window:
          type: object
          properties:
            from: {type: string}
            kind:
              type: string
              enum: [fixed, rolling]
    FlatFee:
      allOf:
        - {$ref: '#/components/schemas/PriceChange'}
        - type: object
          properties:
            price: {type: number}
    PerUnit:
      description: Per unit.
      allOf:
        - {$ref: '#/components/schemas/PriceChange'}
        - type: object
          properties:
            quantity: {type: number}
          required: [option]
    Discount:
      allOf:
        - {$ref: '#/components/schemas/PriceChange'}
        - type: object
          properties:
            option:
              type: string
              enum: [None]
    Assignable:
      allOf:
        - {$ref: '#/components/schemas/PriceChange'}
        - type: object
          properties:
            assignment:
              type: string
              enum: [Derived, Direct]
    DbSummary:
      allOf:
        - {$ref: '#/components/schemas/Assignable'}
        - type: object
          properties:
            size: {type: integer}
    DbDetail:
      allOf:
        - {$ref: '#/components/schemas/DbSummary'}
        - type: object
          properties:
            local: {type: boolean}
)"),
       {{"FlatFee", 1}, {"PerUnit", 1}, {"Discount", 1}, {"DbSummary", 1}, {"DbDetail", 1}},
       {},
       0},
  };
  return cases;
}

TEST(SharedReferences, WrittenFormsThatMadeACopyPerUse) {
  const std::string scratch =
      (stdfs::path(::testing::TempDir()) / ("shared-reference-forms-" + std::to_string(::getpid()))).string();
  for (const FormCase& c : FormCases()) {
    for (const char* target : {"typescript", "python", "go"}) {
      for (bool current : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + target + (current ? " (new SDK fixes)" : " (no fixes)"));
        const Built b = Build(c.yaml, target, current, scratch);
        ASSERT_FALSE(b.outcome.Build.Err) << b.outcome.Build.Err.Message();
        for (const std::string& line : b.outcome.Problems) ADD_FAILURE() << line;
        std::map<std::string, Place> places;
        std::set<Place> components;
        for (const auto& [name, count] : c.components) {
          const int line = ComponentLine(c.yaml, name);
          ASSERT_GT(line, 0) << name;
          places[name] = "line " + std::to_string(line);
          components.insert(places[name]);
          auto it = b.byPlace.find(places[name]);
          EXPECT_EQ(it == b.byPlace.end() ? 0 : it->second.size(), count)
              << name << "; the types by place:\n" << Describe(b);
        }
        for (const auto& [place, names] : b.byPlace) {
          if (!components.contains(place)) EXPECT_EQ(names.size(), 1u) << place << "; the types by place:\n" << Describe(b);
        }
        std::size_t unions = 0;
        std::map<std::pair<std::string, std::string>, const ast::FieldDef*> fields;
        b.outcome.Build.Gen->subsystem->Register->Types.All()([&](const std::string&, ast::TypeDef* t) {
          if (t == nullptr) return true;
          if (t->Type == ast::datatypes::Union) ++unions;
          for (const auto& [name, place] : places)
            if (PlaceOf(*t) == place && t->Type == ast::datatypes::Class)
              for (const ast::FieldDef* f : t->FieldList()) fields[{name, f->Name}] = f;
          return true;
        });
        EXPECT_EQ(unions, c.unions) << Describe(b);
        for (const FieldCheck& want : c.fields) {
          const ast::FieldDef* f = fields[{want.owner, want.field}];
          if (f == nullptr || f->Type == nullptr) {
            ADD_FAILURE() << want.owner << "." << want.field << " is missing";
            continue;
          }
          EXPECT_EQ(f->Nullable, want.nullable) << want.owner << "." << want.field;
          if (want.typeOf.empty()) {
            EXPECT_EQ(f->Type->Type, ast::datatypes::Union) << want.owner << "." << want.field;
          } else {
            EXPECT_EQ(PlaceOf(*f->Type), places[want.typeOf])
                << want.owner << "." << want.field << " has " << f->Type->Name << "; the types by place:\n"
                << Describe(b);
          }
        }
      }
    }
  }
  std::error_code ec;
  stdfs::remove_all(scratch, ec);
}

}  // namespace shared_references_test
}  // namespace
}  // namespace generator::schemas
