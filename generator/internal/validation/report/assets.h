// The embedded assets of the linting report (assets.cpp): fixed texts, written into the page.
#pragma once

#include <string_view>

namespace generator::validation::report::assets {

extern const std::string_view kReportCSS;
extern const std::string_view kBundledJS;
extern const std::string_view kHydrateJS;

}  // namespace generator::validation::report::assets
