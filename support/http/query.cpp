/*
 * Converts between query text and a sorted multimap of values, and cuts the query out of a URL or
 * puts one in. Both URL functions work on plain text by finding "?" and "#", without validating
 * the rest.
 */
#include "support/http/query.h"

#include <algorithm>

#include "support/http/http.h"
#include "support/url/url.h"

namespace support::http {

std::string EncodeValues(const Values& values) {
  std::string out;
  for (const auto& [k, vs] : values) {
    for (const auto& v : vs) {
      // Even an empty name and value write "=", so out is empty only before the first pair.
      if (!out.empty()) out += '&';
      out += QueryEscape(k) + "=" + QueryEscape(v);
    }
  }
  return out;
}

Values ParseQuery(std::string_view query) {
  Values out;
  // Pluses are replaced before the escapes are decoded, so "a%2Bb+c" gives "a+b c"; the other
  // order would turn the escaped plus into a space as well.
  auto unescape = [](std::string_view s) {
    std::string plus(s);
    std::replace(plus.begin(), plus.end(), '+', ' ');
    auto r = support::url::PathUnescape(plus);
    return r ? *r : plus;
  };
  std::size_t pos = 0;
  while (pos < query.size()) {
    std::size_t amp = query.find('&', pos);
    std::string_view pair = query.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    if (!pair.empty()) {
      // Only the first "=" splits: "a=b=c" is name "a", value "b=c". A pair without one gets an
      // empty value.
      std::size_t eq = pair.find('=');
      out[unescape(pair.substr(0, eq))].push_back(eq == std::string_view::npos ? std::string() : unescape(pair.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return out;
}

std::string QueryOf(std::string_view url, bool* present) {
  std::size_t q = url.find('?');
  std::size_t hash = url.find('#');
  // A "?" after the "#" belongs to the fragment: "/p#a?b" has no query.
  if (present) *present = q != std::string_view::npos && (hash == std::string_view::npos || q < hash);
  if (q == std::string_view::npos || (hash != std::string_view::npos && hash < q)) return {};
  return std::string(url.substr(q + 1, hash == std::string_view::npos ? std::string_view::npos : hash - q - 1));
}

std::string WithQuery(std::string_view url, std::string_view query) {
  std::size_t hash = url.find('#');
  std::string fragment = hash == std::string_view::npos ? std::string() : std::string(url.substr(hash));
  // The fragment is cut off first, so a "?" inside it is not taken for the query's start.
  std::string_view head = url.substr(0, hash);
  head = head.substr(0, head.find('?'));
  std::string out(head);
  if (!query.empty()) out += "?" + std::string(query);
  return out + fragment;
}

}  // namespace support::http
