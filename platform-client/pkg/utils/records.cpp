/*
 * Walks a space-separated list of names and overwrites the matching texts in the record itself, so
 * a caller that still needs the original must pass a copy.
 */
#include "platform-client/pkg/utils/records.h"

namespace platform_client::utils {

void MaskFields(rf::AnyRef record, std::string_view names) {
  while (!names.empty()) {
    std::size_t space = names.find(' ');
    std::string_view name = names.substr(0, space);
    // The npos test ends the list: npos + 1 wraps to 0, which would read the same last name
    // forever.
    names = space == std::string_view::npos ? std::string_view() : names.substr(space + 1);
    if (name.empty()) continue;
    rf::AnyRef field = Follow(record.FieldByName(name));
    if (!field.Valid()) continue;
    if (field.Kind() == rf::Kind::String) {
      if (!field.Text().empty()) (void)field.SetText(kMaskedCredential);
    } else if (field.Kind() == rf::Kind::Map) {
      for (auto& [key, value] : field.Entries()) {
        rf::AnyRef text = Follow(value);
        if (text.Valid() && text.Kind() == rf::Kind::String) (void)text.SetText(kMaskedCredential);
      }
    }
  }
}

}  // namespace platform_client::utils
