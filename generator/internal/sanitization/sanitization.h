// The name sanitiser: arbitrary text from an API description (schema and property names,
// operation ids, enum values, tags, paths) becomes a name of ASCII letters, digits and "_",
// with punctuation written out as words so that, say, "<" and ">" stay apart, letters with
// accents folded to their base letter, and a leading number written in English words. Beside
// it, the humanisers that turn a media type and a response status code into a name part.
//
//   sanitization::SanitizeName("/users/{id}")              // "Root_users_id_"
//   sanitization::SanitizeName("123abc")                   // "one hundred and twenty-threeabc"
//   sanitization::SanitizeFile("my-file.name", "")         // "myfilename"
//   sanitization::HumanizeMediaType("application/xml")     // "XML"
//   sanitization::HumanizeStatusCode("404")                // "NotFound"
//
// Every rule here shows in the names of generated SDKs, and the validator's name-collision
// predictors must reproduce them exactly: change nothing without a test. The sanitiser applies
// no casing; callers case-convert its output. A name is not trimmed: a trailing "_" stays, and a
// text that writes nothing gives the empty name. Number words keep their spaces and hyphens, so
// a sanitised name holds only ASCII letters, digits, "_", " " and "-".
//
// The name cache: `SanitizeName` keeps the result of every distinct input, since the generator
// sanitises the same names many times per run. It is process-wide and bounded: when it holds
// `NameCacheLimit()` entries, the next new entry starts it afresh (results are the same with or
// without it). A language server or studio that lives for days thus keeps at most that many.
//
// Thread-safety: every function may be called from any number of threads. Cache lookups take a
// shared lock, stores an exclusive one; sanitising itself runs without a lock, so two threads
// that miss on one text both compute it and store the same result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace generator::sanitization {

// The sanitised form of `name`, from the name cache when the same text was sanitised before.
std::string SanitizeName(std::string_view name);

// `SanitizeName` of `name` with every character of the file-name class (^ ( | ) : . , @ / \ $ +
// - < > = [ ] # & % { } ' " * ? ; ~ ’ ! £ ` _ and the space) replaced by `replacement`. In the
// replacement, "$1", "${1}" (and "$0") stand for the replaced character and "$$" for a dollar
// sign; any other "$name" stands for nothing and a "$" that begins no reference is kept.
std::string SanitizeFile(std::string_view name, std::string_view replacement);

// A media type as a name part in upper camel case (with the common initialisms in capitals);
// the empty text for the plain JSON types and for types that give nothing.
std::string HumanizeMediaType(std::string_view mediaType);

// A response status code ("404") or class ("4XX") as a name part ("NotFound", "ClientError");
// the empty text for success codes, "default" and codes without a standard reason phrase.
std::string HumanizeStatusCode(std::string_view statusCode);

// --- the name cache ---------------------------------------------------------------------------
// The most entries the cache holds before it starts afresh (default 1,048,576; 0 turns the
// cache off). Takes effect at the next store.
inline constexpr std::size_t kDefaultNameCacheLimit = std::size_t{1} << 20;
void SetNameCacheLimit(std::size_t limit);
std::size_t NameCacheLimit();
std::size_t NameCacheSize();
void ClearNameCache();

// --- the pieces, exposed for tests and for the validator's predictors -------------------------
// The sanitising work behind `SanitizeName`, without the cache.
std::string SanitizeNameUncached(std::string_view name);

// The English cardinal of a run of ASCII digits, in lower case with single spaces and a hyphen
// between tens and units: "1234" is "one thousand two hundred and thirty-four", all zeros
// "zero". Leading zeros are ignored. Nothing for an empty text, a text with another character,
// or a number of more than 48 digits (after the leading zeros).
std::optional<std::string> NumberToWords(std::string_view digits);

// The ASCII letter a character with an accent folds to: the characters other than ASCII
// letters whose canonical decomposition begins with an ASCII letter ("é" to "e", KELVIN SIGN
// to "K"); 0 for every other character.
char FoldAccent(char32_t c);
// The number of characters that fold (490).
std::size_t AccentTableSize();

// Upper camel case with initialisms: words split at white space, "_" and "-" (dropped), "."
// (dropped, except between two digits) and at case changes; each word capitalised, and a word of
// at most five characters that is one of 38 common initialisms ("API", "JSON", "XML", ...)
// written in capitals.
std::string ToInitialismPascal(std::string_view text);
// The words `ToInitialismPascal` splits a text into, as written.
std::vector<std::string> SplitInitialismWords(std::string_view text);
// Whether `word` (any case, at most five characters) is one of the 38 initialisms.
bool IsInitialism(std::string_view word);

}  // namespace generator::sanitization
