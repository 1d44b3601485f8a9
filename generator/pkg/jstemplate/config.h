// The configuration every target template engine is built from. Each engine keeps its own
// copy, taken when it is built; the services it points to are the run's and are shared by
// all engines of the run (they guard their own state).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/errors.h"

namespace generator::subsystem {
class Subsystem;
}
namespace generator::filetracking {
class Tracker;
class Ignore;
}
namespace generator::cms {
class CommentTracker;
}
namespace generator::configuration {
struct ImportConfig;
}
namespace generator::buckettypes {
class Bucketer;
}

namespace generator::jstemplate {

class Targeter;     // interop.h
class Interopter;   // interop.h
class OutputQueue;  // output_queue.h

// Writes one output file (context, path relative to the output folder, content, mode, and
// whether the engine's write hook wrote it rather than a verbatim copy).
using WriteFileFunc = std::function<support::Error(const support::Context& ctx, const std::string& path,
                                                   std::string_view content, std::uint32_t mode, bool rendered)>;
// Reads one output file as the run currently sees it; a missing file gives an error that
// matches support::fs::ErrNotExist.
using ReadFileFunc = std::function<support::Result<std::string>(const std::string& path)>;

struct Config {
  std::string TemplateDir;                         // "templates/" + template name
  std::vector<std::string> AdditionalSearchLocations;
  subsystem::Subsystem* Subsystem = nullptr;       // the run's target and feature service
  bool Debug = false;
  int DebugGojaPort = 0;                           // 0 or less: no script debugger
  jstemplate::WriteFileFunc WriteFileFunc;
  jstemplate::ReadFileFunc ReadFileFunc;
  filetracking::Tracker* FileTracker = nullptr;
  const filetracking::Ignore* Ignore = nullptr;
  cms::CommentTracker* Comments = nullptr;
  std::string OutDir;
  const configuration::ImportConfig* ImportConfig = nullptr;
  // When not empty, a local copy of the template tree read instead of the embedded one.
  std::string WatchTemplatesLocation;
  buckettypes::Bucketer* Bucketer = nullptr;
  // The run's links for naming other targets and rendering with them (interop.h); null
  // outside a generator run, where the script functions that need them fail.
  jstemplate::Targeter* Targeter = nullptr;
  jstemplate::Interopter* Interopter = nullptr;
  // The size of the document the AST was built from, in bytes: with the process's resident
  // size and the script memory limit it bounds the number of render workers (zero: no bound).
  std::size_t DocumentBytes = 0;
  // When set, the write hook queues each file here and returns; the queue formats and writes
  // it (a render sets it for its jobs, see Template::Execute).
  std::shared_ptr<OutputQueue> Outputs;
};

}  // namespace generator::jstemplate
