#include "config/workflow/load.h"

#include <chrono>
#include <functional>
#include <optional>
#include <set>

#include "config/internal/yamlfile/yamlfile.h"
#include "config/workspace/workspace.h"
#include "support/fs/file_lock.h"
#include "support/fs/regular_file.h"
#include "support/http/http.h"
#include "support/reflect/codec.h"
#include "support/url/url.h"
#include "support/yaml/yaml.h"

namespace config::workflow {

namespace fs = support::fs;
namespace sr = support::reflect;

VANTOREL_RECORD(SourceLock, "workflow.SourceLock", VANTOREL_FIELD(SourceNamespace, "yaml:sourceNamespace,omitempty"),
                VANTOREL_FIELD(SourceRevisionDigest, "yaml:sourceRevisionDigest,omitempty"),
                VANTOREL_FIELD(SourceBlobDigest, "yaml:sourceBlobDigest,omitempty"), VANTOREL_FIELD(Tags, "yaml:tags,omitempty"));
VANTOREL_RECORD(TargetLock, "workflow.TargetLock", VANTOREL_FIELD(Source, "yaml:source"),
                VANTOREL_FIELD(SourceNamespace, "yaml:sourceNamespace,omitempty"),
                VANTOREL_FIELD(SourceRevisionDigest, "yaml:sourceRevisionDigest,omitempty"),
                VANTOREL_FIELD(SourceBlobDigest, "yaml:sourceBlobDigest,omitempty"),
                VANTOREL_FIELD(CodeSamplesNamespace, "yaml:codeSamplesNamespace,omitempty"),
                VANTOREL_FIELD(CodeSamplesRevisionDigest, "yaml:codeSamplesRevisionDigest,omitempty"),
                VANTOREL_FIELD(CodeSamplesBlobDigest, "yaml:codeSamplesBlobDigest,omitempty"));
VANTOREL_RECORD(LockFile, "workflow.LockFile", VANTOREL_FIELD(VantorelVersion, "yaml:vantorelVersion"),
                VANTOREL_FIELD(Sources, "yaml:sources"), VANTOREL_FIELD(Targets, "yaml:targets"),
                VANTOREL_FIELD(Workflow, "yaml:workflow"));

namespace {

constexpr int kIndent = 4;
constexpr std::uint32_t kMode = 0644;

fs::FS& Files(fs::FS* given) { return given ? *given : fs::OS(); }

support::Result<workspace::FindWorkspaceResult> Find(std::string_view dir, std::string_view file, fs::FS* given) {
  return workspace::FindWorkspace(dir, {.FindFile = std::string(file), .Recursive = true, .FS = given});
}

std::string DefaultPath(std::string_view dir, std::string_view file) { return fs::Join(fs::Join(dir, ".vantorel"), file); }

// A file that must exist; not finding it names the path expected and stays a not-found error.
support::Result<workspace::FindWorkspaceResult> FindExisting(std::string_view dir, std::string_view file, fs::FS* given) {
  auto found = Find(dir, file, given);
  if (!found && support::Is(found.error(), fs::ErrNotExist)) {
    return std::unexpected(support::Errorf("%w in %s", found.error(), DefaultPath(dir, file)));
  }
  return found;
}

// Whether two values of one type write the same YAML.
bool SameValue(sr::AnyRef a, sr::AnyRef b) {
  auto x = sr::EncodeNode(a);
  auto y = sr::EncodeNode(b);
  if (!x || !y) return false;
  auto tx = support::yaml::Emit(**x);
  auto ty = support::yaml::Emit(**y);
  return tx && ty && *tx == *ty;
}

// The deep merge with override: non-empty texts and true flags of `over` win, lists are
// replaced whole when `over` has items, present optionals merge, map entries merge by key.
void MergeValue(sr::AnyRef base, sr::AnyRef over) {
  switch (over.Kind()) {
    case sr::Kind::String:
      if (!over.Text().empty()) (void)base.SetText(over.Text());
      return;
    case sr::Kind::Bool:
      if (over.Bool()) (void)base.SetBool(true);
      return;
    case sr::Kind::List:
      if (over.Len() > 0) (void)base.Set(over);
      return;
    case sr::Kind::Optional:
      if (over.IsNil()) return;
      if (base.IsNil()) {
        (void)base.Set(over);
        return;
      }
      return MergeValue(base.Elem(), over.Elem());
    case sr::Kind::Record:
      for (std::size_t i = 0; i < over.NumFields(); ++i) MergeValue(base.Field(i), over.Field(i));
      return;
    case sr::Kind::Map:
      over.ForEachEntry([&](sr::AnyRef key, sr::AnyRef value) {
        if (sr::AnyRef have = base.MapGet(key); have.Valid()) MergeValue(have, value);
        else (void)base.MapSet(key, value);
        return true;
      });
      return;
    default:
      if (!sr::detail::IsZeroValue(over)) (void)base.Set(over);
      return;
  }
}

// `out` with every part that came from the override (`over`, as `Load` read it for this
// workflow) and still equals what `Load` gave (`loaded`) put back as the shared file has it
// (`base`): what only the override contributed is not written. A part the override did not
// give is the caller's or the shared file's, whatever its value.
void Revert(sr::AnyRef out, sr::AnyRef loaded, sr::AnyRef base, sr::AnyRef over) {
  if (sr::detail::IsZeroValue(over)) return;  // nothing of it came from the override
  switch (out.Kind()) {
    case sr::Kind::Optional:
      if (!out.IsNil() && !loaded.IsNil() && !base.IsNil() && !over.IsNil())
        return Revert(out.Elem(), loaded.Elem(), base.Elem(), over.Elem());
      break;
    case sr::Kind::Record:
      for (std::size_t i = 0; i < out.NumFields(); ++i) Revert(out.Field(i), loaded.Field(i), base.Field(i), over.Field(i));
      return;
    case sr::Kind::Map: {
      std::vector<sr::AnyValue> added_by_override;
      for (auto& [key, value] : out.Entries()) {
        sr::AnyRef given = over.MapGet(key);
        sr::AnyRef was = loaded.MapGet(key);
        if (!given.Valid() || !was.Valid()) continue;  // the caller's own entry, or the shared file's
        sr::AnyRef shared = base.MapGet(key);
        if (shared.Valid()) Revert(value, was, shared, given);
        else if (SameValue(value, was)) added_by_override.push_back(key.Copy());
      }
      for (auto& key : added_by_override) out.MapDelete(key.Ref());
      return;
    }
    default:
      break;
  }
  if (SameValue(out, loaded)) (void)out.Set(base);
}

support::Result<Workflow> Parse(std::string_view path, std::string_view data, std::string_view name) {
  Workflow w;
  if (auto err = yamlfile::Decode(path, data, w)) return std::unexpected(support::Errorf("failed to unmarshal %s: %w", name, err));
  return w;
}

// The workflow and its override as they are on disk now (the override absent when missing).
struct OnDisk {
  Workflow base;
  Workflow merged;
  LocalOverride over;
};
support::Result<OnDisk> ReadBoth(fs::FS& files, const std::string& path, std::string_view data) {
  auto base = Parse(path, data, "workflow.yaml");
  if (!base) return std::unexpected(base.error());
  OnDisk d{*base, *base, {}};
  const std::string local_path = LocalOverridePath(path);
  auto local = fs::ReadRegularFile(files, local_path);
  if (!local) {
    if (support::Is(local.error(), fs::ErrNotExist)) return d;
    return std::unexpected(support::Errorf("failed to read workflow.local.yaml: %w", local.error()));
  }
  auto over = Parse(local_path, *local, "workflow.local.yaml");
  if (!over) return std::unexpected(over.error());
  d.merged.Merge(*over);
  d.over = LocalOverride(std::make_shared<const Workflow>(std::move(*over)));
  return d;
}

// Credential fields of the records, as (key path, text) pairs to blank.
void CollectCredentials(Workflow& w, std::vector<std::pair<std::string, std::string*>>& out) {
  auto doc = [&](const std::string& at, Document& d) {
    if (d.Auth) out.emplace_back(at + ".authSecret", &d.Auth->Secret);
  };
  for (auto& [name, source] : w.Sources) {
    const std::string at = "workflow.sources." + name;
    for (std::size_t i = 0; i < source.Inputs.size(); ++i) doc(at + ".inputs[" + std::to_string(i) + "]", source.Inputs[i]);
    for (std::size_t i = 0; i < source.Overlays.size(); ++i)
      if (source.Overlays[i].Document) doc(at + ".overlays[" + std::to_string(i) + "]", *source.Overlays[i].Document);
  }
  for (auto& [name, target] : w.Targets) {
    if (!target.Publishing) continue;
    Publishing& p = *target.Publishing;
    const std::string at = "workflow.targets." + name + ".publish.";
    if (p.NPM) out.emplace_back(at + "npm.token", &p.NPM->Token);
    if (p.PyPi) out.emplace_back(at + "pypi.token", &p.PyPi->Token);
    if (p.Packagist) out.emplace_back(at + "packagist.token", &p.Packagist->Token);
    if (p.Java) {
      out.emplace_back(at + "java.ossrhPassword", &p.Java->OSSHRPassword);
      out.emplace_back(at + "java.gpgSecretKey", &p.Java->GPGSecretKey);
      out.emplace_back(at + "java.gpgPassPhrase", &p.Java->GPGPassPhrase);
    }
    if (p.RubyGems) out.emplace_back(at + "rubygems.token", &p.RubyGems->Token);
    if (p.Nuget) out.emplace_back(at + "nuget.apiKey", &p.Nuget->APIKey);
    if (p.CLI) {
      out.emplace_back(at + "cli.gpgPrivateKey", &p.CLI->GPGPrivateKey);
      out.emplace_back(at + "cli.gpgPassPhrase", &p.CLI->GPGPassPhrase);
    }
    if (p.Terraform) {
      out.emplace_back(at + "terraform.gpgPrivateKey", &p.Terraform->GPGPrivateKey);
      out.emplace_back(at + "terraform.gpgPassPhrase", &p.Terraform->GPGPassPhrase);
    }
    if (p.MCPRegistry) out.emplace_back(at + "mcpRegistry.token", &p.MCPRegistry->Token);
  }
}

// A location as a committed lock file may keep it: the user information of a URL and the values
// of its query (where signed tokens travel) replaced by a fixed marker, so that the text is the
// same on every run; anything else as it is.
std::string MaskedLocation(const std::string& location) {
  auto u = support::url::Parse(location);
  if (!u || !u->HasAuthority) return location;
  if (!u->HasUserInfo && !u->HasQuery) return location;
  if (u->HasUserInfo) u->UserInfo = "REDACTED";
  return support::http::RedactQueryValues(u->String());
}

// Every document location of the workflow, masked.
void MaskLocations(Workflow& w) {
  auto mask = [](Document& d) { d.Location = LocationString(MaskedLocation(d.Location.str())); };
  for (auto& [name, source] : w.Sources) {
    for (Document& d : source.Inputs) mask(d);
    for (auto& overlay : source.Overlays)
      if (overlay.Document) mask(*overlay.Document);
  }
}

}  // namespace

std::string LocalOverridePath(std::string_view workflowPath) {
  std::string dir = fs::Dir(workflowPath);
  std::string name = fs::Base(workflowPath);
  if (auto at = name.find("workflow.yaml"); at != std::string::npos) name.replace(at, 13, "workflow.local.yaml");
  return fs::Join(dir, name);
}

void Workflow::Merge(const Workflow& override) { MergeValue(sr::AnyRef::Of(*this), sr::AnyRef::Of(override)); }

support::Result<Loaded> Load(std::string_view dir, fs::FS* given) {
  auto found = FindExisting(dir, "workflow.yaml", given);
  if (!found) return std::unexpected(found.error());
  auto both = ReadBoth(Files(given), found->Path, found->Data);
  if (!both) return std::unexpected(both.error());
  both->merged.LocalOverride = both->over;
  return Loaded{std::move(both->merged), found->Path};
}

support::Result<Loaded> LoadShared(std::string_view dir, fs::FS* given) {
  auto found = FindExisting(dir, "workflow.yaml", given);
  if (!found) return std::unexpected(found.error());
  auto base = Parse(found->Path, found->Data, "workflow.yaml");
  if (!base) return std::unexpected(base.error());
  return Loaded{std::move(*base), found->Path};
}

support::Error Save(std::string_view dir, const Workflow& workflow, fs::FS* given) {
  if (auto node = sr::EncodeNode(workflow); !node) return support::Errorf("failed to marshal workflow: %w", node.error());
  fs::FS& files = Files(given);
  std::string path = DefaultPath(dir, "workflow.yaml");
  std::optional<std::string> existing;
  Workflow effective = workflow;
  if (auto found = Find(dir, "workflow.yaml", given)) {
    path = found->Path;
    existing = found->Data;
    // What Load would give now. A file that no longer reads is not overwritten: its text
    // (and what the override would keep out of it) cannot be told apart from the caller's.
    auto both = ReadBoth(files, path, found->Data);
    if (!both) return both.error();
    // What this workflow took from the override when it was loaded stays out, also when the
    // override changed or went since.
    if (workflow.LocalOverride) {
      Workflow loaded = both->base;
      loaded.Merge(*workflow.LocalOverride.get());
      Revert(sr::AnyRef::Of(effective), sr::AnyRef::Of(loaded), sr::AnyRef::Of(both->base),
             sr::AnyRef::Of(*workflow.LocalOverride.get()));
    }
  } else if (!support::Is(found.error(), fs::ErrNotExist)) {
    return found.error();
  }
  auto bytes = yamlfile::Encode(existing, sr::AnyRef::Of(effective), kIndent);
  if (!bytes) return support::Errorf("failed to marshal workflow: %w", bytes.error());
  if (existing && *existing == *bytes) return {};
  if (auto err = files.WriteFileAtomic(path, *bytes, kMode)) return support::Errorf("failed to write workflow.yaml: %w", err);
  return {};
}

support::Result<LockFile> LoadLockfile(std::string_view dir, fs::FS* given) {
  auto found = FindExisting(dir, "workflow.lock", given);
  if (!found) return std::unexpected(found.error());
  LockFile lock;
  if (auto err = yamlfile::Decode(found->Path, found->Data, lock)) {
    return std::unexpected(support::Errorf("failed to unmarshal workflow.lock: %w", err));
  }
  return lock;
}

namespace {

// The lock of `path` on disk (nothing on an in-memory file system, which no other process
// shares), with what an interrupted save left beside the file removed.
support::Result<std::optional<fs::FileLock>> LockForSave(const std::string& path, fs::FS* given) {
  if (given && given != &fs::OS()) return std::optional<fs::FileLock>();
  auto [ctx, cancel] = support::WithTimeout(support::Context(), std::chrono::seconds(60));
  auto held = fs::FileLock::Acquire(ctx, path);
  cancel();
  if (!held) return std::unexpected(support::Errorf("failed to lock workflow.lock: %w", held.error()));
  fs::RemoveStaleTemporaries(path);
  return std::optional<fs::FileLock>(std::move(*held));
}

support::Result<std::string> LockfilePath(std::string_view dir, fs::FS* given) {
  std::string path = DefaultPath(dir, "workflow.lock");
  if (auto found = Find(dir, "workflow.lock", given)) path = found->Path;
  else if (!support::Is(found.error(), fs::ErrNotExist)) return std::unexpected(found.error());
  return path;
}

support::Result<std::vector<std::string>> WriteLockfile(const std::string& path, const LockFile& lock, fs::FS* given) {
  LockFile safe = lock;
  MaskLocations(safe.Workflow);
  std::vector<std::pair<std::string, std::string*>> credentials;
  CollectCredentials(safe.Workflow, credentials);
  std::vector<std::string> blanked;
  for (auto& [at, value] : credentials) {
    if (value->empty() || !validateSecret(*value)) continue;
    value->clear();
    blanked.push_back(at);
  }
  auto node = sr::EncodeNode(safe);
  if (!node) return std::unexpected(support::Errorf("failed to marshal workflow lockfile: %w", node.error()));
  auto bytes = support::yaml::Emit(**node, {.Indent = kIndent});
  if (!bytes) return std::unexpected(support::Errorf("failed to marshal workflow lockfile: %w", bytes.error()));
  if (auto err = Files(given).WriteFileAtomic(path, *bytes, kMode)) {
    return std::unexpected(support::Errorf("failed to write workflow.lock: %w", err));
  }
  return blanked;
}

}  // namespace

support::Result<std::vector<std::string>> UpdateLockfile(std::string_view dir,
                                                         const std::function<support::Error(LockFile&)>& change,
                                                         fs::FS* given) {
  auto path = LockfilePath(dir, given);
  if (!path) return std::unexpected(path.error());
  auto held = LockForSave(*path, given);
  if (!held) return std::unexpected(held.error());
  LockFile lock;
  auto current = yamlfile::ReadExisting(Files(given), *path);
  if (!current) return std::unexpected(support::Errorf("failed to read workflow.lock: %w", current.error()));
  if (*current) {
    if (auto err = yamlfile::Decode(*path, **current, lock)) {
      return std::unexpected(support::Errorf("failed to unmarshal workflow.lock: %w", err));
    }
  }
  if (support::Error err = change(lock)) return std::unexpected(err);
  return WriteLockfile(*path, lock, given);
}

}  // namespace config::workflow
