#include "templating/internal/vm/transpile_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/js/transpiler.h"
#include "templating/internal/templator/fixed_scripts.h"
#include "templating/internal/vm/transpile_settings.h"
#include "templating/internal/vm/vm.h"

namespace vm = templating::vm;

namespace {

vm::TranspiledEntry Entry(std::string name, std::string source, std::string code, std::string map) {
  return {std::move(name), vm::SourceDigest(source), {std::move(code), std::move(map), {}}};
}

TEST(TranspileTable, EncodesParsesAndFindsByFileNameAndDigest) {
  std::vector<vm::TranspiledEntry> entries{Entry("lib/jobs.ts", "let a: number = 1;", "let a = 1;\n", "{\"m\":1}"),
                                           Entry("readme.stmpl", "render(1)", "render(1);\n", ""),
                                           // Bytes of every kind, newlines and spaces included.
                                           Entry("odd name.ts", "x\n y", std::string("a\0b\n c", 6), "\n\n")};
  std::string encoded = vm::TranspileTable::Encode("digest/1", entries);
  auto table = vm::TranspileTable::Parse(encoded);
  ASSERT_TRUE(table) << table.error().Message();
  EXPECT_EQ(table->CompilerDigest(), "digest/1");
  ASSERT_EQ(table->Entries().size(), 3u);
  EXPECT_EQ(table->Entries()[2].result.code, std::string("a\0b\n c", 6));

  const struct {
    std::string name, source;
    const char* code;  // null: no entry
  } cases[] = {
      {"lib/jobs.ts", "let a: number = 1;", "let a = 1;\n"},
      {"jobs.ts", "let a: number = 1;", "let a = 1;\n"},                      // another folder
      {"templates/go/lib/jobs.ts", "let a: number = 1;", "let a = 1;\n"},
      {"lib/jobs.ts", "let a: number = 2;", nullptr},                         // another source
      {"lib/other.ts", "let a: number = 1;", nullptr},                        // another file name
      {"jobs.js", "let a: number = 1;", nullptr},                             // another language
      {"readme.stmpl", "render(1)", "render(1);\n"},
      {"odd name.ts", "x\n y", "a"},
  };
  for (const auto& c : cases) {
    const vm::Transpiled* t = table->Find(c.name, c.source);
    if (!c.code) {
      EXPECT_EQ(t, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_TRUE(t->code.starts_with(c.code)) << c.name;
  }

  // Damaged tables are refused, never read past their end.
  const std::string damaged[] = {
      "",
      "VTT2\nd\n0\n",
      "VTT1\nd\n1\n",
      "VTT1\nd\nx\n",
      "VTT1\nd\n00\n",  // not as written: no leading zeros
      encoded.substr(0, encoded.size() - 1),
      encoded + "x",
      "VTT1\nd\n1\n3 " + std::string(64, 'g') + " 0 0\nabc",
      "VTT1\nd\n1\n3 " + std::string(64, 'a') + " 0\nabc",
      "VTT1\nd\n1\n99999999999999999999 " + std::string(64, 'a') + " 0 0\nabc",
      "VTT1\nd\n1\n18446744073709551615 " + std::string(64, 'a') + " 2 0\nabc",
  };
  for (const auto& d : damaged) EXPECT_FALSE(vm::TranspileTable::Parse(d)) << d;
}

// The lookup by file name rests on the transpiler's output depending on the source and the
// name's last element only: an entry made under one path answers another exactly as the
// service would.
TEST(TranspileTable, OutputDependsOnTheFileNameOnly) {
  auto ctx = support::Background();
  auto& service = support::js::Transpiler::Default();
  const std::string source = "interface J { n: number }\nfunction f(j: J): number {\n  return j.n * 2;\n}\n";
  for (const auto& [made, asked] : std::vector<std::pair<std::string, std::string>>{
           {"lib/jobs.ts", "jobs.ts"}, {"lib/jobs.ts", "./lib/jobs.ts"}, {"file.stmpl", "templates/x/file.stmpl"}}) {
    auto a = service.Transpile(ctx, vm::ScriptTranspileRequest(made, source));
    auto b = service.Transpile(ctx, vm::ScriptTranspileRequest(asked, source));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->code, b->code) << made << " / " << asked;
    EXPECT_EQ(a->source_map, b->source_map) << made << " / " << asked;
  }
}

// The engine's own scripts come transpiled with the library: a machine that runs them leaves
// the service alone.
TEST(TranspileTable, EngineScriptsAreBuiltIn) {
  auto m = vm::VM::New();
  ASSERT_TRUE(m) << m.error().Message();
  auto before = vm::GetTranspileStats();
  auto& first = templating::templator::kInitComputedScript;
  ASSERT_TRUE((*m)->Run(support::Background(), first.name, first.source));
  ASSERT_TRUE((*m)->Run(support::Background(), "x", "var __vtKeep = function (o) { return o; };"));
  auto& global = templating::templator::kGlobalComputedScript;
  auto r = (*m)->Run(support::Background(), global.name, global.source);
  ASSERT_TRUE(r) << r.error().Message();
  auto after = vm::GetTranspileStats();
  EXPECT_EQ(after.table_hits - before.table_hits, 2u);
  EXPECT_EQ(after.service_calls - before.service_calls, 1u);  // the test's own script
}

}  // namespace
