/*
 * Produces suggestions for an OpenAPI document and writes either the overlay or the document with
 * the overlay applied. SuggestAndWrite drives it: it loads the document, gets an overlay from the
 * local error-type builder or from the platform service, prints the before and after texts, then
 * writes the result to the caller's stream. For operation names, a replaceable source of studio
 * modifications filters out operations that were already renamed. That source is the only state
 * shared between calls, and a mutex guards it. Diagnose is a separate entry that stops after the
 * diagnosis.
 */
#include "cli/internal/suggest/suggest.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/interactivity/spinner.h"
#include "cli/internal/log/log.h"
#include "cli/internal/schemas/render.h"
#include "cli/internal/schemas/schemas.h"
#include "cli/internal/sdk/sdk.h"
#include "cli/internal/suggest/errorCodes/error_codes.h"
#include "cli/internal/utils/convert.h"
#include "cli/internal/utils/utils.h"
#include "core/auth/session.h"
#include "core/openapi/openapi.h"
#include "core/suggestions/modification.h"
#include "platform-client/pkg/models/operations/integrations.h"
#include "platform-client/pkg/utils/utils.h"
#include "platform-client/vantorel.h"
#include "support/format.h"
#include "support/http/http.h"
#include "support/term/term.h"
#include "support/term/width.h"
#include "support/yaml/yaml.h"

namespace cli::suggest {
namespace ov = ::openapi::overlay;
namespace pc = platform_client;
namespace styles = charm::styles;
namespace term = support::term;

namespace {

std::mutex g_sourceMu;
// Callers hold g_sourceMu while they use the returned reference. The static is created on first
// use and starts as an empty function.
ModifiedTargetsSource& Source() {
  static ModifiedTargetsSource source;
  return source;
}

// Copies the source under the lock and calls it after the lock is released, so a slow source
// blocks nobody and one that calls SetModifiedTargetsSource does not deadlock.
support::Result<std::vector<std::string>> GetModifiedTargets(std::string_view dir, std::string_view type) {
  ModifiedTargetsSource source;
  {
    std::lock_guard lock(g_sourceMu);
    source = Source();
  }
  if (!source) return std::unexpected(support::New("studio modifications are not available"));
  return source(dir, type);
}

// The spinner runs only on a terminal and is stopped on every way out.
class SpinnerGuard {
 public:
  explicit SpinnerGuard(std::string message) {
    // Without a terminal stop_ stays empty, which makes Stop do nothing.
    if (utils::IsInteractive()) stop_ = interactivity::StartSpinner(std::move(message));
  }
  ~SpinnerGuard() { Stop(); }
  void Stop() {
    // stop_ is cleared before the stop function runs, so an explicit Stop followed by the
    // destructor calls it once.
    if (stop_) std::exchange(stop_, nullptr)();
  }

