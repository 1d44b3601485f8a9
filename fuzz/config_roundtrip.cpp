// libFuzzer target: project files through load, save and load again. The first byte picks
// the file: even bytes read the rest as workflow.yaml, odd ones as gen.lock. Whatever loads
// must save, and what is saved must load back to an equal record (compared by its JSON form,
// which leaves out comments and styles); an in-place save over the original text must load
// back equal as well.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/internal/yamlfile/yamlfile.h"
#include "config/lockfile/lockfile.h"
#include "config/workflow/workflow.h"
#include "support/reflect/codec.h"
#include "support/yaml/yaml.h"

namespace {

template <class T>
std::string Encoded(const T& value) {
  auto node = support::reflect::EncodeNode(value);
  if (!node) return "!" + node.error().Message();
  if (auto text = support::yaml::Emit(**node, {.Indent = 4}); !text) return "!" + text.error().Message();
  auto json = support::reflect::EncodeJSON(value);
  return json ? *json : "!" + json.error().Message();
}

[[noreturn]] void Fail(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n--- first\n%s\n--- second\n%s\n", what, a.c_str(), b.c_str());
  std::abort();
}

void Workflow(std::string_view data) {
  config::workflow::Workflow w;
  if (config::yamlfile::Decode("workflow.yaml", data, w)) return;
  const std::string first = Encoded(w);
  if (first.starts_with("!")) return;  // an overlay entry that cannot be written
  for (const bool in_place : {false, true}) {
    std::optional<std::string> existing;
    if (in_place) existing = std::string(data);
    auto saved = config::yamlfile::Encode(existing, support::reflect::AnyRef::Of(w), 4);
    if (!saved) Fail("save failed", first, saved.error().Message());
    config::workflow::Workflow again;
    if (auto err = config::yamlfile::Decode("workflow.yaml", *saved, again)) Fail("saved file does not load", *saved, err.Message());
    const std::string second = Encoded(again);
    if (first != second) Fail(in_place ? "in-place save changed the record" : "save changed the record", first, second);
  }
}

void GenLock(std::string_view data) {
  auto lock = config::lockfile::Load(data);
  if (!lock) return;
  auto saved = config::lockfile::Marshal(**lock);
  if (!saved) return;  // text that is not valid UTF-8 cannot be written
  auto again = config::lockfile::Load(*saved);
  if (!again) Fail("saved lock file does not load", *saved, again.error().Message());
  const std::string first = Encoded(**lock);
  const std::string second = Encoded(**again);
  if (first != second) Fail("lock file changed on its second load", first, second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view data(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  if (bytes[0] % 2 == 0) Workflow(data);
  else GenLock(data);
  return 0;
}
