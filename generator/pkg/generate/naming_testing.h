// The naming check of a whole document, for the example-document test and the corpus driver:
// the AST is built as a generation run builds it (post-processing, the naming pass with its
// "naming.log", bucketing), on a generator set up by hand (`NewBuildGenerator`, every feature
// supported, no template tree), and then checked:
//   - every registered type has a name;
//   - no two registered types of one output location have one normalized class name;
//   - every output location is a relative path and every model of `BucketedTypes` has a file
//     name that any file system takes (no separators, control or reserved characters, not "."
//     or "..", no trailing dot or blank, at most 255 bytes), no two models of one location the
//     same one.
// Without a template tree there are no target scripts, so model file names come from
// `FileNameSanitizer`: the generator's file-name sanitiser (`sanitization::SanitizeFile`,
// which the targets' `sanitizeFileName` functions build on) with the characters of the
// file-name class dropped. The bucketer uses it too (operation models that share a file name
// share a model).
//
//   auto out = generate::testing::BuildAndName(ctx, info, "go", scratchDir);
//   if (out.Build.Err) ...;                  // the build itself failed (see BuildOutcome)
//   for (const auto& p : out.Problems) ...;  // one line per finding of the checks above
//
// `NamingLog` holds the bytes of the naming log and `Summary` every type's registration ID,
// location and name, then every model with its types, so that two runs can be compared.
// `outDir` is where the log is written (".vantorel/logs/naming.log" below it); it is created
// when missing and a second call with it starts the log afresh.
//
// Thread-safety: one call per thread; calls share nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/configuration.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/naming/resolver.h"
#include "generator/internal/register/register.h"
#include "generator/internal/sanitization/sanitization.h"
#include "generator/internal/subsystem/services.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "generator/pkg/logging/logging.h"
#include "support/context.h"
#include "support/task/panic.h"

namespace generator::generate::testing {

struct NamingOutcome {
  BuildOutcome Build;
  std::string NamingLog;
  std::string Summary;
  std::vector<std::string> Problems;
  std::size_t Types = 0;  // registered types
  std::size_t Models = 0;  // models of all locations
  std::size_t EmptyNames = 0;
  std::size_t DuplicateNames = 0;  // output location and normalized name held by two or more types
  std::size_t BadFileNames = 0;
};

class FileNameSanitizer final : public subsystem::Sanitizer {
 public:
  support::Result<std::vector<std::string>> GetEnumNames(const support::reflect::AnyRef&) override {
    return std::unexpected(support::New("no target scripts: enum names come from the enum namer"));
  }
  support::Result<std::string> SanitizeFileName(std::string_view name) override {
    return sanitization::SanitizeFile(name, "");
  }
};

// Whether one path element is a file name every file system takes.
inline bool IsPortableFileName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  for (unsigned char ch : name) {
    if (ch < 0x20 || ch == 0x7f) return false;
    if (std::string_view("/\\<>:\"|?*").find(static_cast<char>(ch)) != std::string_view::npos) return false;
  }
  return true;
}