 private:
  std::function<void()> stop_;
};

// The folder of a document location: the parent of a local path, empty for a URL.
std::string DocumentDir(std::string_view location) {
  // "api/openapi.yaml" gives "api"; a bare file name gives an empty text, just as a URL does.
  if (location.find("://") != std::string_view::npos) return {};
  std::filesystem::path p{std::string(location)};
  return p.parent_path().string();
}

// A style with an attribute the palette's styles do not carry (underline, strike-through),
// added in front of the style's own sequence; nothing on a renderer without colours.
struct Decorated {
  // Held by reference, so the style must outlive this object; don't build one from a temporary
  // that is kept.
  const term::Style& style;
  std::string_view sgr;  // "4" underline, "9" strike-through
  std::string Render(std::string_view text) const {
    std::string out = style.Render(text);
    if (sgr.empty() || term::DefaultRenderer().ColorProfile == term::Profile::Ascii) return out;
    // The reset that ends the style's own output also ends the added attribute. One is appended
    // only when the output lacks it, so the decoration can't run on into later text.
    return "\x1b[" + std::string(sgr) + "m" + out + (out.ends_with("\x1b[0m") ? "" : "\x1b[0m");
  }
};

const term::Style& FocusedStyle() {
  static const term::Style s = term::Style(styles::AccentBoldStyle);  // yellow, bold
  return s;
}
// The strike-through look of replaced texts: the dimmed grey with a line through it.
const Decorated kStrikeThrough{styles::MutedStyle, "9"};
// An empty sgr returns the style's output unchanged, which lets plain and decorated styles share
// RenderLines.
const Decorated kSuccess{styles::SuccessStyle, ""};
const Decorated kInfo{styles::InfoStyle, ""};
const Decorated kDimItalic{styles::MutedItalicStyle, ""};

std::string TrimSpace(std::string_view s) {
  const auto ws = std::string_view(" \t\r\n\v\f");
  const std::size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

// Returns at least one element: an empty text gives one empty line, and "a\n" gives "a" and an
// empty line.
std::vector<std::string> SplitLines(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    const std::size_t lf = s.find('\n', start);
    out.emplace_back(s.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
    if (lf == std::string_view::npos) return out;
    start = lf + 1;
  }
}

// Text already at or over the width is returned as it is; the comparison also keeps the unsigned
// width - w from wrapping.
std::string Pad(std::string text, std::size_t width) {
  const std::size_t w = term::StringWidth(text);
  if (w < width) text.append(width - w, ' ');
  return text;
}

// Each line of a text from the overlay, rendered on its own (texts from outside are shown as
// they are: the logger's inline markers are escaped).
std::vector<std::string> RenderLines(const Decorated& style, std::string_view text) {
  std::vector<std::string> out;
  // Trimming drops the tab before `catch` in an error-type text, so both of its lines start at the
  // column's edge.
  for (const std::string& line : SplitLines(text)) out.push_back(style.Render(styles::EscapeMarkdown(TrimSpace(line))));
  return out;
}

}  // namespace

void SetModifiedTargetsSource(ModifiedTargetsSource source) {
  std::lock_guard lock(g_sourceMu);
  Source() = std::move(source);
}

// Works in two passes, because the left column's width is known only after every row has been
// rendered. Actions without a modification mark are left out, and the heading is printed even when
// no rows remain.
void printSuggestions(const support::Context& ctx, const ov::Overlay& overlay) {
  struct Row {
    std::vector<std::string> before, after;
  };
  std::vector<Row> rows;
  std::size_t width = 0;
  for (const ov::Action& action : overlay.Actions) {
    auto mark = core::suggestions::GetModificationExtension(action);
    if (!mark) continue;
    // Equal texts mean nothing is replaced, so the left side is not struck through.
    const bool same = mark->Before == mark->After;
    Row row{.before = RenderLines(same ? kInfo : kStrikeThrough, mark->Before),
            .after = RenderLines(same ? kDimItalic : kSuccess, mark->After)};
    for (const std::string& line : row.before) width = std::max(width, term::StringWidth(line));
    rows.push_back(std::move(row));
  }
  const log::Logger logger = log::From(ctx);
  // The four spaces take the place of the arrow with a space on each side, which lines the
  // headings up with the columns.
  logger.Printf("%s    %s", Pad(Decorated{styles::InfoStyle, "4"}.Render("Original"), width),
                Decorated{styles::SuccessStyle, "4"}.Render("Suggested"));
  const std::string arrow = FocusedStyle().Render("->");
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < row.before.size(); ++i) {
      logger.Printf("%s %s %s", Pad(row.before[i], width), i == 0 ? arrow : std::string("  "),
                    i < row.after.size() ? row.after[i] : std::string());
    }
    // Prints what is left when the new text has more lines: with two before and three after, the
    // loop above prints rows 0 and 1 and this one prints row 2 beside a blank column.
    for (std::size_t i = row.before.size(); i < row.after.size(); ++i) {
      logger.Printf("%s    %s", Pad("", width), row.after[i]);
    }
  }
}

