#include "support/text/plural.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  };
  for (const Case& c : singulars) EXPECT_EQ(Singular(c.plural), c.singular) << c.plural;
  EXPECT_EQ(Plural(""), "");
}

}  // namespace
}  // namespace support::text
