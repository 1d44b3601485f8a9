#include "support/text/plural.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/testing/testdata.h"

namespace support::text {
namespace {

// The frozen table: names, registration IDs and file names of generated SDKs depend on these
// forms, so a change here is a change of the product.
TEST(PluralTest, FrozenForms) {
  struct Case {
    std::string singular, plural;
  };
  const std::vector<Case> cases = {
      {"pet", "pets"},           {"category", "categories"}, {"status", "statuses"},   {"address", "addresses"},
      {"box", "boxes"},          {"match", "matches"},       {"wish", "wishes"},       {"buzz", "buzzes"},
      {"key", "keys"},           {"day", "days"},            {"person", "people"},     {"child", "children"},
      {"man", "men"},            {"woman", "women"},         {"mouse", "mice"},        {"knife", "knives"},
      {"wolf", "wolves"},        {"leaf", "leaves"},         {"analysis", "analyses"}, {"index", "indices"},
      {"matrix", "matrices"},    {"criterion", "criteria"},  {"datum", "data"},        {"medium", "mediums"},
      {"alias", "aliases"},      {"bus", "buses"},           {"hero", "heroes"},       {"photo", "photos"},
      {"quiz", "quizzes"},       {"ox", "oxen"},             {"foot", "feet"},         {"tooth", "teeth"},
      {"goose", "geese"},        {"news", "news"},           {"series", "series"},     {"sheep", "sheep"},
      {"goldfish", "goldfish"},  {"information", "information"}, {"equipment", "equipment"},
      {"movie", "movies"},       {"cactus", "cacti"},        {"thief", "thieves"},     {"chinese", "chinese"},
      {"user_id", "user_ids"},   {"item", "items"},          {"order", "orders"},      {"entry", "entries"},
      {"policy", "policies"},    {"query", "queries"},       {"tax", "taxes"},         {"invoice", "invoices"},
      {"response", "responses"}, {"schema", "schemas"},      {"class", "classes"},     {"process", "processes"},
      {"axis", "axes"},          {"Pet", "Pets"},            {"PERSON", "PEOPLE"},     {"Category", "Categories"},
      {"OrderItem", "OrderItems"}, {"café", "café"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Plural(c.singular), c.plural) << c.singular;
    EXPECT_EQ(Plural(c.plural), c.plural) << "a plural stays: " << c.plural;
  }
  const std::vector<Case> singulars = {
      {"pet", "pets"},          {"category", "categories"}, {"status", "statuses"}, {"address", "addresses"},
      {"box", "boxes"},         {"person", "people"},       {"child", "children"},  {"mouse", "mice"},
      {"knife", "knives"},      {"wolf", "wolves"},         {"analysis", "analyses"}, {"index", "indices"},
      {"datum", "data"},        {"news", "news"},           {"series", "series"},   {"movie", "movies"},
      {"entry", "entries"},     {"cookie", "cookies"},      {"status", "status"},   {"bus", "buses"},
      {"Pet", "Pets"},          {"USER", "USERS"},          {"address", "address"}, {"class", "classes"},
      {"axe", "axes"},          {"schema", "schemas"},      {"item", "items"},      {"", ""},
      {"species", "species"},   {"Species", "Species"},     {"userSpecies", "userSpecies"},
  };
  for (const Case& c : singulars) EXPECT_EQ(Singular(c.plural), c.singular) << c.plural;
  EXPECT_EQ(Plural(""), "");
}

}  // namespace
}  // namespace support::text

namespace support::text {
namespace {

// The singular forms of the field and parameter names of the shared examples against those of
// an established English pluraliser (npm pluralize 8.0.0, testdata/singular_pluralize.tsv).
// Where the two disagree, ours is listed with the reason; any other disagreement fails.
TEST(PluralTest, SingularFormsAgreeWithTheReferencePluraliser) {
  std::ifstream in(support::testing::SourcePath("support/text/testdata/singular_pluralize.tsv"));
  ASSERT_TRUE(in) << "testdata/singular_pluralize.tsv";
  // word → our singular, for the words where the reference differs.
  // "species" is the same in both numbers; the reference knows it as a whole word only and
  // makes "characterSpecy" of the compounds.
  const std::map<std::string, std::string> known = {
      {"characterSpecies", "characterSpecies"},         {"extinctSpecies", "extinctSpecies"},
      {"extraGalacticSpecies", "extraGalacticSpecies"}, {"humanoidSpecies", "humanoidSpecies"},
      {"nonCorporealSpecies", "nonCorporealSpecies"},   {"reptilianSpecies", "reptilianSpecies"},
      {"shapeshiftingSpecies", "shapeshiftingSpecies"}, {"spaceborneSpecies", "spaceborneSpecies"},
      {"telepathicSpecies", "telepathicSpecies"},       {"transDimensionalSpecies", "transDimensionalSpecies"},
      {"unnamedSpecies", "unnamedSpecies"},             {"warpCapableSpecies", "warpCapableSpecies"},
  };
  std::string line;
  int compared = 0;
  std::vector<std::string> disagreements;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string word = line.substr(0, tab), reference = line.substr(tab + 1);
    const std::string ours = Singular(word);
    ++compared;
    if (ours == reference) continue;
    auto it = known.find(word);
    if (it != known.end() && it->second == ours) continue;
    disagreements.push_back("{\"" + word + "\", \"" + ours + "\"},  // reference: " + reference);
  }
  EXPECT_GT(compared, 1000);
  std::string all;
  for (const auto& d : disagreements) all += d + "\n";
  EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " disagreements:\n" << all;
}

}  // namespace
}  // namespace support::text
