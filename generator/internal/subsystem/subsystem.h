// The per-run service container: the target's configuration, features, extension reader,
// type register and cycle detector, naming service, file tracker and custom-code service,
// and the catalogue they come from.
//
// The generator makes one container when it is made and keeps it for its life; every set-up
// (`Init`) replaces the target, configuration, features, custom-code service and nested
// reference registry, while the register, the cycle detector and the file tracker stay (a
// second set-up must ask for the same tracker options: "file tracker options mismatch").
//
//   subsystem::Subsystem s;
//   s.Register = std::make_shared<subsystem::Register>();
//   if (auto err = s.Init(ctx, target, cfg, globals, outDir, lock->ID, &fs, git, lock.get())) ...;
//   s.FileTracker->TrackFile("src/index.ts", text);
//
// Thread-safety: set up on the run's task; afterwards the members are shared with render
// workers and guard their own state.
#pragma once

#include <memory>
#include <string>

#include "config/lockfile/lockfile.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/patches/subsystem.h"
#include "generator/internal/subsystem/services.h"
#include "generator/pkg/filetracking/tracker.h"
#include "generator/pkg/merge/merge.h"
#include "support/context.h"
#include "support/fs/fs.h"

namespace generator::subsystem {

class Subsystem {
 public:
  Subsystem();
  ~Subsystem();
  Subsystem(const Subsystem&) = delete;
  Subsystem& operator=(const Subsystem&) = delete;

  std::shared_ptr<configuration::Config> Config;
  std::shared_ptr<subsystem::Features> Features;
  std::shared_ptr<ExtensionReader> Extensions;
  std::shared_ptr<subsystem::Register> Register;
  types::Target Target;
  std::shared_ptr<CycleDetector> Cycles;
  std::shared_ptr<subsystem::Sanitizer> Sanitizer;
  // The aliases of the component schemas of this run's document: made with the container and
  // made anew by every set-up, so that no run reads another's.
  std::shared_ptr<subsystem::NestedReferences> NestedReferences;
  // Shared with the run's mock-server generator, whose files the run's lock file records.
  std::shared_ptr<filetracking::Tracker> FileTracker;
  std::unique_ptr<patches::Subsystem> Patches;
  // Where targets, features and versions come from (the process's default unless replaced).
  CataloguePtr Catalogue;

  // "cannot initialize file tracking without a file system" without `fs`; "file tracker
  // options mismatch" when a tracker with other options exists; the feature service's error
  // after everything else is stored.
  support::Error Init(const support::Context& ctx, const types::Target& target,
                      std::shared_ptr<configuration::Config> config, const TemplateGlobals& globals,
                      const std::string& outDir, const std::string& genLockID, support::fs::FS* fs, merge::Git* git,
                      config::lockfile::LockFile* lockFile);
};

}  // namespace generator::subsystem
