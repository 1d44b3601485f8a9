/*
 * Turns one text value into a list of tags: the separator is picked once for the whole text, then
 * pieces are cut off the front until no separator is left.
 */
#include "cli/internal/ci/registry/registry.h"

namespace cli::ci::registry {
namespace {

std::string WithoutSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

}  // namespace

std::vector<std::string> ParseRegistryTags(std::string_view text) {
  std::vector<std::string> tags;
  if (WithoutSpaces(text).empty()) return tags;
  // "a,b\nc" holds a line break, so it gives "a,b" and "c" with the comma kept.
  const char separator = text.find('\n') != std::string_view::npos ? '\n' : ',';
  while (true) {
    const std::size_t at = text.find(separator);
    std::string tag = WithoutSpaces(text.substr(0, at));
    if (!tag.empty()) tags.push_back(std::move(tag));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return tags;
}

std::vector<std::string> ProcessRegistryTags(const environment::EnvLookup& env) {
  return ParseRegistryTags(env("INPUT_REGISTRY_TAGS"));
}

}  // namespace cli::ci::registry
