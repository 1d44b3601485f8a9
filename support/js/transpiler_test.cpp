/*
 * Exercises the process-wide transpiler service end to end: output and maps, diagnostics, cache,
 * threads, cancellation and bundles. Expected values come partly from fixed texts and partly from
 * the same compiler run directly in a separate runtime. The tests share one service with its cache
 * and counters, so they compare differences of the counters and put back the limit they change.
 * The bundling tests also run the produced script and follow a thrown error back through its
 * inline map.
 */
#include "support/js/transpiler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "support/js/js.h"
#include "support/js/sourcemap.h"
#include "support/testing/testdata.h"
#include "support/text/base64.h"

namespace support::js::transpiler_test {
namespace {

std::string Text(const Error& e) { return e ? e.Message() : "<nil>"; }

// Read in binary mode, so offsets and line ends are those on disk. A missing file gives an empty
// string.
std::string ReadFixture(std::string_view name) {
  std::ifstream in(testing::SourcePath("support/js/testdata/typescript") / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The compiler called directly, in a runtime of the test's own: the oracle the service is
// compared with.
class Direct {
 public:
  // Loaded at the first use and kept for the process, since loading the compiler is slow.
  static Direct& Get() {
    static Direct* d = new Direct();
    return *d;
  }
  Runtime rt;
  // The options are pasted in as JavaScript text, so they can name `ts` enums, while source and
  // name are quoted. The result is [code, map, diagnostics], each diagnostic being [text, line
  // from 1, column from 0] without a category. Each diagnostic is taken to have a file, so this
  // suits syntax errors.
  Result<HostValue> Transpile(std::string_view name, std::string_view source, std::string_view options) {
    std::string call = "(function () { const out = ts.transpileModule(" + Quote(source) +
                       ", { compilerOptions: " + std::string(options) + ", fileName: " + Quote(name) +
                       ", reportDiagnostics: true });"
                       " return [out.outputText, out.sourceMapText || '', (out.diagnostics || []).map((d) => {"
                       "   const at = d.file.getLineAndCharacterOfPosition(d.start);"
                       "   return [ts.flattenDiagnosticMessageText(d.messageText, '\\n'), at.line + 1, at.character]; })]; })()";
    return rt.Run(Background(), "direct.js", call);
  }

 private:
  Direct() {
    auto compiled = CompiledScript::Compile("typescript.js", TypeScriptSource(), RunOptions{.strict = false});
    // EXPECT and not ASSERT, because a fatal assertion returns from its function, which a
    // constructor does not allow.
    EXPECT_TRUE(compiled) << Text(compiled.error());
    if (compiled) {
      auto r = rt.RunCompiled(Background(), *compiled);
      EXPECT_TRUE(r) << Text(r.error());
    }
  }
  // Bytes outside the four escaped characters pass unchanged, so UTF-8 text reaches the compiler
  // as it was.
  static std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else {
        out += static_cast<char>(c);
      }
    }
    return out + "\"";
  }
};

Transpiler& Service() { return Transpiler::Default(); }

TEST(TranspilerTest, TranspilesTypeScriptToTheRequestedTarget) {
  auto out = Service().Transpile(Background(), {.name = "templates/a.ts",
                                                .source = "const f = (x: number): number => x ?? 1;\nlet s = `v${f(2)}`;\n"});
  ASSERT_TRUE(out) << Text(out.error());
  EXPECT_TRUE(out->errors.empty());
  EXPECT_THAT(out->code, ::testing::HasSubstr("const f = (x) =>"));
  EXPECT_THAT(out->code, ::testing::HasSubstr("!== null && x !== void 0 ? x : 1"));  // ?? below ES2020
  EXPECT_EQ(out->source_map, "");
  // ES2020 keeps ??; CommonJS turns exports into assignments.
  auto es2020 = Service().Transpile(Background(), {.name = "b.ts", .source = "export const g = (x?: number) => x ?? 1;\n",
                                                   .target = TranspileTarget::ES2020, .module = ModuleFormat::CommonJS});
  ASSERT_TRUE(es2020);
  EXPECT_THAT(es2020->code, ::testing::HasSubstr("x ?? 1"));
  EXPECT_THAT(es2020->code, ::testing::HasSubstr("exports.g = g"));
  // Module syntax stays as written; plain JavaScript goes through the same step.
  auto esm = Service().Transpile(Background(), {.name = "c.js", .source = "import x from './y';\nexport default x + 1;\n"});
  ASSERT_TRUE(esm);
  EXPECT_THAT(esm->code, ::testing::HasSubstr("import x from './y';"));
  EXPECT_THAT(esm->code, ::testing::HasSubstr("export default x + 1;"));
  // A script without module syntax stays a script that runs as one.
  auto script = Service().Transpile(Background(), {.name = "d.ts", .source = "function top(a: string) { return a; }\n"});
  ASSERT_TRUE(script);
  // Compared as a whole, so that an added "use strict" or empty export would show.
  EXPECT_EQ(script->code, "function top(a) { return a; }\n");
}

TEST(TranspilerTest, MapsAreSeparateInlineOrNone) {
  const std::string src = "let n: number = 1;\nfunction f() { return n; }\n";
  auto separate = Service().Transpile(Background(), {.name = "templates/m.ts", .source = src, .map = SourceMapMode::Separate});
  ASSERT_TRUE(separate);
  EXPECT_THAT(separate->code, ::testing::Not(::testing::HasSubstr("sourceMappingURL")));
  auto map = SourceMap::Parse(separate->source_map);
  ASSERT_TRUE(map) << Text(map.error());
  // The request's name has a directory, but the map names the base name alone.
  EXPECT_THAT(map->Sources(), ::testing::ElementsAre("m.ts"));
  auto inl = Service().Transpile(Background(), {.name = "templates/m.ts", .source = src, .map = SourceMapMode::Inline});
  ASSERT_TRUE(inl);
  auto at = inl->code.rfind("//# sourceMappingURL=data:application/json;base64,");
  ASSERT_NE(at, std::string::npos);
  // An inline map travels in the code, so the separate field stays empty.
  EXPECT_EQ(inl->source_map, "");
  // An empty file gives a map without mappings.
  auto empty = Service().Transpile(Background(), {.name = "e.ts", .source = "", .map = SourceMapMode::Separate});
  ASSERT_TRUE(empty);
  auto none = SourceMap::Parse(empty->source_map);
  // Transpiling succeeds here; it is the map parser that refuses a map without mappings.
  ASSERT_FALSE(none);
  EXPECT_THAT(Text(none.error()), ::testing::HasSubstr("mappings are empty"));
}

// The compiler is its own oracle: every identifier of the output that the map places on an
// identifier of the source is that same identifier.
TEST(TranspilerTest, EveryMappedIdentifierMapsBackToItself) {
  for (const char* fixture : {"features.ts", "template_like.ts"}) {
    SCOPED_TRACE(fixture);
    std::string source = ReadFixture(fixture);
    // Catches a fixture that could not be read, which would otherwise pass with nothing to
    // compare.
    ASSERT_FALSE(source.empty());
    auto out = Service().Transpile(Background(), {.name = fixture, .source = source, .map = SourceMapMode::Separate});
    ASSERT_TRUE(out) << Text(out.error());
    ASSERT_TRUE(out->errors.empty()) << out->errors[0].text;
    auto map = SourceMap::Parse(out->source_map);
    ASSERT_TRUE(map) << Text(map.error());
    // Lines as UTF-16, the unit of map columns.
    auto lines16 = [](const std::string& text) {
      std::vector<std::u16string> lines;
      std::u16string cur;
      for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp;
        // The lead byte gives the sequence length. For é, bytes C3 A9, n is 2 and the code point
        // is (3 << 6) | 0x29 = 0xE9. The input is taken to be valid UTF-8, as no continuation byte
        // is checked.
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += n;
        if (cp == '\n') {
          lines.push_back(cur);
          cur.clear();
        } else if (cp >= 0x10000) {
          // Code points above 0xFFFF take two units: U+1F600 leaves 0xF600, which gives D83D and
          // DE00. Counting it as one would shift later columns on the line.
          cur += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
          cur += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
          cur += static_cast<char16_t>(cp);
        }
      }
      // The text after the last line break is a line too, even when empty, so line numbers of the
      // map index this list directly.
      lines.push_back(cur);
      return lines;
    };
    auto gen = lines16(out->code);
    auto src = lines16(source);
    // Units from 0x80 up all count as letters. That is coarse, but the same rule reads both sides
    // of the comparison.
    auto is_start = [](char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80; };
    auto is_part = [&](char16_t c) { return is_start(c) || (c >= '0' && c <= '9'); };
    auto ident_at = [&](const std::u16string& line, std::size_t col) {
      std::size_t end = col;
      while (end < line.size() && is_part(line[end])) ++end;
      return line.substr(col, end - col);
    };
    static const std::set<std::u16string> kKeywords = {u"this", u"class", u"var", u"let", u"const", u"function",
                                                       u"return", u"export", u"extends", u"super", u"new", u"static",
                                                       u"get", u"set", u"constructor", u"async", u"await", u"import"};
    // Words are collected without parsing, so those in comments and strings are included. The set
    // merely filters out names that the compiler made up.
    std::set<std::u16string> source_idents;
    for (const auto& l : src) {
      for (std::size_t i = 0; i < l.size();) {
        // A word starts only where the unit before belongs to none, so the x in 0x1F is not taken
        // for a name.
        if (is_start(l[i]) && (i == 0 || !is_part(l[i - 1]))) {
          auto id = ident_at(l, i);
          source_idents.insert(id);
          i += id.size();
        } else {
          ++i;
        }
      }
    }
    int checked = 0;
    for (std::size_t li = 0; li < gen.size(); ++li) {
      const auto& l = gen[li];
      for (std::size_t i = 0; i < l.size(); ++i) {
        if (!is_start(l[i]) || (i > 0 && is_part(l[i - 1]))) continue;
        auto id = ident_at(l, i);
        if (!source_idents.count(id) || kKeywords.count(id)) continue;  // made by the compiler, or no name
        // The first token of a line carries the mapping of the statement it starts (for
        // statements the compiler writes, such as an enum member's assignment).
        bool first_token = true;
        for (std::size_t k = 0; k < i; ++k) first_token = first_token && (l[k] == ' ');
        if (first_token) continue;
        // Both numbers count from 0, as the map's positions do.
        auto at = map->OriginalOf({static_cast<int>(li), static_cast<int>(i)});
        // Only identifiers with a segment of their own are claimed by the map.
        if (!at || map->GeneratedOf(at->source_index, at->position.line).empty()) continue;
        bool exact = false;
        // The identifier counts only if one of the positions generated from that original line is
        // exactly this one. An answer that belongs to a neighbouring segment would point at other
        // text and fail the comparison for no reason.
        for (auto p : map->GeneratedOf(at->source_index, at->position.line)) exact = exact || (p.line == static_cast<int>(li) && p.column == static_cast<int>(i));
        if (!exact) continue;
        ASSERT_LT(static_cast<std::size_t>(at->position.line), src.size());
        const auto& sl = src[static_cast<std::size_t>(at->position.line)];
        ASSERT_LE(static_cast<std::size_t>(at->position.column), sl.size());
        EXPECT_EQ(ident_at(sl, static_cast<std::size_t>(at->position.column)), id)
            << "generated " << li + 1 << ":" << i << " -> " << at->position.line + 1 << ":" << at->position.column;
        ++checked;
      }
    }
    // Guards against a pass in which the filters above skipped nearly everything.
    EXPECT_GT(checked, 50);
  }
}

TEST(TranspilerTest, SyntaxErrorsAreThoseOfTheCompilerItself) {
  // The third line has letters outside ASCII, so columns are also compared where bytes and
  // characters differ.
  const std::string bad = "let a = ;\nfunction (x { }\nconst é = 'ü' +;\n";
  auto out = Service().Transpile(Background(), {.name = "templates/bad.ts", .source = bad});
  ASSERT_TRUE(out) << Text(out.error());
  EXPECT_EQ(out->code, "");
  // These options must equal what the service sends for a default request, or the two runs could
  // differ for that reason alone.
  auto direct = Direct::Get().Transpile("templates/bad.ts", bad, "{ target: ts.ScriptTarget.ES2015, module: ts.ModuleKind.ESNext }");
  ASSERT_TRUE(direct) << Text(direct.error());
  const List& want = *(*direct->AsList())[2].AsList();
  // Fatal, because the fixed checks at the end index the first error.
  ASSERT_GE(want.size(), 2u);
  ASSERT_EQ(out->errors.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const List& w = *want[i].AsList();
    EXPECT_EQ(out->errors[i].text, w[0].AsString());
    EXPECT_EQ(out->errors[i].line, w[1].AsInt());
    EXPECT_EQ(out->errors[i].column, w[2].AsInt());
    EXPECT_EQ(out->errors[i].file, "templates/bad.ts");
    EXPECT_TRUE(out->errors[i].has_location);
  }
  // A fixed position besides the comparison: in "let a = ;" the semicolon is at column 8 counted
  // from 0. It would show a mistake that both sides share.
  EXPECT_EQ(out->errors[0].line, 1);
  EXPECT_EQ(out->errors[0].column, 8);
}

TEST(TranspilerTest, CachesByContentWithinItsByteBound) {
  Transpiler& tr = Service();
  const std::string src = "export const cached = 1 as number;\n";
  // Other tests use the same service, so only differences between snapshots mean anything.
  auto before = tr.GetStats();
  ASSERT_TRUE(tr.Transpile(Background(), {.name = "cache.ts", .source = src}));
  ASSERT_TRUE(tr.Transpile(Background(), {.name = "cache.ts", .source = src}));
  auto after = tr.GetStats();
  // Of two equal requests the first compiles and the second is a hit.
  EXPECT_EQ(after.compiles - before.compiles, 1u);
  EXPECT_EQ(after.hits - before.hits, 1u);
  // Another name, another setting or one more character is another entry.
  ASSERT_TRUE(tr.Transpile(Background(), {.name = "cache2.ts", .source = src}));
  ASSERT_TRUE(tr.Transpile(Background(), {.name = "cache.ts", .source = src, .map = SourceMapMode::Inline}));
  ASSERT_TRUE(tr.Transpile(Background(), {.name = "cache.ts", .source = src + " "}));
  // One compile each for the new name, the new map mode and the added space.
  EXPECT_EQ(tr.GetStats().compiles - after.compiles, 3u);
  // Bypassing the cache runs the compiler.
  ASSERT_TRUE(tr.Transpile(Background(), {.name = "cache.ts", .source = src, .use_cache = false}));
  // The same content is cached by now, yet the count rises from 3 to 4, which shows that the flag
  // skips the lookup.
  EXPECT_EQ(tr.GetStats().compiles - after.compiles, 4u);
  // The bound evicts the oldest entries.
  tr.SetCacheLimit(1);
  // Each entry is larger than one byte, so this bound empties the cache entirely.
  EXPECT_EQ(tr.GetStats().cache_bytes, 0u);
  // Puts the default back, as the service outlives this test.
  tr.SetCacheLimit(std::size_t{64} << 20);
  auto again = tr.GetStats();
  ASSERT_TRUE(tr.Transpile(Background(), {.name = "cache.ts", .source = src}));
  // The source was cached before, so a fresh compile proves that the entry had gone.
  EXPECT_EQ(tr.GetStats().compiles - again.compiles, 1u);
}

TEST(TranspilerTest, ServesRequestsFromManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        // Each request has a source of its own, so an answer handed to the wrong thread would be
        // noticed by its number.
        std::string src = "export const v" + std::to_string(t) + "_" + std::to_string(i) + ": number = " + std::to_string(i) + ";\n";
        auto out = Service().Transpile(Background(), {.name = "t.ts", .source = src, .use_cache = false});
        // Worker threads only count successes; the assertion is made once after they have joined.
        if (out && out->errors.empty() && out->code.find("= " + std::to_string(i)) != std::string::npos) ++ok;
      }
    });
  }
  for (auto& th : threads) th.join();
  // Four threads with three requests each.
  EXPECT_EQ(ok.load(), 12);
  // Acquire never lets loaded and loading workers exceed two, however many requests wait.
  EXPECT_LE(Service().GetStats().runtimes, 2u);
  // From inside a runtime's own thread (a module loader's transform) as well.
  RuntimeOptions options;
  // Answers every path with the same module.
  options.loader = [](const std::string&) -> Result<std::string> { return std::string("export const m: number = 4;\n"); };
  // Runs while the outer runtime is in the middle of `require`, and calls the service from there.
  // It works because the service compiles on its own runtimes instead of the one that is waiting.
  options.transform = [](const std::string& path, std::string text) -> Result<std::string> {
    auto out = Transpiler::Default().Transpile(Background(), {.name = path, .source = text, .module = ModuleFormat::CommonJS});
    if (!out) return std::unexpected(out.error());
    return out->code;
  };
  Runtime rt(std::move(options));
  // The path is require, loader, transform and then the CommonJS code, whose export m is 4.
  auto v = rt.Run(Background(), "main.js", "require('./m.ts').m");
  ASSERT_TRUE(v) << Text(v.error());
  EXPECT_EQ(*v, HostValue(4));
}

