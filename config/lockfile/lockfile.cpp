#include "config/lockfile/lockfile.h"

#include <concepts>
#include <random>
#include <type_traits>
#include <vector>

#include "openapi/sequencedmap/map_impl.h"
#include "support/reflect/codec.h"
#include "support/text/uuid.h"
#include "support/yaml/yaml.h"

template class openapi::sequencedmap::Map<std::string, config::lockfile::TrackedFile>;
template class openapi::sequencedmap::Map<std::string, config::lockfile::OperationExamples>;
template class openapi::sequencedmap::Map<
    std::string, std::shared_ptr<openapi::sequencedmap::Map<std::string, config::lockfile::OperationExamples>>>;
template class openapi::sequencedmap::Map<std::string, std::shared_ptr<openapi::sequencedmap::Map<std::string, support::yaml::NodePtr>>>;

namespace config::lockfile {

VANTOREL_RECORD(Management, "lockfile.Management", VANTOREL_FIELD(DocChecksum, "yaml:docChecksum,omitempty"),
                VANTOREL_FIELD(DocVersion, "yaml:docVersion,omitempty"),
                VANTOREL_FIELD(VantorelVersion, "yaml:vantorelVersion,omitempty"),
                VANTOREL_FIELD(GenerationVersion, "yaml:generationVersion,omitempty"),
                VANTOREL_FIELD(ReleaseVersion, "yaml:releaseVersion,omitempty"),
                VANTOREL_FIELD(ConfigChecksum, "yaml:configChecksum,omitempty"),
                VANTOREL_FIELD(RepoURL, "yaml:repoURL,omitempty"),
                VANTOREL_FIELD(RepoSubDirectory, "yaml:repoSubDirectory,omitempty"),
                VANTOREL_FIELD(InstallationURL, "yaml:installationURL,omitempty"),
                VANTOREL_FIELD(Published, "yaml:published,omitempty"),
                VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));
VANTOREL_RECORD(PersistentEdits, "lockfile.PersistentEdits", VANTOREL_FIELD(GenerationID, "yaml:generation_id,omitempty"),
                VANTOREL_FIELD(PristineCommitHash, "yaml:pristine_commit_hash,omitempty"),
                VANTOREL_FIELD(PristineTreeHash, "yaml:pristine_tree_hash,omitempty"));
