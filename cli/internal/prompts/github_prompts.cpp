#include "cli/internal/prompts/github_prompts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cli/internal/charm/charm.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/git/libgit.h"
#include "cli/internal/prompts/github_workflows.h"

namespace cli::prompts {

namespace term = support::term;
namespace wf = config::workflow;
namespace sr = support::reflect;
namespace stdfs = std::filesystem;

namespace {

std::string UpperText(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void AddAuthSecret(config::Job& job, const wf::Document& doc) {
  if (!doc.Auth) return;
  auto key = githubSecretEntry(doc.Auth->Secret);
  auto ref = formatGithubSecretName(doc.Auth->Secret);
  // A reference that cannot name a GitHub secret is left out rather than written unsafely.
  if (key && ref) job.Secrets[*key] = *ref;
}

support::Result<std::vector<std::string>> SelectTargets(const std::vector<term::Option>& options, bool preselect,
                                                        const std::string& title, const std::string& description) {
  std::vector<std::string> chosen;
  if (preselect) {
    for (const term::Option& o : options) chosen.push_back(o.Value);
  }
  auto multi = term::NewMultiSelect();
  multi->Title(title).Options(options).Value(&chosen);
  auto group = term::NewGroup({multi});
  group->Description(description);
  auto form = charm::NewForm(std::make_shared<term::Form>(std::vector{group}), {charm::WithKey("x/space", "toggle")});
  if (auto run = form.ExecuteForm(); !run) return std::unexpected(run.error());
  return chosen;
}

}  // namespace

config::GenerateWorkflow ConfigureGithub(const std::optional<config::GenerateWorkflow>& generation, const wf::Workflow& workflow,
                                         const std::string& awd, const std::string& targetName) {
  config::GenerateWorkflow g = generation && !generation->Jobs.Generate.Uses.empty() ? *generation : defaultGenerationFile();
  g.Permissions.IDToken = "write";
  auto& with = g.Jobs.Generate.With;
  if (!targetName.empty()) {
    g.Name = "Generate " + UpperText(targetName);
    with["target"] = sr::AnyValue(targetName);
  } else if (workflow.Targets.size() >= 2) {
    g.On.WorkflowDispatch.Inputs.Target =
        config::Target{.Description = "optionally: set a specific target to generate, default is all", .Type = "string"};
    with["target"] = sr::AnyValue(std::string("${{ github.event.inputs.target }}"));
  }
  g.On.WorkflowDispatch.Inputs.SetVersion = config::SetVersion{.Description = "optionally set a specific SDK version", .Type = "string"};
  with["set_version"] = sr::AnyValue(std::string("${{ github.event.inputs.set_version }}"));
  if (!awd.empty()) with["working_directory"] = sr::AnyValue(awd);
  for (const auto& [_, source] : workflow.Sources) {
    for (const wf::Document& doc : source.Inputs) AddAuthSecret(g.Jobs.Generate, doc);
    for (const wf::Overlay& overlay : source.Overlays) {
      if (overlay.Document) AddAuthSecret(g.Jobs.Generate, *overlay.Document);
    }
  }
  return g;
}

support::Error executePromptsForPublishing(const PublishingPrompts& prompts, const wf::Target& target, const std::string& name) {
  std::vector<std::shared_ptr<term::Field>> inputs;
  for (const auto& [prompt, variable] : prompts) {
    auto input = charm::WithInline(charm::NewInput(variable));
    input->Title(prompt.entryType == 0 ? "Provide a name for your " + prompt.key + " secret:"
                                       : "Provide the value of your " + prompt.key + ":");
    inputs.push_back(input);
  }
  if (inputs.empty()) return {};
  std::vector<std::shared_ptr<term::Group>> groups;
  for (std::size_t i = 0; i < inputs.size(); i += 2) {
    std::vector<std::shared_ptr<term::Field>> pair{inputs[i]};
    if (i + 1 < inputs.size()) pair.push_back(inputs[i + 1]);
    groups.push_back(term::NewGroup(std::move(pair)));
  }
  auto form = charm::NewForm(std::make_shared<term::Form>(groups),
                             {charm::WithTitle("Setup publishing variables for your " + target.Target + " target " + name + "."),
                              charm::WithDescription("These environment variables will be used to publish to package managers "
                                                     "from your vantorel workflow.")});
  if (auto run = form.ExecuteForm(); !run) return run.error();
  return {};
}

support::Result<wf::Target> ConfigurePublishing(wf::Target target, const std::string& name, bool trusted) {
  const std::string& kind = target.Target;
  const wf::Publishing* p = target.Publishing ? &*target.Publishing : nullptr;
  auto has = [&]() -> bool {
    if (!p) return false;
    if (kind == "typescript" || kind == "mcp-typescript") return p->NPM.has_value();
    if (kind == "python") return p->PyPi.has_value();
    if (kind == "php") return p->Packagist.has_value();
    if (kind == "java") return p->Java.has_value();
    if (kind == "ruby") return p->RubyGems.has_value();
    if (kind == "csharp") return p->Nuget.has_value();
    if (kind == "cli") return p->CLI.has_value();
    if (kind == "terraform") return p->Terraform.has_value();
    return false;
  };
  if (has()) return target;
  wf::Publishing fresh;
  if (kind == "typescript" || kind == "mcp-typescript") {
    fresh.NPM = wf::NPM{.Token = "$npm_token"};
  } else if (kind == "python") {
    if (trusted) {
      fresh.PyPi = wf::PyPi{.Token = "", .UseTrustedPublishing = true};
    } else {
      fresh.PyPi = wf::PyPi{.Token = "$pypi_token", .UseTrustedPublishing = std::nullopt};
    }
  } else if (kind == "php") {
    fresh.Packagist = wf::Packagist{.Username = "$packagist_username", .Token = "$packagist_token"};
  } else if (kind == "java") {
    if (support::Error err = executePromptsForPublishing({}, target, name)) return std::unexpected(err);
    fresh.Java = wf::Java{.OSSRHUsername = "$ossrh_username", .OSSHRPassword = "$ossrh_password",
                          .GPGSecretKey = "$java_gpg_secret_key", .GPGPassPhrase = "$java_gpg_passphrase",
                          .UseSonatypeLegacy = false};
  } else if (kind == "ruby") {
    fresh.RubyGems = wf::RubyGems{.Token = "$rubygems_auth_token"};
  } else if (kind == "csharp") {
    fresh.Nuget = wf::Nuget{.APIKey = "$nuget_api_key"};
  } else if (kind == "cli") {
    fresh.CLI = wf::CLI{.GPGPrivateKey = "$cli_gpg_private_key", .GPGPassPhrase = "$cli_gpg_passphrase"};
  } else if (kind == "terraform") {
    fresh.Terraform = wf::Terraform{.GPGPrivateKey = "$terraform_gpg_private_key", .GPGPassPhrase = "$terraform_gpg_passphrase"};
  } else {
    return target;
  }
  target.Publishing = std::move(fresh);
  return target;
}

support::Result<std::vector<std::string>> SelectPublishingTargets(const std::vector<term::Option>& options, bool preselect) {
  return SelectTargets(options, preselect, "Select targets to configure publishing configs for.",
                       "Setup variables to configure publishing directly from Vantorel.\n");
}

support::Result<std::vector<std::string>> SelectTestingTargets(const std::vector<term::Option>& options, bool preselect) {
  return SelectTargets(options, preselect, "Select targets to configure sdk tests for.", "Bootstrap tests for Vantorel SDKs.\n");
}

std::optional<git::Repository> FindGithubRepository(const std::string& dir) {
  std::error_code ec;
  if (!stdfs::exists(dir, ec)) return std::nullopt;
  stdfs::path cur = stdfs::absolute(dir, ec);
  if (ec) return std::nullopt;
  cur = cur.lexically_normal();
  while (true) {
    struct stat st {};
    if (::lstat((cur / ".git").c_str(), &st) == 0) break;
    stdfs::path parent = cur.parent_path();
    if (parent == cur || cur.empty()) return std::nullopt;
    cur = parent;
  }
  git::lib::Init();
  git_repository* raw = nullptr;
  if (git_repository_open_ext(&raw, cur.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) return std::nullopt;
  return git::Repository(git::AdoptLibraryRepo(raw));
}

std::string ParseGithubRemoteURL(const git::Repository& repo) {
  if (repo.IsNil()) return "";
  git_config* raw = nullptr;
  if (git_repository_config(&raw, repo.LibraryHandle().get()) != 0) return "";
  git::lib::Owned<git_config, git_config_free> cfg(raw);
  auto get = [&](const std::string& key) -> std::optional<std::string> {
    git_buf buf = GIT_BUF_INIT;
    if (git_config_get_string_buf(&buf, cfg.get(), key.c_str()) != 0) return std::nullopt;
    std::string out(buf.ptr, buf.size);
    git_buf_dispose(&buf);
    return out;
  };
  std::string remote = "origin";
  if (auto branch = get("init.defaultBranch")) {
    auto r = get("branch." + *branch + ".remote");
    if (!r || r->empty()) return "";
    remote = *r;
  }
  auto url = get("remote." + remote + ".url");
  if (!url || url->empty()) return "";
  std::string u = *url;
  // Credentials written into a remote address never leave it.
  if (std::size_t scheme = u.find("://"); scheme != std::string::npos) {
    const std::size_t host = scheme + 3;
    const std::size_t slash = u.find('/', host);
    const std::size_t at = u.rfind('@', slash == std::string::npos ? std::string::npos : slash);
    if (at != std::string::npos && at >= host) u.erase(host, at + 1 - host);
  }
  if (u.ends_with(".git")) u.resize(u.size() - 4);
  const std::string ssh = "git@github.com:";
  if (auto at = u.find(ssh); at != std::string::npos) u.replace(at, ssh.size(), "https://github.com/");
  return u;
}

}  // namespace cli::prompts
