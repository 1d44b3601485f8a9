/*
 * Runs WebAssembly modules through the whole embedding: bytes are compiled to a WasmModule,
 * instantiated in a Runtime with host imports, then called, and the results or error texts are
 * compared. Values cross the boundary as vectors of 64-bit integers, whatever the module's own
 * types are. Tests that need a prebuilt module skip themselves when it is absent; the WASI
 * signature test carries its module inline and needs no build output. Several tests reuse one
 * instance after a failure on purpose, so the order of their calls matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/js/js.h"
#include "support/js/wasm_binary.h"
#include "support/testing/patience.h"
#include "support/testing/testdata.h"

namespace support::js {
namespace {

using namespace std::chrono_literals;

// An empty error converts to false and reads as "<nil>", so a comparison against an expected
// message prints something legible when there was no error.
std::string WasmText(const Error& e) { return e ? e.Message() : "<nil>"; }

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // istreambuf_iterator hands over raw characters, where istream_iterator would drop bytes that
  // look like whitespace. A file that cannot be opened gives an empty vector, which then fails as
  // a module and not here.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A module the test build made from support/js/testdata/wasm, or a recorded skip.
std::optional<WasmModule> Built(const char* name) {
  auto path = support::testing::BuildDir() / "wasm" / name;
  // The empty build directory is tested on its own because the joined path would then be the
  // relative "wasm/<name>", which might exist under the working directory by chance.
  if (support::testing::BuildDir().empty() || !std::filesystem::exists(path)) {
    support::testing::RecordSkippedSuite("WebAssembly test programs (clang-14 for wasm32-wasi)", path);
    return std::nullopt;
  }
  auto m = WasmModule::Compile(ReadBytes(path));
  // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded here
  // and the next line leaves. The caller then takes its skip branch, but the recorded failure
  // still fails the test.
  EXPECT_TRUE(m) << WasmText(m.error());
  if (!m) return std::nullopt;
  return *m;
}

// The import that lib.wasm needs to be instantiated. It reads a[0] and a[1] without looking at the
// length, so it depends on being called with two arguments.
WasmImport HostAdd() {
  return {"env", "host_add", [](WasmCaller&, std::span<const std::int64_t> a) -> Result<std::vector<std::int64_t>> {
            return std::vector<std::int64_t>{a[0] + a[1]};
          }};
}

TEST(WasmTest, CompilesOnceAndInstantiatesInAnyRuntime) {
  auto m = Built("lib.wasm");
  if (!m) GTEST_SKIP() << "lib.wasm was not built";
  std::vector<std::string> names;
  for (const auto& e : m->FunctionExports()) names.push_back(e.name);
  // Searches the list so that the test does not depend on the order in which exports are reported.
  EXPECT_NE(std::find(names.begin(), names.end(), "add64"), names.end());
  // Has to be an ASSERT, since the next line indexes the first element.
  ASSERT_EQ(m->FunctionImports().size(), 1u);
  EXPECT_EQ(m->FunctionImports()[0].name, "host_add");

  Runtime a, b;
  auto ia = a.Instantiate(*m, {HostAdd()});
  ASSERT_TRUE(ia) << WasmText(ia.error());
  // Only the second instantiation is timed. It uses the same compiled module in another runtime,
  // so a repeated compilation would show up here as lost time.
  auto start = std::chrono::steady_clock::now();
  auto ib = b.Instantiate(*m, {HostAdd()});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(ib) << WasmText(ib.error());
  EXPECT_LT(took, support::testing::Scaled(50ms));  // well under a millisecond in a release build

  std::int64_t two[] = {40, 2};
  EXPECT_EQ(*ia->Call(Background(), "add", two), (std::vector<std::int64_t>{42}));
  // The sum is INT64_MAX, far above 2^53. Had the value passed through a double on the way, it
  // would have been rounded to 2^63 and the comparison would fail.
  std::int64_t big[] = {INT64_MAX - 1, 1};
  EXPECT_EQ(*ib->Call(Background(), "add64", big), (std::vector<std::int64_t>{INT64_MAX}));
  std::int64_t one[] = {5};
  EXPECT_EQ(*ia->Call(Background(), "neg", one), (std::vector<std::int64_t>{-5}));
  EXPECT_EQ(*ia->Call(Background(), "via_host", one), (std::vector<std::int64_t>{2010}));
  // Arguments must fit their types and match in number.
  std::int64_t wide[] = {std::int64_t{1} << 40, 1};
  // 2^40 has 32 zero low bits, so silent truncation would turn this call into 0 + 1 and return 1.
  // The error proves that the range is checked before the call.
  EXPECT_EQ(WasmText(ia->Call(Background(), "add", wide).error()), "argument 1099511627776 does not fit an i32");
  EXPECT_EQ(WasmText(ia->Call(Background(), "add", one).error()), "add takes 2 arguments, not 1");
  EXPECT_EQ(WasmText(ia->Call(Background(), "nothing", one).error()), "WebAssembly export nothing is not a function");
  // A missing import is an error of the instantiation.
  auto missing = a.Instantiate(*m, {});
  ASSERT_FALSE(missing);
  EXPECT_NE(WasmText(missing.error()).find("missing WebAssembly import env.host_add"), std::string::npos);
  // Bytes that are no module.
  std::uint8_t junk[] = {1, 2, 3};
  EXPECT_FALSE(WasmModule::Compile(junk));
}

TEST(WasmTest, MemoryAccessIsBoundsCheckedAndFollowsGrowth) {
  auto m = Built("lib.wasm");
  if (!m) GTEST_SKIP() << "lib.wasm was not built";
  Runtime rt;
  auto inst = rt.Instantiate(*m, {HostAdd()});
  ASSERT_TRUE(inst);
  auto at = inst->Call(Background(), "buffer");
  ASSERT_TRUE(at);
  // 15 is the exact length of "hello from wasm"; the address comes from the module itself, as an
  // offset into its linear memory.
  auto text = inst->Read(static_cast<std::uint64_t>((*at)[0]), 15);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "hello from wasm");
  // Write returns something that is true on failure, the reverse of the Result values around it,
  // so ASSERT_FALSE means that the write succeeded. The three bytes replace the start of the
  // greeting, and the module adds them up itself: 1 + 2 + 3 = 6.
  ASSERT_FALSE(inst->Write(static_cast<std::uint64_t>((*at)[0]), std::string("\x01\x02\x03", 3)));
  std::int64_t args[] = {(*at)[0], 3};
  EXPECT_EQ(*inst->Call(Background(), "sum", args), (std::vector<std::int64_t>{6}));

  std::uint64_t size = *inst->MemorySize();
  // The read starts inside the memory and ends two bytes past it, so a check of the offset alone
  // would let it through.
  EXPECT_EQ(WasmText(inst->Read(size - 2, 4).error()),
            "read: out of bounds: offset " + std::to_string(size - 2) + " length 4");
  // Offset `size` is the first byte outside the memory, so even one byte must be refused.
  EXPECT_TRUE(inst->Write(size, "x"));
  std::int64_t pages[] = {2};
  auto old = inst->Call(Background(), "grow", pages);
  ASSERT_TRUE(old);
  // The module reports its size before growing, counted in pages of 65536 bytes, while MemorySize
  // counts bytes.
  EXPECT_EQ(static_cast<std::uint64_t>((*old)[0]) * 65536, size);
  EXPECT_EQ(*inst->MemorySize(), size + 2 * 65536);
  // This offset is the start of the second new page. Growing detaches the buffer JavaScript saw
  // before, so the same instance must look the memory up again to reach it.
  ASSERT_FALSE(inst->Write(size + 65536, "after growth"));
  EXPECT_EQ(*inst->Read(size + 65536, 12), "after growth");
}

TEST(WasmTest, AMemoryMaximumStopsGrowthInsideTheModule) {
  auto path = support::testing::BuildDir() / "wasm" / "lib.wasm";
  // Repeats the check from Built because this test needs the raw bytes and not a compiled module.
  if (support::testing::BuildDir().empty() || !std::filesystem::exists(path)) GTEST_SKIP() << "lib.wasm was not built";
  std::vector<std::uint8_t> bytes = ReadBytes(path);
  auto plain = wasm_binary::Read(bytes);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->memory_export, "memory");
  // The initial size, from an instance of the module as it is.
  auto m = WasmModule::Compile(bytes);
  ASSERT_TRUE(m);
  Runtime rt;
  auto probe = rt.Instantiate(*m, {HostAdd()});
  ASSERT_TRUE(probe);
  auto initial = static_cast<std::uint32_t>(*probe->MemorySize() / 65536);

  // Leaves room for exactly two more pages: growing by 2 reaches the bound and returns the old
  // size, and one further page would be initial + 3, which is refused with -1.
  auto bounded = wasm_binary::WithMemoryMaximum(bytes, initial + 2);
  ASSERT_TRUE(bounded) << WasmText(bounded.error());
  auto layout = wasm_binary::Read(*bounded);
  ASSERT_TRUE(layout) << WasmText(layout.error());
  EXPECT_EQ(layout->exports.size(), plain->exports.size());  // everything else as it was
  auto bm = WasmModule::Compile(*bounded);
  ASSERT_TRUE(bm) << WasmText(bm.error());
  auto inst = rt.Instantiate(*bm, {HostAdd()});
  ASSERT_TRUE(inst) << WasmText(inst.error());
  std::int64_t two[] = {2}, one[] = {1};
  EXPECT_EQ(*inst->Call(Background(), "grow", two), (std::vector<std::int64_t>{initial}));
  EXPECT_EQ(*inst->Call(Background(), "grow", one), (std::vector<std::int64_t>{-1}));  // refused, no trap
  // The refused growth must leave the size at the bound. The page count is widened to 64 bits
  // before multiplying, so the product is not cut to 32 bits.
  EXPECT_EQ(*inst->MemorySize(), std::uint64_t{initial + 2} * 65536);
  // A bound below what the module starts with cannot be met.
  auto small = wasm_binary::WithMemoryMaximum(bytes, initial - 1);
  ASSERT_FALSE(small);
  EXPECT_EQ(WasmText(small.error()), "the module needs " + std::to_string(initial) + " pages of memory, more than " +
                                         std::to_string(initial - 1));
  std::uint8_t junk[] = {0, 0x61, 0x73, 0x6D, 1, 0, 0, 0, 5, 9};
  EXPECT_FALSE(wasm_binary::WithMemoryMaximum(junk, 10));
}

TEST(WasmTest, TrapsAndBudgetsAreErrors) {
  auto m = Built("lib.wasm");
  if (!m) GTEST_SKIP() << "lib.wasm was not built";
  Runtime rt;
  auto inst = rt.Instantiate(*m, {HostAdd()});
  ASSERT_TRUE(inst);
  auto trap = inst->Call(Background(), "trap");
  ASSERT_FALSE(trap);
  EXPECT_NE(WasmText(trap.error()).find("RuntimeError: unreachable executed"), std::string::npos) << WasmText(trap.error());

  auto [ctx, cancel] = WithTimeout(Background(), 50ms);
  auto start = std::chrono::steady_clock::now();
  // This call ends only because its context expires, and it must report the deadline as the cause,
  // not a generic failure.
  auto spin = inst->Call(ctx, "spin");
  ASSERT_FALSE(spin);
  EXPECT_TRUE(Is(spin.error(), ErrDeadlineExceeded)) << WasmText(spin.error());
  EXPECT_LT(std::chrono::steady_clock::now() - start, support::testing::Scaled(250ms));  // milliseconds after the deadline, with slack
  cancel();
  std::int64_t two[] = {1, 2};
  EXPECT_EQ(*inst->Call(Background(), "add", two), (std::vector<std::int64_t>{3}));  // still usable

  // A host import that fails stops the call with its error.
  auto failing = rt.Instantiate(*m, {{"env", "host_add", [](WasmCaller&, std::span<const std::int64_t>)
                                                             -> Result<std::vector<std::int64_t>> {
                                        return std::unexpected(New("host says no"));
                                      }}});
  // Instantiation succeeds even with this import, because the host function fails only once
  // via_host calls it.
  ASSERT_TRUE(failing);
  std::int64_t one[] = {1};
  auto r = failing->Call(Background(), "via_host", one);
  ASSERT_FALSE(r);
  EXPECT_NE(WasmText(r.error()).find("host says no"), std::string::npos);
}

TEST(WasmTest, HostImportsCallBackIntoTheirInstance) {
  auto m = Built("reenter.wasm");
  if (!m) GTEST_SKIP() << "reenter.wasm was not built";
  Runtime rt;
  // The first argument picks what the host does: 0 calls `add` with a[1] and 100, 2 grows the
  // memory by a[1] pages, and anything else calls `trap` with a[1] alone. The results expected
  // below are one above what the import returns, for example 5 + 100 = 105 gives 106.
  auto inst = rt.Instantiate(*m, {{"env", "host_call",
                                   [](WasmCaller& c, std::span<const std::int64_t> a) -> Result<std::vector<std::int64_t>> {
                                     std::int64_t args[] = {a[1], 100};
                                     if (a[0] == 2) return std::vector<std::int64_t>{c.GrowMemory(static_cast<std::uint32_t>(a[1]))};
                                     auto r = a[0] == 0 ? c.Call("add", args) : c.Call("trap", std::span(args, 1));
                                     // Passing the nested error on is what makes the outer call
                                     // fail with the inner cause.
                                     if (!r) return std::unexpected(r.error());
                                     return r;
                                   }}});
  ASSERT_TRUE(inst) << WasmText(inst.error());
  std::int64_t add[] = {0, 5};
  EXPECT_EQ(*inst->Call(Background(), "via_host", add), (std::vector<std::int64_t>{106}));
  // A trap inside the nested call fails the outer one; the instance still answers afterwards.
  std::int64_t trap[] = {1, 5};
  auto trapped = inst->Call(Background(), "via_host", trap);
  ASSERT_FALSE(trapped);
  EXPECT_NE(WasmText(trapped.error()).find("unreachable"), std::string::npos) << WasmText(trapped.error());
  std::int64_t no_trap[] = {1, -3};
  EXPECT_EQ(*inst->Call(Background(), "via_host", no_trap), (std::vector<std::int64_t>{-2}));
  // Growing the memory from an import: the old size, then -1 past what a memory can hold.
  std::int64_t pages = inst->Call(Background(), "pages").value()[0];
  std::int64_t grow[] = {2, 3};
  EXPECT_EQ(*inst->Call(Background(), "via_host", grow), (std::vector<std::int64_t>{pages + 1}));
  EXPECT_EQ(*inst->Call(Background(), "pages"), (std::vector<std::int64_t>{pages + 3}));
  std::int64_t too_much[] = {2, 70000};
  // 70000 pages exceed the 65536 that a 32-bit memory can address, so GrowMemory gives -1 and
  // via_host returns -1 + 1 = 0.
  EXPECT_EQ(*inst->Call(Background(), "via_host", too_much), (std::vector<std::int64_t>{0}));
  // The nested call follows the export rules.
  auto wrong = rt.Instantiate(*m, {{"env", "host_call",
                                    [](WasmCaller& c, std::span<const std::int64_t>) -> Result<std::vector<std::int64_t>> {
                                      std::int64_t one[] = {1};
                                      auto r = c.Call("add", one);
                                      if (!r) return std::unexpected(r.error());
                                      return r;
                                    }}});
  ASSERT_TRUE(wrong) << WasmText(wrong.error());
  // The arguments in `add` only satisfy the signature of via_host; this host function ignores them
  // and makes its own call with one argument too few.
  auto refused = wrong->Call(Background(), "via_host", add);
  ASSERT_FALSE(refused);
  EXPECT_NE(WasmText(refused.error()).find("add takes 2 arguments, not 1"), std::string::npos)
      << WasmText(refused.error());
}

TEST(WasmTest, WasiImportsWithTheWrongSignatureAreRefused) {
  // (import "wasi_snapshot_preview1" "fd_write" (func (result i32))) and an empty _start.
  const std::vector<std::uint8_t> bytes = {
      0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,                                            // header
      0x01, 0x08, 0x02, 0x60, 0x00, 0x01, 0x7f, 0x60, 0x00, 0x00,                                // types
      0x02, 0x23, 0x01, 0x16, 'w', 'a', 's', 'i', '_', 's', 'n', 'a', 'p', 's', 'h', 'o', 't', '_',
      'p', 'r', 'e', 'v', 'i', 'e', 'w', '1', 0x08, 'f', 'd', '_', 'w', 'r', 'i', 't', 'e', 0x00, 0x00,  // import
      0x03, 0x02, 0x01, 0x01,                                                                    // functions
      0x07, 0x0a, 0x01, 0x06, '_', 's', 't', 'a', 'r', 't', 0x00, 0x01,                          // export
      0x0a, 0x04, 0x01, 0x02, 0x00, 0x0b,                                                        // code
  };
  auto m = WasmModule::Compile(bytes);
  ASSERT_TRUE(m) << m.error().Message();
  Runtime rt;
  // Compiling accepts the module, since an import may declare any signature. The mismatch is found
  // when RunWasi supplies its functions; the result count agrees, so only the parameters differ, 0
  // against 4.
  auto r = RunWasi(Background(), rt, *m, WasiCommand{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "WASI import fd_write: the module declares 0 parameters and 1 results, want 4 and 1");
}

TEST(WasmTest, WasiCommands) {
  auto m = Built("probe.wasm");
  if (!m) GTEST_SKIP() << "probe.wasm was not built";
  Runtime rt;
  // args[0] is the program name and args[1] selects what the probe does, which is also why it
  // labels the failure messages.
  struct Case {
    std::vector<std::string> args;
    std::string in;
    int code;
    std::string out, err;
  } cases[] = {
      {{"probe", "cat"}, "hello, wasi\n", 0, "HELLO, WASI\n", ""},
      {{"probe", "args", "two words", "ü"}, "", 4, "[probe][args][two words][ü]\n", ""},
      {{"probe", "fail"}, "", 7, "", "something went wrong\n"},
      {{"probe", "open"}, "", 1, "", ""},
  };
  for (const auto& c : cases) {
    WasiCommand cmd;
    cmd.args = c.args;
    cmd.stdin_bytes = c.in;
    auto r = RunWasi(Background(), rt, *m, cmd);
    // A nonzero exit code is an ordinary result and not an error: the "fail" case passes this line
    // and is then compared with 7.
    ASSERT_TRUE(r) << c.args[1] << ": " << WasmText(r.error());
    EXPECT_EQ(r->exit_code, c.code) << c.args[1];
    EXPECT_EQ(r->stdout_bytes, c.out) << c.args[1];
    // Only the start of this message is fixed, so the case's empty `err` is not compared.
    if (c.args[1] == "open") {
      EXPECT_TRUE(r->stderr_bytes.starts_with("refused: ")) << r->stderr_bytes;
    } else {
      EXPECT_EQ(r->stderr_bytes, c.err) << c.args[1];
    }
  }
  WasiCommand misc;
  misc.args = {"probe", "misc"};
  misc.env = {{"HOME", "/nowhere"}};
  auto m2 = RunWasi(Background(), rt, *m, misc);
  ASSERT_TRUE(m2) << WasmText(m2.error());
  EXPECT_EQ(m2->stdout_bytes, "clocks ok, random ok, HOME=/nowhere\n");
  // A large input passes through in pieces.
  WasiCommand big;
  big.args = {"probe", "cat"};
  big.stdin_bytes = std::string(300000, 'x');
  auto r = RunWasi(Background(), rt, *m, big);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stdout_bytes, std::string(300000, 'X'));
  // An endless command is stopped by its context.
  auto [ctx, cancel] = WithTimeout(Background(), 50ms);
  WasiCommand spin;
  spin.args = {"probe", "spin"};
  auto s = RunWasi(ctx, rt, *m, spin);
  ASSERT_FALSE(s);
  // The command is checked against ErrInterrupted, where the direct call to an endless export is
  // checked against ErrDeadlineExceeded.
  EXPECT_TRUE(Is(s.error(), ErrInterrupted)) << WasmText(s.error());
  cancel();
}

TEST(WasmTest, InstancesOnManyThreads) {
  auto m = Built("lib.wasm");
  if (!m) GTEST_SKIP() << "lib.wasm was not built";
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 8; ++i) {
    // The counter `i` is captured by value because the loop changes it while threads run. The
    // module and `good` are shared by reference and stay alive until the joins; each thread has
    // its own Runtime.
    threads.emplace_back([&, i] {
      Runtime rt;
      auto inst = rt.Instantiate(*m, {HostAdd()});
      std::int64_t args[] = {i, 1};
      // A failed instantiation or a wrong sum simply leaves the count short, so the final
      // comparison with 8 covers both.
      if (inst && *inst->Call(Background(), "add", args) == std::vector<std::int64_t>{i + 1}) ++good;
    });
  }
  // Joining first makes the count final before it is read.
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 8);
}

}  // namespace
}  // namespace support::js
