/*
 * Turns usage snippets into an OpenAPI overlay that attaches code samples to operations. Snippets
 * come either from running the usage generator once per language or from text rendered beforehand;
 * both pass through the same parser and meet in buildOverlay. There they are grouped by operation,
 * each group becomes one action, and the text is returned and, if a path is given, written to
 * disk. The schema's file extension decides how the nodes are quoted throughout.
 */
#include "cli/pkg/codesamples/codesamples.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "cli/internal/config/config.h"
#include "cli/internal/log/log.h"
#include "cli/internal/run/target.h"
#include "core/yamlutil/builder.h"
#include "openapi/overlay/overlay.h"
#include "support/fs/fs.h"

namespace cli::codesamples {

namespace y = support::yaml;
namespace wf = ::config::workflow;
using usagegen::UsageSnippet;

namespace {

// The extension of the last path element, from its last ".".
bool IsJSONLocation(const std::string& location) {
  // The comparison is case-sensitive: "api.v1.json" gives ".json" and matches, while "api.JSON"
  // and "api.yaml" do not.
  const std::string base = support::fs::Base(location);
  const std::size_t dot = base.rfind('.');
  return dot != std::string::npos && base.substr(dot) == ".json";
}

y::NodePtr Scalar(const std::string& value, bool isJSON) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Style = isJSON ? y::Style::DoubleQuoted : y::Style::Default;
  n->Value = value;
  return n;
}

y::NodePtr Collection(y::Kind kind) {
  auto n = std::make_shared<y::Node>();
  n->Kind = kind;
  return n;
}

// An empty result means the sample gets no label entry at all. Once Omit is set it decides alone,
// before FixedValue is looked at: true drops the label, false gives the operation ID.
std::optional<std::string> Label(const wf::CodeSamples& cs, const UsageSnippet& s) {
  if (!cs.LabelOverride) return s.OperationId;
  const wf::CodeSamplesLabelOverride& o = *cs.LabelOverride;
  if (o.Omit) {
    if (*o.Omit) return std::nullopt;
    return s.OperationId;
  }
  if (o.FixedValue) return *o.FixedValue;
  return s.OperationId;
}

// Normalising is purely lexical, so the file need not exist: "../api.yaml" seen from "/work/sdk"
// becomes "/work/api.yaml". If no absolute path can be formed, the location is returned unchanged.
std::string AbsoluteOr(const std::string& location) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(location, ec);
  if (ec) return location;
  return abs.lexically_normal().string();
}

// Opening empties an existing file, and the process's umask narrows the 0666 mode of a new one.
support::Error WriteOverlayFile(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return support::fs::MakePathError("open", path, errno);
  support::Error err;
  std::size_t done = 0;
  // A single write may take fewer bytes than offered. If 4 of 10 are taken, the next round offers
  // the remaining 6 from offset 4.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      // An interrupted call wrote nothing, so the same range is tried again.
      if (errno == EINTR) continue;
      err = support::fs::MakePathError("write", path, errno);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // The descriptor is closed after a failed write too, but a close error is reported just when
  // nothing failed earlier, which keeps the first cause.
  if (::close(fd) != 0 && !err) err = support::fs::MakePathError("close", path, errno);
  return err;
}

}  // namespace

// The list is flat, key then value, so every insert must add both halves. For Go and operation
// "getPet" the default style gives lang, go, label, getPet, source and the snippet; the "readme"
// style uses name, language and code instead.
y::NodePtr singleCodeSampleNode(const wf::CodeSamples& cs, bool isJSON, const UsageSnippet& s) {
  const std::string lang = cs.LangOverride ? *cs.LangOverride : s.Language;
  const std::optional<std::string> label = Label(cs, s);
  std::vector<std::string> pairs;
  if (cs.Style && *cs.Style == "readme") {
    if (label) pairs.insert(pairs.end(), {"name", *label});
    pairs.insert(pairs.end(), {"language", lang, "code", s.Snippet});
  } else {
    pairs.insert(pairs.end(), {"lang", lang});
    if (label) pairs.insert(pairs.end(), {"label", *label});
    pairs.insert(pairs.end(), {"source", s.Snippet});
  }
  return core::yamlutil::Builder{.DoubleQuote = isJSON}.NewMultinode(pairs);
}

// Builds the Update value of one action. The list sits directly under "x-codeSamples", or one
// level deeper for the "readme" style, as "code-samples" inside "x-readme".
y::NodePtr rootCodeSampleNode(const std::vector<const UsageSnippet*>& snippets, bool isJSON, const wf::CodeSamples& cs) {
  y::NodePtr list = Collection(y::Kind::Sequence);
  for (const UsageSnippet* s : snippets) list->Content.push_back(singleCodeSampleNode(cs, isJSON, *s));
  y::NodePtr root = Collection(y::Kind::Mapping);
  if (cs.Style && *cs.Style == "readme") {
    y::NodePtr readme = Collection(y::Kind::Mapping);
    readme->Content = {Scalar("code-samples", isJSON), list};
    root->Content = {Scalar("x-readme", isJSON), readme};
  } else {
    root->Content = {Scalar("x-codeSamples", isJSON), list};
  }
  return root;
}

