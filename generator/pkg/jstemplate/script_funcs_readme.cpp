#include "generator/pkg/jstemplate/script_funcs_readme.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "generator/internal/readme/readme.h"
#include "generator/pkg/markdown/markdown.h"
#include "support/js/js.h"
#include "support/text/strings.h"

namespace generator::jstemplate {

namespace {

using support::js::HostValue;
using Result = support::Result<HostValue>;

std::string Text(const templating::CallContext& c, std::size_t i) { return c.Argument(i).ToString(); }

// The script's integer conversion: undefined, NaN and other non-numbers give 0, fractions are
// cut toward zero, values past the 64-bit range are clamped.
std::int64_t Integer(const templating::CallContext& c, std::size_t i) {
  const HostValue v = c.Argument(i);
  if (v.kind() == HostValue::Kind::Int64) return v.AsInt();
  double d = v.IsNumber() ? v.AsNumber() : 0;
  if (v.IsString()) {
    const std::string& s = v.AsString();
    char* end = nullptr;
    d = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) d = 0;
  } else if (v.kind() == HostValue::Kind::Bool) {
    d = v.AsBool() ? 1 : 0;
  }
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

}  // namespace

void AddReadmeScriptFuncs(std::map<std::string, templating::JSFunc>& funcs) {
  funcs["replaceReadmeBlock"] = [](templating::CallContext& c) -> Result {
    auto [text, found] = readme::ReplaceBlock(Text(c, 0), Text(c, 1), Text(c, 2), Text(c, 3), Text(c, 4),
                                              Text(c, 5), Text(c, 6));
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
    const std::vector<std::string> skip = support::text::Split(Text(c, 3), ",");
    return HostValue(readme::GenerateTableOfContents(Text(c, 0), Integer(c, 1), Integer(c, 2), skip));
  };
  funcs["generateReadmeTOCEntry"] = [](templating::CallContext& c) -> Result {
    const std::int64_t level = Integer(c, 1);
    return HostValue(readme::GenerateTableOfContentsEntry(Text(c, 0), level, level));
  };
  funcs["adjustHeadings"] = [](templating::CallContext& c) -> Result {
    const std::int64_t level = Integer(c, 0);
    if (level < std::numeric_limits<int>::min() || level > std::numeric_limits<int>::max()) {
      return std::unexpected(support::Errorf("adjustHeadings: level %d out of range", level));
    }
    auto out = markdown::AdjustHeadings(static_cast<int>(level), Text(c, 1));
    if (!out) return std::unexpected(out.error());
    return HostValue(std::move(*out));
  };
}

}  // namespace generator::jstemplate
