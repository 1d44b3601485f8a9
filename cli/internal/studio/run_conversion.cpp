// Run results into the studio's wire records, event framing, and the edits of a run request
// written to disk.
#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>

#include "cli/internal/run/source.h"
#include "cli/internal/run/target.h"
#include "cli/internal/schemas/render.h"
#include "cli/internal/studio/modifications/modifications.h"
#include "cli/internal/studio/studio.h"
#include "config/io.h"
#include "config/workflow/load.h"
#include "generator/pkg/errors/errors.h"
#include "support/fs/fs.h"
#include "support/text/expand.h"
#include "support/yaml/yaml.h"

namespace cli::studio {

namespace fs = std::filesystem;
namespace wf = ::config::workflow;
namespace ge = generator::errors;
namespace c = components;

namespace {

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool IsRemoteLocation(std::string_view location) {
  return StartsWith(location, "https://") || StartsWith(location, "http://") || StartsWith(location, wf::kRegistryHost);
}

std::string Substituted(const std::string& location) {
  auto expanded = support::text::ExpandEnv(location);
  return expanded ? *expanded : location;
}

support::Error BadRequest(const support::Error& cause) { return ErrBadRequest.Wrap(cause); }

// Title case: the first letter of each word upper case, the rest lower case.
std::string TitleCase(std::string_view text) {
  std::string out(text);
  bool start = true;
  for (char& ch : out) {
    const auto u = static_cast<unsigned char>(ch);
    if (std::isalpha(u) != 0) {
      ch = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
      start = false;
    } else {
      start = std::isspace(u) != 0 || ch == '-' || ch == '_';
    }
  }
  return out;
}

std::optional<std::int64_t> LineOrMinusOne(int line) { return line >= 1 ? std::int64_t{line} : std::int64_t{-1}; }

// Replaces a file whole: the new text is written beside it and renamed over it.
support::Error WriteWhole(const std::string& path, std::string_view text) {
  support::fs::FS& files = support::fs::OS();
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) {
    if (auto err = files.MkdirAll(parent.string())) return err;
  }
  return files.WriteFileAtomic(path, text);
}

}  // namespace

support::Result<c::FileData> readFileData(const std::string& name, const std::string& path) {
  std::error_code ec;
  const fs::path abs = fs::absolute(path, ec);
  if (ec) return std::unexpected(support::Errorf("error getting absolute path to %s: %w", name, support::New(ec.message())));
  auto text = support::fs::OS().ReadFile(abs.string());
  if (!text) return std::unexpected(support::Errorf("error reading %s: %w", name, text.error()));
  return c::FileData{.Name = name, .Path = abs.string(), .Content = std::move(*text)};
}

c::Diagnostic convertWarningToDiagnostic(const support::Error& warning) {
  c::Diagnostic d;
  if (const auto* v = support::As<ge::ValidationError>(warning)) {
    d.Message = v->Message;
    d.Severity = v->Severity;
    d.Line = LineOrMinusOne(v->GetLineNumber());
    d.Type = v->Rule;
  } else if (const auto* s = support::As<ge::SkippedError>(warning)) {
    d.Message = s->UnsupportedError->Message;
    d.Severity = ge::SeverityWarn;
    d.Line = LineOrMinusOne(s->GetLineNumber());
    d.Type = support::Sprintf("Skipped %ss", TitleCase(s->SkippedEntity.Type));
    d.HelpMessage = support::Sprintf("Skipping %s %q", s->SkippedEntity.Type, s->SkippedEntity.Name);
  } else if (const auto* u = support::As<ge::UnsupportedError>(warning)) {
    d.Message = u->Message;
    d.Severity = ge::SeverityWarn;
    d.Line = LineOrMinusOne(u->GetLineNumber());
    d.Type = "Unsupported";
  } else {
    d.Message = warning.Message();
    d.Severity = ge::SeverityWarn;
    d.Type = "Warnings";
  }
  return d;
}

