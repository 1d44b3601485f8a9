// Usage examples computed before templates run: the target's `examples.ts` (run on an engine
// the generator initialised with the global template context) answers
// `getPrecalculatedExamples` with the examples to use, given the main SDK and the examples
// stored in the lock file.
//
// Thread-safety: one pre-calculation at a time (it uses one engine).
#pragma once

#include <memory>
#include <string>

#include "config/lockfile/lockfile.h"
#include "generator/pkg/jstemplate/engine.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/js/js.h"

namespace generator::jstemplate {

class ExamplePreCalculator {
 public:
  explicit ExamplePreCalculator(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}

  // `mainSDK` is the AST's main SDK as scripts see it; `stored` may be null. The script must
  // answer with the examples map (the stored one, changed or not, or a new one); anything else
  // is the error "invalid type returned from getPrecalculatedExamples: TYPE".
  support::Result<std::shared_ptr<config::lockfile::Examples>> PreCalculateExamples(
      const support::Context& ctx, const support::js::HostValue& mainSDK,
      std::shared_ptr<config::lockfile::Examples> stored);

  Engine& engine() { return *engine_; }

 private:
  std::unique_ptr<Engine> engine_;
};

// The type of a script value as error messages name it ("<nil>" for null and undefined).
std::string HostTypeName(const support::js::HostValue& v);

}  // namespace generator::jstemplate
