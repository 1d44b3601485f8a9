/*
 * Keeps the studio's edits in an overlay file beside the project and makes the workflow source
 * refer to it. Saving loads the existing file or starts a new one, replaces its actions, raises
 * its version, writes it and only then registers it with the source. Reading goes the other way:
 * the file is found by the studio's marker, and its actions are picked out or compared by
 * modification type and target. No state is kept in memory between calls, so the files and the
 * passed source carry everything.
 */
#include "cli/internal/studio/modifications/modifications.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <set>

#include "core/suggestions/modification.h"
#include "openapi/overlay/loader/loader.h"
#include "support/fs/fs.h"

namespace cli::studio::modifications {

namespace fs = std::filesystem;
namespace cs = core::suggestions;

namespace {

std::string Join(std::string_view dir, std::string_view name) {
  // An empty folder gives the bare name, without a leading slash.
  return (fs::path(std::string(dir)) / std::string(name)).string();
}

// Free when the lookup says the file does not exist; any other outcome counts as taken.
bool Missing(const std::string& path) {
  std::error_code ec;
  // Looks at the link itself, so a dangling symbolic link counts as taken. The error-code form
  // does not throw on a failed lookup.
  const fs::file_status st = fs::symlink_status(path, ec);
  return st.type() == fs::file_type::not_found;
}

// Only the presence of a pre-release label is kept, not its text. Parsed versions hold at least
// three numbers.
struct Version {
  std::vector<std::uint64_t> numbers;
  bool preRelease = false;
};

// An optional "v", dot-separated numbers (padded to three), an optional "-pre", "+build".
std::optional<Version> ParseVersion(std::string_view text) {
  if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  Version v;
  // Build data is cut off before the dash is looked for, since it may contain one: "1.2.0+a-b" is
  // no pre-release. "v1.2-rc+7" becomes "1.2" with the pre-release flag, then 1, 2, 0.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    if (plus + 1 == text.size()) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    if (dash + 1 == text.size()) return std::nullopt;
    v.preRelease = true;
    text = text.substr(0, dash);
  }
  if (text.empty()) return std::nullopt;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.size() - start : dot - start);
    std::uint64_t n = 0;
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    // Each part must be digits to its end: "1..2" fails as empty, "1.2x" on the leftover
    // character, and a number too large for 64 bits on the conversion error.
    if (part.empty() || ec != std::errc() || ptr != part.data() + part.size()) return std::nullopt;
    v.numbers.push_back(n);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  while (v.numbers.size() < 3) v.numbers.push_back(0);
  return v;
}