support::Result<c::SourceResponseData> convertSourceResultIntoSourceResponseData(const std::string& sourceID,
                                                                                 const std::string& overlayPath,
                                                                                 const run::SourceResult& result) {
  c::SourceResponseData out;
  out.SourceID = sourceID;
  support::fs::FS& files = support::fs::OS();
  if (!overlayPath.empty()) {
    auto text = files.ReadFile(overlayPath);
    if (!text) return std::unexpected(support::Errorf("error reading modifications overlay: %w", text.error()));
    out.Overlay = std::move(*text);
  }
  if (!result.OutputPath.empty()) {
    std::error_code ec;
    if (fs::exists(result.OutputPath, ec)) {
      auto text = files.ReadFile(result.OutputPath);
      if (!text) return std::unexpected(support::Errorf("error reading output document: %w", text.error()));
      out.Output = std::move(*text);
    } else if (ec) {
      return std::unexpected(support::Errorf("error reading output document: %w", support::New(ec.message())));
    }
  }
  if (result.LintResult) {
    for (const auto& finding : result.LintResult->AllErrors) {
      const auto* v = support::As<ge::ValidationError>(finding);
      if (v == nullptr) continue;
      c::Diagnostic d;
      d.Message = v->Message;
      d.Severity = v->Severity;
      d.Line = LineOrMinusOne(v->GetLineNumber());
      d.Type = v->Rule;
      out.Diagnosis.push_back(std::move(d));
    }
    for (const auto& warning : result.LintResult->Warnings) out.Diagnosis.push_back(convertWarningToDiagnostic(warning));
  }
  for (const auto& [kind, list] : result.Diagnosis) {
    for (const auto& d : list) {
      c::Diagnostic item;
      item.Message = d.Message;
      item.Severity = "suggestion";
      item.Path = d.SchemaPath;
      item.Type = kind.Value;
      out.Diagnosis.push_back(std::move(item));
    }
  }
  if (!overlayPath.empty()) {
    std::error_code ec;
    const fs::path abs = fs::absolute(overlayPath, ec);
    if (!ec) out.OverlayPath = abs.string();
  }
  const bool isJSON = nlohmann::json::accept(result.InputSpec);
  auto tree = support::yaml::Parse(result.InputSpec);
  if (!tree) return std::unexpected(support::Errorf("error unmarshalling input spec: %w", tree.error()));
  // A JSON text parses into flow-style nodes; cleared, the JSON comes out indented.
  if (isJSON) schemas::resetJSONStyle(*tree, false);
  auto rendered = schemas::RenderDocument(*tree, "", !isJSON, !isJSON);
  if (!rendered) return std::unexpected(support::Errorf("error formatting input spec: %w", rendered.error()));
  out.Input = std::move(*rendered);
  if (isJSON) {
    while (!out.Input.empty() && out.Input.back() == '\n') out.Input.pop_back();
  }
  return out;
}

support::Result<c::Workflow> convertWorkflowToComponentsWorkflow(const wf::Workflow& workflow, const std::string& projectDir) {
  c::Workflow out;
  out.Version = workflow.Version;
  out.VantorelVersion = workflow.VantorelVersion.str();
  out.Sources.emplace();
  out.Targets.emplace();
  for (const auto& [name, source] : workflow.Sources) {
    c::Source s;
    for (const auto& input : source.Inputs) {
      c::Document d;
      d.Location = input.Location.str();
      if (input.Auth && !input.Auth->Header.empty()) d.Auth.emplace();
      const std::string& loc = d.Location;
      if (!(IsRemoteLocation(loc) || StartsWith(loc, "/")) && !projectDir.empty()) {
        std::error_code ec;
        const fs::path rel = fs::relative(fs::path(loc), fs::path(projectDir), ec);
        if (!ec && !rel.empty()) d.Location = rel.string();
        d.Auth.reset();
      }
      s.Inputs.push_back(std::move(d));
    }
    for (const auto& overlay : source.Overlays) {
      c::Overlay o;
      if (overlay.FallbackCodeSamples) o.FallbackCodeSamples.emplace();
      if (overlay.Document) {
        o.Document.emplace();
        o.Document->Location = overlay.Document->Location.str();
        const std::string& loc = o.Document->Location;
        if (!loc.empty() && !IsRemoteLocation(loc)) {
          auto text = support::fs::OS().ReadFile(loc);
          if (text) {
            o = c::Overlay{};
            o.Document.emplace();
            o.Document->Location = overlay.Document->Location.str();
            o.Document->Contents = std::move(*text);
          }
        }
      }
      s.Overlays.push_back(std::move(o));
    }
    s.Output = source.Output;
    s.Ruleset = source.Ruleset;
    if (source.Registry) {
      s.Registry = c::SourceRegistry{.Location = source.Registry->Location.str(), .Tags = source.Registry->Tags};
    }
    (*out.Sources)[name] = std::move(s);
  }
  for (const auto& [name, target] : workflow.Targets) {
    c::Target t;
    t.Target = target.Target;
    t.Source = target.Source;
    t.Output = target.Output;
    if (target.Publishing) t.Publishing.emplace();
    if (target.CodeSamples) {
      c::CodeSamples cs;
      cs.Output = target.CodeSamples->Output;
      if (target.CodeSamples->Registry) {
        cs.Registry = c::SourceRegistry{.Location = target.CodeSamples->Registry->Location.str(),
                                        .Tags = target.CodeSamples->Registry->Tags};
      }
      t.CodeSamples = std::move(cs);
    }
    (*out.Targets)[name] = std::move(t);
  }
  return out;
}