TEST(TranspilerTest, AnEndedContextFailsTheRequestOnly) {
  auto [ctx, cancel] = WithCancel(Background());
  cancel();
  // The cache is bypassed because a hit would be answered without looking at the context.
  auto out = Service().Transpile(ctx, {.name = "x.ts", .source = "let x: number = 1;\n", .use_cache = false});
  ASSERT_FALSE(out);
  EXPECT_THAT(Text(out.error()), ::testing::HasSubstr("transpiler: "));
  // The same request with a live context succeeds, so the ended one left the worker usable.
  auto again = Service().Transpile(Background(), {.name = "x.ts", .source = "let x: number = 1;\n", .use_cache = false});
  ASSERT_TRUE(again) << Text(again.error());
  EXPECT_EQ(again->code, "let x = 1;\n");
}

TEST(TranspilerTest, EmbedsTheCompilerAndItsLicence) {
  // Waits until the compiler is loaded. The text is fixed here, so replacing the embedded package
  // means changing this line.
  EXPECT_EQ(Transpiler::Version(), "5.9.3");
  EXPECT_THAT(Transpiler::License(), ::testing::HasSubstr("Apache License"));
  // SHA-256 has 32 bytes, which makes 64 hex digits; a failed hash would give an empty text.
  EXPECT_EQ(Transpiler::CompilerDigest().size(), 64u);
  EXPECT_EQ(&Transpiler::CompilerDigest(), &Transpiler::CompilerDigest());  // computed once
}

