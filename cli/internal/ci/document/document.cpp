/*
 * Turns the inputs of a CI step into one local OpenAPI document and returns its absolute path.
 * Control runs from GetOpenAPIFileInfo: the input text becomes file records, the records become
 * local paths through lookup or download, several paths are merged, and overlays are applied to
 * the result one after another. The stages share no state but the environment lookup and the
 * folders under the workspace, and each hands paths on to the next. The final document is read
 * back and checked before its path is returned; the first error ends the run.
 */
#include "cli/internal/ci/document/document.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/pkg/merge/merge.h"
#include "cli/pkg/overlay/overlay.h"
#include "support/format.h"
#include "support/fs/fs.h"
#include "support/url/url.h"
#include "support/yaml/yaml.h"

namespace cli::ci::document {

namespace stdfs = std::filesystem;

namespace {

stdfs::path Workspace(const EnvLookup& env) {
  const std::string ws = env("GITHUB_WORKSPACE");
  return stdfs::path(ws.empty() ? "." : ws);
}

// `relative` joined to the workspace as path texts are joined ("/x" is "x" inside it), cleaned.
stdfs::path Join(const stdfs::path& ws, const std::string& relative) {
  // The `/` operator of std::filesystem would drop the workspace when the right side is absolute,
  // so the texts are joined instead. Cleaning also folds `..`, so `../a.yaml` under `/w/ws`
  // becomes `/w/a.yaml`, which callers must still pass to InWorkspace.
  return stdfs::path(ws.string() + "/" + relative).lexically_normal();
}

// Both paths must be absolute and cleaned, or the first step of the relative path proves nothing.
// From `/w`, `/w/a` gives `a` and passes, `/w` itself gives `.` and passes, and `/x` gives `../x`
// and fails. An empty result means the two cannot be related.
bool Within(const stdfs::path& root, const stdfs::path& p) {
  const stdfs::path rel = p.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}

// Whether `p` stays in the workspace, by its text and, where it exists, by where its links lead.
bool InWorkspace(const stdfs::path& ws, const stdfs::path& p) {
  std::error_code ec;
  const stdfs::path absWS = stdfs::absolute(ws, ec).lexically_normal();
  if (ec || !Within(absWS, stdfs::absolute(p, ec).lexically_normal())) return false;
  // Both sides are resolved, so a workspace that is itself reached through a link still matches.
  // The weak form accepts a path whose last parts do not exist yet, which lets a folder be checked
  // before it is created.
  const stdfs::path realWS = stdfs::weakly_canonical(absWS, ec);
  if (ec) return false;
  const stdfs::path real = stdfs::weakly_canonical(stdfs::absolute(p), ec);
  return !ec && Within(realWS, real);
}

support::Error OutsideWorkspace(const std::string& kind, const stdfs::path& p) {
  return support::New(support::Sprintf("%s file %s is outside GITHUB_WORKSPACE", kind, p.string()));
}

support::Result<std::string> Absolute(const stdfs::path& p) {
  std::error_code ec;
  stdfs::path abs = stdfs::absolute(p, ec);
  if (ec) return std::unexpected(support::New(ec.message()));
  return abs.lexically_normal().string();
}

support::Error MakeDir(const stdfs::path& dir) {
  std::error_code ec;
  stdfs::create_directories(dir, ec);
  if (ec) return support::New(support::Sprintf("mkdir %s: %s", dir.string(), ec.message()));
  return {};
}

bool IsYAMLName(const std::string& path) { return path.ends_with(".yaml") || path.ends_with(".yml"); }

// The document read as far as `info.version`: a mapping at the top, `info` a mapping, `version`
// a text, each optional.
support::Error CheckDocument(const std::string& text) {
  auto doc = support::yaml::Parse(text);
  if (!doc) return doc.error();
  if ((*doc)->Content.empty()) return {};
  const support::yaml::NodePtr& top = (*doc)->Content.front();
  auto isNull = [](const support::yaml::Node& n) { return n.Kind == support::yaml::Kind::Scalar && n.Tag == "!!null"; };
  if (isNull(*top)) return {};
  if (top->Kind != support::yaml::Kind::Mapping) return support::New("the document is not a mapping");
  for (std::size_t i = 0; i + 1 < top->Content.size(); i += 2) {
    if (top->Content[i]->Value != "info") continue;
    const support::yaml::Node& info = *top->Content[i + 1];
    if (isNull(info)) return {};
    if (info.Kind != support::yaml::Kind::Mapping) return support::New("info is not a mapping");
    for (std::size_t j = 0; j + 1 < info.Content.size(); j += 2) {
      // An unquoted `1.0` or an empty value is still a scalar and passes; `[1]` is a sequence and
      // fails.
      if (info.Content[j]->Value == "version" && info.Content[j + 1]->Kind != support::yaml::Kind::Scalar) {
        return support::New("info.version is not a text");
      }
    }
  }
  return {};
}

}  // namespace

std::string downloadExtension(const std::string& url) {
  std::string path = url;
  if (auto parsed = support::url::Parse(url)) path = parsed->Path;
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // In `/v1.2/spec` the last dot is at 3 and the last slash at 5, so the dot belongs to a folder
  // and gives no extension. A path ending in a dot gives none either.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return {};
  const std::string ext = path.substr(dot + 1);
  for (unsigned char c : ext) {
    // The second test keeps bytes above ASCII out even where the locale counts them as letters.
    if (!std::isalnum(c) || c >= 0x80) return {};
  }
  return "." + ext;
}

support::Result<std::vector<file>> getFiles(const std::string& input, const std::string& fallback, const EnvLookup& env) {
  std::vector<std::string> locations;
  auto doc = support::yaml::Parse(input);
  if (!doc) return std::unexpected(support::Errorf("failed to parse openapi_docs input: %w", doc.error()));
  if (!(*doc)->Content.empty()) {
    const support::yaml::Node& top = *(*doc)->Content.front();
    const bool null = top.Kind == support::yaml::Kind::Scalar && top.Tag == "!!null";
    if (!null) {
      if (top.Kind != support::yaml::Kind::Sequence) {
        return std::unexpected(support::Errorf("failed to parse openapi_docs input: %w",
                                               support::New("the input is not a list of texts")));
      }
      for (const auto& item : top.Content) {
        if (item->Kind != support::yaml::Kind::Scalar) {
          return std::unexpected(support::Errorf("failed to parse openapi_docs input: %w",
                                                 support::New("an entry of the list is not a text")));
        }
        locations.push_back(item->Value);
      }
    }
  }
  // Empty text, a null and `[]` all leave the list empty, and just then the single location is
  // used. With no fallback either, the result is an empty list and not an error.
  if (locations.empty() && !fallback.empty()) locations.push_back(fallback);
  std::vector<file> files;
  for (std::string& location : locations) {
    // Each record carries the same header and token, overlays included, since both inputs come
    // through here.
    files.push_back({.Location = std::move(location),
                     .Header = env("INPUT_OPENAPI_DOC_AUTH_HEADER"),
                     .Token = env("INPUT_OPENAPI_DOC_AUTH_TOKEN")});
  }
  return files;
}

support::Result<std::vector<std::string>> resolveFiles(const std::vector<file>& files, const std::string& kind,
                                                       const EnvLookup& env, const download::Settings& settings) {
  const stdfs::path ws = Workspace(env);
  std::string action = env("INPUT_ACTION");
  if (action.empty()) action = "run-workflow";
  std::vector<std::string> out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const file& f = files[i];
    const stdfs::path local = Join(ws, f.Location);
    std::error_code ec;
    // Even a URL is first looked up as a path under the workspace. With `ec` a failed lookup gives
    // false and does not throw, so such a location goes on to the download branch.
    if (stdfs::exists(local, ec)) {
      if (!InWorkspace(ws, local)) return std::unexpected(OutsideWorkspace(kind, local));
      std::cout << support::Sprintf("Found local %s file: %s\n", kind, local.string()) << std::flush;
      auto abs = Absolute(local);
      if (!abs) {
        return std::unexpected(
            support::Errorf("failed to get absolute path for %s file: %w", local.string(), abs.error()));
      }
      out.push_back(*abs);
      continue;
    }
    if (auto parsed = support::url::Parse(f.Location); !parsed) {
      return std::unexpected(support::Errorf("failed to parse %s url: %w", kind,
                                             support::New(download::DisplayURL(f.Location) + ": not a URL")));
    }
    std::cout << support::Sprintf("Downloading %s file from: %s\n", kind, download::DisplayURL(f.Location))
              << std::flush;
    // The number is the place in the whole list, local files included. A local file followed by a
    // URL therefore yields `openapi_1` and no `openapi_0`, and names stay distinct within one
    // kind.
    std::string name = support::Sprintf("%s_%d", kind, i);
    if (action == "validate") name += downloadExtension(f.Location);
    const stdfs::path dir = Join(ws, kind);
    const stdfs::path target = dir / name;
    // Checked before MakeDir, since the folder may already exist as a link that leads elsewhere.
    if (!InWorkspace(ws, dir)) return std::unexpected(OutsideWorkspace(kind, dir));
    if (support::Error err = MakeDir(dir)) {
      return std::unexpected(support::Errorf("failed to create %s directory: %w", kind, err));
    }
    auto abs = Absolute(target);
    if (!abs) {
      return std::unexpected(
          support::Errorf("failed to get absolute path for %s file: %w", target.string(), abs.error()));
    }
    if (support::Error err = download::DownloadFile(f.Location, *abs, f.Header, f.Token, settings)) {
      return std::unexpected(support::Errorf("failed to download %s file: %w", kind, err));
    }
    out.push_back(*abs);
  }
  return out;
}

