// The build's table of transpiled scripts (templating/internal/vm/transpile_table.h):
//
//   vantorel_transpile_table --out FILE [--engine] [--commonjs] [--tree FOLDER]...
//
// transpiles the engine's own scripts (--engine) and, for every FOLDER holding a template tree
// ("templates/<template>/..."), every ".ts" script (declaration files ".d.ts" aside) and every
// inline block of every other file, each under its path inside its template folder
// ("lib/jobs.ts", "readme.stmpl"), exactly as the script machine asks the service at run time.
// Files under a template's "auxiliary" folder are copied into generated output verbatim, so
// its ".ts" files are not scripts and are left out (its templates' inline blocks are not).
// With --commonjs it transpiles the trees' ".ts" scripts alone, under their tree paths
// ("templates/go/config.ts"), as the generator's script executor asks (CommonJS modules, no
// source map). Scripts with errors are left out (at run time the service reports them).
//
// FILE is rewritten only when its content changes, and a FILE from an earlier run serves as
// the cache: entries whose name and source digest are unchanged are taken over as they are,
// as long as the embedded compiler is the same. So a rerun after an edit transpiles only the
// scripts that changed, and a rerun without one never loads the compiler.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "support/context.h"
#include "support/js/js.h"
#include "support/js/transpiler.h"
#include "templating/internal/templator/fixed_scripts.h"
#include "templating/internal/templator/inline_blocks.h"
#include "templating/internal/vm/transpile_settings.h"
#include "templating/internal/vm/transpile_table.h"

