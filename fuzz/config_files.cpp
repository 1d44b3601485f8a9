// libFuzzer target for the configuration and state files of a project as a checkout can hold
// them: the input is split at lines "--- <name>" into files of ".vantorel/" (gen.yaml,
// gen.lock, workflow.yaml, workflow.local.yaml, workflow.lock, lint.yaml or any other name)
// of an in-memory project, which is then loaded the ways commands load it. Every load ends
// with a result or an error, never a crash, a hang or a read out of bounds; what loads is
// saved again (into memory), which must not fail with anything but an error either.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/io.h"
#include "config/workflow/load.h"
#include "support/fs/fs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto fs = support::fs::NewMemFS();
  (void)fs->MkdirAll("/p/.vantorel");
  std::size_t at = input.starts_with("--- ") ? 0 : input.find("\n--- ");
  while (at != std::string_view::npos) {
    const std::size_t name_start = at + (input.substr(at).starts_with("\n") ? 5 : 4);
    const std::size_t name_end = input.find('\n', name_start);
    std::string name(input.substr(name_start, name_end == std::string_view::npos ? std::string_view::npos
                                                                                  : name_end - name_start));
    const std::size_t body_start = name_end == std::string_view::npos ? input.size() : name_end + 1;
    const std::size_t next = input.find("\n--- ", body_start);
    if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") {
      (void)fs->WriteFile("/p/.vantorel/" + name,
                          input.substr(body_start, next == std::string_view::npos ? std::string_view::npos
                                                                                  : next - body_start));
    }
    at = next;
  }

  if (auto cfg = config::Load("/p", {config::WithFileSystem(fs.get()), config::WithLanguages({"go", "typescript"})})) {
    (void)config::SaveConfig("/p", cfg->Config, {config::WithFileSystem(fs.get())});
    if (cfg->LockFile) {
      const config::Option options[] = {config::WithFileSystem(fs.get())};
      (void)config::UpdateLockFile(
          "/p",
          [&](config::lockfile::LockFile& current) {
            current = *cfg->LockFile;
            return support::Error();
          },
          options);
    }
  }
  const config::Option onMemory[] = {config::WithFileSystem(fs.get())};
  (void)config::GetConfigChecksum("/p", onMemory);
  if (auto w = config::workflow::Load("/p", fs.get())) (void)config::workflow::Save("/p", w->Workflow, fs.get());
  if (auto lock = config::workflow::LoadLockfile("/p", fs.get())) {
    (void)config::workflow::UpdateLockfile(
        "/p",
        [&](config::workflow::LockFile& current) {
          current = *lock;
          return support::Error();
        },
        fs.get());
  }
  return 0;
}
