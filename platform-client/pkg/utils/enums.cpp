/*
 * Decodes one JSON string and accepts it into the output after an exact match against a fixed list
 * of texts, handing back an error otherwise.
 */
#include "platform-client/pkg/utils/enums.h"

#include <nlohmann/json.hpp>

namespace platform_client::utils {

support::Error UnmarshalEnum(std::string_view json, std::span<const std::string_view> values, std::string_view name,
                             std::string& out) {
  nlohmann::json j = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (j.is_discarded()) return support::Errorf("invalid character in JSON %q", std::string(json.substr(0, 32)));
  if (!j.is_string()) {
    return support::Errorf("json: cannot unmarshal %s into Go value of type string", std::string(j.type_name()));
  }
  const std::string& text = j.get_ref<const std::string&>();
  for (std::string_view v : values) {
    // The match is case-sensitive, and out keeps its old content on each failing path, since this
    // is the one place that writes it.
    if (v == text) {
      out = text;
      return {};
    }
  }
  return support::Errorf("invalid value for %s: %v", std::string(name), text);
}

}  // namespace platform_client::utils
