// Migration of old workflow files: the pinned CLI version and code-sample registry locations.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "config/workflow/workflow.h"

namespace config::workflow {

namespace {

// Brings a workflow up to date on a copy, filling in an empty CLI version and giving targets a
// registry location for their code samples. Migrate runs MigrateNoTelemetry first, then walks the
// targets and derives a location from the registry of the target's source. Targets with an
// unlisted language, an unknown source or a source without a registry pass through unchanged. The
// namespace rule maps its own results to themselves, so migrating again adds no second suffix.
constexpr std::string_view kSuffix = "-code-samples";

void MigrateVersion(Workflow& w) {
  // A version already in the workflow wins. PINNED_VERSION fills an empty one, and an unset or
  // empty variable gives "latest".
  if (!w.VantorelVersion.empty()) return;
  const char* pinned = std::getenv("PINNED_VERSION");
  w.VantorelVersion = pinned && *pinned ? std::string(pinned) : std::string("latest");
}

}  // namespace

std::span<const std::string_view> SupportedLanguagesUsageSnippets() {
  // Static storage keeps the returned span valid after the call.
  static constexpr std::array<std::string_view, 9> kLanguages = {"go",   "typescript", "python", "java", "php",
                                                                 "swift", "ruby",      "csharp", "unity"};
  return kLanguages;
}

// Strips trailing suffixes first, then adds the target unless the namespace already contains it.
// For typescript, acme/main/api becomes acme/main/api-typescript-code-samples, and that result
// maps to itself.
std::string codeSamplesNamespace(std::string ns, std::string_view target) {
  while (ns.ends_with(kSuffix)) ns.resize(ns.size() - kSuffix.size());
  if (ns.find(target) != std::string::npos) return ns + std::string(kSuffix);
  return ns + "-" + std::string(target) + std::string(kSuffix);
}

std::string codeSamplesRegistryLocation(std::string_view target, std::string_view sourceLocation) {
  // A source location the reference parser does not take (a scheme in front, other segments)
  // gives no namespace: the caller leaves such a target alone.
  auto ref = ParseVantorelRegistryReference(sourceLocation);
  if (!ref) return "";
  return std::string(kRegistryPrefix) + codeSamplesNamespace(ref->NamespaceID, target);
}

std::string codeSamplesRegistryUpdatedLocation(const Target& target) {
  if (!target.CodeSamples || !target.CodeSamples->Registry) return "";
  auto ref = ParseVantorelRegistryReference(target.CodeSamples->Registry->Location.str());
  if (!ref || ref->NamespaceID.empty()) return "";
  return std::string(kRegistryPrefix) + codeSamplesNamespace(ref->NamespaceID, target.Target);
}

Workflow Workflow::MigrateNoTelemetry() const {
  Workflow w = *this;
  MigrateVersion(w);
  return w;
}

Workflow Workflow::Migrate() const {
  Workflow w = MigrateNoTelemetry();
  for (auto& [name, target] : w.Targets) {
    auto langs = SupportedLanguagesUsageSnippets();
    if (std::find(langs.begin(), langs.end(), target.Target) == langs.end()) continue;
    auto source = w.Sources.find(target.Source);
    if (source == w.Sources.end() || !source->second.Registry) continue;
    const std::string location = codeSamplesRegistryLocation(target.Target, source->second.Registry->Location.str());
    if (location.empty()) continue;
    if (target.CodeSamples) {
      CodeSamples& cs = *target.CodeSamples;
      if (cs.Disabled && *cs.Disabled) continue;
      if (cs.Registry) {
        // An existing registry is rewritten when Blocking is set and false; unset or true leaves
        // it alone. The new location comes from this registry's own namespace, not from the
        // source's.
        if (cs.Blocking && !*cs.Blocking) cs.Registry->Location = codeSamplesRegistryUpdatedLocation(target);
        continue;
      }
      cs.Registry = SourceRegistry{location, {}};
      continue;
    }
    CodeSamples cs;
    cs.Registry = SourceRegistry{location, {}};
    cs.Blocking = false;
    std::string label = target.Target;
    // The cast is needed because toupper is undefined for negative char values. The target
    // typescript gets the label "Typescript (SDK)".
    if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    cs.LabelOverride = CodeSamplesLabelOverride{label + " (SDK)", std::nullopt};
    target.CodeSamples = std::move(cs);
  }
  return w;
}

}  // namespace config::workflow
