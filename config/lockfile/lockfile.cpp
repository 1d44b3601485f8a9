#include "config/lockfile/lockfile.h"

#include <random>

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

}  // namespace config::lockfile
