// Selectors that overlays built in code use to name one place of a document.
#include <cstdio>
#include <string>
#include <string_view>

#include "openapi/overlay/overlay.h"

namespace openapi::overlay {
namespace {

// `text` as the inside of a double-quoted JSONPath string literal.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

}  // namespace

std::string NewTargetSelector(std::string_view path, std::string_view method) {
  std::string out = "$[\"paths\"][";
  AppendQuoted(out, path);
  out += "][";
  AppendQuoted(out, method);
  out += ']';
  return out;
}

}  // namespace openapi::overlay
