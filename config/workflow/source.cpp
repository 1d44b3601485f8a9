// Sources: location kinds, validation of source entries and the paths of the source stage.
#include <cstdlib>
#include <random>

#include "config/workflow/workflow.h"
#include "config/workspace/workspace.h"
#include "support/fs/fs.h"
#include "support/hash/sha256.h"
#include "support/text/strings.h"

namespace config::workflow {

namespace fs = support::fs;

namespace {

// Classifies where documents live, checks source entries and chooses the file paths of the source
// stage. Document validation and the default output path both branch on the kind that
// getFileStatus returns, and HasScheme is its last test, telling a URL from a missing file.
// Source::Validate goes through inputs, overlays, transformations and registry, then asks
// GetOutputLocation for a path. Output names made up in the temp directory come from a hash of the
// input locations, while intermediate files get random names. Classification looks at the disk, so
// an answer can change as files appear or vanish.
bool HasScheme(std::string_view s) {
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  std::size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(s[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = s[i];
    if (!(alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
  }
  return true;
}

}  // namespace

// Searches after the last slash or backslash, so a dot in a directory name does not count:
// v1.2/spec gives an empty string, and spec.tar.gz gives ".gz" with its dot.
std::string detail::Extension(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(last.substr(dot));
}

namespace {
using detail::Extension;

// The same text gives the same six hex digits, which keeps derived file names stable. A failed
// hash falls back to six zeros.
std::string Sha6(std::string_view text) {
  auto hex = support::hash::Sha256Hex(text);
  return hex ? hex->substr(0, 6) : std::string("000000");
}

// Ten letters from a generator seeded once per thread from the system's random source, so two
// runs never walk the same sequence of names.
std::string RandomName() {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  // Both bounds are inclusive, hence size() - 1; size() itself would index past the last letter.
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string name(10, ' ');
  for (char& c : name) c = kLetters[pick(engine)];
  return name;
}

// An explicit output decides alone: if it has no extension the result is ".yaml", even when the
// first input ends in ".json".
std::string OutputExtension(const Source& s) {
  std::string ext = s.Output ? Extension(*s.Output) : (s.Inputs.empty() ? std::string() : Extension(s.Inputs[0].Location.Resolve()));
  return ext.empty() ? ".yaml" : ext;
}

}  // namespace

std::string SanitizeFilePath(std::string_view path) {
  // A bare ~ or a ~name form is returned as given, and so is a ~/ path when HOME is unset or
  // empty. With HOME=/home/dev, ~/api.yaml becomes /home/dev/api.yaml.
  if (path.size() < 2 || !path.starts_with("~/")) return std::string(path);
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::string(path);
  const std::string joined = fs::Join(home, path.substr(2));
  auto abs = workspace::Abs(joined);
  return abs ? *abs : joined;
}

LocationKind getFileStatus(std::string_view location) {
  // The order of these tests decides the kind. "source:" also has the form of a URL scheme, so a
  // later test would let source references end up as Remote. The registry host is matched anywhere
  // in the text, so a registry location with https in front is Registry, not Remote.
  if (location.size() >= 7 && location.starts_with("source:")) return LocationKind::SourceRef;
  if (location.find(kRegistryHost) != std::string_view::npos) return LocationKind::Registry;
  // Comes before the scheme test, so an existing file whose name looks like name:part is still
  // Local.
  if (fs::OS().Stat(SanitizeFilePath(location))) return LocationKind::Local;
  // Only a location with a URL scheme is fetched from the network; an absolute path that does
  // not exist is a missing file.
  if (!HasScheme(location)) return LocationKind::Missing;
  return LocationKind::Remote;
}

std::string GetTempDir() { return workspace::FindWorkspaceTempDir(workspace::Abs(".").value_or(""), {}); }

bool Document::IsRemote() const { return getFileStatus(Location.Resolve()) == LocationKind::Remote; }
bool Document::IsVantorelRegistry() const { return Location.Resolve().find(kRegistryHost) != std::string::npos; }
bool Document::IsSourceRef() const { return getFileStatus(Location.Resolve()) == LocationKind::SourceRef; }
std::string Document::SourceRefName() const {
  const std::string l = Location.Resolve();
  // Seven is the length of "source:", so source:petstore gives petstore. Other kinds give an empty
  // name.
  return IsSourceRef() ? l.substr(7) : std::string();
}
std::string Document::GetTempDownloadPath(std::string_view dir) const {
  return fs::Join(dir, "downloaded_" + RandomName() + Extension(Location.Resolve()));
}
std::string Document::GetTempRegistryDir(std::string_view dir) const { return fs::Join(dir, "registry_" + RandomName()); }

support::Error Document::Validate() const {
  if (Location.empty()) return support::New("location is required");
  const LocationKind kind = getFileStatus(Location.Resolve());
  if (kind == LocationKind::SourceRef) {
    if (Auth) return support::New("auth is not supported for source references");
    return {};
  }
  // Without auth the remaining kinds pass, a missing file included. GetOutputLocation reports that
  // one when it is the source's single input, with no overlays, transformations or output set.
  if (!Auth) return {};
  if (kind == LocationKind::Remote) {
    if (auto err = validateSecret(Auth->Secret)) return support::Errorf("failed to validate authSecret: %w", err);
    return {};
  }
  return support::New("auth is only supported for remote documents");
}

support::Error FallbackCodeSamples::Validate() const {
  if (FallbackCodeSamplesLanguage.empty()) return support::New("fallbackCodeSamplesLanguage is required");
  return {};
}

support::Error Overlay::Validate() const {
  if (Document) {
    if (auto err = Document->Validate()) return support::Errorf("failed to validate overlay document: %w", err);
    return {};
  }
  if (FallbackCodeSamples) {
    if (auto err = FallbackCodeSamples->Validate()) return support::Errorf("failed to validate overlay fallbackCodeSamples: %w", err);
    return {};
  }
  return support::New("overlay must have either a document or fallbackCodeSamples");
}

std::vector<std::string> FilterOperationsOptions::ParseOperations() const {
  std::vector<std::string> out;
  // One newline anywhere selects the list form. Otherwise commas separate the ids and blank pieces
  // are dropped, so "getPet, ,listPets" gives two.
  if (Operations.find('\n') == std::string::npos) {
    for (const std::string& piece : support::text::Split(Operations, ",")) {
      std::string_view t = support::text::TrimSpace(piece);
      if (!t.empty()) out.emplace_back(t);
    }
    return out;
  }
  // The list form: one "- operationId" per line, the first line included.
  for (const std::string& line : support::text::Split(Operations, "\n")) {
    std::string_view t = support::text::TrimLeft(line, support::text::kASCIISpace);
    if (!t.starts_with("-")) continue;
    t = support::text::TrimLeft(t.substr(1), support::text::kASCIISpace);
    // The id ends at the first whitespace, so "- getPet # read" gives getPet. Without whitespace,
    // end is npos and substr takes the rest of the line.
    const std::size_t end = t.find_first_of(support::text::kASCIISpace);
    std::string_view id = t.substr(0, end);
    if (!id.empty()) out.emplace_back(id);
  }
  return out;
}

support::Error Transformation::Validate() const {
  // Each has_value adds 0 or 1, so the sum counts the kinds that are set; none and two are both
  // errors.
  const int present = RemoveUnused.has_value() + FilterOperations.has_value() + Cleanup.has_value() + Format.has_value() +
                      JQSymbolicExecution.has_value() + Normalize.has_value();
  if (present != 1) {
    return support::Errorf("transformation must have exactly one of %s",
                           "removeUnused, filterOperations, cleanup, format, jqSymbolicExecution, normalize");
  }
  if (FilterOperations) {
    // Tests the parsed ids rather than the raw text, so a value of just commas and spaces is
    // refused too.
    if (FilterOperations->ParseOperations().empty()) return support::New("filterOperations.operations must not be empty");
    if (FilterOperations->Include && FilterOperations->Exclude) {
      return support::New("filterOperations.include and filterOperations.exclude cannot both be set");
    }
  }
  return {};
}

support::Error Source::Validate() const {
  if (Inputs.empty()) return support::New("no inputs found");
  for (std::size_t i = 0; i < Inputs.size(); ++i)
    if (auto err = Inputs[i].Validate()) return support::Errorf("failed to validate input %d: %w", i, err);
  for (std::size_t i = 0; i < Overlays.size(); ++i)
    if (auto err = Overlays[i].Validate()) return support::Errorf("failed to validate overlay %d: %w", i, err);
  for (std::size_t i = 0; i < Transformations.size(); ++i)
    if (auto err = Transformations[i].Validate()) return support::Errorf("failed to validate transformation %d: %w", i, err);
  if (Registry) {
    if (auto err = Registry->Validate()) return support::Errorf("failed to validate registry: %w", err);
  }
  // Runs last, so errors in the entries themselves are reported first. The path is dropped; the
  // call is made for its error.
  if (auto out = GetOutputLocation(); !out) return support::Errorf("failed to get output location: %w", out.error());
  return {};
}

bool Source::IsSingleInput() const { return Inputs.size() == 1 && Overlays.empty() && Transformations.empty(); }

support::Result<std::string> Source::GetOutputLocation() const {
  // An explicit output is returned without a look at the inputs or the disk.
  if (Output) return *Output;
  if (Inputs.empty()) return std::unexpected(support::New("no inputs found"));
  if (IsSingleInput()) {
    const std::string l = Inputs[0].Location.Resolve();
    switch (getFileStatus(l)) {
      // A lone local file with nothing to apply serves as its own output, so no temp path is made.
      case LocationKind::Local: return l;
      case LocationKind::Missing:
        return std::unexpected(support::Errorf("input file %s does not exist", Inputs[0].Location.Reference()));
      case LocationKind::Remote:
      case LocationKind::Registry: {
        std::string ext = Extension(l);
        return fs::Join(GetTempDir(), "registry_" + Sha6(l) + (ext.empty() ? ".yaml" : ext));
      }
      // Leaves the switch, so a source reference gets the combined "output_" name below.
      case LocationKind::SourceRef: break;
    }
  }
  std::string all;
  // Locations are joined in input order before hashing, so reordering the inputs normally changes
  // the name.
  for (const Document& d : Inputs) all += d.Location.Resolve();
  return fs::Join(GetTempDir(), "output_" + Sha6(all) + OutputExtension(*this));
}

// This path and the two below are random on each call, unlike GetOutputLocation. Take the path
// once and pass it on; a second call will not find the same file.
std::string Source::GetTempMergeLocation() const { return fs::Join(GetTempDir(), "merge_" + RandomName() + OutputExtension(*this)); }
std::string Source::GetTempOverlayLocation() const {
  return fs::Join(GetTempDir(), "overlay_" + RandomName() + OutputExtension(*this));
}
std::string Source::GetTempTransformLocation() const {
  return fs::Join(GetTempDir(), "transform_" + RandomName() + OutputExtension(*this));
}

}  // namespace config::workflow
