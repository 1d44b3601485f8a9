// The case conversions of the set-up questions: kebab case (lower-case words joined by "-")
// and upper camel case, over the generator's word splitting.
#pragma once

#include <string>
#include <string_view>

namespace cli::prompts {

std::string KebabCase(std::string_view s);
std::string UpperCamelCase(std::string_view s);
// Without white space at either end.
std::string Trim(std::string_view s);

}  // namespace cli::prompts