OverlayResult buildOverlay(const std::vector<UsageSnippet>& snippets, const std::string& schemaPath,
                           const std::string& language, const std::string& overlayPath, bool isWorkflow,
                           const wf::CodeSamples& cs) {
  const bool isJSON = IsJSONLocation(schemaPath);
  // Keys in byte order; each group keeps the order of the list.
  std::map<std::string, std::vector<const UsageSnippet*>> groups;
  for (const UsageSnippet& s : snippets) {
    // Snippets with the same path and method share a selector, so samples of one operation in
    // several languages end up in one action. The stored pointers refer to the caller's vector,
    // which must stay unchanged until the actions are built.
    groups[::openapi::overlay::NewTargetSelector(s.Path, s.Method)].push_back(&s);
  }
  ::openapi::overlay::Overlay ov;
  ov.Version = "1.0.0";
  ov.Info.Version = "0.0.0";
  if (isWorkflow) {
    ov.Info.Title = support::Sprintf("CodeSamples overlay for %s target", language);
  } else {
    ov.Info.Title = support::Sprintf("CodeSamples overlay for %s", schemaPath);
    ov.Extends = "file://" + AbsoluteOr(schemaPath);
  }
  for (const auto& [target, group] : groups) {
    ::openapi::overlay::Action a;
    a.Target = target;
    a.Update = rootCodeSampleNode(group, isJSON, cs);
    ov.Actions.push_back(std::move(a));
  }
  auto text = ov.ToString();
  if (!text) return {.Text = "", .Err = text.error()};
  // An empty path means the text is returned without touching the disk. When writing fails, the
  // text still accompanies the error.
  if (!overlayPath.empty()) {
    if (support::Error err = WriteOverlayFile(overlayPath, *text)) return {.Text = *text, .Err = err};
  }
  return {.Text = *text, .Err = {}};
}

OverlayResult GenerateOverlay(const support::Context& ctxIn, const GenerateOverlayOptions& o) {
  support::Context ctx = ctxIn;
  // The generator below receives this context as well, so what it logs through the context is
  // dropped too.
  if (o.Quiet) ctx = log::WithLogger(ctxIn, log::From(ctxIn).WithWriter([](std::string_view) {}));
  const log::Logger logger = log::From(ctx);
  // The call to front() at the end relies on this check.
  if (o.Languages.empty()) return {.Text = "", .Err = support::New("no language given for the code samples")};
  std::vector<UsageSnippet> all;
  // The first language that fails ends the call, and since the overlay is built after the loop, no
  // overlay file is written in that case.
  for (const std::string& language : o.Languages) {
    usagegen::SnippetBuffer buf;
    support::Error err = usagegen::Generate(ctx, {.CustomerID = cli::config::GetString("vantorel_customer_id"),
                                                  .Language = language,
                                                  .SchemaPath = o.SchemaPath,
                                                  .All = true,
                                                  .Header = o.Header,
                                                  .Token = o.Token,
                                                  .ConfigPath = support::fs::Join(o.ConfigPath, "vantorelusagegen"),
                                                  .OutputBuffer = &buf});
    if (err) return {.Text = "", .Err = err};
    logger.Infof("\nGenerated usage snippets for %s\n\n", language);
    auto parsed = usagegen::ParseUsageOutput(language, buf.String());
    if (!parsed) return {.Text = "", .Err = parsed.error()};
    all.insert(all.end(), parsed->begin(), parsed->end());
  }
  // Just the first language is passed on for the title: with go and python, a workflow overlay is
  // titled for go but holds the samples of both.
  return buildOverlay(all, o.SchemaPath, o.Languages.front(), o.OverlayPath, o.IsWorkflow, o.CodeSamples);
}

OverlayResult GenerateOverlayFromRawSnippets(const support::Context& ctx, const std::string& snippets,
                                             const std::string& language, const std::string& schemaPath,
                                             bool isWorkflow, const std::string& overlayPath,
                                             const wf::CodeSamples& codeSamples) {
  auto parsed = usagegen::ParseUsageOutput(language, snippets);
  if (!parsed) return {.Text = "", .Err = parsed.error()};
  log::From(ctx).Infof("\nUsing pre-rendered usage snippets for %s\n\n", language);
  return buildOverlay(*parsed, schemaPath, language, overlayPath, isWorkflow, codeSamples);
}

// Empty RawSnippets selects a generator run; otherwise the given text is parsed as it is. Both
// routes build a workflow overlay, and on error the caller gets the error alone, even if the text
// had been produced.
support::Result<std::string> ForTarget(const support::Context& ctx, const run::CodeSampleOverlayRequest& req) {
  OverlayResult got =
      req.RawSnippets.empty()
          ? GenerateOverlay(ctx, {.SchemaPath = req.DocumentPath, .IsWorkflow = true, .ConfigPath = req.WorkingDir,
                                  .OverlayPath = req.OutputPath, .Languages = {req.Language}, .CodeSamples = req.Settings})
          : GenerateOverlayFromRawSnippets(ctx, req.RawSnippets, req.Language, req.DocumentPath, true, req.OutputPath,
                                           req.Settings);
  if (got.Err) return std::unexpected(got.Err);
  return got.Text;
}

}  // namespace cli::codesamples
