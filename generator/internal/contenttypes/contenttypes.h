// Media-type families and the order of an Accept header.
//
// The predicates classify a media type as written in the document, parameters included
// ("application/json; charset=utf-8" is JSON): each is a regular expression anchored at the
// start only and matched case-sensitively, so "Application/JSON" is not JSON. Nothing is parsed.
//
//   contenttypes::IsJSON("application/problem+json");   // true
//   contenttypes::IsJSON("application/x-ndjson");       // false: JSON lines
//   std::vector<std::string> accept = {"text/plain", "*/*", "application/xml", "application/json"};
//   contenttypes::SortAcceptTypes(accept);  // application/json, text/plain, application/xml, */*
//
// The Accept order: JSON types, then YAML, then CSV, then plain text, then the rest, with "*/*"
// always last; within a family, concrete subtypes before wildcard ones ("image/png" before
// "image/*"), types with parameters before those without, then byte-wise order. Types that
// compare equal keep their input order (the sort is stable).
//
// Thread-safety: pure functions; the patterns are compiled once, on first use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace generator::contenttypes {

// application/json, text/json, application/vnd.api+json, application/problem+json ... but not
// the JSON lines and JSON text sequence types.
bool IsJSON(std::string_view mediaType);
bool IsXML(std::string_view mediaType);
// application/yaml, text/yaml, application/vnd.oai.openapi+yaml; not application/x-yaml.
bool IsYAML(std::string_view mediaType);
bool IsCSV(std::string_view mediaType);
bool IsMultipart(std::string_view mediaType);
bool IsURLEncoded(std::string_view mediaType);
bool IsTextPlain(std::string_view mediaType);
bool IsEventStream(std::string_view mediaType);
// application/jsonl, application/x-ndjson, text/x-ndjson.
bool IsJsonL(std::string_view mediaType);
// application/json-seq.
bool IsJsonSeq(std::string_view mediaType);

// Sorts `types` in place, stably, into the Accept order above; returns the same list.
std::vector<std::string>& SortAcceptTypes(std::vector<std::string>& types);

// `types` without repeats, each at the position of its first occurrence.
std::vector<std::string> DeDupeAcceptTypes(const std::vector<std::string>& types);

// The last stage of the Accept order, for types of one family: negative when `a` goes first,
// positive when `b` does, zero when they are equal. A type ending in "/*" goes after one that
// does not; then a type with parameters (";") before one without; then byte-wise order.
int compareContentTypeSpecifity(std::string_view a, std::string_view b);

}  // namespace generator::contenttypes
