/*
 * Keeps named profiles (key, address, organization, projects, default project) in one JSON file,
 * together with the name of the current one. Reading goes from loadConfig through DecodeConfig to
 * a Config, from which Load and LoadByName copy a single profile. Changes load the whole Config,
 * alter it in memory and pass it to Save, which encodes it and replaces the file. DecodeConfig
 * takes in only the keys it knows and EncodeConfig writes only those, so other keys in the file
 * are gone after the next save.
 */
#include "tool-platform/cli/internal/profile/profile.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "support/format.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/json/json.h"
#include "tool-platform/cli/internal/files/files.h"

namespace tool_platform::cli::profile {

using nlohmann::json;

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An exact key wins; otherwise the first key that matches without regard to letter case is taken,
// so "Current" is found for "current". obj must be a JSON object, which the callers check first.
// The result points into obj and is valid only as long as obj is.
const json* Member(const json& obj, std::string_view key) {
  if (auto it = obj.find(std::string(key)); it != obj.end()) return &*it;
  std::string lower = Lower(key);
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (Lower(it.key()) == lower) return &*it;
  return nullptr;
}

// A missing or null member is no error and leaves out as it was, so fields keep their defaults.
// Another type, such as a number, is refused.
support::Error Text(const json& obj, std::string_view key, std::string& out) {
  const json* v = Member(obj, key);
  if (!v || v->is_null()) return {};
  if (!v->is_string()) return support::Errorf("json: cannot unmarshal %s into field %s of type string", v->type_name(), key);
  out = v->get<std::string>();
  return {};
}

// Reads an organization or a project, which share the fields ID, Name and Slug. JSON null becomes
// a null pointer, so code that walks the projects has to expect null entries.
template <class T>
support::Result<std::shared_ptr<T>> Named(const json& v, std::string_view what) {
  if (v.is_null()) return nullptr;
  if (!v.is_object()) return std::unexpected(support::Errorf("json: cannot unmarshal %s into %s", v.type_name(), what));
  auto out = std::make_shared<T>();
  for (auto [key, field] : {std::pair{"ID", &out->ID}, std::pair{"Name", &out->Name}, std::pair{"Slug", &out->Slug}})
    if (auto err = Text(v, key, *field)) return std::unexpected(err);
  return out;
}

// Leaves Name empty, since the name is the key in the profiles map and not a field of the entry;
// Load and LoadByName fill it in.
support::Result<Profile> ProfileFrom(const json& v) {
  Profile p;
  if (!v.is_object()) return std::unexpected(support::Errorf("json: cannot unmarshal %s into Profile", v.type_name()));
  for (auto [key, field] : {std::pair{"secret", &p.Secret}, std::pair{"defaultProjectSlug", &p.DefaultProjectSlug},
                            std::pair{"apiUrl", &p.APIUrl}})
    if (auto err = Text(v, key, *field)) return std::unexpected(err);
  if (const json* org = Member(v, "org")) {
    auto o = Named<keys::ValidateKeyOrganization>(*org, "ValidateKeyOrganization");
    if (!o) return std::unexpected(o.error());
    p.Org = *o;
  }
  // Missing or null projects leave the optional empty, while [] gives an empty list. EncodeConfig
  // keeps the two apart as null and [].
  if (const json* projects = Member(v, "projects"); projects && !projects->is_null()) {
    if (!projects->is_array())
      return std::unexpected(support::Errorf("json: cannot unmarshal %s into []ValidateKeyProject", projects->type_name()));
    p.Projects.emplace();
    for (const json& e : *projects) {
      auto pr = Named<keys::ValidateKeyProject>(e, "ValidateKeyProject");
      if (!pr) return std::unexpected(pr.error());
      p.Projects->push_back(*pr);
    }
  }
  return p;
}

template <class T>
void WriteNamed(support::json::Writer& w, const std::shared_ptr<T>& v) {
  if (!v) {
    w.Null();
    return;
  }
  w.BeginObject().Key("ID").String(v->ID).Key("Name").String(v->Name).Key("Slug").String(v->Slug).EndObject();
}

// Reads the file; none when it does not exist.
support::Result<std::optional<Config>> loadConfig(std::string_view path) {
  std::string clean = support::fs::Clean(path);
  auto text = support::fs::ReadRegularFile(support::fs::OS(), clean, kMaxProfileBytes);
  // Only a file that does not exist counts as "no configuration". Other read errors are passed on,
  // so that loadOrCreateConfig does not start from an empty Config and overwrite a file it could
  // not read.
  if (!text) {
    if (support::Is(text.error(), support::fs::ErrNotExist)) return std::optional<Config>();
    return std::unexpected(support::Errorf("failed to read profile file: %w", text.error()));
  }
  auto cfg = DecodeConfig(*text);
  if (!cfg) return std::unexpected(support::Errorf("failed to parse profile file: %w", cfg.error()));
  return std::optional<Config>(std::move(*cfg));
}

// The returned Config has a profiles map even when the file is missing or holds null there, and
// UpdateOrCreate relies on that when it writes its entry.
support::Result<Config> loadOrCreateConfig(std::string_view path) {
  auto cfg = loadConfig(path);
  if (!cfg) return std::unexpected(cfg.error());
  Config out = *cfg ? std::move(**cfg) : Config{};
  if (!out.Profiles) out.Profiles.emplace();
  return out;
}

// The pointer leads into cfg, so callers copy what they need before they change the map or let cfg
// go.
const Profile* Entry(const Config& cfg, const std::string& name) {
  if (!cfg.Profiles) return nullptr;
  auto it = cfg.Profiles->find(name);
  return it == cfg.Profiles->end() ? nullptr : &it->second;
}

bool HasProject(const std::optional<std::vector<std::shared_ptr<keys::ValidateKeyProject>>>& projects,
                const std::string& slug) {
  if (!projects) return false;
  for (const auto& p : *projects)
    if (p && p->Slug == slug) return true;
  return false;
}

}  // namespace

