// Where one load of a document goes, phase by phase: parsing, detecting the formatting,
// reading the core layer, populating the high-level model, validating it, and releasing the
// models and the tree. Each phase is timed by CPU time, the best of `runs` loads.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/summary.h"
#include "openapi/marshaller/populator.h"
#include "openapi/marshaller/unmarshaller.h"
#include "openapi/yml/config.h"
#include "support/context.h"
#include "support/yaml/yaml.h"

namespace bench {

// `make` gives a new, empty high-level document (a `std::shared_ptr` to a model with `GetCore()`
// and `Validate(ctx)`). Printed in microseconds, or milliseconds when `millis`.
template <class Make>
void PrintLoadSplit(const std::string& label, const std::string& text, int runs, bool millis, Make&& make) {
  namespace m = openapi::marshaller;
  namespace rf = support::reflect;
  double parse = 1e9, config = 1e9, read = 1e9, populate = 1e9, validate = 1e9, release = 1e9;
  for (int i = 0; i < runs; ++i) {
    support::yaml::NodePtr tree;
    parse = std::min(parse, BestCpuSeconds([&] { tree = *support::yaml::Parse(text); }, 1));
    auto doc = make();
    config = std::min(config, BestCpuSeconds([&] {
      doc->GetCore()->SetConfig(openapi::yml::GetConfigFromDoc(text, tree));
    }, 1));
    read = std::min(read, BestCpuSeconds([&] {
      if (!m::UnmarshalCore(support::Context(), "", tree, *doc->GetCore())) std::abort();
    }, 1));
    populate = std::min(populate, BestCpuSeconds([&] {
      if (m::PopulateWithContext(rf::AnyRef::Of(*doc->GetCore()), rf::AnyRef::Of(*doc), nullptr)) std::abort();
    }, 1));
    validate = std::min(validate, BestCpuSeconds([&] { benchmark::DoNotOptimize(doc->Validate(support::Context())); }, 1));
    release = std::min(release, BestCpuSeconds([&] {
      doc.reset();
      tree.reset();
    }, 1));
  }
  const double unit = millis ? 1e3 : 1e6;
  std::printf("%s: of a load (%s): parse %.1f, formatting %.1f, core read %.1f, populate %.1f, validate %.1f, release %.1f\n",
              label.c_str(), millis ? "ms" : "us", parse * unit, config * unit, read * unit, populate * unit,
              validate * unit, release * unit);
}

}  // namespace bench
