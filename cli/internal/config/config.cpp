#include "cli/internal/config/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <cstdlib>

#include "support/fs/fs.h"
#include "support/term/term.h"
#include "support/yaml/node.h"
#include "support/yaml/yaml.h"

namespace cli::config {
namespace {

namespace fs = support::fs;
namespace yaml = support::yaml;

constexpr std::string_view kAPIKey = "vantorel_api_key";
constexpr std::string_view kWorkspaceID = "vantorel_workspace_id";
constexpr std::string_view kCustomerID = "vantorel_customer_id";
constexpr std::string_view kStudioSecret = "vantorel_studio_secret";
constexpr std::string_view kWorkspaceKeys = "workspace_api_keys";
constexpr std::string_view kSelf = "self";

// The one store: the file's document (its top mapping holds the keys), where it lives, and
// whether the file existed when it was read.
struct Store {
  yaml::NodePtr doc;
  std::string dir;
  std::string path;
  bool fileExisted = false;
};

Store& TheStore() {
  static Store s;
  return s;
}

yaml::NodePtr NewMapping() {
  auto m = std::make_shared<yaml::Node>();
  m->Kind = yaml::Kind::Mapping;
  m->Tag = "!!map";
  return m;
}

yaml::NodePtr NewText(std::string_view v) {
  auto n = std::make_shared<yaml::Node>();
  n->Kind = yaml::Kind::Scalar;
  n->Tag = "!!str";
  n->Value = std::string(v);
  return n;
}

yaml::Node& Top() {
  Store& s = TheStore();
  if (!s.doc) {
    s.doc = std::make_shared<yaml::Node>();
    s.doc->Kind = yaml::Kind::Document;
  }
  if (s.doc->Content.empty() || s.doc->Content[0]->Kind != yaml::Kind::Mapping) {
    s.doc->Content.assign(1, NewMapping());
  }
  return *s.doc->Content[0];
}

// The value node of `key` in a mapping, or null.
yaml::NodePtr* Find(yaml::Node& m, std::string_view key) {
  for (std::size_t i = 0; i + 1 < m.Content.size(); i += 2) {
    const yaml::Node* k = yaml::ResolveAlias(m.Content[i].get());
    if (k && k->Kind == yaml::Kind::Scalar && k->Value == key) return &m.Content[i + 1];
  }
  return nullptr;
}

std::string Text(const yaml::NodePtr* v) {
  if (!v) return {};
  const yaml::Node* n = yaml::ResolveAlias(v->get());
  if (!n || n->Kind != yaml::Kind::Scalar || n->Tag == "!!null") return {};
  return n->Value;
}

void Set(yaml::Node& m, std::string_view key, yaml::NodePtr value) {
  if (yaml::NodePtr* v = Find(m, key)) {
    // Keep the comment written after the old value.
    value->SetLineComment((*v)->LineComment());
    *v = std::move(value);
    return;
  }
  m.Content.push_back(NewText(key));
  m.Content.push_back(std::move(value));
}

void SetText(std::string_view key, std::string_view value) { Set(Top(), key, NewText(value)); }

std::string WorkspaceKey(std::string_view org, std::string_view ws) {
  std::string k(org);
  k += '@';
  k += ws;
  return k;
}

support::Result<std::string> HomeDir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::unexpected(support::New("$HOME is not defined"));
  return std::string(home);
}

// Creates `path` holding `text` (mode 0600), failing with ErrExist when something stands there
// already, even if it appeared a moment ago: the content goes to a temporary file beside it,
// which is then renamed (or linked) to the final name in a way that never replaces an entry,
// so readers see no file or a whole one.
support::Error CreateNew(const std::string& path, std::string_view text) {
  const std::string dir = fs::Dir(path);
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    tmp = dir + "/.config.yaml." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".tmp";
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) return fs::MakePathError("open", path, errno);
  }
  int code = 0;
  for (std::string_view rest = text; code == 0 && !rest.empty();) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) code = n < 0 ? errno : EIO;
    else rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (code == 0 && ::fsync(fd) != 0) code = errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  bool moved = false;
  if (code == 0) {
    moved = ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
    if (!moved) code = errno;
    // File systems that cannot rename without replacing can still link without replacing.
    if (code == EINVAL || code == ENOSYS || code == ENOTSUP) code = ::link(tmp.c_str(), path.c_str()) != 0 ? errno : 0;
  }
  if (!moved) ::unlink(tmp.c_str());
  if (code == EEXIST) return fs::MakePathError("open", path, support::Errorf("%w", fs::ErrExist));
  if (code != 0) return fs::MakePathError("write", path, code);
  // Make the new name durable; a folder that cannot be synced still holds the file.
  if (const int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirfd >= 0) {
    ::fsync(dirfd);
    ::close(dirfd);
  }
  return {};
}