support::Result<Config> DecodeConfig(std::string_view text) {
  json root;
  try {
    // The text must be a single JSON value; anything but white space after it is a parse error. An
    // empty file fails here too, whereas the text "null" gives an empty Config below.
    root = json::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    return std::unexpected(support::New(e.what()));
  }
  Config cfg;
  if (root.is_null()) return cfg;
  if (!root.is_object()) return std::unexpected(support::Errorf("json: cannot unmarshal %s into Config", root.type_name()));
  if (auto err = Text(root, "current", cfg.Current)) return std::unexpected(err);
  if (const json* profiles = Member(root, "profiles"); profiles && !profiles->is_null()) {
    if (!profiles->is_object())
      return std::unexpected(support::Errorf("json: cannot unmarshal %s into map of profiles", profiles->type_name()));
    cfg.Profiles.emplace();
    for (auto it = profiles->begin(); it != profiles->end(); ++it) {
      if (it->is_null()) continue;  // a null entry counts as no profile of that name
      auto p = ProfileFrom(*it);
      if (!p) return std::unexpected(p.error());
      (*cfg.Profiles)[it.key()] = std::move(*p);
    }
  }
  return cfg;
}

// The profile's Name is written only as the map key. An empty optional or pointer becomes null,
// which DecodeConfig reads back as empty.
support::Result<std::string> EncodeConfig(const Config& cfg) {
  support::json::Writer w({.Indent = "  ", .EscapeHTML = true});
  w.BeginObject().Key("current").String(cfg.Current).Key("profiles");
  if (!cfg.Profiles) {
    w.Null();
  } else {
    w.BeginObject();
    for (const auto& [name, p] : *cfg.Profiles) {  // std::map: ascending byte order
      w.Key(name).BeginObject();
      w.Key("secret").String(p.Secret).Key("defaultProjectSlug").String(p.DefaultProjectSlug);
      w.Key("apiUrl").String(p.APIUrl).Key("org");
      WriteNamed(w, p.Org);
      w.Key("projects");
      if (!p.Projects) {
        w.Null();
      } else {
        w.BeginArray();
        for (const auto& pr : *p.Projects) WriteNamed(w, pr);
        w.EndArray();
      }
      w.EndObject();
    }
    w.EndObject();
  }
  w.EndObject();
  return w.Finish();
}

// A non-empty HOME wins, and the user database is asked only without one. The file need not exist.
support::Result<std::string> DefaultProfilePath() {
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) {
    home = pw->pw_dir;
  } else {
    return std::unexpected(support::Errorf("failed to get user home directory: %w", support::New("$HOME is not defined")));
  }
  return support::fs::Join(support::fs::Join(home, kProfileDir), kProfileFile);
}

// An empty path means the default file and an empty name the current profile. A missing file, an
// unset current name and an unknown name all give an empty result instead of an error; Load is
// stricter.
support::Result<std::optional<Profile>> LoadByName(std::string_view path, std::string_view name) {
  std::string p(path);
  if (p.empty()) {
    auto d = DefaultProfilePath();
    if (!d) return std::unexpected(d.error());
    p = *d;
  }
  auto cfg = loadConfig(p);
  if (!cfg) return std::unexpected(cfg.error());
  if (!*cfg) return std::optional<Profile>();
  std::string wanted = name.empty() ? (*cfg)->Current : std::string(name);
  if (wanted.empty()) return std::optional<Profile>();
  const Profile* found = Entry(**cfg, wanted);
  if (!found) return std::optional<Profile>();
  Profile out = *found;
  out.Name = wanted;
  return std::optional<Profile>(std::move(out));
}

