// File-name sanitising for target scripts (`sanitizeFile`): a name with every character that
// file names must not hold replaced by a replacement text.
//
//   types::SanitizeFile("pets/{id}", "_")   // "pets__id_"
//
// The replaced characters: ^ ( | ) : . , @ / \ $ + - < > = [ ] # & % { } ' " * ? ; ~ ’ ! £ `
// _ and the space. The schema-name sanitiser of the naming subsystem runs first once that
// subsystem lands; until then the name goes in as given.
//
// Thread-safety: a pure function.
#pragma once

#include <string>
#include <string_view>

namespace generator::types {

std::string SanitizeFile(std::string_view name, std::string_view replacement);

}  // namespace generator::types
