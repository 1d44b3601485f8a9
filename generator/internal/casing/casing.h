// Identifier casing: free-form names (schema and property names, enum values, operation IDs,
// file names) in the Pascal, camel, snake and kebab styles of generated code.
//
// Every name that reaches a generated SDK passes through these conversions, so their word
// splitting, initialisms and custom spellings decide the identifiers of every SDK and are kept
// exactly as they are:
//   - words split before an upper-case letter that follows a lower-case one ("userID" ->
//     "user", "ID") or that starts a capitalised word after capitals ("HTTPServer" -> "HTTP",
//     "Server"), after a run of digits ("page2Size" -> "page2", "Size"); "_", "-", "." and white
//     space end a word and are dropped ("version1.5" and "1,000" stay whole);
//   - a word whose capital form is an initialism is written in capitals: "SDK" always,
//     acronyms the input itself spells in capitals ("getHTTPResponse" keeps "HTTP"), and for
//     the Go flavours also the common Go initialisms ("ID", "URL", ...);
//   - custom spellings ("OAuth") replace their plain Pascal form in Pascal results.
//
//   casing::Casing c({"OAuth"});
//   c.ToPascal("oauth_client");          // "OAuthClient"
//   c.ToGoPascal("user_id");             // "UserID"
//   c.ToKebab("sdkVersion");             // "SDK-version"
//   casing::FixedGoPascal("sdk_version");  // "SdkVersion"
//
// A null `Casing` (the free functions accept one) converts like one without spellings.
//
// Thread-safety: a `Casing` is immutable; every conversion may run on any number of tasks. The
// process-wide caches of acronym sets and initialism sets take reader-writer locks (never both
// at once) and only grow.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/reflect/reflect.h"

namespace generator::casing {

class Casing {
 public:
  Casing() = default;
  explicit Casing(std::vector<std::string> symbolCasingOverrides)
      : symbolCasingOverrides(std::move(symbolCasingOverrides)) {}

  std::string ToGoPascal(std::string_view s) const;
  std::string ToGoPascalIgnoreAcronyms(std::string_view s) const;
  std::string ToPascal(std::string_view s) const;
  std::string ToSnake(std::string_view s) const;
  std::string ToSNAKE(std::string_view s) const;
  std::string ToGoCamel(std::string_view s) const;
  std::string ToCamel(std::string_view s) const;
  std::string ToKebab(std::string_view s) const;
  std::string ToKEBAB(std::string_view s) const;

  const std::vector<std::string>& SymbolCasingOverrides() const { return symbolCasingOverrides; }

 private:
  std::vector<std::string> symbolCasingOverrides;
};

// The nine conversions of a possibly null `Casing`.
std::string ToGoPascal(const Casing* c, std::string_view s);
std::string ToGoPascalIgnoreAcronyms(const Casing* c, std::string_view s);
std::string ToPascal(const Casing* c, std::string_view s);
std::string ToSnake(const Casing* c, std::string_view s);
std::string ToSNAKE(const Casing* c, std::string_view s);
std::string ToGoCamel(const Casing* c, std::string_view s);
std::string ToCamel(const Casing* c, std::string_view s);
std::string ToKebab(const Casing* c, std::string_view s);
std::string ToKEBAB(const Casing* c, std::string_view s);

// A `Casing` with the spellings of the target option `customCasings`.
Casing NewCasingFromCustomCasings(const std::map<std::string, support::reflect::AnyValue>& customCasings);

// Pascal case with the Go initialisms alone (no "SDK", no acronyms of the input), for words of
// at most five characters written in one case: "user_id" -> "UserID", "fooAPIs" -> "FooApIs",
// "XMLHttpRequest" stays (its "Http" is no initialism here).
std::string FixedGoPascal(std::string_view s);

// The value with each spelling put in place of its plain Pascal form where that form ends at a
// word boundary (an upper-case letter, a digit, "_", "$" or the end), longest forms first.
std::string ApplySymbolCasing(std::string_view value, const std::vector<std::string>& overrides);

// The spellings of a `customCasings` map, by ascending word.
std::vector<std::string> customCasingMapOverrides(const std::map<std::string, support::reflect::AnyValue>& customCasings);
// The spelling of one entry: "initialism" (true, or "true" in any case) gives the word in
// capitals; else its "pascal", else its "capital" text. Nothing for an empty word or a value
// of another shape.
std::pair<std::string, bool> customCasingOverride(std::string_view word, const support::reflect::AnyValue& value);

// The acronyms the input spells in capitals (empty for an input all in one case).
std::vector<std::string> findAcronyms(std::string_view input);

// The (trimmed) input split into its words, as the Pascal conversions see them.
std::vector<std::string> SplitWords(std::string_view input);

}  // namespace generator::casing
