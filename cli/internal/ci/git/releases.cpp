// GitHub releases: one per published package, Terraform providers through the release tool, and
// the completion marker written once the registries accepted a package.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cli/internal/ci/git/git.h"
#include "cli/internal/ci/logging/logging.h"
#include "cli/internal/ci/utils/utils.h"
#include "config/io.h"
#include "support/format.h"
#include "support/process/process.h"
#include "support/text/utf8.h"

namespace cli::ci::git {

namespace logging = cli::ci::logging;

namespace {

// Written unchanged to a temporary file for goreleaser, which expands the {{ }} templates and ${ }
// variables itself. GPG_FINGERPRINT must be in that tool's environment, and CreateRelease puts it
// there. YAML indentation is part of the strings, and each line ends in \r\n, which an added line
// should follow.
constexpr std::string_view kGoreleaserConfig =
    "# Release-tool configuration for Terraform providers.\r\n"
    "before:\r\n"
    "  hooks:\r\n"
    "    - go mod tidy\r\n"
    "builds:\r\n"
    "  - env:\r\n"
    "      - CGO_ENABLED=0\r\n"
    "    mod_timestamp: '{{ .CommitTimestamp }}'\r\n"
    "    flags:\r\n"
    "      - -trimpath\r\n"
    "    ldflags:\r\n"
    "      - '-s -w -X main.version={{.Version}} -X main.commit={{.Commit}}'\r\n"
    "    goos:\r\n"
    "      - freebsd\r\n"
    "      - windows\r\n"
    "      - linux\r\n"
    "      - darwin\r\n"
    "    goarch:\r\n"
    "      - amd64\r\n"
    "      - '386'\r\n"
    "      - arm\r\n"
    "      - arm64\r\n"
    "    ignore:\r\n"
    "      - goos: darwin\r\n"
    "        goarch: '386'\r\n"
    "    binary: '{{ .ProjectName }}_v{{ .Version }}'\r\n"
    "archives:\r\n"
    "  - format: zip\r\n"
    "    name_template: '{{ .ProjectName }}_{{ .Version }}_{{ .Os }}_{{ .Arch }}'\r\n"
    "checksum:\r\n"
    "  extra_files:\r\n"
    "    - glob: 'terraform-registry-manifest.json'\r\n"
    "      name_template: '{{ .ProjectName }}_{{ .Version }}_manifest.json'\r\n"
    "  name_template: '{{ .ProjectName }}_{{ .Version }}_SHA256SUMS'\r\n"
    "  algorithm: sha256\r\n"
    "signs:\r\n"
    "  - artifacts: checksum\r\n"
    "    args:\r\n"
    "      # The signing tool's default command, in batch mode, with the key of GPG_FINGERPRINT.\r\n"
    "      - \"--batch\"\r\n"
    "      - \"--local-user\"\r\n"
    "      - \"{{ .Env.GPG_FINGERPRINT }}\"\r\n"
    "      - \"--output\"\r\n"
    "      - \"${signature}\"\r\n"
    "      - \"--detach-sign\"\r\n"
    "      - \"${artifact}\"\r\n"
    "release:\r\n"
    "  extra_files:\r\n"
    "    - glob: 'terraform-registry-manifest.json'\r\n"
    "      name_template: '{{ .ProjectName }}_{{ .Version }}_manifest.json'\r\n"
    "  draft: false\r\n"
    "changelog:\r\n"
    "  skip: true\r\n";

// Names the registry for the "failed" event of CreateRelease. A language not listed is returned as
// it is, so "go" stays "go".
std::string RegistryName(const std::string& language) {
  if (language == "php") return "packagist";
  if (language == "java") return "sonatype";
  if (language == "ruby") return "gems";
  if (language == "csharp") return "nuget";
  if (language == "python") return "pypi";
  if (language == "typescript") return "npm";
  return language;
}

// Builds the key under which a package's publish flag sits in outputs: "mcp-typescript" becomes
// "publish_mcp_typescript".
std::string PublishOutput(std::string_view language) {
  std::string out = "publish_" + std::string(language);
  for (char& c : out) {
    if (c == '-') c = '_';
  }
  return out;
}

// The per-target notes as the log shows them: "map[go:... python:...]", "map[]" when absent.
std::string NotesText(const releases::TargetReleaseNotes* notes) {
  std::string out = "map[";
  if (notes != nullptr) {
    bool first = true;
    for (const auto& [lang, text] : notes->Notes) {
      if (!first) out += " ";
      first = false;
      out += lang + ":" + text;
    }
  }
  return out + "]";
}

// The flush makes each message appear at once even when stdout is a pipe and therefore fully
// buffered.
void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// A temporary file that is removed when it goes out of scope.
struct TempConfig {
  // Stays empty until the file exists, so the destructor has nothing to remove if creation failed.
  std::string path;
  ~TempConfig() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

}  // namespace

std::string_view GoreleaserConfig() { return kGoreleaserConfig; }

// Version "1.2.3" gives "v1.2.3" at the repository root and "sdks/go/v1.2.3" for path "sdks/go".
// CreateRelease and SetReleaseToPublished both build the tag here, so the second finds the release
// the first made.
std::string ReleaseTag(std::string_view version, std::string_view path) {
  std::string tag = "v" + std::string(version);
  if (!path.empty() && path != "." && path != "./") tag = std::string(path) + "/" + tag;
  return tag;
}

// Shortens a release body so that reserved bytes stay free for text added later. Were the limit
// 1000, the notice 50 and reserved 30, n would be 920: a cut body has at most 970 bytes with its
// notice, and a body of 921 bytes is already cut.
std::string truncateReleaseBody(std::string_view body, std::size_t reserved) {
  const std::size_t room = kMaxReleaseBodyBytes - kReleaseTruncationNotice.size();
  // The sizes are unsigned, so a reserve larger than the room would wrap round to a huge number;
  // it becomes 0 instead.
  const std::size_t n = reserved >= room ? 0 : room - reserved;
  if (body.size() <= n) return std::string(body);
  std::size_t end = 0;
  // Advances by whole characters and stops before one that would cross n. An invalid sequence also
  // ends the loop, so the cut can come earlier than n.
  while (end < n) {
    auto rune = support::text::DecodeRune(body, end);
    if (!rune.Valid || end + rune.Size > n) break;
    end += rune.Size;
  }
  std::string out(body.substr(0, end));
  out += kReleaseTruncationNotice;
  return out;
}

// Handles the packages one after another in key order. Terraform goes through goreleaser, the rest
// through the GitHub API. A release that already exists does not stop the loop, but another
// failure returns at once and leaves the later packages without a release.
support::Error Git::CreateRelease(const std::string& releaseNotes,
                                  const std::map<std::string, releases::LanguageReleaseInfo>& languages,
                                  std::map<std::string, std::string>& outputs,
                                  const releases::TargetReleaseNotes* targetNotes,
                                  const PublishingEventFunc& publishingEvent) const {
  if (!repo_) return ErrRepoNotCloned;
  Print("Creating release\n");
  auto head = GetHeadHash();
  if (!head) return support::Errorf("failed to get head ref: %w", head.error());
  // Events are a side record: without a callback nothing is sent, and a failed write is printed
  // without stopping the release.
  auto sendEvent = [&](const std::string& dir, const std::string& status, const std::string& registry) {
    if (!publishingEvent) return;
    if (support::Error err = publishingEvent(dir, status, registry)) {
      Print(support::Sprintf("failed to write publishing event: %v\n", err.Message()));
    }
  };
  const std::string started = releases::FormatReleaseTime(environment::StartTime());
  // An empty, long-lived object for the reference below to bind to when the caller passes no
  // notes.
  static const releases::TargetReleaseNotes kNoNotes;
  const releases::TargetReleaseNotes& notesByTarget = targetNotes ? *targetNotes : kNoNotes;

  for (const auto& [lang, info] : languages) {
    const std::string tag = ReleaseTag(info.Version, info.Path);
    if (lang == "terraform") {
      // goreleaser works from a git tag, so the tag has to exist in the local repository before
      // the tool starts.
      if (support::Error err = CreateTag("v" + info.Version, *head)) return support::Errorf("failed to create tag: %w", err);
      TempConfig cfg;
      std::string tmpl = (std::filesystem::temp_directory_path() / ".goreleaser-XXXXXX.yml").string();
      // mkstemps replaces the six X characters in place, so tmpl holds the real path only after
      // the call. The 4 is the length of the ".yml" suffix that must be kept.
      int fd = ::mkstemps(tmpl.data(), 4);
      if (fd < 0) {
        return support::Errorf("failed to create goreleaser config: %w", support::New(std::strerror(errno)));
      }
      // From here on cfg removes the file on every way out of this block, including the error
      // returns.
      cfg.path = tmpl;
      std::string_view rest = kGoreleaserConfig;
      while (!rest.empty()) {
        // write may take only part of the text, so the loop drops what was written and goes on. A
        // call interrupted by a signal is repeated.
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          // The message is taken before close, which may change errno.
          support::Error cause = support::New(std::strerror(errno));
          ::close(fd);
          return support::Errorf("failed to write goreleaser config: %w", cause);
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      // Closing can report a late write error, and it has to happen before goreleaser reads the
      // file.
      if (::close(fd) != 0) {
        return support::Errorf("failed to close goreleaser config: %w", support::New(std::strerror(errno)));
      }
      support::process::Command cmd{.Program = "goreleaser", .Args = {"release", "--clean", "--config", cfg.path},
                                    .Dir = repoRoot_};
      cmd.Env = {"GORELEASER_PREVIOUS_TAG=" + info.PreviousVersion, "GORELEASER_CURRENT_TAG=" + tag,
                 "GITHUB_TOKEN=" + env("INPUT_GITHUB_ACCESS_TOKEN"), "GPG_FINGERPRINT=" + env("INPUT_GPG_FINGERPRINT")};
      cmd.OnStdout = [](std::string_view line) { Print(std::string(line) + "\n"); };
      cmd.OnStderr = [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
      };
      if (auto out = support::process::Run(cmd); !out) return support::Errorf("failed to run goreleaser: %w", out.error());
      // goreleaser publishes the release itself, so the API path below is skipped.
      continue;
    }

    const std::string changelog = env("INPUT_ENABLE_SDK_CHANGELOG");
    const bool hasNotes = notesByTarget.HasReleaseNotesForTarget(lang);
    logging::Info("INPUT_ENABLE_SDK_CHANGELOG: %s", changelog);
    logging::Info("targetSpecificReleaseNotes: %v", NotesText(targetNotes));
    logging::Info("targetSpecificReleaseNotes.HasReleaseNotesForTarget(lang): %v", hasNotes);
    // The common notes apply unless the variable is exactly "true" and this language has its own
    // notes, which then replace them instead of being added.
    std::string notes = releaseNotes;
    if (changelog == "true" && hasNotes) {
      notes = notesByTarget.GetReleaseNotesForTarget(lang);
      Print(support::Sprintf("Release Notes Body: \n%s\n\n", notes));
    }
    github::NewRelease rel;
    rel.TagName = tag;
    // GitHub creates a missing tag at this commit, which is why this path does not call CreateTag.
    rel.TargetCommitish = *head;
    rel.Name = support::Sprintf("%s - %s - %s", lang, tag, started);
    // Reserves the size of the completion suffix, so SetReleaseToPublished can append it later
    // without passing the size limit.
    rel.Body = truncateReleaseBody(support::Sprintf("# Generated by Vantorel CLI%s", notes), kPublishingCompletedSuffix.size());
    if (info.IsPrerelease()) {
      rel.Prerelease = true;
      rel.MakeLatest = "false";
    }
    auto created = client_.CreateRelease(owner(), repoName(), rel);
    if (!created) {
      // A failed creation may just mean that the tag already has a release, for example on a
      // repeated run. This lookup tells that apart from a real failure, and the error returned is
      // still the one from creation.
      auto existing = client_.GetReleaseByTag(owner(), repoName(), tag);
      if (!existing || existing->ID == 0) {
        sendEvent(info.Path, "failed", RegistryName(lang));
        return support::Errorf("failed to create release for tag %s: %w", tag, created.error());
      }
      // The marker means an earlier run finished publishing, so the publish flag is turned off,
      // provided the caller had set one. A release without the marker leaves the flag alone, so an
      // interrupted publication can be resumed.
      if (existing->Body.find(kPublishingCompleted) != std::string::npos) {
        Print(support::Sprintf("a github release with tag %s has already been published ... skipping publishing\n", tag));
        Print("to publish this version again please check with your package managed delete the github tag and release\n");
        if (auto it = outputs.find(PublishOutput(lang)); it != outputs.end()) it->second = "false";
      }
      // The release exists already: this package is done, the others still get theirs.
      continue;
    }
    if (lang == "typescript") {
      // Tagging the MCP binary is an extra: its failure is printed and the release still counts as
      // done.
      if (support::Error err = AttachMCPReleaseTag(info.Path, tag, outputs)) {
        Print(support::Sprintf("attempted to tag standalone MCP binary: %v\n", err.Message()));
      }
    } else if (lang == "mcp-typescript") {
      outputs[utils::OutputTargetMCPRelease("mcp-typescript")] = tag;
    } else if (lang == "go") {
      // Go modules are fetched by their tag with no registry upload, so success can be reported as
      // soon as the release exists.
      sendEvent(info.Path, "success", "go");
    }
  }
  return {};
}

// Marks the release as completed by appending the suffix that CreateRelease looks for on a later
// run.
support::Error Git::SetReleaseToPublished(const std::string& version, const std::string& dir) const {
  if (!repo_) return ErrRepoNotCloned;
  const std::string tag = ReleaseTag(version, dir);
  auto rel = client_.GetReleaseByTag(owner(), repoName(), tag);
  if (!rel) return support::Errorf("failed to get release for tag %s: %w", tag, rel.error());
  // An ID of 0 stands for no release, and there is nothing to mark.
  if (rel->ID == 0) return {};
  // Searching for the marker first keeps it from being appended twice. An empty body stays empty,
  // though the edit request is still sent.
  if (!rel->Body.empty() && rel->Body.find(kPublishingCompleted) == std::string::npos) {
    rel->Body += kPublishingCompletedSuffix;
  }
  if (auto edited = client_.EditRelease(owner(), repoName(), rel->ID, *rel); !edited) {
    return support::Errorf("failed to add to release body for tag %s: %w", tag, edited.error());
  }
  return {};
}

// Records the tag for the MCP binary only if the package's configuration has a typescript section
// with enableMCPServer set to true. A missing section, a missing key or false is a normal result
// that is just printed; only a configuration that fails to load is an error.
support::Error Git::AttachMCPReleaseTag(const std::string& dir, const std::string& tag,
                                        std::map<std::string, std::string>& outputs) const {
  auto loaded = config::Load((std::filesystem::path(repoRoot_) / dir).string());
  if (!loaded) return loaded.error();
  auto it = loaded->Config.Languages.find("typescript");
  if (it != loaded->Config.Languages.end()) {
    auto key = it->second.Cfg.find("enableMCPServer");
    const bool* enabled = key == it->second.Cfg.end() ? nullptr : key->second.As<bool>();
    if (enabled != nullptr && *enabled) {
      outputs[utils::OutputTargetMCPRelease("typescript")] = tag;
      return {};
    }
  }
  Print("No MCP server present ... skipping MCP binary tagging\n");
  return {};
}

}  // namespace cli::ci::git
