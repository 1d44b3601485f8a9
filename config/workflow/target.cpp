// Targets and their publishing credentials.
#include <algorithm>

#include "config/workflow/workflow.h"

namespace config::workflow {

namespace {

// validateSecret of a credential, wrapped with its own message.
support::Error Secret(std::string_view value, std::string_view what) {
  // `what` names the field, so the message tells which credential is at fault without showing its
  // text. An empty value fails here too, so the branches that allow an empty token test for it
  // before calling.
  if (auto err = validateSecret(value)) return support::Errorf("failed to validate %s: %w", what, err);
  return {};
}

}  // namespace

// Looks only at the block that belongs to `target`: blocks of other kinds are ignored, and a kind
// without a branch passes. Only the form of a secret is checked, so "$NPM_TOKEN" passes whether or
// not the variable is set. IsPublished holds the same mapping from kind to block, so a new kind
// needs a branch in both.
support::Error Publishing::Validate(std::string_view target) const {
  if (target == "cli" && CLI) {
    if (auto err = Secret(CLI->GPGPrivateKey, "cli gpgPrivateKey")) return err;
    return Secret(CLI->GPGPassPhrase, "cli gpgPassPhrase");
  }
  if (target == "php" && Packagist) {
    // The username may be plain text; only the token has to be a reference.
    if (Packagist->Username.empty() || Packagist->Token.empty()) return support::New("packagist username and token must be provided");
    return Secret(Packagist->Token, "packagist token");
  }
  if (target == "java" && Java) {
    if (Java->OSSRHUsername.empty() || Java->OSSHRPassword.empty() || Java->GPGSecretKey.empty() || Java->GPGPassPhrase.empty()) {
      return support::New("java publishing requires ossrhUsername, ossrhPassword, gpgSecretKey, and gpgPassPhrase");
    }
    if (auto err = Secret(Java->OSSHRPassword, "ossrhPassword")) return err;
    if (auto err = Secret(Java->GPGSecretKey, "gpgSecretKey")) return err;
    return Secret(Java->GPGPassPhrase, "gpgPassPhrase");
  }
  // An empty token is no error here or for csharp below, but IsPublished then reports the target
  // as not published.
  if (target == "ruby" && RubyGems && !RubyGems->Token.empty()) return Secret(RubyGems->Token, "rubygems token");
  if (target == "csharp" && Nuget && !Nuget->APIKey.empty()) return Secret(Nuget->APIKey, "nuget api key");
  if (target == "python" && PyPi) {
    // An absent flag and an explicit false both fall through to the token check. With neither
    // trusted publishing nor a token the block passes, yet IsPublished gives false.
    if (PyPi->UseTrustedPublishing && *PyPi->UseTrustedPublishing) {
      if (!PyPi->Token.empty()) return support::New("pypi token should not be provided when using trusted publishing");
      return {};
    }
    if (!PyPi->Token.empty()) return Secret(PyPi->Token, "pypi token");
    return {};
  }
  if (target == "terraform" && Terraform) {
    if (auto err = Secret(Terraform->GPGPrivateKey, "terraform gpgPrivateKey")) return err;
    return Secret(Terraform->GPGPassPhrase, "terraform gpgPassPhrase");
  }
  if (target == "typescript" || target == "mcp-typescript") {
    // Success must not return here: both blocks may be set for these kinds, and the registry block
    // is still to be checked.
    if (NPM && !NPM->Token.empty()) {
      if (auto err = Secret(NPM->Token, "npm token")) return err;
    }
    if (MCPRegistry) {
      const std::string& auth = MCPRegistry->Auth;
      if (auth == "github-oidc") return {};
      if (auth == "github" || auth == "dns") {
        if (MCPRegistry->Token.empty()) return support::Errorf("mcpRegistry token is required for %s auth", auth);
        return Secret(MCPRegistry->Token, "mcpRegistry token");
      }
      return support::New("mcpRegistry auth must be 'github-oidc', 'github', or 'dns'");
    }
  }
  return {};
}

// Tests presence only, not the "$" form, so a literal token counts as published here while
// Validate rejects it.
bool Publishing::IsPublished(std::string_view target) const {
  if (target == "cli") return CLI && !CLI->GPGPrivateKey.empty() && !CLI->GPGPassPhrase.empty();
  if (target == "php") return Packagist && !Packagist->Username.empty() && !Packagist->Token.empty();
  if (target == "java") {
    return Java && !Java->OSSRHUsername.empty() && !Java->OSSHRPassword.empty() && !Java->GPGSecretKey.empty() &&
           !Java->GPGPassPhrase.empty();
  }
  if (target == "ruby") return RubyGems && !RubyGems->Token.empty();
  if (target == "csharp") return Nuget && !Nuget->APIKey.empty();
  if (target == "python") return PyPi && ((PyPi->UseTrustedPublishing && *PyPi->UseTrustedPublishing) || !PyPi->Token.empty());
  if (target == "terraform") return Terraform && !Terraform->GPGPrivateKey.empty() && !Terraform->GPGPassPhrase.empty();
  if (target == "typescript" || target == "mcp-typescript") {
    return (NPM && !NPM->Token.empty()) || (MCPRegistry && !MCPRegistry->Auth.empty());
  }
  return false;
}

support::Error Target::Validate(const std::vector<std::string>& supported, const std::map<std::string, workflow::Source>& sources) const {
  if (Target.empty()) return support::New("target is required");
  if (std::find(supported.begin(), supported.end(), Target) == supported.end()) {
    return support::Errorf("target %s is not supported", Target);
  }
  if (Source.empty()) return support::New("source is required");
  // A name in `sources` wins over a file of the same name. Otherwise only a Missing location is
  // refused.
  if (auto it = sources.find(Source); it != sources.end()) {
    if (auto err = it->second.Validate()) return support::Errorf("failed to validate source %s: %w", Source, err);
  } else if (getFileStatus(Source) == LocationKind::Missing) {
    return support::Errorf("source %s does not exist", Source);
  }
  if (Publishing) {
    if (auto err = Publishing->Validate(Target)) return support::Errorf("failed to validate publish: %w", err);
  }
  if (CodeSamples && CodeSamples->Enabled()) {
    const std::string ext = detail::Extension(CodeSamples->Output);
    // Without a registry an empty output fails too, as its extension is "". The comparison is
    // case-sensitive: "a.yml" passes, "a.YML" does not.
    if (!CodeSamples->Registry && ext != ".yaml" && ext != ".yml") {
      return support::New("failed to validate target: code samples output must be a yaml file");
    }
    if (CodeSamples->Style && *CodeSamples->Style != "standard" && *CodeSamples->Style != "readme") {
      return support::New("failed to validate target: code samples style must be one of 'standard', 'readme'");
    }
    if (const auto& label = CodeSamples->LabelOverride) {
      // Presence counts, not the value: `omit: false` or an empty fixedValue is enough to count as
      // given.
      if (label->FixedValue && label->Omit) {
        return support::New("failed to validate target: code samples labelOverride cannot be both fixedValue and omit");
      }
      if (!label->FixedValue && !label->Omit) {
        return support::New("failed to validate target: code samples labelOverride must be either fixedValue or omit");
      }
    }
  }
  return {};
}

}  // namespace config::workflow