// Negative, zero or positive as a orders before, with or after b.
int Compare(const Version& a, const Version& b) {
  const std::size_t n = std::max(a.numbers.size(), b.numbers.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t x = i < a.numbers.size() ? a.numbers[i] : 0;
    const std::uint64_t y = i < b.numbers.size() ? b.numbers[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal numbers a pre-release comes before the release. Two pre-releases are equal whatever
  // their labels.
  if (a.preRelease != b.preRelease) return a.preRelease ? -1 : 1;
  return 0;
}

// Two actions count as the same suggestion when type and target agree; what they change is not
// compared. An action without a mark gets a key that starts with the colon.
std::string ActionKey(const ::openapi::overlay::Action& action) {
  auto mark = cs::GetModificationExtension(action);
  return (mark ? mark->Type : std::string()) + ":" + action.Target;
}

// A new studio overlay: its header and the studio's marker in the info record.
::openapi::overlay::Overlay NewStudioOverlay() {
  ::openapi::overlay::Overlay o;
  o.Version = "1.0.0";
  o.JSONPathVersion = "rfc9535";
  o.Info.Title = "Vantorel Modifications";
  o.Info.Version = "0.0.0";
  ::openapi::overlay::Action carrier;
  cs::ModificationExtension ext;
  ext.Type = "vantorel-modifications";
  cs::AddModificationExtension(carrier, ext);
  // The marker helper works on actions, so a throwaway action carries the marker over to the info
  // record. GetModifiedTargets can then recognise the file even when it has no actions.
  o.Info.Extensions = std::move(carrier.Extensions);
  return o;
}

}  // namespace

// Picks a name for a new overlay, relative to `dir`. With the base name and "-1" taken, the result
// ends in "-2.yaml". Nothing is created, so the name is not reserved.
support::Result<std::string> GetOverlayPath(std::string_view dir) {
  std::string candidate = Join(dir, std::string(kOverlayBaseName) + ".yaml");
  int tried = 0;
  while (tried < 100 && !Missing(candidate)) {
    ++tried;
    candidate = Join(dir, support::Sprintf("%s-%d.yaml", std::string(kOverlayBaseName), tried));
  }
  std::error_code ec;
  const fs::path rel = fs::relative(candidate, std::string(dir).empty() ? fs::path(".") : fs::path(std::string(dir)), ec);
  if (ec || rel.empty()) {
    return std::unexpected(
        support::Errorf("error getting relative path: %w", support::New(ec ? ec.message() : "no relative path")));
  }
  return rel.string();
}

void UpsertOverlayIntoSource(::config::workflow::Source* source, const std::string& path) {
  if (source == nullptr) return;
  for (const auto& entry : source->Overlays) {
    // Compares the location text exactly, so saving again under the same path adds no second
    // entry.
    if (entry.Document && entry.Document->Location.str() == path) return;
  }
  ::config::workflow::Overlay entry;
  entry.Document.emplace();
  entry.Document->Location = ::config::workflow::LocationString(path);
  source->Overlays.push_back(std::move(entry));
}

support::Result<std::string> UpsertOverlay(const std::string& path, ::config::workflow::Source* source,
                                           const ::openapi::overlay::Overlay& overlay) {
  ::openapi::overlay::Overlay record;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  // Tested before the error code, because a missing file may set that as well. Any other lookup
  // error stops here instead of starting a new overlay over an existing file.
  if (st.type() == fs::file_type::not_found) {
    record = NewStudioOverlay();
  } else if (ec) {
    return std::unexpected(support::Errorf("%s: %w", path, support::New(ec.message())));
  } else {
    auto loaded = ::openapi::overlay::loader::LoadOverlay(path);
    if (!loaded) return std::unexpected(loaded.error());
    record = std::move(*loaded);
  }
  // The caller's actions replace the stored ones entirely, so it must pass the full list. The
  // title and other header fields of the file survive.
  record.Actions = overlay.Actions;
  record.Info.Version = bumpVersion(record.Info.Version, overlay.Info.Version);

  std::string text;
  if (auto err = record.Format(text)) return std::unexpected(err);
  support::fs::FS& files = support::fs::OS();
  const fs::path parent = fs::path(path).parent_path();
  // A bare file name has no parent, and so no folder to create.
  if (!parent.empty()) {
    if (auto err = files.MkdirAll(parent.string())) {
      return std::unexpected(support::Errorf("error opening existing overlay file: %w", err));
    }
  }
  // Written whole before the source names it, so a failed write never leaves a registered
  // empty or partial file behind.
  if (auto err = files.WriteFileAtomic(path, text, 0666)) {
    return std::unexpected(support::Errorf("error opening existing overlay file: %w", err));
  }
  UpsertOverlayIntoSource(source, path);
  return path;
}

support::Result<std::vector<std::string>> GetModifiedTargets(std::string_view dir, std::string_view modificationType) {
  // The studio's first save takes the base name; later projects may carry numbered names, of
  // which the first that holds the studio's marker counts.
  std::vector<std::string> candidates{Join(dir, std::string(kOverlayBaseName) + ".yaml")};
  for (int i = 1; i <= 100; ++i) candidates.push_back(Join(dir, support::Sprintf("%s-%d.yaml", std::string(kOverlayBaseName), i)));
  // With no marked file the base name is loaded after all, and a failure to load it becomes the
  // caller's error.
  std::string chosen = candidates.front();
  for (const auto& c : candidates) {
    if (Missing(c)) continue;
    auto text = support::fs::OS().ReadFile(c);
    if (text && text->find(cs::kModificationExtensionKey) != std::string::npos) {
      chosen = c;
      break;
    }
  }
  auto loaded = ::openapi::overlay::loader::LoadOverlay(chosen);
  if (!loaded) return std::unexpected(loaded.error());
  std::vector<std::string> targets;
  for (const auto& action : loaded->Actions) {
    auto mark = cs::GetModificationExtension(action);
    // Targets keep the file's order, and repeated ones are not merged.
    if (mark && mark->Type == modificationType) targets.push_back(action.Target);
  }
  return targets;
}

// Keeps the order of the suggestions. Keys come from the existing actions only, so duplicates
// among the suggestions themselves stay.
std::vector<::openapi::overlay::Action> RemoveAlreadySuggested(const std::vector<::openapi::overlay::Action>& existing,
                                                               const std::vector<::openapi::overlay::Action>& suggested) {
  std::set<std::string> keys;
  for (const auto& a : existing) keys.insert(ActionKey(a));
  std::vector<::openapi::overlay::Action> out;
  for (const auto& a : suggested) {
    if (!keys.contains(ActionKey(a))) out.push_back(a);
  }
  return out;
}

// A higher incoming version is taken as written; otherwise the third number of the current one
// goes up. From 0.0.3, an incoming 0.1.0 gives 0.1.0, while 0.0.0 gives 0.0.4. If either text
// cannot be parsed the result is 0.0.1.
std::string bumpVersion(std::string_view current, std::string_view incoming) {
  auto cur = ParseVersion(current);
  if (!cur) return "0.0.1";
  auto in = ParseVersion(incoming);
  if (!in) return "0.0.1";
  if (Compare(*in, *cur) > 0) return std::string(incoming);
  // Index 2 exists because parsing pads to three numbers. The text is rebuilt from numbers alone,
  // so "v1.2" becomes "1.2.1" and labels are lost.
  cur->numbers[2] += 1;
  std::string out;
  for (std::size_t i = 0; i < cur->numbers.size(); ++i) {
    if (i > 0) out += '.';
    out += std::to_string(cur->numbers[i]);
  }
  return out;
}

}  // namespace cli::studio::modifications
