/*
 * Script calls pass through here to the readme and markdown packages: each lambda reads its
 * arguments by position, converts them to text or integers, and wraps the answer as a host value.
 * Nothing is captured, so calls share no state. Failures reach the script as an unexpected result,
 * which in this code only the heading adjustment produces.
 */
#include "generator/pkg/jstemplate/script_funcs_readme.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "generator/internal/readme/readme.h"
#include "generator/pkg/jstemplate/script_args.h"
#include "generator/pkg/markdown/markdown.h"
#include "support/js/js.h"
#include "support/text/strings.h"

namespace generator::jstemplate {

using support::js::HostValue;
using Result = support::Result<HostValue>;
using script_args::Text;

namespace script_funcs_readme_detail {
std::int64_t Integer(const templating::CallContext& c, std::size_t i) { return script_args::Integer(c.Argument(i)); }
}  // namespace script_funcs_readme_detail

void AddReadmeScriptFuncs(std::map<std::string, templating::JSFunc>& funcs) {
  funcs["replaceReadmeBlock"] = [](templating::CallContext& c) -> Result {
    auto [text, found] = readme::ReplaceBlock(Text(c, 0), Text(c, 1), Text(c, 2), Text(c, 3), Text(c, 4),
                                              Text(c, 5), Text(c, 6));
    // Undefined, not an empty string, marks a missing block, so a script can tell it from a
    // replacement that came out empty.
    if (!found) return HostValue();
    return HostValue(std::move(text));
  };
  funcs["isReadmeSectionMarkedAsNoAction"] = [](templating::CallContext& c) -> Result {
    return HostValue(readme::IsBlockDisabled(Text(c, 0), Text(c, 1), Text(c, 2), Text(c, 3), Text(c, 4)));
  };
  funcs["parseReadmeBlockIDs"] = [](templating::CallContext& c) -> Result {
    return HostValue(readme::ParseBlockIDs(Text(c, 0), Text(c, 1), Text(c, 2)));
  };
  funcs["parseReadmeBlock"] = [](templating::CallContext& c) -> Result {
    return HostValue(readme::ParseBlockWithID(Text(c, 0), Text(c, 1), Text(c, 2), Text(c, 3)));
  };
  funcs["generateReadmeTOC"] = [](templating::CallContext& c) -> Result {
    // The skip list arrives as one comma-separated string: "## Skip Me,### Other" becomes two
    // headings, so a heading that itself holds a comma cannot be named.
    const std::vector<std::string> skip = support::text::Split(Text(c, 3), ",");
    return HostValue(readme::GenerateTableOfContents(Text(c, 0), script_funcs_readme_detail::Integer(c, 1), script_funcs_readme_detail::Integer(c, 2), skip));
  };
  funcs["generateReadmeTOCEntry"] = [](templating::CallContext& c) -> Result {
    // The same level goes in twice, which leaves the entry without indentation: level 3 still
    // yields a line starting with "* [".
    const std::int64_t level = script_funcs_readme_detail::Integer(c, 1);
    return HostValue(readme::GenerateTableOfContentsEntry(Text(c, 0), level, level));
  };
  funcs["adjustHeadings"] = [](templating::CallContext& c) -> Result {
    const std::int64_t level = script_funcs_readme_detail::Integer(c, 0);
    // The check must come before the narrowing cast: 2147483648 does not fit a 32-bit int and
    // would otherwise turn into another level.
    if (level < std::numeric_limits<int>::min() || level > std::numeric_limits<int>::max()) {
      return std::unexpected(support::Errorf("adjustHeadings: level %d out of range", level));
    }
    auto out = markdown::AdjustHeadings(static_cast<int>(level), Text(c, 1));
    if (!out) return std::unexpected(out.error());
    return HostValue(std::move(*out));
  };
}

}  // namespace generator::jstemplate