// Gives an empty result only when the file does not exist. Once there is a file, a missing current
// name or one without an entry is an error.
support::Result<std::optional<Profile>> Load(std::string_view path) {
  std::string p(path);
  if (p.empty()) {
    auto d = DefaultProfilePath();
    if (!d) return std::unexpected(d.error());
    p = *d;
  }
  auto cfg = loadConfig(p);
  if (!cfg) return std::unexpected(cfg.error());
  if (!*cfg) return std::optional<Profile>();
  const Config& c = **cfg;
  if (c.Current.empty()) return std::unexpected(support::New("profile file missing 'current' field"));
  const Profile* found = Entry(c, c.Current);
  if (!found) return std::unexpected(support::Errorf("current profile '%s' not found in profiles", c.Current));
  Profile out = *found;
  out.Name = c.Current;
  return std::optional<Profile>(std::move(out));
}

// Returns at most one message. A null profile or an empty default gives none; a default of 'web'
// with no project list gives the message, because HasProject finds nothing there.
std::vector<std::string> LintProfile(const Profile* p) {
  if (!p || p->DefaultProjectSlug.empty()) return {};
  if (HasProject(p->Projects, p->DefaultProjectSlug)) return {};
  return {support::Sprintf("default project '%s' not found in available projects", p->DefaultProjectSlug)};
}

support::Error Save(const Config& cfg, std::string_view path) {
  std::string dir = support::fs::Dir(std::string(path));
  if (auto err = support::fs::OS().MkdirAll(dir, 0755)) return support::Errorf("failed to create profile directory: %w", err);
  auto text = EncodeConfig(cfg);
  if (!text) return support::Errorf("failed to marshal profile config: %w", text.error());
  // Mode 0600 lets only the owner read the file, which holds the secret in plain text.
  if (auto err = files::WriteReplacing(path, *text, 0600)) return support::Errorf("failed to write profile file: %w", err);
  return {};
}

support::Error UpdateOrCreate(const std::string& apiKey, const std::string& apiURL,
                              std::shared_ptr<keys::ValidateKeyOrganization> org,
                              std::vector<std::shared_ptr<keys::ValidateKeyProject>> projects, std::string_view path,
                              const std::string& name, const std::string& requestedSlug) {
  auto cfg = loadOrCreateConfig(path);
  if (!cfg) return cfg.error();
  std::string previous;
  // Read before the entry is replaced below, since the old default would otherwise be lost.
  if (const Profile* old = Entry(*cfg, name)) previous = old->DefaultProjectSlug;
  std::optional<std::vector<std::shared_ptr<keys::ValidateKeyProject>>> list(std::move(projects));
  std::string chosen;
  // The requested project wins if the list has it, then the earlier default, then the first
  // project. For example, with 'web' requested but absent and 'api' stored before, 'api' stays.
  // The earlier default is not looked up in the new list; LintProfile is the check that reports
  // such a mismatch.
  if (!requestedSlug.empty() && HasProject(list, requestedSlug)) {
    chosen = requestedSlug;
  } else if (!previous.empty()) {
    chosen = previous;
  } else if (!list->empty() && list->front()) {
    chosen = list->front()->Slug;
  }
  Profile p{.Name = name, .Secret = apiKey, .DefaultProjectSlug = chosen, .APIUrl = apiURL, .Org = std::move(org),
            .Projects = std::move(list)};
  (*cfg->Profiles)[name] = std::move(p);
  // The written profile also becomes the current one, even if another was current before.
  cfg->Current = name;
  return Save(*cfg, path);
}

// Changes the default project of the current profile and writes all profiles back. Unlike
// UpdateOrCreate it needs an existing file and a current profile. An empty slug clears the default
// without a look at the projects.
support::Error UpdateProjectSlug(std::string_view path, const std::string& slug) {
  auto loaded = loadConfig(path);
  if (!loaded) return support::Errorf("failed to load profile: %w", loaded.error());
  if (!*loaded) return support::New("no profile configuration found");
  Config cfg = std::move(**loaded);
  if (cfg.Current.empty()) return support::New("no current profile set");
  if (!cfg.Profiles || !cfg.Profiles->contains(cfg.Current))
    return support::Errorf("current profile '%s' not found", cfg.Current);
  // A reference into cfg, so the assignment below changes the very Config that is saved.
  Profile& current = cfg.Profiles->at(cfg.Current);
  if (!slug.empty() && !HasProject(current.Projects, slug))
    return support::Errorf("project '%s' not found in available projects", slug);
  current.DefaultProjectSlug = slug;
  return Save(cfg, path);
}

}  // namespace tool_platform::cli::profile