// Asks the platform service for operation names and returns its answer as a validated overlay. A
// failed lookup of studio modifications is not an error here: the filter is skipped and every
// operation is sent.
support::Result<ov::Overlay> SuggestOperationIDs(const support::Context& ctx, std::string_view bytes,
                                                 std::string_view location, const Settings& settings) {
  auto summary = core::openapi::GetOASSummary(bytes);
  if (!summary) return std::unexpected(support::Errorf("failed to get OAS summary: %w", summary.error()));

  // Operations the studio already renamed are neither sent nor diagnosed again.
  if (auto targets = GetModifiedTargets(DocumentDir(location), kMethodName); targets && !targets->empty()) {
    // Targets are compared as selector texts, so they must be written exactly as NewTargetSelector
    // writes them. Erasing before the diagnosis keeps the summary and the diagnostics in the
    // request about the same operations.
    std::erase_if(summary->Operations, [&](const core::openapi::Operation& op) {
      return std::find(targets->begin(), targets->end(), ov::NewTargetSelector(op.Path, op.Method)) != targets->end();
    });
  }
  auto diagnosis = core::suggestions::Diagnose(ctx, *summary);
  if (!diagnosis) return std::unexpected(diagnosis.error());

  auto client = pc::utils::NewDefaultHTTPClient(std::chrono::duration_cast<std::chrono::milliseconds>(settings.RequestTimeout));
  // Only the substring "localhost" in the configured URL matters; otherwise the prod entry is
  // used.
  const std::string server = core::auth::GetServerURL().find("localhost") != std::string::npos
                                 ? core::auth::GetServerURLs().Local
                                 : pc::ServerList().at("prod");
  const std::vector<pc::SDKOption> options{pc::WithClient(client), pc::WithServerURL(server)};
  auto sdk = sdk::InitSDK(options);
  if (!sdk) return std::unexpected(sdk.error());

  pc::operations::SuggestRequest request;
  request.SuggestRequestBody.OasSummary = utils::ConvertOASSummary(*summary);
  request.SuggestRequestBody.Diagnostics = utils::ConvertDiagnosis(*diagnosis);
  request.SuggestRequestBody.SuggestionType = pc::shared::SuggestRequestBodySuggestionType("method-names");
  auto res = (*sdk)->Suggest->SuggestSummary(ctx, request);
  if (!res) return std::unexpected(res.error());
  if (!res->Schema) return std::unexpected(support::New("the platform service answered without a suggestion"));

  auto body = support::http::ReadAll(*res->Schema, settings.MaxResponseBytes);
  // Closed before the read result is checked, so a failed or oversized read releases the stream
  // too.
  res->Schema->Close();
  if (!body) return std::unexpected(support::Errorf("error reading response body: %w", body.error()));
  auto overlay = ov::ParseText(*body);
  if (!overlay) return std::unexpected(support::Errorf("error unmarshalling response body into overlay: %w", overlay.error()));
  // Text can parse as an overlay and still break its rules; checking here keeps such an answer
  // from being printed or applied.
  if (support::Error invalid = overlay->Validate()) {
    return std::unexpected(support::Errorf("error unmarshalling response body into overlay: %w", invalid));
  }
  return overlay;
}

// Does not consult the studio modifications, so it can report operations that SuggestOperationIDs
// would leave out.
support::Result<core::suggestions::Diagnosis> Diagnose(const support::Context& ctx, std::string_view location) {
  auto loaded = schemas::LoadDocument(ctx, location);
  if (!loaded) return std::unexpected(loaded.error());
  auto summary = core::openapi::GetOASSummary(loaded->Bytes);
  if (!summary) return std::unexpected(summary.error());
  return core::suggestions::Diagnose(ctx, *summary);
}

support::Error SuggestAndWrite(const support::Context& ctx, std::string_view suggestionType, std::string_view location,
                               bool writeOverlay, bool yamlOut, std::ostream& w, const Settings& settings,
                               ov::Overlay* suggested) {
  // Rejected before anything is loaded. The choice further down relies on this, as it treats
  // whatever is not kErrorNames as a method-name request.
  if (suggestionType != kErrorNames && suggestionType != kMethodName) {
    return support::Errorf("unknown suggestion type %q", suggestionType);
  }
  auto loaded = schemas::LoadDocument(ctx, location);
  if (!loaded) return loaded.error();

  support::Result<ov::Overlay> overlay;
  {
    // The inner scope ends the spinner before the error return or the printed table, so the two
    // don't mix on the terminal.
    SpinnerGuard spinner("Generating suggestions...");
    overlay = suggestionType == kErrorNames ? errorCodes::BuildErrorCodesOverlay(ctx, location)
                                            : SuggestOperationIDs(ctx, loaded->Bytes, location, settings);
  }
  if (!overlay) return overlay.error();
  printSuggestions(ctx, *overlay);
  // Filled once the overlay exists, so the caller gets it even when a later step fails or nothing
  // is written. A null pointer means the caller doesn't want it.
  if (suggested) *suggested = *overlay;

  std::string out;
  if (writeOverlay) {
    if (overlay->Actions.empty()) {
      // An overlay needs an action: with nothing to suggest, nothing is written.
      log::From(ctx).Infof("No suggestions for %s: no overlay written.", styles::EscapeMarkdown(location));
      return {};
    }
    if (support::Error err = overlay->Format(out)) return err;
  } else {
    log::From(ctx).Infof("\nApplying overlay...");
    // ApplyTo changes this tree in place, so it is parsed anew from the loaded bytes. Every
    // failure up to the rendering returns before the stream is touched, which leaves no partial
    // document behind.
    auto tree = support::yaml::Parse(loaded->Bytes);
    if (!tree) return tree.error();
    if (support::Error err = overlay->ApplyTo(*tree)) return err;
    auto rendered = schemas::Render(*tree, location, yamlOut);
    if (!rendered) return rendered.error();
    out = std::move(*rendered);
  }
  w.write(out.data(), static_cast<std::streamsize>(out.size()));
  // Flushing before the check brings out write errors that buffering would otherwise hide until
  // after the return.
  w.flush();
  if (!w) return support::New("failed to write the suggestion");
  return {};
}

}  // namespace cli::suggest