VANTOREL_RECORD(TrackedFile, "lockfile.TrackedFile", VANTOREL_FIELD(ID, "yaml:id,omitempty"),
                VANTOREL_FIELD(LastWriteChecksum, "yaml:last_write_checksum,omitempty"),
                VANTOREL_FIELD(PristineGitObject, "yaml:pristine_git_object,omitempty"),
                VANTOREL_FIELD(Deleted, "yaml:deleted,omitempty"), VANTOREL_FIELD(MovedTo, "yaml:moved_to,omitempty"),
                VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"));
VANTOREL_RECORD(ParameterExamples, "lockfile.ParameterExamples", VANTOREL_FIELD(Path, "yaml:path,omitempty"),
                VANTOREL_FIELD(Query, "yaml:query,omitempty"), VANTOREL_FIELD(Header, "yaml:header,omitempty"));
VANTOREL_RECORD(OperationExamples, "lockfile.OperationExamples", VANTOREL_FIELD(Parameters, "yaml:parameters,omitempty"),
                VANTOREL_FIELD(RequestBody, "yaml:requestBody,omitempty"),
                VANTOREL_FIELD(Responses, "yaml:responses,omitempty"));
VANTOREL_RECORD(LockFile, "lockfile.LockFile", VANTOREL_FIELD(LockVersion, "yaml:lockVersion"), VANTOREL_FIELD(ID, "yaml:id"),
                VANTOREL_FIELD(Management, "yaml:management"),
                VANTOREL_FIELD(PersistentEdits, "yaml:persistentEdits,omitempty"),
                VANTOREL_FIELD(Features, "yaml:features,omitempty"),
                VANTOREL_FIELD(TrackedFiles, "yaml:trackedFiles,omitempty"),
                VANTOREL_FIELD(Examples, "yaml:examples,omitempty"),
                VANTOREL_FIELD(ExamplesVersion, "yaml:examplesVersion,omitempty"),
                VANTOREL_FIELD(GeneratedTests, "yaml:generatedTests,omitempty"),
                VANTOREL_FIELD(AdditionalProperties, "yaml:,inline"),
                VANTOREL_FIELD(ReleaseNotes, "yaml:releaseNotes,omitempty"));

namespace {

std::string RandomID() {
  if (auto id = support::text::NewUUIDv4()) return id->String();
  // No random source from the library: a version-4 identifier from the standard one.
  support::text::UUID u;
  std::random_device rd;
  for (auto& b : u.Bytes) b = static_cast<std::uint8_t>(rd());
  u.Bytes[6] = static_cast<std::uint8_t>((u.Bytes[6] & 0x0F) | 0x40);
  u.Bytes[8] = static_cast<std::uint8_t>((u.Bytes[8] & 0x3F) | 0x80);
  return u.String();
}

}  // namespace

std::function<std::string()> GenerateID = &RandomID;

std::shared_ptr<LockFile> New() {
  auto lock = std::make_shared<LockFile>();
  lock->LockVersion = "2.0.0";
  lock->ID = GenerateID();
  lock->TrackedFiles = std::make_shared<lockfile::TrackedFiles>();
  lock->TrackedFiles->Init();
  return lock;
}

namespace lockfile_load_detail {

support::yaml::NodePtr NullNode(const support::yaml::Node& at) {
  auto n = std::make_shared<support::yaml::Node>();
  n->Kind = support::yaml::Kind::Scalar;
  n->Tag = "!!null";
  n->Value = "null";
  n->Line = at.Line;
  n->Column = at.Column;
  return n;
}

const support::yaml::Node* Target(const support::yaml::Node* n) {
  while (n && n->Kind == support::yaml::Kind::Alias) n = n->Alias().get();
  return n;
}

// The stored examples are data the generator writes and reads back; one operation's entry
// that does not read as examples must not make the whole file unreadable. Such an entry (or a
// whole `examples` value that is no mapping) is read as null, which the example step ignores
// with a warning.
void NullUnreadableExamples(support::yaml::Node& doc) {
  support::yaml::Node* top = doc.Kind == support::yaml::Kind::Document && !doc.Content.empty() ? doc.Content[0].get()
                                                                                                 : &doc;
  if (!top || top->Kind != support::yaml::Kind::Mapping) return;
  for (std::size_t i = 0; i + 1 < top->Content.size(); i += 2) {
    const support::yaml::Node* key = top->Content[i].get();
    if (!key || key->Kind != support::yaml::Kind::Scalar || key->Value != "examples") continue;
    support::yaml::NodePtr& value = top->Content[i + 1];
    const support::yaml::Node* target = Target(value.get());
    if (!target || (target->Kind == support::yaml::Kind::Scalar && target->Tag == "!!null")) continue;
    if (target->Kind != support::yaml::Kind::Mapping) {
      value = NullNode(*value);
      continue;
    }
    // A mapping reached through an alias is shared with its anchor: edit a copy of it.
    if (target != value.get()) value = std::make_shared<support::yaml::Node>(*target);
    for (std::size_t j = 0; j + 1 < value->Content.size(); j += 2) {
      support::yaml::NodePtr& entry = value->Content[j + 1];
      if (!entry) continue;
      ExampleMap probe;
      if (support::reflect::DecodeNode(*entry, probe)) entry = NullNode(*entry);
    }
  }
}

}  // namespace lockfile_load_detail

support::Result<std::shared_ptr<LockFile>> Load(std::string_view data) {
  auto lock = std::make_shared<LockFile>();
  auto doc = support::yaml::Parse(data);
  if (!doc) return std::unexpected(support::Errorf("could not unmarshal lockfile: %w", doc.error()));
  lockfile_load_detail::NullUnreadableExamples(**doc);
  if (auto err = support::reflect::DecodeNode(**doc, *lock)) {
    return std::unexpected(support::Errorf("could not unmarshal lockfile: %w", err));
  }
  if (!lock->TrackedFiles) {
    lock->TrackedFiles = std::make_shared<lockfile::TrackedFiles>();
    lock->TrackedFiles->Init();
  }
  return lock;
}

support::Result<std::string> Marshal(const LockFile& lock) {
  auto node = support::reflect::EncodeNode(lock);
  if (!node) return std::unexpected(node.error());
  return support::yaml::Emit(**node, {.Indent = 2});
}

support::Result<std::shared_ptr<LockFile>> Clone(const LockFile& lock) {
  auto text = Marshal(lock);
  if (!text) return std::unexpected(text.error());
  return Load(*text);
}

namespace {

bool Same(const YamlValue& a, const YamlValue& b);

// Records compare field by field; shared values by what they hold.
template <class T>
bool Same(const T& a, const T& b) {
  if constexpr (requires { a.get(); *a; }) {
    if (!a || !b) return !a && !b;
    return a == b || Same(*a, *b);
  } else if constexpr (std::equality_comparable<T>) {
    return a == b;
  } else {
    return support::reflect::DeepEqual(support::reflect::AnyRef::Of(const_cast<T&>(a)),
                                       support::reflect::AnyRef::Of(const_cast<T&>(b)));
  }
}

bool Same(const YamlValue& a, const YamlValue& b) {
  if (!a || !b) return !a && !b;
  if (a == b) return true;
  auto ta = support::yaml::Emit(*a);
  auto tb = support::yaml::Emit(*b);
  return ta && tb && *ta == *tb;
}

template <class T>
void Field(const T& base, const T& mine, T& current) {
  if (!Same(base, mine)) current = mine;
}

// std::map collections, entry by entry.
template <class V>
void Entries(const std::map<std::string, V>& base, const std::map<std::string, V>& mine, std::map<std::string, V>& current) {
  for (const auto& [key, value] : mine) {
    auto was = base.find(key);
    if (was == base.end() || !Same(was->second, value)) current[key] = value;
  }
  for (const auto& [key, value] : base) {
    if (!mine.contains(key)) current.erase(key);
  }
}

// Ordered-map collections, entry by entry; a collection `mine` dropped as a whole goes too.
template <class V>
void Entries(const std::shared_ptr<seq::Map<std::string, V>>& base, const std::shared_ptr<seq::Map<std::string, V>>& mine,
             std::shared_ptr<seq::Map<std::string, V>>& current) {
  if (!mine) {
    if (base) current = nullptr;
    return;
  }
  if (!current) {
    current = std::make_shared<seq::Map<std::string, V>>();
    current->Init();
  }
  mine->All()([&](const std::string& key, const V& value) {
    auto [was, found] = seq::Get(base.get(), key);
    if (!found || !Same(was, value)) current->Set(key, value);
    return true;
  });
  if (base) {
    std::vector<std::string> gone;
    base->All()([&](const std::string& key, const V&) {
      if (!mine->Has(key)) gone.push_back(key);
      return true;
    });
    for (const std::string& key : gone) current->Delete(key);
  }
}

}  // namespace

void ApplyChanges(const LockFile& base, const LockFile& mine, LockFile& current) {
  Field(base.LockVersion, mine.LockVersion, current.LockVersion);
  Field(base.ID, mine.ID, current.ID);
  const Management& bm = base.Management;
  const Management& mm = mine.Management;
  Management& cm = current.Management;
  Field(bm.DocChecksum, mm.DocChecksum, cm.DocChecksum);
  Field(bm.DocVersion, mm.DocVersion, cm.DocVersion);
  Field(bm.VantorelVersion, mm.VantorelVersion, cm.VantorelVersion);
  Field(bm.GenerationVersion, mm.GenerationVersion, cm.GenerationVersion);
  Field(bm.ReleaseVersion, mm.ReleaseVersion, cm.ReleaseVersion);
  Field(bm.ConfigChecksum, mm.ConfigChecksum, cm.ConfigChecksum);
  Field(bm.RepoURL, mm.RepoURL, cm.RepoURL);
  Field(bm.RepoSubDirectory, mm.RepoSubDirectory, cm.RepoSubDirectory);
  Field(bm.InstallationURL, mm.InstallationURL, cm.InstallationURL);
  Field(bm.Published, mm.Published, cm.Published);
  Entries(bm.AdditionalProperties, mm.AdditionalProperties, cm.AdditionalProperties);
  if (!Same(base.PersistentEdits, mine.PersistentEdits)) {
    current.PersistentEdits = mine.PersistentEdits ? std::make_shared<PersistentEdits>(*mine.PersistentEdits) : nullptr;
  }
  Entries(base.Features, mine.Features, current.Features);
  Entries(base.TrackedFiles, mine.TrackedFiles, current.TrackedFiles);
  Entries(base.Examples, mine.Examples, current.Examples);
  Field(base.ExamplesVersion, mine.ExamplesVersion, current.ExamplesVersion);
  Entries(base.GeneratedTests, mine.GeneratedTests, current.GeneratedTests);
  Entries(base.AdditionalProperties, mine.AdditionalProperties, current.AdditionalProperties);
  Field(base.ReleaseNotes, mine.ReleaseNotes, current.ReleaseNotes);
}

}  // namespace config::lockfile