// ---------------------------------------------------------------------------------------------
// Bundling.

constexpr std::string_view kTypesModule = R"js(
export const registerRule = globalThis.registerRule;
export const createValidationError = globalThis.createValidationError;
export class Rule {
  id() { throw new Error("id() must be implemented"); }
  category() { throw new Error("category() must be implemented"); }
  description() { throw new Error("description() must be implemented"); }
  summary() { throw new Error("summary() must be implemented"); }
  link() { return ""; }
  defaultSeverity() { return "warning"; }
  versions() { return null; }
  run(ctx, docInfo, config) { throw new Error("run() must be implemented"); }
}
)js";

// Answers a single specifier; everything else counts as unresolved, which the failure test relies
// on.
std::optional<std::string> TypesResolver(const std::string& spec) {
  if (spec == "@vantorel-api/openapi-linter-types") return std::string(kTypesModule);
  return std::nullopt;
}

TEST(TranspilerTest, BundlesARuleFileThatExtendsTheTypesPackage) {
  const std::string rule = ReadFixture("rule.ts");
  auto out = Service().Bundle(Background(), {.name = "/work/rules/rule.ts", .source = rule, .resolver = TypesResolver});
  ASSERT_TRUE(out) << Text(out.error());
  ASSERT_TRUE(out->errors.empty()) << out->errors[0].text;
  EXPECT_THAT(out->code, ::testing::StartsWith("(() => {"));
  // Imports must have become require calls, since a plain script may not contain import
  // statements.
  EXPECT_THAT(out->code, ::testing::Not(::testing::HasSubstr("import ")));
  // It runs as a plain script and registers its rule, which extends the package's class.
  Runtime rt;
  // Has to run before the bundle: the types module reads these functions from globalThis when its
  // body is evaluated, and later changes would not reach its exports.
  ASSERT_TRUE(rt.Run(Background(), "setup.js",
                     "var registered = []; function registerRule(r) { registered.push(r); }"
                     "function createValidationError() { return {}; } 0"));
  auto ran = rt.Run(Background(), "/work/rules/rule.ts", out->code);
  ASSERT_TRUE(ran) << Text(ran.error());
  // Calls methods on the registered object, so it shows that the instance works after the bundle's
  // function has returned.
  auto meta = rt.Run(Background(), "q.js", "[registered.length, registered[0].id(), registered[0].defaultSeverity(), registered[0].link()]");
  ASSERT_TRUE(meta) << Text(meta.error());
  EXPECT_EQ(*meta, HostValue(List{1, "custom-no-todo", "warning", ""}));
  // An exception thrown in run maps back to its line of the .ts file.
  auto thrown = rt.Run(Background(), "r.js",
                       "(function () { try { registered[0].run({}, { document: null }, {}); } catch (e) {"
                       " return [e.message, e.lineNumber, e.columnNumber]; } })()");
  ASSERT_TRUE(thrown) << Text(thrown.error());
  const List& t = *thrown->AsList();
  EXPECT_EQ(t[0].AsString(), "no document");
  // Searched from the end, because the bundle writes its map comment last and the code before it
  // might contain the same text. The 7 below is the length of "base64,".
  auto at = out->code.rfind("base64,");
  ASSERT_NE(at, std::string::npos);
  std::string b64 = out->code.substr(at + 7);
  while (!b64.empty() && (b64.back() == '\n' || b64.back() == '\r')) b64.pop_back();
  auto json = text::DecodeBase64(b64);
  ASSERT_TRUE(json);
  auto map = SourceMap::Parse(*json);
  ASSERT_TRUE(map) << Text(map.error());
  // The exception's position refers to the bundle. ToMap turns it into the map's form, and
  // ToEngine turns the answer back before it is compared with a line counted from 1.
  auto orig = map->OriginalOf(ToMap({static_cast<int>(t[1].AsInt()), static_cast<int>(t[2].AsInt())}));
  ASSERT_TRUE(orig);
  int want_line = 0;
  {
    std::istringstream lines(rule);
    std::string line;
    // Finds the expected line in the fixture instead of fixing a number, so the fixture can be
    // edited. If the text is missing, want_line stays 0 and the comparison fails.
    for (int n = 1; std::getline(lines, line); ++n) {
      if (line.find("throw new Error(\"no document\")") != std::string::npos) want_line = n;
    }
  }
  EXPECT_EQ(ToEngine(orig->position).line, want_line);
}

