/*
 * Holds the process-wide default catalogue and sets up the services of one run from it. A
 * container copies the catalogue pointer when it is made, so replacing the default later does not
 * change the catalogue it already holds. Set-up checks the file system and the tracker options
 * before it changes the target, then asks the catalogue for features, and builds the custom-code
 * service last because that needs the tracker.
 */
#include "generator/internal/subsystem/subsystem.h"

#include <mutex>

#include "generator/internal/extensions/extensions.h"
#include "generator/internal/openapi/nestedrefs.h"
#include "generator/internal/register/register.h"
#include "generator/pkg/templates/catalogue.h"

namespace generator::subsystem {

namespace {
std::mutex& CatalogueMu() {
  static std::mutex mu;
  return mu;
}
// Call with CatalogueMu held: the language guards the first initialisation, but not later reads
// and assignments of the pointer.
CataloguePtr& CatalogueSlot() {
  static CataloguePtr slot = templates::NewCatalogue();
  return slot;
}
}  // namespace

CataloguePtr DefaultCatalogue() {
  std::lock_guard lock(CatalogueMu());
  return CatalogueSlot();
}

// Null installs a newly made catalogue, not the one that was there before.
void SetDefaultCatalogue(CataloguePtr catalogue) {
  std::lock_guard lock(CatalogueMu());
  CatalogueSlot() = catalogue ? std::move(catalogue) : templates::NewCatalogue();
}

// Register, FileTracker and the other pointers not listed start null; Init sets neither Cycles nor
// Sanitizer.
Subsystem::Subsystem()
    : NestedReferences(std::make_shared<openapi::NestedReferenceRegistry>()), Catalogue(DefaultCatalogue()) {}
Subsystem::~Subsystem() = default;

support::Error Subsystem::Init(const support::Context& ctx, const types::Target& target,
                               std::shared_ptr<configuration::Config> config, const TemplateGlobals& globals,
                               const std::string& outDir, const std::string& genLockID, support::fs::FS* fs,
                               merge::Git* git, config::lockfile::LockFile* lockFile) {
  if (!fs) return support::New("cannot initialize file tracking without a file system");
  // Refers into the object config points to. Moving that pointer into Config below leaves the
  // object in place, so edits is still valid when Patches is built.
  const config::PersistentEdits& edits = config->Generation.PersistentEdits;
  filetracking::Options options{.OutDir = outDir,
                                .GenLockId = genLockID,
                                .FS = fs,
                                .SkipTempLockFile = config::PersistentEdits::IsEnabled(&edits),
                                .SkipChecksums = config::PersistentEdits::IsNever(&edits)};
  if (!FileTracker) {
    FileTracker = filetracking::NewTracker(ctx, options);
  } else if (!(FileTracker->GetOptions() == options)) {
    // Returns before Target changes, so a second set-up with, say, another outDir leaves the
    // container as it was.
    return support::New("file tracker options mismatch");
  }
  Target = target;
  NestedReferences = std::make_shared<openapi::NestedReferenceRegistry>();
  Extensions = std::make_shared<ExtensionReader>(target);
  if (!Catalogue) Catalogue = DefaultCatalogue();
  auto features = Catalogue->NewFeatures(ctx, target, globals);
  Features = features ? *features : nullptr;
  if (!features) return features.error();
  Config = std::move(config);
  // A register the caller put in beforehand is kept and only pointed at the new configuration.
  if (!Register) Register = std::make_shared<subsystem::Register>();
  Register->Config = Config;
  Patches = std::make_unique<patches::Subsystem>(edits.Enabled, fs, git, lockFile, FileTracker.get(), outDir);
  return {};
}

support::Result<bool> Features::ShouldMockServerRegenerate(const support::Context&, const FeatureVersions& used,
                                                           const FeatureVersions& locked) const {
  return used != locked;
}

}  // namespace generator::subsystem
