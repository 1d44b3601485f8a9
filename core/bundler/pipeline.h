// The bundle pipeline: named stages that write a bundle tree into a `Target`, recording each
// file written with the inputs it was made from.
//
// `executeStage` opens a `Stage` under a base directory (the output path, or its directory
// when the path's last element has an extension), runs the work function with a logger
// carrying "step" = the stage name, then finalizes the stage whatever happened, and returns
// the paths the stage wrote or the work's error unchanged. Files written stay in the target
// on failure: there is no rollback.
//
//   core::bundler::Pipeline p(log);
//   auto paths = p.executeStage(ctx, target, "localize-document", "/openapi/bundle",
//       [&](const support::slog::Logger&, core::bundler::Stage& st) {
//         return st.WriteBytesMultisource({"file:///api.yaml"}, "openapi.yaml", bytes, 0444);
//       });
//
// A stage path is always taken under the base, even when it begins with "/". Work functions
// may also write through `Stage::Target()` directly; such files are not recorded.
//
// Thread-safety: `WriteBytesMultisource` and `Finalize` lock the stage; the target does its
// own locking. Stages run one at a time.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fsextras/view.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/slog/slog.h"

namespace core::bundler {

using fsextras::FileMode;
using fsextras::Target;

// A path constant written with "/"; `String` gives the host form.
struct PosixPath {
  std::string_view Text;
  std::string String() const { return std::string(Text); }  // the host separator is "/"
};
inline constexpr PosixPath kBundlePath{"/openapi/bundle"};
inline constexpr PosixPath kWorkflowPath{"/workflow/"};
inline constexpr PosixPath kOCIPath{"/oci"};

struct StageFile {
  std::string Path{};                 // "path"
  std::vector<std::string> Sources{};  // "sourceURIs"
  friend bool operator==(const StageFile&, const StageFile&) = default;
};

class Stage {
 public:
  Stage(Target& target, std::string base) : target_(&target), base_(std::move(base)) {}

  support::Error WriteBytesMultisource(std::vector<std::string> sources, std::string_view path, std::string data,
                                       FileMode mode);
  support::Error Finalize();
  std::vector<std::string> GetOutputPaths() const;
  std::vector<StageFile> Files() const;
  Target& GetTarget() const { return *target_; }
  const std::string& Base() const { return base_; }

 private:
  mutable std::mutex mut_;
  Target* target_;
  std::vector<StageFile> files_;
  std::string base_;
  bool finalized_ = false;
};

class EmbedSourceConfig;
class ReadWriteFS;
struct OCIBuildOptions;
struct OCIPushOptions;
struct OCIPublishResult;

using StageWork = std::function<support::Error(const support::slog::Logger& log, Stage& stage)>;

class Pipeline {
 public:
  explicit Pipeline(support::slog::Logger logger) : logger_(std::move(logger)) {}
  const support::slog::Logger& Logger() const { return logger_; }

  // Copies the document at `documentPath` (made absolute unless an http or https URL) and
  // every file it references into `outputDir` of `target` (empty: "/openapi/bundle"): the
  // references under content-hashed names (`localFilenameFromRef`, mode 0644), the document
  // itself, its references rewritten, as "openapi.yaml" (mode 0444). The path of that file.
  support::Result<std::string> Localize(const support::Context& ctx, Target& target, std::string_view documentPath,
                                        std::string_view outputDir) const;

  // Writes the configured source entry, the files its localized inputs and overlays were read
  // from, everything those reference and the source map under "/workflow/" (embed.h).
  support::Error EmbedSource(const support::Context& ctx, Target& target, const EmbedSourceConfig& config) const;

  // Packs the tree as a bundle image and writes its OCI image layout under "/oci" (oci.h).
  support::Error BuildOCIImage(const support::Context& ctx, ReadWriteFS& fs, const OCIBuildOptions& options) const;
  // Copies the tags of the layout under "oci" of `fs` to the namespace's repository (oci.h).
  support::Result<OCIPublishResult> PushOCIImage(const support::Context& ctx, const fsextras::View& fs,
                                                 const OCIPushOptions& options) const;

  support::Result<std::vector<std::string>> executeStage(const support::Context& ctx, Target& target,
                                                         std::string_view name, std::string_view outputPath,
                                                         const StageWork& work) const;

 private:
  support::slog::Logger logger_;
};

// The file name of an external file in a localized bundle: its stem, 16 hexadecimal digits of
// the SHA-256 of its content, ".flat" and its extension (".yaml" when it has none or ".yml").
std::string localFilenameFromRef(std::string_view ref, std::string_view content);
// The stem part of such a name, ending in "-": a previous hash and ".flat" dropped, runs of
// white space, ".", "\\" and "/" turned into "-".
std::string prefixFromFileName(std::string_view path, std::string_view fallback);

}  // namespace core::bundler
