// The releases file: `RELEASES.md` in a target's output directory, an append-only log with one
// section per generation run. The run step appends a section; the release step reads the last
// one back to learn which packages of which versions to tag and release. Without the file the
// same record is built from the target's gen.yaml and gen.lock.
//
//   releases::ReleasesInfo info{.ReleaseTitle = "2024-03-05 14:07:09", ...};
//   if (auto err = releases::UpdateReleasesFile("sdk/go", info)) return err;
//   auto last = releases::GetLastReleaseInfo("sdk/go");   // the section just written
//
// Package links. Each registry-backed language gets a link to its package page; the hosts are
// `Settings`. A Java package name without "." cannot be split into group and artifact: its
// link has an empty group ("/artifact//<name>/<version>"), and the reader gives back the bare
// name, so writer, reader and release notes agree.
//
// Thread-safety: plain values and functions; the file operations are not serialised.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "cli/internal/ci/environment/environment.h"
#include "support/errors.h"

namespace cli::ci::releases {

using environment::EnvLookup;
using environment::ProcessEnv;

// Web addresses used in sections and release notes.
struct Settings {
  std::string NPMHost = "https://www.npmjs.com";
  std::string PyPIHost = "https://pypi.org";
  std::string GitHubWeb = "https://github.com";
  std::string PackagistHost = "https://packagist.org";
  std::string MavenHost = "https://central.sonatype.com";
  std::string RubyGemsHost = "https://rubygems.org";
  std::string NuGetHost = "https://www.nuget.org";
  std::string TerraformHost = "https://registry.terraform.io";
  std::string CLIRepositoryURL = "https://github.com/vantorel/vantorel";
  std::string CLIReleasesURL = "https://github.com/vantorel/vantorel/releases";
};
const Settings& DefaultSettings();

struct LanguageReleaseInfo {
  std::string PackageName;
  std::string Path;
  std::string Version;          // without a leading "v"
  std::string PreviousVersion;  // Terraform only, filled by the reader
  std::string URL;              // as read; the writer derives the link anew

  // Whether `Version` has a pre-release part (1.2.0-beta.1, 1.0.0rc1). A version that does not
  // parse is logged and counts as none.
  bool IsPrerelease() const;
};

struct GenerationInfo {
  std::string Version;
  std::string Path;
};

struct ReleasesInfo {
  std::string ReleaseTitle;
  std::string DocVersion;
  std::string VantorelVersion;
  std::string GenerationVersion;
  std::string DocLocation;
  std::map<std::string, LanguageReleaseInfo> Languages;
  std::map<std::string, GenerationInfo> LanguagesGenerated;

  // The section text, beginning with "\n\n" and with no newline at its end. Go and Swift links
  // name the repository of GITHUB_REPOSITORY.
  std::string String(const EnvLookup& env = ProcessEnv, const Settings& settings = DefaultSettings()) const;
};

// Per-language release notes; a language without an entry has none.
struct TargetReleaseNotes {
  std::map<std::string, std::string> Notes;

  std::string GetReleaseNotesForTarget(std::string_view language) const;
  bool HasReleaseNotesForTarget(std::string_view language) const;
};

// The registry label of a language ("NPM", "PyPI", ...), or "" for a language without one.
std::string_view LabelOf(std::string_view language);

// The package page of `name` at `version`; "" for a language without a label. For go and swift
// the page of the release tag ([path "/"] "v" version) of GITHUB_REPOSITORY.
std::string PackageLink(std::string_view language, std::string_view name, std::string_view version,
                        std::string_view path, const EnvLookup& env = ProcessEnv,
                        const Settings& settings = DefaultSettings());

// A moment in local time as "2024-03-05 14:07:09" (the release title and release-name form).
std::string FormatReleaseTime(std::chrono::system_clock::time_point t);

// GITHUB_WORKSPACE / directory / RELEASES.md, cleaned.
std::string GetReleasesPath(std::string_view dir, const EnvLookup& env = ProcessEnv);

support::Error UpdateReleasesFile(std::string_view dir, const ReleasesInfo& release,
                                  const EnvLookup& env = ProcessEnv, const Settings& settings = DefaultSettings());

support::Result<ReleasesInfo> GetLastReleaseInfo(std::string_view dir, const EnvLookup& env = ProcessEnv,
                                                 const Settings& settings = DefaultSettings());

// Reads the last section of a releases file; "error parsing last release info" when it has no
// readable header.
support::Result<ReleasesInfo> ParseReleases(std::string_view text, const Settings& settings = DefaultSettings());

support::Result<ReleasesInfo> GetReleaseInfoFromGenerationFiles(std::string_view dir, const EnvLookup& env = ProcessEnv);

support::Result<TargetReleaseNotes> GetTargetSpecificReleaseNotes(std::string_view dir,
                                                                  const EnvLookup& env = ProcessEnv,
                                                                  const Settings& settings = DefaultSettings());

}  // namespace cli::ci::releases