namespace {

namespace fsys = std::filesystem;
namespace vm = templating::vm;

// Bumped when the table's content changes meaning, so that an older FILE is not reused.
constexpr std::string_view kFormatVersion = "1";

struct Script {
  std::string name;
  std::string source;
};

bool ReadAll(const fsys::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The scripts of one tree, in path order (`modules`: the ".ts" files alone, by tree path).
bool TreeScripts(const fsys::path& base, bool modules, std::vector<Script>& out) {
  const fsys::path root = base / "templates";
  if (!fsys::is_directory(root)) return true;  // an absent tree holds no scripts
  std::vector<fsys::path> files;
  std::error_code ec;
  for (auto it = fsys::recursive_directory_iterator(root, ec); !ec && it != fsys::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  if (ec) {
    std::fprintf(stderr, "transpile table: reading %s: %s\n", root.c_str(), ec.message().c_str());
    return false;
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    // "templates/<template>/<name>": the name is the path inside the template's folder.
    fsys::path rel = fsys::relative(f, root);
    auto first = rel.begin();
    if (first == rel.end() || std::next(first) == rel.end()) continue;
    fsys::path inside;
    for (auto p = std::next(first); p != rel.end(); ++p) inside /= *p;
    std::string name = inside.generic_string();
    std::string text;
    if (!ReadAll(f, text)) {
      std::fprintf(stderr, "transpile table: cannot read %s\n", f.c_str());
      return false;
    }
    // Declaration files describe the script API for authors; no script loads them.
    if (name.ends_with(".d.ts")) continue;
    // A target's auxiliary files are copied into generated output as they are (a TypeScript
    // runtime among them): they are sources of the output, never scripts of the engine. Their
    // templates (".stmpl") are rendered, so their inline blocks are transpiled below.
    const bool auxiliary = name.starts_with("auxiliary/");
    if (name.ends_with(".ts") && auxiliary) continue;
    if (name.ends_with(".ts")) {
      out.push_back({modules ? "templates/" + rel.generic_string() : name, std::move(text)});
      continue;
    }
    if (modules || text.find("```sjs") == std::string::npos) continue;
    for (auto& block : templating::templator::FindInlineBlocks(text)) out.push_back({name, std::move(block.code)});
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Scripts still running on other threads end before the process's static objects do.
  support::js::ShutdownAtReturn endScripts;
  std::string out;
  bool engine = false, modules = false;
  std::vector<std::string> trees;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--engine") engine = true;
    else if (a == "--commonjs") modules = true;
    else if (a == "--out" && i + 1 < argc) out = argv[++i];
    else if (a == "--tree" && i + 1 < argc) trees.emplace_back(argv[++i]);
    else {
      std::fprintf(stderr, "usage: %s --out FILE [--engine] [--commonjs] [--tree FOLDER]...\n", argv[0]);
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "transpile table: --out is required\n");
    return 2;
  }

  std::vector<Script> scripts;
  if (engine)
    for (const auto& s : templating::templator::kFixedScripts) scripts.push_back({std::string(s.name), std::string(s.source)});
  for (const auto& t : trees)
    if (!TreeScripts(t, modules, scripts)) return 1;

  const std::string compiler =
      support::js::Transpiler::CompilerDigest() + "/" + std::string(kFormatVersion) + (modules ? "/commonjs" : "");

  // The earlier table, when made by the same compiler.
  std::map<std::pair<std::string, std::string>, vm::Transpiled> previous;
  std::string old;
  if (ReadAll(out, old)) {
    if (auto table = vm::TranspileTable::Parse(old); table && table->CompilerDigest() == compiler) {
      for (const auto& e : table->Entries()) previous.emplace(std::pair{e.name, e.digest}, e.result);
    }
  }

  // One entry per (file name, digest): the lookup's key.
  std::vector<vm::TranspiledEntry> entries;
  std::set<std::pair<std::string, std::string>> seen;
  std::vector<std::size_t> missing;
  for (auto& s : scripts) {
    std::string digest = vm::SourceDigest(s.source);
    if (!seen.emplace(std::string(vm::ScriptFileName(s.name)), digest).second) continue;
    vm::TranspiledEntry e{s.name, digest, {}};
    if (auto it = previous.find({s.name, digest}); it != previous.end()) e.result = it->second;
    else missing.push_back(entries.size());
    entries.push_back(std::move(e));
  }

  // Transpile what is missing on two threads (the service runs requests in parallel).
  std::map<std::string, const Script*> byKey;
  for (const auto& s : scripts) byKey.emplace(s.name + '\n' + vm::SourceDigest(s.source), &s);
  std::vector<bool> failed(entries.size(), false);
  std::mutex mu;
  std::size_t next = 0;
  bool serviceError = false;
  auto work = [&] {
    for (;;) {
      std::size_t i;
      {
        std::lock_guard lock(mu);
        if (next == missing.size()) return;
        i = missing[next++];
      }
      vm::TranspiledEntry& e = entries[i];
      const Script* s = byKey.at(e.name + '\n' + e.digest);
      auto r = support::js::Transpiler::Default().Transpile(
          support::Background(), modules ? vm::ModuleTranspileRequest(s->name, s->source)
                                         : vm::ScriptTranspileRequest(s->name, s->source));
      std::lock_guard lock(mu);
      if (!r) {
        std::fprintf(stderr, "transpile table: %s: %s\n", e.name.c_str(), r.error().Message().c_str());
        serviceError = true;
      } else if (!r->errors.empty()) {
        failed[i] = true;
      } else {
        e.result.code = std::move(r->code);
        e.result.source_map = std::move(r->source_map);
      }
    }
  };
  std::vector<std::thread> workers;
  for (std::size_t n = std::min<std::size_t>(2, missing.size()); n > 0; --n) workers.emplace_back(work);
  for (auto& w : workers) w.join();
  if (serviceError) return 1;

  std::vector<vm::TranspiledEntry> kept;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!failed[i]) kept.push_back(std::move(entries[i]));
  std::sort(kept.begin(), kept.end(),
            [](const auto& a, const auto& b) { return std::tie(a.name, a.digest) < std::tie(b.name, b.digest); });
  std::string encoded = vm::TranspileTable::Encode(compiler, kept);
  std::printf("transpile table %s: %zu scripts, %zu transpiled now\n", fsys::path(out).filename().c_str(), kept.size(),
              missing.size());
  if (encoded == old) return 0;
  const std::string tmp = out + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(encoded.data(), static_cast<std::streamsize>(encoded.size()));
    if (!f) {
      std::fprintf(stderr, "transpile table: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  std::error_code ec;
  fsys::rename(tmp, out, ec);
  if (ec) {
    std::fprintf(stderr, "transpile table: cannot write %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  return 0;
}
