/*
 * Runs formatRuby on small Ruby sources and compares its result byte for byte, then has an
 * installed ruby judge a larger fixture. A source the formatter gives up on comes back unchanged
 * with a warning, so a returned value alone does not prove that formatting happened. The tests
 * therefore pass in a context whose logger collects warnings in a string, and check that string
 * next to the result. Layouts are also fed back in, since formatting a finished layout must change
 * nothing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "generator/internal/format/format.h"
#include "generator/pkg/logging/logging.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace generator::format {
namespace {

namespace stdfs = std::filesystem;

// A context whose logger keeps the warnings it is given.
struct RbLog {
  // Guards `lines`, which the logger's callback appends to and Lines() copies out under the same
  // lock.
  std::mutex mu;
  std::string lines;
  support::Context ctx;
  // The callback holds `this`, so the object must stay where it was built for as long as `ctx` is
  // in use. The mutex member already makes the struct neither copyable nor movable.
  RbLog() {
    auto keep = [this](std::string_view line) {
      std::lock_guard guard(mu);
      lines += line;
    };
    // The second callback discards its text, so `lines` holds just what reaches `keep`.
    ctx = logging::WithLogger(support::Context(), logging::NewWriterLogger(logging::Level::Warn, keep, [](std::string_view) {}));
  }
  std::string Lines() {
    std::lock_guard guard(mu);
    return lines;
  }
};

// `name` labels a failure message. `want` is the complete expected output in the layout test, but
// only a fragment of the expected warning in the test of broken files.
struct Case {
  const char* name;
  std::string in, want;
};

// Layout: indentation by block and bracket, blank lines, trailing blanks, the final line feed;
// every result is its own layout.
TEST(FormatRuby, LaysOutIndentationBlankLinesAndLineEnds) {
  // Columns worth tracing: in `v = case x` the keyword starts at column 4, so `when` and `end` get
  // 4 spaces and the body 6. In `  x = long_name(1,` the first argument starts at column 16, so
  // the `2)` on the next line gets 16 spaces.
  const Case cases[] = {
      {"blocks", "module A\n      class B < C\ndef x( a )\n  if a\na+1\n   else\n  2\n end\nend\nend\n  end\n",
       "module A\n  class B < C\n    def x( a )\n      if a\n        a+1\n      else\n        2\n      end\n    end\n  end\nend\n"},
      {"case and rescue",
       "def f(v)\ncase v\nwhen 1 then :a\n  when 2\n:b\nelse\n:c\nend\nrescue ArgumentError => e\nraise\nensure\nclose\nend\n",
       "def f(v)\n  case v\n  when 1 then :a\n  when 2\n    :b\n  else\n    :c\n  end\nrescue ArgumentError => e\n  raise\nensure\n  close\nend\n"},
      {"modifiers open nothing",
       "def f\nreturn if x\nraise 'no' unless y\nz = 1 while z < 0\nbegin\nw\nend until w\nx = if y then 1 else 2 end\nend\n",
       "def f\n  return if x\n  raise 'no' unless y\n  z = 1 while z < 0\n  begin\n    w\n  end until w\n  x = if y then 1 else 2 end\nend\n"},
      {"assigned blocks align with their keyword",
       "v = case x\nwhen 1\n2\nend\nw = if a\nb\n  elsif c\nd\nend\nwhile go do\nstep\nend\n",
       "v = case x\n    when 1\n      2\n    end\nw = if a\n      b\n    elsif c\n      d\n    end\nwhile go do\n  step\nend\n"},
      {"do and brace blocks", "items.each do |x|\nputs x\nend\nitems.map { |x|\nx * 2\n}.each do\nend\nh = {\na: 1,\n}\n",
       "items.each do |x|\n  puts x\nend\nitems.map { |x|\n  x * 2\n}.each do\nend\nh = {\n  a: 1,\n}\n"},
      {"keywords as names, keys and symbols",
       "class K\ndef end\nself.class\nend\ndef self.if = 1\ndef value=(v)\n@v = v\nend\nend\nx = { if: 1, end: 2, class: :def }\ny = obj.end\nz = [:begin, :module]\n",
       "class K\n  def end\n    self.class\n  end\n  def self.if = 1\n  def value=(v)\n    @v = v\n  end\nend\nx = { if: 1, end: 2, class: :def }\ny = obj.end\nz = [:begin, :module]\n"},
      {"aligned arguments keep their offset, else line up under the first",
       "def f\n    call(a,\n         b)\n    call(\n  c\n    )\n  x = long_name(1,\n  2)\n  y = [:a,\n:b]\n  z = { a: 1,\nb: 2 }\nend\n",
       "def f\n  call(a,\n       b)\n  call(\n    c\n  )\n  x = long_name(1,\n                2)\n  y = [:a,\n       :b]\n  z = { a: 1,\n        b: 2 }\nend\n"},
      {"continued statements",
       "def f\n      a = b +\n c\n  d = e\n  .map(&:to_s)\n  raise Error,\n 'x'\n  ok = x &&\n        y\nend\n",
       "def f\n  a = b +\n    c\n  d = e\n    .map(&:to_s)\n  raise Error,\n    'x'\n  ok = x &&\n        y\nend\n"},
      {"blank lines",
       "\n\n# frozen_string_literal: true\n\n\n\nmodule A\n\n  X = 1\n\n\n  Y = 2\n\nend\n\n\n",
       "# frozen_string_literal: true\n\nmodule A\n  X = 1\n\n  Y = 2\nend\n"},
      {"blank lines around else and when",
       "if a\n  b\n\nelse\n\n  c\nend\n", "if a\n  b\nelse\n  c\nend\n"},
      {"trailing blanks, carriage returns, final line feed", "x = 1   \r\ny = 2\t\n  # note  \nz = 3",
       "x = 1\ny = 2\n# note\nz = 3\n"},
      {"texts keep their bytes", "def f\n      s = 'a  \n  end  '\n  t = \"#{x\n}  \"\n u = %w[\n   a  b\n]\nend\n",
       "def f\n  s = 'a  \n  end  '\n  t = \"#{x\n}  \"\n  u = %w[\n   a  b\n]\nend\n"},
      {"heredocs keep their bytes",
       "def f\n      x = <<~TEXT   \n    end  \n\n\n      if\n    TEXT\n  y = <<-'RAW' + <<EOS\n  #{no}\n  RAW\n  def\nEOS\nend\n",
       "def f\n  x = <<~TEXT\n    end  \n\n\n      if\n    TEXT\n  y = <<-'RAW' + <<EOS\n  #{no}\n  RAW\n  def\nEOS\nend\n"},
      {"interpolation, regexps and %-literals",
       "def f\nx = \"#{a.map { |v| \"#{v}}\" }.join}\"\ny = %r{/(end)}i if s =~ /de\\/f/\nz = a / b\nw = %(if) % [1]\nend\n",
       "def f\n  x = \"#{a.map { |v| \"#{v}}\" }.join}\"\n  y = %r{/(end)}i if s =~ /de\\/f/\n  z = a / b\n  w = %(if) % [1]\nend\n"},
      {"begin comments and data", "class A\n    x\n=begin\n  end\n=end\nend\n__END__\n  def   \n\n",
       "class A\n  x\n=begin\n  end\n=end\nend\n__END__\n  def   \n\n"},
      {"empty", "", ""},
      {"blank only", "\n  \n\n", ""},
  };
  // Shared by all cases, so a warning from any one of them fails the check after the loop.
  RbLog log;
  for (const Case& c : cases) {
    const std::string& want = c.want;
    auto once = formatRuby(log.ctx, "a.rb", c.in);
    // Ends the test on a failed result, before the dereference below.
    ASSERT_TRUE(once) << c.name;
    EXPECT_EQ(*once, want) << c.name;
    EXPECT_EQ(formatRuby(log.ctx, "a.rb", *once).value(), *once) << c.name << ": not idempotent";
  }
  // Needed besides the comparisons: where input and expected output are equal, as in the empty
  // case and in every second pass, a formatter that gave up and returned its input would still
  // compare equal.
  EXPECT_EQ(log.Lines(), "");
}

// A file the formatter cannot follow is kept as generated, with the warning naming the file
// and the reason; the next file is formatted as usual.
TEST(FormatRuby, AFileItCannotFollowIsKeptWithTheWarning) {
  const Case cases[] = {
      {"unclosed def", "def x(\n  1\n", "a ( opened on line 1 is not closed"},
      {"stray end", "x = 1\nend\n", "unexpected 'end' on line 2"},
      {"bracket closing a block", "items.each do\n)\n", "unexpected ')' on line 2: a do block opened on line 1 is still open"},
      {"unterminated string", "x = 'abc\n  def\n", "a string opened on line 1 is not terminated"},
      {"unterminated heredoc", "x = <<~EOS\n  text\n", "heredoc EOS opened on line 1 is not terminated"},
      {"unclosed =begin", "=begin\nx\n", "=begin on line 1 has no =end"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so that a warning left by an earlier one cannot satisfy the searches
    // below.
    RbLog log;
    // Giving up is not an error to the caller: the result still holds a value, the input byte for
    // byte.
    EXPECT_EQ(formatRuby(log.ctx, "lib/broken.rb", c.in).value(), c.in) << c.name;
    const std::string text = log.Lines();
    EXPECT_NE(text.find("rubyfmt formatting failed"), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find("lib/broken.rb"), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find(c.want), std::string::npos) << c.name << ": " << text;
    // Reuses the context that has just logged a failure, to show that nothing of the broken file
    // carries over.
    EXPECT_EQ(formatRuby(log.ctx, "a.rb", "if a\nb\nend\n").value(), "if a\n  b\nend\n");
  }
}

// Threads format at once.
TEST(FormatRuby, FilesFormatInParallel) {
  std::vector<std::thread> threads;
  // Sized before any thread starts, so each thread writes its own element with no lock and no
  // reallocation.
  std::vector<std::string> got(8);
  for (int i = 0; i < 8; ++i) {
    // `i` is captured by value because the loop goes on changing it; `got` is captured by
    // reference and must outlive the threads.
    threads.emplace_back([&, i] {
      got[static_cast<std::size_t>(i)] =
          formatRuby(support::Context(), "a.rb", "def f\nz = " + std::to_string(i) + "\nend\n").value();
    });
  }
  // All writes to `got` must be finished before the loop below reads it.
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], "def f\n  z = " + std::to_string(i) + "\nend\n");
}

// Ruby's own lexer sees the same tokens before and after, whitespace aside, and Ruby gives no
// warning for the result (indentation of `end` included): checked with the installed ruby over
// the fixture, a file of the shapes generated gems hold.
TEST(FormatRuby, RubyReadsTheSameProgram) {
  if (!support::process::LookPath("ruby")) GTEST_SKIP() << "ruby is not installed";
  const stdfs::path fixture = support::testing::SourcePath("generator/internal/format/testdata/ruby/shapes.rb");
  std::ifstream in(fixture, std::ios::binary);
  ASSERT_TRUE(in) << fixture;
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string source = buf.str();
  RbLog log;
  const std::string formatted = formatRuby(log.ctx, "shapes.rb", source).value();
  EXPECT_EQ(log.Lines(), "");
  // If the output equalled the source, the token comparison further down would hold trivially.
  EXPECT_NE(formatted, source) << "the fixture should need layout";
  EXPECT_EQ(formatRuby(log.ctx, "shapes.rb", formatted).value(), formatted);

  // The process id keeps test runs going on at the same time out of each other's directory.
  const stdfs::path dir = stdfs::path(::testing::TempDir()) / ("rubyfmt_" + std::to_string(::getpid()));
  stdfs::create_directories(dir);
  // The temporary stream is closed at the end of its statement, so the file is complete before
  // ruby reads it.
  std::ofstream(dir / "before.rb", std::ios::binary) << source;
  std::ofstream(dir / "after.rb", std::ios::binary) << formatted;
  // Tokens without the layout ones; a heredoc's or string's text is a token of its own.
  const std::string program = R"(require 'ripper'
def toks(f)
  Ripper.lex(File.read(f)).map { |(_, kind, text)| [kind, text] }
        .reject { |kind, _| %i[on_sp on_ignored_nl on_nl on_ignored_sp].include?(kind) }
        .map { |kind, text| kind == :on_comment ? [kind, text.rstrip] : [kind, text] }
end
a = toks('before.rb')
b = toks('after.rb')
if a != b
  i = a.zip(b).index { |x, y| x != y }
  puts "tokens differ at #{i}: #{a[i].inspect} #{b[i].inspect}"
  exit 1
end
$VERBOSE = true
found = []
Warning.singleton_class.define_method(:warn) { |m, *| found << m }
RubyVM::InstructionSequence.compile(File.read('after.rb'), 'after.rb', 'after.rb')
unless found.empty?
  puts found.join
  exit 1
end
puts 'same'
)";
  // The script opens both files by relative name, hence `Dir`. It trims comment tokens because the
  // formatter drops their trailing blanks, and it compiles after.rb without running it, which is
  // enough to collect the parser's warnings.
  support::process::Command cmd{.Program = "ruby", .Args = {"-e", program}, .Dir = dir.string()};
  cmd.Timeout = std::chrono::minutes(1);
  auto out = support::process::Run(cmd);
  // Comes before the assertions, so that a failing one cannot leave the directory behind.
  stdfs::remove_all(dir);
  ASSERT_TRUE(out) << out.error().Message();
  // The script prints token differences and warnings to standard output, so that is shown along
  // with standard error.
  EXPECT_EQ(out->ExitCode, 0) << out->Stdout << out->Stderr;
  EXPECT_EQ(out->Stdout, "same\n") << out->Stderr;
}

}  // namespace
}  // namespace generator::format