support::Result<c::RunResponseData> convertLastRunResult(const support::Context& /*ctx*/, const run::Workflow& runner,
                                                         const std::string& sourceID, const std::string& overlayPath,
                                                         const c::Step& step) {
  auto workflow = convertWorkflowToComponentsWorkflow(runner.workflow, runner.ProjectDir);
  if (!workflow) {
    return std::unexpected(support::Errorf("error converting workflow to components.Workflow: %w", workflow.error()));
  }
  // A consistent copy of what a run in progress may be writing.
  std::map<std::string, std::shared_ptr<run::SourceResult>> sources;
  std::map<std::string, std::shared_ptr<run::TargetResult>> targets;
  support::Error runError;
  std::chrono::nanoseconds duration{0};
  {
    std::lock_guard lock(runner.sourceMu);
    sources = runner.SourceResults;
    targets = runner.TargetResults;
    runError = runner.Error;
    duration = runner.Duration;
  }
  c::RunResponseData out;
  out.Step = step;
  out.IsPartial = step.str() != c::StepCompleted.str();
  out.TargetResults.emplace();
  for (const auto& [id, result] : targets) {
    if (!result) continue;
    wf::Target target;
    if (auto it = runner.workflow.Targets.find(id); it != runner.workflow.Targets.end()) target = it->second;
    auto genYaml = readFileData("gen.yaml", result->GenYamlPath);
    if (!genYaml) return std::unexpected(genYaml.error());
    auto readme = readFileData("README.md", (fs::path(result->OutputPath) / "README.md").string());
    if (!readme) return std::unexpected(readme.error());
    (*out.TargetResults)[id] = c::TargetRunSummary{.TargetID = id,
                                                   .SourceID = sourceID,
                                                   .OutputDirectory = target.Output ? *target.Output : runner.ProjectDir,
                                                   .Language = target.Target,
                                                   .Readme = std::move(*readme),
                                                   .GenYaml = std::move(*genYaml)};
  }
  if (auto it = sources.find(sourceID); it != sources.end() && it->second) {
    auto converted = convertSourceResultIntoSourceResponseData(sourceID, overlayPath, *it->second);
    if (!converted) {
      return std::unexpected(support::Errorf("error converting source result to source response: %w", converted.error()));
    }
    out.SourceResult = std::move(*converted);
  }
  out.Workflow = std::move(*workflow);
  out.WorkingDirectory = runner.ProjectDir;
  out.Took = duration.count() / 1000000;
  out.Error = runError ? runError.Message() : std::string();
  return out;
}

support::Error sendRunResponseDataToStream(ResponseWriter& w, const c::RunResponseData& data) {
  auto json = c::Marshal(data);
  if (!json) return support::Errorf("error marshaling run response: %w", json.error());
  // One event, one piece: the frame is written and flushed together.
  w.Write(support::Sprintf("event: message\ndata: %s\n\n", *json));
  w.Flush();
  return {};
}

support::Error sendLastRunResultToStream(const support::Context& ctx, ResponseWriter& w, const run::Workflow& runner,
                                         const std::string& sourceID, const std::string& overlayPath, const c::Step& step) {
  auto data = convertLastRunResult(ctx, runner, sourceID, overlayPath, step);
  if (!data) return support::Errorf("error getting last completed run result: %w", data.error());
  return sendRunResponseDataToStream(w, *data);
}

support::Result<std::string> findWorkflowSourceIDBasedOnTarget(const run::Workflow& runner, const std::string& target) {
  if (!runner.Source.empty()) return runner.Source;
  if (target.empty()) return std::unexpected(BadRequest(support::New("no source or target provided")));
  if (target == "all") {
    std::string candidate;
    bool first = true;
    for (const auto& [name, t] : runner.workflow.Targets) {
      if (first) {
        candidate = t.Source;
        first = false;
      } else if (t.Source != candidate) {
        return std::unexpected(BadRequest(support::New("multiple targets with different sources")));
      }
    }
    return candidate;
  }
  auto it = runner.workflow.Targets.find(target);
  if (it == runner.workflow.Targets.end()) return std::unexpected(BadRequest(support::Errorf("target %s not found", target)));
  return it->second.Source;
}