// An empty `paths` is passed on as it is, and the merge itself reports that there is nothing to
// merge. The output has its own folder, apart from the downloads in `openapi`.
support::Result<std::string> mergeFiles(const support::Context& ctx, const std::vector<std::string>& paths,
                                        const EnvLookup& env) {
  const stdfs::path ws = Workspace(env);
  const stdfs::path dir = Join(ws, ".openapi");
  if (!InWorkspace(ws, dir)) return std::unexpected(OutsideWorkspace("openapi", dir));
  if (support::Error err = MakeDir(dir)) {
    return std::unexpected(support::Errorf("failed to create openapi directory: %w", err));
  }
  auto abs = Absolute(dir / "openapi_merged");
  if (!abs) return std::unexpected(support::Errorf("failed to get absolute path for openapi file: %w", abs.error()));
  if (support::Error err = merge::MergeOpenAPIDocuments(ctx, paths, *abs)) {
    return std::unexpected(support::Errorf("failed to merge openapi files: %w", err));
  }
  return *abs;
}

support::Result<std::string> applyOverlayFiles(const std::string& documentPath, const std::vector<std::string>& overlays,
                                               const EnvLookup& env) {
  const stdfs::path ws = Workspace(env);
  const stdfs::path dir = Join(ws, "openapi");
  std::string current = documentPath;
  for (std::size_t i = 0; i < overlays.size(); ++i) {
    // Folder check and creation sit inside the loop, so a call without overlays touches no folder
    // and returns `documentPath` unchanged.
    if (!InWorkspace(ws, dir)) return std::unexpected(OutsideWorkspace("openapi", dir));
    if (support::Error err = MakeDir(dir)) {
      return std::unexpected(support::Errorf("failed to create openapi directory: %w", err));
    }
    auto abs = Absolute(dir / support::Sprintf("openapi_overlay_%v", i));
    if (!abs) {
      return std::unexpected(support::Errorf("failed to get absolute path for openapi overlay file: %w", abs.error()));
    }
    // The open empties the file before Apply reads `current`, so a round must not write to the
    // file it reads. The index in the name keeps successive rounds apart.
    std::ofstream out(*abs, std::ios::binary | std::ios::trunc);
    if (!out) {
      return std::unexpected(support::Errorf("failed to create overlay output file: %w",
                                             support::New(support::Sprintf("open %s: cannot write", *abs))));
    }
    auto [summary, err] = overlay::Apply(current, overlays[i], IsYAMLName(*abs), out, false);
    out.close();
    if (err) return std::unexpected(support::Errorf("failed to apply overlay: %w", err));
    // Tested after the close, because buffered bytes may fail to reach the file only then; Apply's
    // own error is reported first.
    if (!out) {
      return std::unexpected(support::Errorf("failed to apply overlay: %w",
                                             support::New(support::Sprintf("write %s failed", *abs))));
    }
    current = *abs;
  }
  return current;
}

