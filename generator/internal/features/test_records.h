// Which conformance tests (feature.h) a target's template sources exercise, for the people who
// maintain the templates: every file under "templates/templates/<template>/tests" is scanned
// for test ids (by five worker threads), and the ids of the conformance workflows
// "tests/tests/*/tests.arazzo.yaml" (their `x-vantorel-test-internal-id`) are added. Paths
// are relative to `root` (the working directory when empty), as run from a checkout of the
// template sources; the embedded tree plays no part.
//
//   auto ids = features::GetTestRecords(ctx, *f, "");
//
// Thread-safety: reads files only; each call has its own workers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/features/features.h"

namespace generator::features {

support::Result<std::vector<std::string>> GetTestRecords(const support::Context& ctx, const Features& f,
                                                         std::string_view root = "");
// The ids found in one file: for every line, every test id the line contains (an id inside a
// longer one included), in the order of the test list.
support::Result<std::vector<std::string>> scanFileForTests(std::string_view path);
support::Result<std::vector<std::string>> getTestsFromTestsArazzo(const support::Context& ctx, std::string_view root = "");

}  // namespace generator::features
