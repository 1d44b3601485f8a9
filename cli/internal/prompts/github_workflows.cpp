/*
 * Builds workflow records in memory, merges them with the files already in a project and writes
 * them back. Path and reference helpers feed the default builders; ReadInto and WriteRecord carry
 * each record between memory and YAML. Publishing values pass through githubSecretName, which
 * makes both the entry key and the expression that reads the secret. WritePublishing changes the
 * caller's generation record but does not write it, so the caller must save it afterwards.
 * WriteTestingFiles, by contrast, reads and writes generation files on disk itself when asked to
 * add the pull-request token.
 */
#include "cli/internal/prompts/github_workflows.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cli/internal/log/log.h"
#include "config/internal/yamlfile/yamlfile.h"
#include "support/fs/fs.h"
#include "support/reflect/codec.h"
#include "support/yaml/yaml.h"

namespace cli::prompts {

namespace wf = config::workflow;
namespace sr = support::reflect;
namespace stdfs = std::filesystem;

namespace {

// GitHub resolves a `uses` value as owner/repository/path@ref, so Ref("publish-pypi") gives the
// repository constant followed by "/publish-pypi@v15". The version tag comes from one constant,
// which keeps the workflows and the action on the same release.
std::string Ref(std::string_view path) {
  return std::string(kActionRepository) + "/" + std::string(path) + "@" + std::string(kActionVersion);
}

// The cast to unsigned char matters: std::toupper has undefined behaviour for negative values,
// which a plain char holds for non-ASCII bytes on many platforms.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Joined and cleaned as a slash path ("" parts dropped, "./x" is "x").
std::string Join(std::string_view a, std::string_view b) {
  // Empty parts are handled apart because appending an empty path would add a trailing slash. An
  // absolute right-hand side replaces the left on POSIX, so Join("packages", "/sdk") is "/sdk"; a
  // caller that wants it below the left part must strip the slash first, as defaultTestingFile
  // does.
  stdfs::path p = a.empty() ? stdfs::path(std::string(b)) : b.empty() ? stdfs::path(std::string(a)) : stdfs::path(std::string(a)) / std::string(b);
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  // Two empty parts normalize to an empty path, which is returned as "." so that callers get a
  // usable directory.
  return out.empty() ? "." : out;
}

// Once a workflow has a permissions block, GitHub gives the scopes it does not name no access. A
// called reusable workflow cannot hold more than its caller grants, so a scope dropped here is
// lost to the called job too. The id-token scope lets a job request an OIDC token.
config::Permissions AllWrite() {
  return {.Checks = "write", .Contents = "write", .PullRequests = "write", .Statuses = "write", .IDToken = "write"};
}

// Expects bare line feeds: each "\n" gains a "\r" in front, so text that already had "\r\n" would
// end up with "\r\r\n".
std::string CRLF(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A missing key and a value that is not a string both give "", so callers cannot tell them apart;
// WritePublishing treats either as a mode other than "pr".
std::string WithText(const config::Job& job, const std::string& key) {
  auto it = job.With.find(key);
  if (it == job.With.end()) return "";
  const std::string* s = it->second.As<std::string>();
  return s ? *s : "";
}

// Reads a workflow file into a record: the file must exist; read and YAML errors as they are.
support::Error ReadInto(const std::string& path, sr::AnyRef out) {
  auto& fs = support::fs::OS();
  // The result has two layers: an error when reading failed, and otherwise an optional text that
  // is empty when there is no file.
  auto data = config::yamlfile::ReadExisting(fs, path);
  if (!data) return data.error();
  // A missing file becomes an error here, which lets callers use one check: WriteTestingFiles
  // skips the target and WritePublishing falls back to its defaults.
  if (!*data) return support::Errorf("open %s: no such file or directory", path);
  return config::yamlfile::Decode(path, **data, out);
}

// Encodes a record for `path`: over the file's current text when there is one, so the user's
// other keys and comments stay, else afresh.
support::Error WriteRecord(sr::AnyRef record, const std::string& path, std::string_view writeMessage) {
  auto& fs = support::fs::OS();
  std::optional<std::string> existing;
  if (auto data = config::yamlfile::ReadExisting(fs, path); data) existing = *data;
  // The complete text is encoded before the write begins, so an encoding error leaves the file on
  // disk as it was.
  auto text = config::yamlfile::Encode(existing, record, 2);
  if (!text) return support::Errorf("failed to encode workflow file: %w", text.error());
  if (support::Error err = fs.WriteFileAtomic(path, *text, 0644)) {
    // The caller's wording goes in front and the cause stays wrapped behind it, so the same helper
    // serves workflow and publishing files.
    return support::Errorf("%s: %w", std::string(writeMessage), err);
  }
  return {};
}

// A GitHub expression string literal: single quotes doubled.
std::string ExpressionLiteral(std::string_view s) {
  // For example, a'b becomes a''b, which keeps a quote in a target name from ending the literal
  // early. The surrounding quotes are left to the caller.
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace

std::string GenerationJobReference() { return Ref(".github/workflows/workflow-executor.yaml"); }
std::string PublishingJobReference() { return Ref(".github/workflows/sdk-publish.yaml"); }
std::string TestingJobReference() { return Ref(".github/workflows/sdk-test.yaml"); }
// This names an action directory, not a workflow file, so it belongs in the `uses` of a step,
// whereas the three references above belong in the `uses` of a job.
std::string PyPIPublishingReference() { return Ref("publish-pypi"); }

// For example, "My-SDK" becomes "my_sdk". Characters other than letters and "-" pass through
// unchanged.
std::string TargetFileSuffix(std::string_view target) {
  std::string s = Lower(std::string(target));
  std::replace(s.begin(), s.end(), '-', '_');
  return s;
}

namespace {
// With base "." and stem "sdk_test", the target "my-sdk" gives
// ".github/workflows/sdk_test_my_sdk.yaml", and no target gives ".github/workflows/sdk_test.yaml".
// Join drops the leading "./".
std::string WorkflowPath(std::string_view base, std::string_view stem, std::optional<std::string_view> target) {
  std::string name = std::string(stem) + (target ? "_" + TargetFileSuffix(*target) : std::string()) + ".yaml";
  return Join(base, ".github/workflows/" + name);
}
}  // namespace

// Later runs find the files of earlier runs through these names alone. Changing a stem would leave
// existing workflows in place, still triggering, beside newly written ones.
std::string GenerationWorkflowPath(std::string_view b, std::optional<std::string_view> t) { return WorkflowPath(b, "sdk_generation", t); }
std::string PublishingWorkflowPath(std::string_view b, std::optional<std::string_view> t) { return WorkflowPath(b, "sdk_publish", t); }
std::string TestingWorkflowPath(std::string_view b, std::optional<std::string_view> t) { return WorkflowPath(b, "sdk_test", t); }

// The text is built once, on the first call, and lives until the program ends, so the returned
// view stays valid. The import step's id, import_gpg, is what the last line reads the fingerprint
// from, and GPG_FINGERPRINT is the variable the signing section of GoReleaserConfig expects; these
// names must change together.
std::string_view TerraformReleaseWorkflow() {
  static const std::string text = CRLF(
      "# Makes a release of the provider whenever a tag matching \"v*\" (such as v0.1.0) is pushed.\n"
      "name: Release Terraform Provider\n"
      "\"on\":\n"
      "  push:\n"
      "    tags:\n"
      "      - 'v*'\n"
      "  workflow_dispatch:\n"
      "\n"
      "# Publishing a release and its assets writes to the repository's contents.\n"
      "permissions:\n"
      "  contents: write\n"
      "\n"
      "jobs:\n"
      "  goreleaser:\n"
      "    runs-on: ubuntu-latest\n"
      "    steps:\n"
      "      - uses: actions/checkout@8f4b7f84864484a7bf31766abe9204da3cbe65b3 # v3.5.0\n"
      "        with:\n"
      "          # GoReleaser reads the earlier tags to build the changelog and the version.\n"
      "          fetch-depth: 0\n"
      "      - uses: actions/setup-go@4d34df0c2316fe8122ab82dc22947d607c0c91f9 # v4.0.0\n"
      "        with:\n"
      "          go-version-file: 'go.mod'\n"
      "          cache: true\n"
      "      - name: Import GPG key\n"
      "        uses: " + std::string(kGPGImportActionOwner) +
      "/ghaction-import-gpg@111c56156bcc6918c056dbef52164cfa583dc549 # v5.2.0\n"
      "        id: import_gpg\n"
      "        with:\n"
      "          gpg_private_key: ${{ secrets.terraform_gpg_private_key }}\n"
      "          passphrase: ${{ secrets.terraform_gpg_passphrase }}\n"
      "      - name: Run GoReleaser\n"
      "        uses: goreleaser/goreleaser-action@286f3b13b1b49da4ac219696163fb8c1c93e1200 # v6.0.0\n"
      "        with:\n"
      "          args: release --clean\n"
      "        env:\n"
      "          # The token GitHub gives every workflow run.\n"
      "          GITHUB_TOKEN: ${{ secrets.GITHUB_TOKEN }}\n"
      "          GPG_FINGERPRINT: ${{ steps.import_gpg.outputs.fingerprint }}\n");
  return text;
}

// Signing covers the checksum file, which in turn covers the archives and the registry manifest.
// The manifest is listed under both checksum and release with the same name template; if the two
// differed, the checksum entry would name a file that the release does not contain. The signing
// key is picked by the GPG_FINGERPRINT variable that the release workflow sets.
std::string_view GoReleaserConfig() {
  static const std::string text = CRLF(
      "# GoReleaser builds, signs and publishes the provider's release; see https://goreleaser.com\n"
      "# for every setting.\n"
      "version: 2\n"
      "before:\n"
      "  hooks:\n"
      "    # an example of a step to run first; the provider's build does not need it\n"
      "    - go mod tidy\n"
      "builds:\n"
      "  - env:\n"
      "      # without cgo the binaries run anywhere, also in CI systems such as Terraform Cloud\n"
      "      # that cannot install system libraries\n"
      "      - CGO_ENABLED=0\n"
      "    mod_timestamp: '{{ .CommitTimestamp }}'\n"
      "    flags:\n"
      "      - -trimpath\n"
      "    ldflags:\n"
      "      - '-s -w -X main.version={{.Version}} -X main.commit={{.Commit}}'\n"
      "    goos:\n"
      "      - freebsd\n"
      "      - windows\n"
      "      - linux\n"
      "      - darwin\n"
      "    goarch:\n"
      "      - amd64\n"
      "      - '386'\n"
      "      - arm\n"
      "      - arm64\n"
      "    ignore:\n"
      "      - goos: darwin\n"
      "        goarch: '386'\n"
      "    binary: '{{ .ProjectName }}_v{{ .Version }}'\n"
      "archives:\n"
      "  - format: zip\n"
      "    name_template: '{{ .ProjectName }}_{{ .Version }}_{{ .Os }}_{{ .Arch }}'\n"
      "checksum:\n"
      "  extra_files:\n"
      "    - glob: 'terraform-registry-manifest.json'\n"
      "      name_template: '{{ .ProjectName }}_{{ .Version }}_manifest.json'\n"
      "  name_template: '{{ .ProjectName }}_{{ .Version }}_SHA256SUMS'\n"
      "  algorithm: sha256\n"
      "signs:\n"
      "  - artifacts: checksum\n"
      "    args:\n"
      "      # automated pipelines need the batch flag: nobody is there to answer gpg\n"
      "      - \"--batch\"\n"
      "      - \"--local-user\"\n"
      "      - \"{{ .Env.GPG_FINGERPRINT }}\" # the fingerprint of the signing key, set by the workflow\n"
      "      - \"--output\"\n"
      "      - \"${signature}\"\n"
      "      - \"--detach-sign\"\n"
      "      - \"${artifact}\"\n"
      "release:\n"
      "  extra_files:\n"
      "    - glob: 'terraform-registry-manifest.json'\n"
      "      name_template: '{{ .ProjectName }}_{{ .Version }}_manifest.json'\n"
      "  # to look at a release before it is published, make it a draft:\n"
      "  # draft: true\n"
      "changelog:\n"
      "  disable: true\n");
  return text;
}

// Works in steps: strip the reference syntax, map the characters, then check the result. "$1key"
// loses its "$", becomes "1KEY" and ends as "_1KEY"; "${PYPI_TOKEN}" ends as "PYPI_TOKEN". The
// checks run on the finished name, so they hold however the value was spelled.
support::Result<std::string> githubSecretName(std::string_view value) {
  std::string_view v = value;
  if (v.starts_with("$")) v.remove_prefix(1);
  // The "$" must already be gone for the braces to be seen at the front. An unpaired brace is kept
  // here and becomes "_" below.
  if (v.size() >= 2 && v.front() == '{' && v.back() == '}') v = v.substr(1, v.size() - 2);
  std::string name;
  for (char c : v) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The test below 128 keeps a locale from letting non-ASCII bytes through as letters. Mapping
    // goes byte by byte, so a two-byte UTF-8 character becomes two underscores.
    name += std::isalnum(u) && u < 128 ? static_cast<char>(std::toupper(u)) : '_';
  }
  if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) name.insert(name.begin(), '_');
  // A name of nothing but underscores carries no information from the value: "$---" maps to "___"
  // and is refused, as is a bare "$".
  if (name.empty() || name.find_first_not_of('_') == std::string::npos) {
    return std::unexpected(support::Errorf("cannot make a GitHub secret name from %q", std::string(value)));
  }
  // Testing after upper-casing also catches "$github_token". Just the beginning counts, so
  // "my_github_token" is accepted.
  if (name.starts_with("GITHUB_")) {
    return std::unexpected(support::Errorf("secret name %s is not allowed: GitHub reserves names beginning GITHUB_", name));
  }
  return name;
}

// The checked name holds only A-Z, 0-9 and "_", so nothing in the value can close the expression
// early or add another one.
support::Result<std::string> formatGithubSecretName(std::string_view name) {
  auto secret = githubSecretName(name);
  if (!secret) return secret;
  return "${{ secrets." + *secret + " }}";
}

// Key and reference come from the same checked name: "$npm_token" gives the entry npm_token, which
// reads secrets.NPM_TOKEN.
support::Result<std::string> githubSecretEntry(std::string_view value) {
  auto secret = githubSecretName(value);
  if (!secret) return secret;
  return Lower(*secret);
}

// Returned by value, so callers can add entries to their own copy. GITHUB_TOKEN is spelled out
// here because githubSecretName refuses names with that prefix.
std::map<std::string, std::string> BaseSecrets() {
  return {{"github_access_token", "${{ secrets.GITHUB_TOKEN }}"}, {"vantorel_api_key", "${{ secrets.VANTOREL_API_KEY }}"}};
}

// Returns the raw workflow values without checking them or removing duplicates; WritePublishing
// validates them, and its map folds repeated keys into one entry.
std::vector<std::string> getSecretsValuesFromPublishing(const wf::Publishing& p) {
  std::vector<std::string> out;
  // With trusted publishing on, no token is needed and the field may be empty, which
  // githubSecretName would refuse. An unset flag counts as off.
  if (p.PyPi && !(p.PyPi->UseTrustedPublishing && *p.PyPi->UseTrustedPublishing)) out.push_back(p.PyPi->Token);
  if (p.NPM) out.push_back(p.NPM->Token);
  if (p.RubyGems) out.push_back(p.RubyGems->Token);
  if (p.Nuget) out.push_back(p.Nuget->APIKey);
  if (p.Packagist) {
    out.push_back(p.Packagist->Token);
    out.push_back(p.Packagist->Username);
  }
  if (p.Java) {
    out.push_back(p.Java->GPGSecretKey);
    out.push_back(p.Java->GPGPassPhrase);
    out.push_back(p.Java->OSSHRPassword);
    out.push_back(p.Java->OSSRHUsername);
  }
  if (p.CLI) {
    out.push_back(p.CLI->GPGPrivateKey);
    out.push_back(p.CLI->GPGPassPhrase);
  }
  if (p.Terraform) {
    out.push_back(p.Terraform->GPGPrivateKey);
    out.push_back(p.Terraform->GPGPassPhrase);
  }
  return out;
}

config::GenerateWorkflow defaultGenerationFile() {
  config::GenerateWorkflow g;
  g.Name = "Generate";
  g.Permissions = AllWrite();
  g.On.WorkflowDispatch.Inputs.Force = {.Description = "Force generation of SDKs", .Type = "boolean", .Default = false};
  // Runs once a day at midnight UTC.
  g.On.Schedule = {{.Cron = "0 0 * * *"}};
  // Naming the types replaces GitHub's defaults, so new commits on a pull request do not start a
  // run, but a label change does.
  g.On.PullRequest.Types = {"labeled", "unlabeled"};
  g.Jobs.Generate.Uses = GenerationJobReference();
  // Scheduled and pull-request runs have no inputs, and the expression is then an empty string.
  g.Jobs.Generate.With["force"] = sr::AnyValue(std::string("${{ github.event.inputs.force }}"));
  // WritePublishing reads this value back and writes a publishing workflow when it is "pr".
  g.Jobs.Generate.With["mode"] = sr::AnyValue(std::string("pr"));
  g.Jobs.Generate.Secrets = BaseSecrets();
  return g;
}

config::TestingWorkflow defaultTestingFile(std::string_view target, std::optional<std::string> output,
                                           std::string_view awd, std::map<std::string, std::string> secrets) {
  config::TestingWorkflow t;
  t.Name = "Test";
  t.Permissions = AllWrite();
  t.On.PullRequest.Branches = {"main"};
  std::string pattern = "**";
  if (output && !(*output == "." || *output == "./" || output->empty())) {
    std::string o = *output;
    if (o.starts_with("/")) o.erase(0, 1);
    pattern = Join(awd, o) + "/**";
  }
  t.On.PullRequest.Paths = {pattern};
  t.On.WorkflowDispatch.Inputs.Target = {.Description = "Provided SDK target to run tests for, (all) is valid", .Type = "string"};
  t.Jobs.Test.Uses = TestingJobReference();
  // A target typed in for a manual run wins; a pull-request run has no inputs, so the left side is
  // empty and the quoted default applies.
  t.Jobs.Test.With["target"] =
      sr::AnyValue("${{ github.event.inputs.target || '" + ExpressionLiteral(target) + "' }}");
  if (!awd.empty()) t.Jobs.Test.With["working_directory"] = sr::AnyValue(std::string(awd));
  t.Jobs.Test.Secrets = std::move(secrets);
  return t;
}

// Incomplete on its own: the trigger paths, the job's inputs and its secrets depend on the target
// and are filled in by WritePublishing.
config::PublishWorkflow defaultPublishingFile() {
  config::PublishWorkflow p;
  p.Name = "Publish";
  p.Permissions = AllWrite();
  p.On.Push.Branches = {"main"};
  p.On.WorkflowDispatch = config::WorkflowDispatchEmpty{};
  p.Jobs.Publish.Uses = PublishingJobReference();
  return p;
}

support::Error ReadGenerationFile(config::GenerateWorkflow& out, const std::string& path) {
  return ReadInto(path, sr::AnyRef::Of(out));
}
support::Error readPublishingFile(config::PublishWorkflow& out, const std::string& path) {
  return ReadInto(path, sr::AnyRef::Of(out));
}
support::Error WriteGenerationFile(const config::GenerateWorkflow& w, const std::string& path) {
  // AnyRef::Of needs a mutable reference, hence the cast; the record is handed over just to be
  // encoded.
  return WriteRecord(sr::AnyRef::Of(const_cast<config::GenerateWorkflow&>(w)), path, "failed to write github workflow file");
}
support::Error writeTestingFile(const config::TestingWorkflow& w, const std::string& path) {
  return WriteRecord(sr::AnyRef::Of(const_cast<config::TestingWorkflow&>(w)), path, "failed to write github workflow file");
}
support::Error writePublishingFile(const config::PublishWorkflow& w, const std::string& path) {
  return WriteRecord(sr::AnyRef::Of(const_cast<config::PublishWorkflow&>(w)), path, "failed to write github publishing file");
}

// Passing no existing text means the result depends on the record alone, without comments or keys
// from any file on disk.
support::Result<std::string> EncodeWorkflowFile(sr::AnyRef record, int indent) {
  return config::yamlfile::Encode(std::nullopt, record, indent);
}

// Writes the testing files first, then, if asked, adds the token to the generation files. The
// first testing file that cannot be written ends the call with its error, and files written before
// it stay on disk.
support::Result<std::vector<std::string>> WriteTestingFiles(const support::Context& ctx, const wf::Workflow& workflow,
                                                            const std::string& baseDir, const std::string& awd, bool addPRToken,
                                                            const std::vector<std::string>& targets) {
  const auto secrets = BaseSecrets();
  // Counts the workflow's targets, not the names passed in, so testing one target of a two-target
  // workflow still gives a per-target file.
  const bool several = workflow.Targets.size() >= 2;
  std::vector<std::string> written;
  for (const std::string& name : targets) {
    std::optional<std::string> output;
    // A name the workflow does not know leaves the output unset, and its path filter is then "**".
    if (auto it = workflow.Targets.find(name); it != workflow.Targets.end()) output = it->second.Output;
    config::TestingWorkflow t = defaultTestingFile(name, output, awd, secrets);
    std::string path = TestingWorkflowPath(baseDir, std::nullopt);
    if (several) {
      t.Name = "Test " + Upper(name);
      path = TestingWorkflowPath(baseDir, name);
    }
    if (support::Error err = writeTestingFile(t, path)) return std::unexpected(err);
    written.push_back(path);
  }
  if (addPRToken) {
    // Goes over the workflow's targets, including those not in the list to test, because each may
    // have its own generation file.
    for (const auto& [name, _] : workflow.Targets) {
      const std::string path = GenerationWorkflowPath(baseDir, several ? std::optional<std::string_view>(name) : std::nullopt);
      config::GenerateWorkflow gen;
      // An error means there is nothing to update: a target without a readable generation file is
      // skipped, and none is created for it.
      if (ReadGenerationFile(gen, path)) continue;
      gen.Jobs.Generate.Secrets["pr_creation_pat"] = "${{ secrets.PR_CREATION_PAT }}";
      // The testing files are already in place by now, so a failure here is logged as a warning
      // and does not change the result.
      if (WriteGenerationFile(gen, path)) log::From(ctx).Warnf("failed to to update %s with pr_creation_pat", path);
    }
  }
  return written;
}

// Runs in a fixed order: check the secrets, add them to the generation record, then write files
// according to kind and mode. Returns the paths written, which is an empty list for a
// non-Terraform target outside "pr" mode.
support::Result<std::vector<std::string>> WritePublishing(const wf::Workflow& workflow, config::GenerateWorkflow& generation,
                                                          const std::string& targetName, const std::string& baseDir,
                                                          const std::string& awd, const std::string& kind,
                                                          const std::optional<std::string>& output,
                                                          const std::optional<wf::Publishing>& publishing) {
  auto secrets = BaseSecrets();
  if (publishing) {
    // Entries are collected in the local map first, so a refused name returns before the
    // generation record or any file has been touched.
    for (const std::string& value : getSecretsValuesFromPublishing(*publishing)) {
      auto key = githubSecretEntry(value);
      if (!key) return std::unexpected(key.error());
      auto ref = formatGithubSecretName(value);
      if (!ref) return std::unexpected(ref.error());
      secrets[*key] = *ref;
    }
  }
  // Merges by key: entries the record already has, such as those of other targets, stay unless
  // this target uses the same key.
  for (const auto& [k, v] : secrets) generation.Jobs.Generate.Secrets[k] = v;
  const std::string mode = WithText(generation.Jobs.Generate, "mode");

  // Comes before the mode check, so Terraform targets get their release files in any mode.
  if (kind == "terraform") {
    // Stays under the base directory whatever the output is, since GitHub reads workflows just
    // from the repository's top-level .github/workflows.
    const std::string releasePath = Join(baseDir, ".github/workflows/tf_provider_release.yaml");
    std::string releaserDir = baseDir;
    // With base ".", no working directory and output "tf", the configuration goes to
    // "tf/.goreleaser.yml"; without publishing settings or an output it goes to the base
    // directory.
    if (publishing && output) releaserDir = Join(Join(baseDir, awd), *output);
    const std::string releaserPath = Join(releaserDir, ".goreleaser.yml");
    auto& fs = support::fs::OS();
    // Unlike the YAML records, these two fixed texts replace an existing file completely. If the
    // second write fails, the first file remains.
    if (support::Error err = fs.WriteFileAtomic(releasePath, TerraformReleaseWorkflow(), 0644)) {
      return std::unexpected(support::Errorf("failed to write terraform release github action release file %s: %w", releasePath, err));
    }
    if (support::Error err = fs.WriteFileAtomic(releaserPath, GoReleaserConfig(), 0644)) {
      return std::unexpected(support::Errorf("failed to write terraform goreleaser file %s: %w", releaserPath, err));
    }
    return std::vector<std::string>{releasePath, releaserPath};
  }
  // The secrets added above still count in this case, because the generation record is what the
  // caller saves.
  if (mode != "pr") return std::vector<std::string>{};

  const bool several = workflow.Targets.size() >= 2;
  const std::string path = PublishingWorkflowPath(baseDir, several ? std::optional<std::string_view>(targetName) : std::nullopt);
  config::PublishWorkflow pub;
  // On a first run there is no file and the defaults are used; on later runs the record starts
  // from what the file holds, and the lines below refresh the parts that depend on the target.
  if (readPublishingFile(pub, path)) pub = defaultPublishingFile();
  // Set again here because a record read from a file may lack it, and trusted publishing needs the
  // OIDC token it allows.
  pub.Permissions.IDToken = "write";
  if (several) pub.Name = "Publish " + Upper(targetName);
  std::string trigger = awd;
  if (output) {
    std::string o = *output;
    if (o.starts_with("./")) o.erase(0, 2);
    trigger = Join(trigger, o);
  }
  // The generation lock file is the trigger, so merging a regenerated SDK starts publishing.
  // Working directory "packages" and output "./sdk" watch it under "packages/sdk". The list is
  // assigned, not appended to, so repeated runs do not pile up paths.
  pub.On.Push.Paths = {Join(trigger, ".vantorel/gen.lock")};
  pub.Jobs.Publish.With["target"] = sr::AnyValue(targetName);
  if (!awd.empty()) pub.Jobs.Publish.With["working_directory"] = sr::AnyValue(awd);
  // Uses this target's own entries, not those of the generation record, which may hold secrets of
  // other targets.
  pub.Jobs.Publish.Secrets = secrets;
  // Trusted publishing uploads from a job of its own, which runs after the publish job and takes
  // its directory and conditions from that job's outputs.
  if (kind == "python" && publishing && publishing->PyPi && publishing->PyPi->UseTrustedPublishing &&
      *publishing->PyPi->UseTrustedPublishing) {
    config::PublishPyPiJob job;
    // Besides setting the order, this makes the outputs available: the needs context holds just
    // the jobs listed here.
    job.Needs = {"publish"};
    // Job outputs are strings, so each is compared with 'true'; a bare output of 'false' would
    // count as true.
    job.If = "${{ needs.publish.outputs.python_regenerated == 'true' && needs.publish.outputs.publish_python == 'true' && "
             "needs.publish.outputs.use_pypi_trusted_publishing == 'true' }}";
    job.RunsOn = "ubuntu-latest";
    // Each job starts on a fresh runner, so the repository has to be checked out again.
    job.Steps.push_back({.Uses = "actions/checkout@v4", .With = {}});
    config::PublishPyPiStep step;
    step.Uses = PyPIPublishingReference();
    step.With["python-directory"] = sr::AnyValue(std::string("${{ needs.publish.outputs.python_directory }}"));
    // An action cannot read the secrets context itself, so both values are handed over as inputs.
    step.With["vantorel_api_key"] = sr::AnyValue(BaseSecrets()["vantorel_api_key"]);
    step.With["github_access_token"] = sr::AnyValue(BaseSecrets()["github_access_token"]);
    job.Steps.push_back(std::move(step));
    pub.Jobs.PublishPyPi = std::move(job);
  }
  if (support::Error err = writePublishingFile(pub, path)) return std::unexpected(err);
  return std::vector<std::string>{path};
}

}  // namespace cli::prompts