support::Result<std::string> GetOpenAPIFileInfo(const support::Context& ctx, const EnvLookup& env,
                                                const download::Settings& settings) {
  auto docs = getFiles(env("INPUT_OPENAPI_DOCS"), env("INPUT_OPENAPI_DOC_LOCATION"), env);
  if (!docs) return std::unexpected(docs.error());
  auto paths = resolveFiles(*docs, "openapi", env, settings);
  if (!paths) return std::unexpected(paths.error());
  std::string document;
  // Exactly one document skips the merge and is used as it stands. None at all also goes to
  // mergeFiles, which turns the missing input into an error.
  if (paths->size() == 1) {
    document = paths->front();
  } else {
    auto merged = mergeFiles(ctx, *paths, env);
    if (!merged) return std::unexpected(merged.error());
    document = *merged;
  }
  auto overlayFiles = getFiles(env("INPUT_OVERLAY_DOCS"), "", env);
  if (!overlayFiles) return std::unexpected(overlayFiles.error());
  auto overlays = resolveFiles(*overlayFiles, "overlay", env, settings);
  if (!overlays) return std::unexpected(overlays.error());
  if (!overlays->empty()) {
    auto applied = applyOverlayFiles(document, *overlays, env);
    if (!applied) return std::unexpected(applied.error());
    document = *applied;
  }
  // CheckDocument sees the text after merge and overlays, so an overlay that turns `info.version`
  // into a list is caught here.
  auto text = support::fs::OS().ReadFile(document);
  if (!text) return std::unexpected(support::Errorf("failed to read openapi file: %w", text.error()));
  if (support::Error err = CheckDocument(*text)) {
    return std::unexpected(support::Errorf("failed to parse openapi file: %w", err));
  }
  return document;
}

}  // namespace cli::ci::document
