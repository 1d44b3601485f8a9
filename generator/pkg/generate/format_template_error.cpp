/*
 * Turns the one-line text of nested template and script errors into an indented report, and turns
 * script failures into errors for the caller. The formatter recognises the head of the text,
 * prints it as a line and passes the rest to itself until nothing is left.
 */
#include "generator/pkg/generate/format_template_error.h"

#include <re2/re2.h>

#include "generator/pkg/errors/errors.h"
#include "support/text/strings.h"

namespace generator::generate {

namespace {

// The layer patterns are anchored at the start, so they match only the head of what remains. Their
// (?s:.*) tail carries the rest along, line breaks included.
struct Patterns {
  RE2 templ{R"re(^template: ([^:]+:\d+:\d+)((?s:.*)))re"};
  RE2 executing{R"re(^executing "([^"]*)" at <([^>]*)>((?s:.*)))re"};
  RE2 calling{R"re(^error calling ([^:]+):((?s:.*)))re"};
  // A frame with brackets inside brackets, such as "at f (eval at g (a.js:1:2), b.js:3:4)".
  RE2 nestedStack{R"re(^(\s*)at ([^(]*\([^)]*\([^)]*\)[^)]*\))((?s:.*)))re"};
  RE2 simpleStack{R"re(^(\s*)at (.+?\([^)]*\))(\s+at(?s:.*)|$))re"};
  // The message runs to the first line that starts with a tab and "at ", and may span several
  // lines. Without such a line there is no match.
  RE2 validation{R"re((?s).*?ValidationError: (.*?)\n\tat .*)re"};
};
const Patterns& P() {
  // Compiled once on first use and never destroyed, so it stays usable during program exit.
  static const Patterns* p = new Patterns();
  return *p;
}

std::string Trim(std::string_view s) { return std::string(support::text::TrimSpace(s)); }

struct Wrapped {
  std::string message;
  support::Error cause;
  std::string Message() const { return message + " -- " + cause.Message(); }
};

}  // namespace

support::Error WrappedError(std::string message, support::Error cause) {
  return support::Typed(Wrapped{std::move(message), cause}, cause);
}

// True for "error calling x: failed to execute template: ...", where the text after the first
// colon starts another template failure.
bool hasNestedTemplateError(std::string_view text) {
  if (!text.starts_with("error calling")) return false;
  std::size_t colon = text.find(':', 1);
  if (colon == std::string_view::npos || colon + 1 >= text.size()) return false;
  std::string rest = Trim(text.substr(colon + 1));
  return rest.starts_with(std::string(kNativeErrorPrefix) + "failed to execute template") ||
         rest.starts_with("failed to execute template");
}

namespace {
// Each layer is one call; a text of many thousands of layers (a runaway stack) is cut off at 200 layers
// and its rest printed as one line, so the report never exhausts the stack.
constexpr int kMaxLayers = 200;
std::string processLayers(std::string_view text, int depth, int& layers);
}  // namespace

std::string processError(std::string_view text, int depth) {
  int layers = 0;
  return processLayers(text, depth, layers);
}

namespace {

std::string processLayers(std::string_view text, int depth, int& layers) {
  const Patterns& p = P();
  // `layers` counts calls over the whole text, while `depth` only sets the indent. Stack frames
  // recurse at the same depth, so depth could not bound the recursion.
  if (++layers > kMaxLayers) {
    std::string rest = Trim(text);
    return rest.empty() ? std::string() : std::string(static_cast<std::size_t>(depth) * 2, ' ') + rest + "\n";
  }
  std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  std::string out;
  auto recurse = [&](std::string_view rest, int d) {
    std::string r = Trim(rest);
    if (!r.empty()) out += processLayers(r, d, layers);
  };
  const std::string native = std::string(kNativeErrorPrefix) + "failed to execute template:";
  if (text.starts_with(native)) {
    out += indent + native + "\n";
    recurse(text.substr(native.size()), depth + 1);
    return out;
  }
  static constexpr std::string_view kFailed = "failed to execute template:";
  if (text.starts_with(kFailed)) {
    out += indent + std::string(kFailed) + "\n";
    recurse(text.substr(kFailed.size()), depth + 1);
    return out;
  }
  std::string g1, g2, g3;
  // "template: a:1:2: boom" prints "template: a:1:2" and passes "boom" on, one level deeper. A
  // lone ":" counts as no rest.
  if (RE2::PartialMatch(text, p.templ, &g1, &g2)) {
    out += indent + "template: " + g1 + "\n";
    std::string rest = Trim(g2);
    if (!rest.empty() && rest != ":") {
      if (rest.starts_with(":")) rest = Trim(rest.substr(1));
      if (!rest.empty()) out += processLayers(rest, depth + 1, layers);
    }
    return out;
  }
  if (RE2::PartialMatch(text, p.executing, &g1, &g2, &g3)) {
    std::string head = indent + "executing \"" + g1 + "\" at <" + g2 + ">";
    std::string rest = Trim(g3);
    if (rest.starts_with(":")) {
      std::string inner = Trim(rest.substr(1));
      // The head keeps its colon unless a plain "error calling" follows. What follows stays at the
      // same depth.
      if (inner.starts_with("error calling") && !hasNestedTemplateError(inner)) {
        out += head + "\n";
        out += processLayers(inner, depth, layers);
      } else {
        out += head + ":\n";
        if (!inner.empty()) out += processLayers(inner, depth, layers);
      }
    } else {
      out += head + "\n";
      if (!rest.empty()) out += processLayers(rest, depth, layers);
    }
    return out;
  }
  if (RE2::PartialMatch(text, p.calling, &g1, &g2)) {
    out += indent + "error calling " + g1 + ":\n";
    recurse(g2, depth + 1);
    return out;
  }
  std::string g0;
  // Tried before the simple pattern, which expects the frame to end at its first closing bracket.
  if (RE2::PartialMatch(text, p.nestedStack, &g0, &g2, &g3)) {
    out += indent + "at " + g2 + "\n";
    recurse(g3, depth);
    return out;
  }
  if (RE2::PartialMatch(text, p.simpleStack, &g0, &g2, &g3)) {
    out += indent + "at " + g2 + "\n";
    recurse(g3, depth);
    return out;
  }
  if (text.starts_with("Error:")) {
    std::size_t at = text.find(" at ");
    if (at == std::string_view::npos || at == 0) {
      out += indent + std::string(text) + "\n";
    } else {
      out += indent + std::string(text.substr(0, at)) + "\n";
      // Skips the space, so the rest starts with "at " as the stack patterns need.
      out += processLayers(text.substr(at + 1), depth, layers);
    }
    return out;
  }
  std::string trimmed = Trim(text);
  if (!trimmed.empty() && trimmed != ":") out += indent + trimmed + "\n";
  return out;
}

}  // namespace

std::string FormatTemplateErrorString(std::string_view text) {
  if (text.empty()) return {};
  std::string out = processError(text, 0);
  if (out.ends_with("\n")) out.pop_back();
  return out;
}

support::Error parseScriptError(const support::Error& err) {
  std::string text = err.Message();
  // A validation error is returned with its bare message, without stack or cause. If the pattern
  // finds no stack line, the error is wrapped like the others, as in "failed to generate output --
  // script failed".
  if (text.find("ValidationError: ") != std::string::npos) {
    std::string message;
    if (RE2::PartialMatch(text, P().validation, &message)) {
      return errors::MakeError(errors::ValidationError{
          .Message = message, .Node = nullptr, .Cause = {}, .Severity = errors::SeverityError, .Rule = ""});
    }
  }
  return WrappedError("failed to generate output", err);
}

}  // namespace generator::generate