support::Result<std::string> isStudioModificationsOverlay(const wf::Overlay& overlay) {
  if (!overlay.Document) return std::string();
  const std::string location = Substituted(overlay.Document->Location.str());
  if (IsRemoteLocation(location)) return std::string();
  auto text = support::fs::OS().ReadFile(location);
  if (!text) return std::unexpected(text.error());
  if (text->find("x-vantorel-metadata") != std::string::npos) return std::move(*text);
  return std::string();
}

support::Result<std::string> upsertOverlay(run::Workflow& runner, const std::string& sourceID,
                                           const std::string& overlayPath, const ::openapi::overlay::Overlay& overlay) {
  std::string path = overlayPath;
  if (path.empty()) {
    auto free = modifications::GetOverlayPath(runner.ProjectDir);
    if (!free) return std::unexpected(free.error());
    path = *free;
  }
  wf::Source copy;
  if (auto it = runner.workflow.Sources.find(sourceID); it != runner.workflow.Sources.end()) copy = it->second;
  // Relative paths are the project's: the runner works in its project directory.
  auto written = modifications::UpsertOverlay(path, &copy, overlay);
  if (!written) return std::unexpected(written.error());
  runner.workflow.Sources[sourceID] = std::move(copy);
  if (auto err = wf::Save(runner.ProjectDir, runner.workflow)) return std::unexpected(err);
  return path;
}

std::pair<std::string, support::Error> updateSourceAndTarget(run::Workflow& runner, const std::string& sourceID,
                                                             const std::string& overlayPath, const c::RunRequestBody& body) {
  std::string path = overlayPath;
  auto fail = [&](const support::Error& cause) { return std::pair{path, BadRequest(cause)}; };
  if (body.Input && !body.Input->empty()) {
    auto it = runner.workflow.Sources.find(sourceID);
    if (it == runner.workflow.Sources.end() || it->second.Inputs.size() != 1) {
      return fail(support::New("cannot update source input for source with multiple inputs"));
    }
    if (StartsWith(*body.Input, "http://") || StartsWith(*body.Input, "https://")) {
      return fail(support::New("cannot update source input to a remote file"));
    }
    std::string dest = Substituted(it->second.Inputs[0].Location.str());
    if (!fs::path(dest).is_absolute()) dest = (fs::path(runner.ProjectDir) / dest).string();
    if (auto err = WriteWhole(dest, *body.Input)) return fail(support::Errorf("error writing input to file: %w", err));
  }
  if (body.Overlay && !body.Overlay->empty()) {
    auto decoded = ::openapi::overlay::ParseText(*body.Overlay);
    if (!decoded) return fail(support::Errorf("error decoding overlay: %w", decoded.error()));
    auto written = upsertOverlay(runner, sourceID, path, *decoded);
    if (!written) {
      return fail(support::Errorf("error getting or creating overlay path: %w", written.error()));
    }
    path = *written;
  }
  if (body.Targets) {
    for (const auto& [targetID, inputs] : *body.Targets) {
      auto it = runner.workflow.Targets.find(targetID);
      if (it == runner.workflow.Targets.end()) return fail(support::Errorf("target %s not found", targetID));
      std::string dir = runner.ProjectDir;
      if (it->second.Output) dir = (fs::path(dir) / *it->second.Output).string();
      auto loaded = ::config::Load(dir);
      if (!loaded) return fail(support::Errorf("error loading config file: %w", loaded.error()));
      auto previous = support::fs::OS().ReadFile(loaded->ConfigPath);
      if (!previous) return fail(support::Errorf("error loading config file: %w", previous.error()));
      if (auto err = WriteWhole(loaded->ConfigPath, inputs.Config)) {
        return fail(support::Errorf("error writing input to file: %w", err));
      }
      auto again = ::config::Load(dir);
      if (!again) {
        (void)WriteWhole(loaded->ConfigPath, *previous);
        return fail(support::Errorf("invalid config file changes rolling back: %w", again.error()));
      }
    }
  }
  return {path, support::Error()};
}

support::Result<std::shared_ptr<run::SourceResult>> runSource(const support::Context& ctx, const run::Workflow& runner,
                                                              const std::string& sourceID) {
  auto clone = runner.Clone(ctx, {run::WithSkipCleanup(), run::WithSkipLinting(), run::WithSkipGenerateLintReport(),
                                  run::WithSkipSnapshot(true), run::WithSkipChangeReport(true)});
  if (!clone) return std::unexpected(support::Errorf("error cloning workflow runner: %w", clone.error()));
  auto outcome = (*clone)->RunSource(ctx, (*clone)->RootStep, sourceID, "", "");
  if (outcome.Err) return std::unexpected(support::Errorf("error running source: %w", outcome.Err));
  return outcome.Result;
}

}  // namespace cli::studio
