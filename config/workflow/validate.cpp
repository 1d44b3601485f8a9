// Whole-workflow checks and lookups.
#include <functional>

#include "config/workflow/workflow.h"
#include "support/text/strings.h"

namespace config::workflow {

// Stops at the first error. Targets go before sources, so a broken source that a target names is
// reported through that target; the loop over sources then covers those no target uses.
support::Error Workflow::Validate(const std::vector<std::string>& supportedTargets) const {
  if (Version != "1.0.0") return support::Errorf("unsupported workflow version: %s", Version);
  if (Sources.empty() && Targets.empty()) return support::New("no sources or targets found");
  for (const auto& [name, target] : Targets)
    if (auto err = target.Validate(supportedTargets, Sources)) return support::Errorf("failed to validate target %s: %w", name, err);
  for (const auto& [name, source] : Sources)
    if (auto err = source.Validate()) return support::Errorf("failed to validate source %s: %w", name, err);
  if (auto err = ValidateSourceDependencies()) return err;
  for (const auto& [name, dependent] : Dependents)
    if (auto err = dependent.Validate()) return support::Errorf("failed to validate dependent %s: %w", name, err);
  return {};
}

// Depth-first walk over the references between sources. A source met again while OnPath closes a
// cycle; one that is Done was fully explored and is skipped, so shared inputs are walked once.
support::Error Workflow::ValidateSourceDependencies() const {
  std::map<std::string, std::vector<std::string>> refs;
  for (const auto& [name, source] : Sources) {
    auto& list = refs[name];
    for (const Document& input : source.Inputs) {
      if (!input.IsSourceRef()) continue;
      const std::string ref = input.SourceRefName();
      if (!Sources.contains(ref)) return support::Errorf("source %q references unknown source %q", name, ref);
      list.push_back(ref);
    }
  }
  enum class State { NotVisited, OnPath, Done };
  std::map<std::string, State> state;
  std::vector<std::string> path;
  std::function<support::Error(const std::string&)> visit = [&](const std::string& name) -> support::Error {
    // The reference survives the recursive calls, because inserting into a std::map does not move
    // its other entries.
    State& s = state[name];
    if (s == State::Done) return {};
    if (s == State::OnPath) {
      std::vector<std::string> cycle;
      bool on = false;
      // Drops the lead-in to the cycle: with path a, b, c and c referring to b, the message shows
      // "b -> c -> b".
      for (const auto& p : path) {
        on = on || p == name;
        if (on) cycle.push_back(p);
      }
      cycle.push_back(name);
      return support::Errorf("circular source dependency detected: %s", support::text::Join(cycle, " -> "));
    }
    s = State::OnPath;
    path.push_back(name);
    for (const auto& next : refs[name])
      if (auto err = visit(next)) return err;
    path.pop_back();
    state[name] = State::Done;
    return {};
  };
  for (const auto& [name, _] : Sources)
    if (auto err = visit(name)) return err;
  return {};
}

support::Result<TargetSource> Workflow::GetTargetSource(std::string_view target) const {
  auto it = Targets.find(std::string(target));
  if (it == Targets.end()) return std::unexpected(support::Errorf("target %s not found", std::string(target)));
  // Same precedence as in Target::Validate: a source name first, then a location.
  if (auto s = Sources.find(it->second.Source); s != Sources.end()) return TargetSource{s->second, ""};
  return TargetSource{std::nullopt, it->second.Source};
}

}  // namespace config::workflow