TEST(TranspilerTest, AnImportOfAnyOtherPackageFailsAtItsPosition) {
  const std::string src =
      "import { Rule } from \"@vantorel-api/openapi-linter-types\";\nimport fs from \"fs\";\nconst x = require('left-pad');\n"
      "import type { T } from \"only-types\";\nimport { U } from \"used-as-type\";\n"
      "export const y: T | U | null = fs ? x : new Rule();\n";
  auto out = Service().Bundle(Background(), {.name = "r.ts", .source = src, .resolver = TypesResolver});
  ASSERT_TRUE(out) << Text(out.error());
  // Five modules are named but two errors remain: the types package is answered, and the two
  // imports used only as types are gone from the transpiled code.
  ASSERT_EQ(out->errors.size(), 2u);
  EXPECT_EQ(out->errors[0], (Diagnostic{"could not resolve \"fs\"", "r.ts", 2, 15, true}));
  // A plain `require` call is located in the same way, here at column 18.
  EXPECT_EQ(out->errors[1], (Diagnostic{"could not resolve \"left-pad\"", "r.ts", 3, 18, true}));
  // Bundle returns before assembling anything once an import has failed.
  EXPECT_EQ(out->code, "");
  // Syntax errors of the file come back located as well.
  auto bad = Service().Bundle(Background(), {.name = "r.ts", .source = "class {", .resolver = TypesResolver});
  ASSERT_TRUE(bad);
  ASSERT_FALSE(bad->errors.empty());
  EXPECT_TRUE(bad->errors[0].has_location);
}

}  // namespace
}  // namespace support::js::transpiler_test
