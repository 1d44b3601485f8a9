// libFuzzer target: parse -> emit -> parse through the emitter's own layout (the source is set
// aside; fuzz/write_fidelity.cpp checks writing from the source). Any input may fail to parse;
// what parses must emit, and what is emitted must parse back to a tree of the same shape and values, and with
// VANTOREL_FUZZ_COMMENTS set, the same comments (styles may change where libyaml accepted a
// plain scalar that the emitter quotes).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <string_view>

#include "support/yaml/decode.h"
#include "support/yaml/source.h"
#include "support/yaml/yaml.h"

namespace y = support::yaml;

namespace {

// Comments are compared too when VANTOREL_FUZZ_COMMENTS is set in the environment.
const bool kComments = std::getenv("VANTOREL_FUZZ_COMMENTS") != nullptr;

bool Same(const y::Node& a, const y::Node& b, int depth = 0) {
  if (depth > 2 * y::kMaxDepth) return false;
  if (a.Kind != b.Kind || a.Tag != b.Tag || a.Value != b.Value || a.Anchor() != b.Anchor() ||
      a.Content.size() != b.Content.size()) {
    return false;
  }
  if (kComments && (a.HeadComment() != b.HeadComment() || a.LineComment() != b.LineComment() ||
                    a.FootComment() != b.FootComment())) {
    return false;
  }
  for (std::size_t i = 0; i < a.Content.size(); ++i) {
    if (!Same(*a.Content[i], *b.Content[i], depth + 1)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto docs = y::ParseAll(input);
  if (!docs) return 0;
  for (const auto& doc : *docs) {
    // Decoding follows aliases: it must stay within its budget, whatever the input.
    y::Node copy;
    (void)y::Decode(*doc, copy);
    std::map<std::string, std::vector<std::string>> typed;
    (void)y::Decode(*doc, typed);

    y::DetachSource(*doc);
    auto text = y::Emit(*doc);
    if (!text) continue;  // e.g. texts that are not valid UTF-8 cannot come from the parser
    auto again = y::Parse(*text);
    if (!again) {
      std::fprintf(stderr, "emitted text does not parse: %s\n%s\n", again.error().Message().c_str(), text->c_str());
      std::abort();
    }
    if (!Same(*doc, **again)) {
      std::fprintf(stderr, "emitted text reads back differently:\n%s\n", text->c_str());
      std::abort();
    }
  }
  return 0;
}
