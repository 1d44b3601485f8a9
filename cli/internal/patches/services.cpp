#include "cli/internal/patches/services.h"

#include <filesystem>
#include <memory>
#include <string>

#include "cli/internal/patches/detect.h"
#include "cli/internal/patches/git_adapter.h"

namespace cli::patches {

sdkgen::CustomCode CustomCodeServices() {
  sdkgen::CustomCode services;
  services.NewGitAdapter = [](const git::Repository& repo,
                              const std::string& dir) -> std::shared_ptr<generator::merge::Git> {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(dir, ec);
    std::string base = ec ? dir : abs.lexically_normal().generic_string();
    return std::make_shared<GitAdapter>(NewGitAdapter(std::make_shared<GitRepositoryWrapper>(repo), base));
  };
  services.PrepareForGeneration = [](const std::string& dir, bool autoYes, const sdkgen::CustomCodePrompt& ask,
                                     const std::function<void(const std::string&)>& warn) -> support::Error {
    PromptFunc prompt;
    if (ask) {
      prompt = [ask](const std::string& summary) -> support::Result<std::string> {
        auto yes = ask("Generated files were changed by hand since the last generation:\n" + summary +
                       "\nEnable custom-code preservation to keep these changes across regenerations?");
        if (!yes) return std::unexpected(yes.error());
        return std::string(*yes ? "yes" : "no");
      };
    }
    return PrepareForGeneration(dir, autoYes, prompt, warn);
  };
  return services;
}

}  // namespace cli::patches
