/*
 * Turns a word into its plural or singular by table. `Replace` lowercases the word and looks it up
 * in the irregular pairs; failing that, `Sanitize` returns an uncountable word as it is or applies
 * the first suffix rule that matches, going from the last added to the first. `Interpolate` fills
 * the captured groups into the replacement and `RestoreCase` fits the new letters to the casing of
 * the old. Both directions share this path and differ only in the maps and rules they pass. The
 * order of the `Add` calls decides which rule wins, so moving one can change results.
 */
#include "support/text/plural.h"

#include <re2/re2.h>

#include <cctype>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace support::text {

namespace {

struct Rule {
  std::unique_ptr<re2::RE2> expression;
  std::string replacement;  // "$n" stands for group n ("$0" the whole match)
};

struct Table {
  std::vector<Rule> plural;    // tried from the last to the first
  std::vector<Rule> singular;  // likewise
  std::unordered_map<std::string, std::string> irregularPlural;    // singular -> plural
  std::unordered_map<std::string, std::string> irregularSingular;  // plural -> singular
  std::unordered_set<std::string> uncountable;
};

void Add(std::vector<Rule>& rules, const char* pattern, const char* replacement) {
  re2::RE2::Options options;
  // Rules run on the word in its own casing, unlike the map look-ups, so they must ignore case.
  options.set_case_sensitive(false);
  options.set_log_errors(false);
  rules.push_back({std::make_unique<re2::RE2>(pattern, options), replacement});
}

const Table& TheTable() {
  // A local static is built once, even when threads race for the first call. It is never deleted,
  // so it stays valid for callers that run during program exit.
  static const Table* table = [] {
    auto* t = new Table();
    // Plural rules, most general first.
    Add(t->plural, "s?$", "s");
    // Keeps a word that ends in a non-ASCII letter: "café" gets no "s".
    Add(t->plural, "[^\\x00-\\x7F]$", "$0");
    Add(t->plural, "([^aeiou]ese)$", "$1");
    Add(t->plural, "(ax|test)is$", "$1es");
    Add(t->plural, "(alias|[^aou]us|t[lm]as|gas|ris)$", "$1es");
    Add(t->plural, "(e[mn]u)s?$", "$1s");
    Add(t->plural, "([^l]ias|[aeiou]las|[ejzr]as|[iu]am)$", "$1");
    // Endings that match either number let a finished plural through: "cactus" and "cacti" both
    // give "cacti".
    Add(t->plural,
        "(alumn|syllab|vir|radi|nucle|fung|cact|stimul|termin|bacill|foc|uter|loc|strat)(?:us|i)$", "$1i");
    Add(t->plural, "(alumn|alg|vertebr)(?:a|ae)$", "$1ae");
    Add(t->plural, "(seraph|cherub)(?:im)?$", "$1im");
    Add(t->plural, "(her|at|gr)o$", "$1oes");
    Add(t->plural,
        "(agend|addend|millenni|dat|extrem|bacteri|desiderat|strat|candelabr|errat|ov|symposi|curricul|automat|quor)"
        "(?:a|um)$",
        "$1a");
    Add(t->plural,
        "(apheli|hyperbat|periheli|asyndet|noumen|phenomen|criteri|organ|prolegomen|hedr|automat)(?:a|on)$", "$1a");
    Add(t->plural, "sis$", "ses");
    // Only one of the two groups takes part in a match, and the other adds nothing: "knife" gives
    // "kni" + "ves", and the "lf" of "wolf" gives "l" + "ves".
    Add(t->plural, "(?:(kni|wi|li)fe|(ar|l|ea|eo|oa|hoo)f)$", "$1$2ves");
    Add(t->plural, "([^aeiouy]|qu)y$", "$1ies");
    Add(t->plural, "([^ch][ieo][ln])ey$", "$1ies");
    Add(t->plural, "(x|ch|ss|sh|zz)$", "$1es");
    Add(t->plural, "(matr|cod|mur|sil|vert|ind|append)(?:ix|ex)$", "$1ices");
    // Without the word boundary "blouse" would match as "l" + "ouse" and become "blice".
    Add(t->plural, "\\b((?:tit)?m|l)(?:ice|ouse)$", "$1ice");
    Add(t->plural, "(pe)(?:rson|ople)$", "$1ople");
    Add(t->plural, "(child)(?:ren)?$", "$1ren");
    Add(t->plural, "eaux$", "$0");
    Add(t->plural, "m[ae]n$", "men");

    // Singular rules, most general first.
    Add(t->singular, "s$", "");
    Add(t->singular, "(ss)$", "$1");
    Add(t->singular, "(wi|kni|(?:after|half|high|low|mid|non|night|[^\\w]|^)li)ves$", "$1fe");
    Add(t->singular, "(ar|(?:wo|[ae])l|[eo][ao])ves$", "$1f");
    Add(t->singular, "ies$", "y");
    Add(t->singular, "(dg|ss|ois|lk|ok|wn|mb|th|ch|ec|oal|is|ck|ix|sser|ts|wb)ies$", "$1ie");
    // Words whose singular ends in "ie". The boundary lets "ties" become "tie", while "parties"
    // falls to the general "ies" rule and becomes "party".
    Add(t->singular,
        "\\b(l|(?:neck|cross|hog|aun)?t|coll|faer|food|gen|goon|group|hipp|junk|vegg|(?:pork)?p|charl|calor|cut)ies$",
        "$1ie");
    Add(t->singular, "\\b(mon|smil)ies$", "$1ey");
    Add(t->singular, "\\b((?:tit)?m|l)ice$", "$1ouse");
    Add(t->singular, "(seraph|cherub)im$", "$1");
    // The optional "es" makes one rule serve both numbers: "statuses" loses it and "status" stays,
    // where the general rule would cut its last "s".
    Add(t->singular, "(x|ch|ss|sh|zz|tto|go|cho|alias|[^aou]us|t[lm]as|gas|(?:her|at|gr)o|[aeiou]ris)(?:es)?$", "$1");
    Add(t->singular, "(analy|diagno|parenthe|progno|synop|the|empha|cri|ne)(?:sis|ses)$", "$1sis");
    Add(t->singular, "(movie|twelve|abuse|e[mn]u)s$", "$1");
    Add(t->singular, "(test)(?:is|es)$", "$1is");
    Add(t->singular,
        "(alumn|syllab|vir|radi|nucle|fung|cact|stimul|termin|bacill|foc|uter|loc|strat)(?:us|i)$", "$1us");
    Add(t->singular,
        "(agend|addend|millenni|dat|extrem|bacteri|desiderat|strat|candelabr|errat|ov|symposi|curricul|quor)a$",
        "$1um");
    Add(t->singular,
        "(apheli|hyperbat|periheli|asyndet|noumen|phenomen|criteri|organ|prolegomen|hedr|automat)a$", "$1on");
    Add(t->singular, "(alumn|alg|vertebr)ae$", "$1a");
    Add(t->singular, "(cod|mur|sil|vert|ind)ices$", "$1ex");
    Add(t->singular, "(matr|append)ices$", "$1ix");
    Add(t->singular, "(pe)(rson|ople)$", "$1rson");
    Add(t->singular, "(child)ren$", "$1");
    Add(t->singular, "(eau)x?$", "$1");
    Add(t->singular, "men$", "man");

    // Looked up before any rule is tried: without its entry "human" would match "m[ae]n$" and
    // become "humen".
    const std::pair<const char*, const char*> irregular[] = {
        {"echo", "echoes"},   {"dingo", "dingoes"},     {"volcano", "volcanoes"}, {"tornado", "tornadoes"},
        {"torpedo", "torpedoes"}, {"genus", "genera"},  {"viscus", "viscera"},    {"ox", "oxen"},
        {"axe", "axes"},      {"die", "dice"},          {"yes", "yeses"},         {"foot", "feet"},
        {"eave", "eaves"},    {"goose", "geese"},       {"tooth", "teeth"},       {"quiz", "quizzes"},
        {"human", "humans"},  {"proof", "proofs"},      {"carve", "carves"},      {"valve", "valves"},
        {"looey", "looies"},  {"thief", "thieves"},     {"groove", "grooves"},    {"pickaxe", "pickaxes"},
        {"passerby", "passersby"},
    };
    for (const auto& [one, many] : irregular) {
      // Each pair goes into both maps, so a map can serve as the translation in one direction and
      // as the list of finished forms in the other.
      t->irregularPlural.emplace(one, many);
      t->irregularSingular.emplace(many, one);
    }

    for (const char* word :
         {"adulthood", "advice", "agenda", "aid", "aircraft", "alcohol", "ammo", "analytics", "anime", "athletics",
          "audio", "bison", "blood", "bream", "buffalo", "butter", "carp", "cash", "chassis", "chess", "clothing",
          "cod", "commerce", "cooperation", "corps", "debris", "diabetes", "digestion", "elk", "energy", "equipment",
          "excretion", "expertise", "firmware", "flounder", "fun", "gallows", "garbage", "graffiti", "hardware",
          "headquarters", "health", "herpes", "highjinks", "homework", "housework", "information", "jeans",
          "justice", "kudos", "labour", "literature", "machinery", "mackerel", "mail", "media", "mews", "moose",
          "music", "mud", "manga", "news", "only", "personnel", "pike", "plankton", "pliers", "police",
          "pollution", "premises", "rain", "research", "rice", "salmon", "scissors", "series", "sewage",
          "shambles", "shrimp", "software", "staff", "swine", "tennis", "traffic", "transportation", "trout",
          "tuna", "wealth", "welfare", "whiting", "wildebeest", "wildlife"})
      t->uncountable.insert(word);
    // Uncountable by ending: tried after every other rule of both directions.
    for (const char* pattern :
         {"pok[e\\x{e9}]mon$", "[^aeiou]ese$", "deer$", "fish$", "measles$", "o[iu]s$", "pox$", "sheep$", "species$"}) {
      // Appended last, these are the first rules `Sanitize` tries. "$0" puts the match back, so
      // "goldfish" stays before the "sh" rule can make it "goldfishes".
      Add(t->plural, pattern, "$0");
      Add(t->singular, pattern, "$0");
    }
    return t;
  }();
  return *table;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // `tolower` is undefined for negative values other than EOF, and the bytes of non-ASCII
  // characters are negative where `char` is signed; hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// `token` in the casing pattern of `word`.
std::string RestoreCase(std::string_view word, const std::string& token) {
  // Unchanged text keeps its casing, even a mixed one that the branches below would flatten.
  if (word == token) return token;
  // Text without letters equals both its lower and its upper form, and this test comes first:
  // "ID_1" gets a lower-case "s".
  if (word == Lower(word)) return Lower(token);
  if (word == Upper(word)) return Upper(token);
  if (!word.empty() && !token.empty() && word.substr(0, 1) == Upper(word.substr(0, 1)))
    return Upper(token.substr(0, 1)) + Lower(token.substr(1));
  return Lower(token);
}

std::string Interpolate(const std::string& replacement, const std::vector<re2::StringPiece>& groups) {
  std::string out;
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    if (replacement[i] == '$' && i + 1 < replacement.size() && std::isdigit(static_cast<unsigned char>(replacement[i + 1]))) {
      // A single digit is read, so "$1ies" is group 1 and then "ies"; `++i` steps over the digit.
      const std::size_t g = static_cast<std::size_t>(replacement[++i] - '0');
      // A group that took no part in the match has null data and adds nothing.
      if (g < groups.size() && groups[g].data()) out.append(groups[g].data(), groups[g].size());
      continue;
    }
    out += replacement[i];
  }
  return out;
}

std::string Sanitize(std::string_view word, const std::string& token, const std::vector<Rule>& rules) {
  // Without the first test the rule "s?$" would turn the empty word into "s".
  if (token.empty() || TheTable().uncountable.contains(token)) return std::string(word);
  for (auto it = rules.rbegin(); it != rules.rend(); ++it) {
    const re2::RE2& re = *it->expression;
    std::vector<re2::StringPiece> groups(static_cast<std::size_t>(re.NumberOfCapturingGroups()) + 1);
    const re2::StringPiece text(word.data(), word.size());
    if (!re.Match(text, 0, word.size(), re2::RE2::UNANCHORED, groups.data(), static_cast<int>(groups.size())))
      continue;
    // The groups point into `word`, so the pointer difference is a byte offset.
    const std::size_t begin = static_cast<std::size_t>(groups[0].data() - word.data());
    const std::size_t end = begin + groups[0].size();
    // For "PERSON" the plural rule gives "PE" + "ople", which `RestoreCase` then turns into
    // "PEOPLE".
    const std::string result = Interpolate(it->replacement, groups);
    // An empty match takes the casing of the character before it.
    const std::string restored = groups[0].empty() ? RestoreCase(begin > 0 ? word.substr(begin - 1, 1) : word, result)
                                                    : RestoreCase(word.substr(begin, end - begin), result);
    // In the plural of "category" the match is "ry" at offset 6, and "ries" takes its place:
    // "catego" + "ries".
    return std::string(word.substr(0, begin)) + restored + std::string(word.substr(end));
  }
  return std::string(word);
}

std::string Replace(std::string_view word, const std::unordered_map<std::string, std::string>& toOther,
                    const std::unordered_map<std::string, std::string>& alreadyOther, const std::vector<Rule>& rules) {
  const std::string token = Lower(word);
  // Comes before the rules, which would add an "s" to a finished plural such as "oxen".
  if (alreadyOther.contains(token)) return RestoreCase(word, token);
  if (auto it = toOther.find(token); it != toOther.end()) return RestoreCase(word, it->second);
  return Sanitize(word, token, rules);
}

}  // namespace

std::string Plural(std::string_view word) {
  // The keys of `irregularSingular` are plurals, so that map tells which words are already done.
  const Table& t = TheTable();
  return Replace(word, t.irregularPlural, t.irregularSingular, t.plural);
}

std::string Singular(std::string_view word) {
  // The maps swap roles: here the keys of `irregularPlural` mark the words that are already
  // singular.
  const Table& t = TheTable();
  return Replace(word, t.irregularSingular, t.irregularPlural, t.singular);
}

}  // namespace support::text
