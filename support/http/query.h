// URL query texts in form encoding: the one query encoder of the clients of this system.
//
// `EncodeValues` writes names in ascending order, each value of a name in the order given,
// every name and value escaped by `QueryEscape` (a space as "+"), pairs joined by "&".
// `ParseQuery` reads such a text back ("+" as a space, %XX escapes decoded; a malformed escape
// leaves the part as written). `QueryOf` and `WithQuery` read and replace the query of a URL
// text, keeping its fragment.
//
//   support::http::Values q = support::http::ParseQuery(support::http::QueryOf(url));
//   q["id"].push_back("a b");
//   url = support::http::WithQuery(url, support::http::EncodeValues(q));   // "...?id=a+b"
//
// Thread-safety: pure functions.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace support::http {

// Query values: names to texts, names in ascending order.
using Values = std::map<std::string, std::vector<std::string>>;

std::string EncodeValues(const Values& values);
Values ParseQuery(std::string_view query);
// The URL's query ("" when none; `present` tells whether a "?" was there) and the URL with
// its query replaced (an empty query drops the "?").
std::string QueryOf(std::string_view url, bool* present = nullptr);
std::string WithQuery(std::string_view url, std::string_view query);

}  // namespace support::http