support::Error Save() {
  Store& s = TheStore();
  if (s.dir.empty()) return support::New("user configuration not loaded");
  if (support::Error err = fs::OS().MkdirAll(s.dir, 0700)) return err;
  Top();
  auto text = yaml::Emit(*s.doc);
  if (!text) return text.error();
  if (!s.fileExisted) {
    // First save: create config.yaml, but never over a file another run created meanwhile.
    if (support::Error err = CreateNew(s.path, *text)) return err;
    s.fileExisted = true;
    return {};
  }
  // The replacement keeps the mode of the file it replaces: tighten an older file first, so
  // the new content is never readable by others, not even for a moment. A link (the file kept
  // in a dotfiles checkout) is written through, so it is the file it leads to that counts.
  if (auto info = fs::OS().Stat(s.path); info && info->IsRegular() && (info->Mode & 0777) != 0600) {
    if (::chmod(s.path.c_str(), 0600) != 0) return fs::MakePathError("chmod", s.path, errno);
  }
  return fs::OS().WriteFileAtomic(s.path, *text, 0600);
}

}  // namespace

support::Error Load() {
  auto home = HomeDir();
  if (!home) return home.error();
  Store fresh;
  fresh.dir = fs::Join(*home, ".vantorel");
  fresh.path = fs::Join(fresh.dir, "config.yaml");
  for (std::string_view name : {"config.yaml", "config.yml", "config"}) {
    std::string path = fs::Join(fresh.dir, name);
    auto info = fs::OS().Stat(path);
    if (!info || info->IsDir()) continue;
    auto data = fs::OS().ReadFile(path);
    if (!data) return data.error();
    auto doc = yaml::Parse(*data);
    if (!doc) return support::Errorf("read user configuration %s: %w", path, doc.error());
    const yaml::Node& d = **doc;
    if (!d.Content.empty()) {
      const yaml::Node* top = yaml::ResolveAlias(d.Content[0].get());
      bool empty = top && top->Kind == yaml::Kind::Scalar && top->Tag == "!!null";
      if (!top || (top->Kind != yaml::Kind::Mapping && !empty)) {
        return support::Errorf("read user configuration %s: not a mapping", path);
      }
    }
    fresh.doc = *doc;
    fresh.path = path;
    fresh.fileExisted = true;
    break;
  }
  TheStore() = std::move(fresh);
  return {};
}

std::string ConfigPath() { return TheStore().path; }

std::string GetString(std::string_view key) { return Text(Find(Top(), key)); }

std::string GetVantorelAPIKey() {
  const char* env = std::getenv("VANTOREL_API_KEY");
  if (env != nullptr && *env != '\0') return env;
  return GetString(kAPIKey);
}

std::string GetWorkspaceAPIKey(std::string_view orgSlug, std::string_view workspaceSlug) {
  yaml::NodePtr* keys = Find(Top(), kWorkspaceKeys);
  if (!keys || (*keys)->Kind != yaml::Kind::Mapping) return {};
  return Text(Find(**keys, WorkspaceKey(orgSlug, workspaceSlug)));
}

support::Error SetWorkspaceAPIKey(std::string_view orgSlug, std::string_view workspaceSlug, std::string_view key) {
  yaml::NodePtr* keys = Find(Top(), kWorkspaceKeys);
  if (!keys || (*keys)->Kind != yaml::Kind::Mapping) {
    Set(Top(), kWorkspaceKeys, NewMapping());
    keys = Find(Top(), kWorkspaceKeys);
  }
  Set(**keys, WorkspaceKey(orgSlug, workspaceSlug), NewText(key));
  return Save();
}

std::vector<std::string> GetAuthenticatedWorkspaces() {
  std::vector<std::string> out;
  yaml::NodePtr* keys = Find(Top(), kWorkspaceKeys);
  if (!keys || (*keys)->Kind != yaml::Kind::Mapping) return out;
  for (std::size_t i = 0; i + 1 < (*keys)->Content.size(); i += 2) out.push_back((*keys)->Content[i]->Value);
  return out;
}

support::Error SetStudioSecret(std::string_view secret) {
  SetText(kStudioSecret, secret);
  return Save();
}

support::Error SetVantorelAPIKey(std::string_view key) {
  SetText(kAPIKey, key);
  return Save();
}

support::Error ClearVantorelAuthInfo() {
  SetText(kAPIKey, "");
  SetText(kWorkspaceID, "");
  SetText(kCustomerID, "");
  SetText(kStudioSecret, "");
  return Save();
}

support::Error SetVantorelAuthInfo(const SessionSlugs& session, std::string_view key, std::string_view workspaceId,
                                   std::string_view customerId) {
  if (GetString(kWorkspaceID) != kSelf) {
    SetText(kAPIKey, key);
    SetText(kWorkspaceID, workspaceId);
    SetText(kCustomerID, customerId);
  } else if (workspaceId != kSelf) {
    std::string notice =
        support::term::Style()
            .Italic()
            .Render(
                "Keeping vantorel-self as default workspace. New workspace will still be usable as a registry source. "
                "Logout first if you want to change default workspaces") +
        "\n\n";
    for (std::string_view rest = notice; !rest.empty();) {
      ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  return SetWorkspaceAPIKey(session.OrganizationSlug, session.WorkspaceSlug, key);
}

}  // namespace cli::config