// An output location: empty (the SDK's own folder) or relative elements joined with "/".
inline bool IsRelativeLocation(std::string_view location) {
  if (location.empty()) return true;
  std::size_t start = 0;
  while (start <= location.size()) {
    std::size_t end = location.find('/', start);
    if (end == std::string_view::npos) end = location.size();
    if (!IsPortableFileName(location.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

// The checks over the named types (registration ID and type) and the buckets of `tree`.
inline void CheckNames(std::vector<std::pair<std::string, const ast::TypeDef*>> types, const ast::AST& tree,
                       NamingOutcome& out) {
  std::ostringstream summary;
  // location -> normalized name -> registration IDs, in the order of the sorted IDs.
  std::map<std::string, std::map<std::string, std::vector<std::string>>> byLocation;
  std::stable_sort(types.begin(), types.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [id, t] : types) {
    ++out.Types;
    summary << id << "\t" << t->OutputLocation << "\t" << t->Name << "\n";
    if (t->Name.empty()) {
      ++out.EmptyNames;
      out.Problems.push_back("type without a name: " + id);
      continue;
    }
    byLocation[t->OutputLocation][naming::normalizeClassName(t->Name)].push_back(id);
  }
  for (const auto& [location, names] : byLocation) {
    for (const auto& [normalized, ids] : names) {
      if (ids.size() < 2) continue;
      ++out.DuplicateNames;
      std::string line = "one name for several types in \"" + location + "\": " + normalized + ":";
      for (const std::string& id : ids) line += " [" + id + "]";
      out.Problems.push_back(std::move(line));
    }
  }
  if (tree.BucketedTypes) {
    tree.BucketedTypes->All()([&](const std::string& location, const std::shared_ptr<ast::TypeDefsMap>& models) {
      if (!IsRelativeLocation(location)) {
        ++out.BadFileNames;
        out.Problems.push_back("output location is not a relative path: \"" + location + "\"");
      }
      if (!models) return true;
      std::map<std::string, std::string> files;  // file name -> the model that has it
      models->All()([&](const std::string& model, const ast::TypeDefs& list) {
        ++out.Models;
        const std::string file = sanitization::SanitizeFile(model, "");
        summary << location << "/" << model << " (" << file << "):";
        for (const ast::TypeDef* t : list) summary << " " << (t ? t->Name : std::string("<none>"));
        summary << "\n";
        if (!IsPortableFileName(file)) {
          ++out.BadFileNames;
          out.Problems.push_back("model \"" + model + "\" in \"" + location + "\" has no valid file name: \"" + file +
                                 "\"");
        } else if (auto [it, added] = files.emplace(file, model); !added) {
          ++out.BadFileNames;
          out.Problems.push_back("models \"" + it->second + "\" and \"" + model + "\" in \"" + location +
                                 "\" have one file name: \"" + file + "\"");
        }
        return true;
      });
      return true;
    });
  }
  out.Summary = summary.str();
}

inline NamingOutcome BuildAndName(const support::Context& parent, const document::DocumentInfo& info,
                                  const std::string& target, const std::string& outDir,
                                  config::Configuration file = {}) {
  NamingOutcome out;
  // The naming pass settles the base and default error names in the target's own section.
  file.Languages.try_emplace(target, config::LanguageConfig{});
  out.Build.Gen = NewBuildGenerator(target, std::move(file), &out.Build.Features);
  if (!out.Build.Gen) {
    out.Build.Err = support::New("the generator could not be set up");
    return out;
  }
  Generator& g = *out.Build.Gen;
  g.subsystem->Sanitizer = std::make_shared<FileNameSanitizer>();
  g.validationOnly = false;
  g.outDir = outDir;
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  support::Context ctx = logging::WithWarningLogger(logging::WithLogger(parent, g.log), g.warningLogger);
  AnalyticsData facts;
  support::Error caught = support::task::RunProtected([&]() -> support::Error {
    Builder b(g);
    auto built = b.GenerateAST(ctx, info, facts);
    if (!built) return built.error();
    out.Build.Tree = *built;
    return {};
  });
  if (caught) {
    out.Build.Err = caught;
    out.Build.Faulted = support::As<support::task::PanicError>(caught) != nullptr;
  }
  std::ifstream log(std::filesystem::path(outDir) / ".vantorel" / "logs" / "naming.log", std::ios::binary);
  std::ostringstream bytes;
  bytes << log.rdbuf();
  out.NamingLog = bytes.str();
  if (out.Build.Tree && g.subsystem->Register) {
    std::vector<std::pair<std::string, const ast::TypeDef*>> types;
    g.subsystem->Register->Types.All()([&](const std::string& id, ast::TypeDef* t) {
      if (t != nullptr) types.emplace_back(id, t);
      return true;
    });
    CheckNames(std::move(types), *out.Build.Tree, out);
  }
  return out;
}

// A configuration whose naming fixes are all on (`current`, what a new SDK gets) or all off
// (an SDK generated before them), with the SDK class "SDK".
inline config::Configuration FileWithFixes(bool current) {
  config::Configuration file;
  config::Fixes fixes;
  if (current) {
    fixes.NameResolutionDec2023 = fixes.NameResolutionFeb2025 = true;
    fixes.ParameterOrderingFeb2024 = fixes.RequestResponseComponentNamesFeb2024 = true;
    fixes.SecurityFeb2025 = fixes.SharedErrorComponentsApr2025 = true;
    fixes.SharedNestedComponentsJan2026 = fixes.NameOverrideFeb2026 = true;
  }
  file.Generation.Fixes = fixes;
  file.Generation.SDKClassName = "SDK";
  return file;
}

}  // namespace generator::generate::testing
