/*
 * Keeps the Markdown sources of the long help texts and renders them on demand. The sources are
 * compile-time views private to this file; callers get only the rendered strings through
 * `GroupHelpTexts`. The first call renders all of them into one shared object, and later calls
 * hand out that same object.
 */
#include "cli/cmd/help_texts.h"

#include <string_view>

#include "cli/cmd/root.h"

namespace cli::cmd {
namespace {

// The heading starts right after the opening `R"(` because a line break there would become part of
// the text.
constexpr std::string_view kBumpLong = R"(# Bump

Bumps the version of a Vantorel generation target. Run it from within the target's directory:
it bumps the patch, minor or major version, or sets a version you give.

Examples:

- `vantorel bump patch` - bumps the target's version by one patch version
- `vantorel bump -v 1.2.3` - sets the target's version to 1.2.3
- `vantorel bump major -t typescript` - bumps the major version of the target named typescript
- `vantorel bump graduate` - turns the current pre-release version into its release version
)";

// A raw literal ends at the first `)"`. This snippet holds `")` but not that closing pair, so it
// needs no custom delimiter; keep it so when editing.
constexpr std::string_view kBumpExample = R"(const { version } = require("@vantorel-sdks/sdk/package.json");
console.log(`SDK version: ${version}`);
)";

constexpr std::string_view kConfigureLong = R"(# Configure

Configure your Vantorel workflow file.

[Workflows](https://www.vantorel.dev/docs/workflow-file-reference)

[GitHub Setup](https://www.vantorel.dev/docs/github-setup)

[Publishing](https://www.vantorel.dev/docs/publish-sdks)

[Testing](https://www.vantorel.dev/docs/sdk-testing)
)";

// The three modes are written by hand and match the children of the `diff` group in groups.cpp, so
// a change to that list needs a change here too.
constexpr std::string_view kDiffLong = R"(# Diff

Compares two versions of an API at the level of the generated SDK: which methods, models and
fields an SDK user would see added, removed or changed.

This differs from `vantorel openapi diff`, which reports the raw changes between two OpenAPI
documents.

This command supports three modes:

## Files Mode (Local)

`vantorel diff files --old old.yaml --new new.yaml`

## From PR Mode

`vantorel diff from-pr https://github.com/my-org/my-sdk/pull/42`

## Registry Mode

`vantorel diff registry --namespace my-api --old sha256:abc123... --new sha256:def456...`
)";

constexpr std::string_view kOverlayLong = R"(# Overlay

Command group for working with OpenAPI Overlays.
)";

constexpr std::string_view kSuggestLong = R"(# Suggest

Automatically optimise your OpenAPI document for SDK generation with an LLM powered suggestions
)";

}  // namespace

const HelpTexts& GroupHelpTexts() {
  // A function-local static is initialised once, even when first calls race, so the returned
  // reference can be kept for the rest of the run.
  static const HelpTexts texts{
      .Bump = RenderMarkdown(kBumpLong),
      .BumpExample = RenderMarkdown(kBumpExample),
      .Configure = RenderMarkdown(kConfigureLong),
      .Diff = RenderMarkdown(kDiffLong),
      .Overlay = RenderMarkdown(kOverlayLong),
      .Suggest = RenderMarkdown(kSuggestLong),
  };
  return texts;
}

}  // namespace cli::cmd
