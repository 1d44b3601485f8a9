/*
 * Runs a target's external commands after checking what they depend on. Run checks argument
 * variables, then environment variables, then the required programs and their minimum versions,
 * and starts none of the target's own commands unless all of that holds. Commands then run in list
 * order, with neighbouring parallel ones grouped onto threads, and the first failing command or
 * group ends the sequence. Arguments may name variables, which are filled in just before a command
 * starts. Results and errors travel back by value.
 */
#include "generator/internal/processrunner/runner.h"

#include <re2/re2.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "support/process/process.h"
#include "support/text/duration.h"

// The process environment of POSIX, a null-terminated array. The declaration has to stay outside
// the namespace, or it would name a different variable.
extern char** environ;

namespace generator::processrunner {

namespace proc = support::process;
using errors::ErrDependencyNotFound;
using errors::ErrDependencyVersionNotMet;

namespace {

bool DebugOn() {
  // Read on each call, and only the exact text "true" turns debugging on; "1" or "TRUE" does not.
  const char* v = std::getenv("VANTOREL_DEBUG");
  return v && std::string_view(v) == "true";
}

std::string JoinArgs(const std::vector<std::string>& args) {
  std::string s;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) s += ' ';
    s += args[i];
  }
  return s;
}

bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdent(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// Renders one argument: only `{{ .Name }}` actions; anything else is an error.
support::Result<std::string> RenderArg(std::string_view arg, std::size_t index, const ArgVariables& variables) {
  // The result is built left to right: with Dir set to "lib", "--out={{ .Dir }}/x" copies
  // "--out=", appends "lib" and copies "/x". The position moves only through arg, so braces inside
  // a variable's value are not expanded again. The name, such as "arg[2]", tells the reader of an
  // error which argument failed.
  const std::string name = "arg[" + std::to_string(index) + "]";
  std::string out;
  std::size_t pos = 0;
  while (pos < arg.size()) {
    std::size_t open = arg.find("{{", pos);
    if (open == std::string_view::npos) {
      out.append(arg.substr(pos));
      break;
    }
    out.append(arg.substr(pos, open - pos));
    std::size_t close = arg.find("}}", open + 2);
    if (close == std::string_view::npos) return std::unexpected(support::Errorf("template: %s:1: unclosed action", name));
    std::string_view action = arg.substr(open + 2, close - open - 2);
    std::size_t b = action.find_first_not_of(" \t");
    std::size_t e = action.find_last_not_of(" \t");
    std::string_view inner = b == std::string_view::npos ? std::string_view() : action.substr(b, e - b + 1);
    // At least two characters are needed: the dot and a first letter or underscore. ".Name"
    // passes, while ".", ".1x" and ".A.B" are refused.
    bool ok = inner.size() >= 2 && inner[0] == '.' && IsIdentStart(inner[1]);
    for (std::size_t i = 2; ok && i < inner.size(); ++i) ok = IsIdent(inner[i]);
    if (!ok) {
      return std::unexpected(support::Errorf("template: %s:1: unsupported action %q: only {{ .Name }} is allowed", name,
                                             std::string(action)));
    }
    auto it = variables.find(std::string(inner.substr(1)));
    // A name without a value is no error here and renders as a placeholder text; checkArgVariables
    // is what reports a declared variable that is missing.
    out += it == variables.end() ? std::string("<no value>") : it->second;
    pos = close + 2;
  }
  return out;
}

}  // namespace

// The match may lie anywhere in the value, so a pattern needs ^ and $ to cover all of it. A
// Pattern without a compiled Regexp matches nothing.
bool Pattern::Matches(std::string_view value) const {
  return Regexp && RE2::PartialMatch(re2::StringPiece(value.data(), value.size()), *Regexp);
}

support::Result<Pattern> CompilePattern(std::string_view text) {
  RE2::Options opts;
  opts.set_log_errors(false);
  auto re = std::make_shared<const re2::RE2>(re2::StringPiece(text.data(), text.size()), opts);
  if (!re->ok()) return std::unexpected(support::Errorf("error parsing regexp %q: %s", std::string(text), re->error()));
  return Pattern{std::string(text), std::move(re)};
}

support::Result<Version> ParseVersion(std::string_view text) {
  Version v;
  v.Text = std::string(text);
  std::string_view s = text;
  if (s.starts_with("v")) s.remove_prefix(1);
  // The "+" part is cut before the first "-" is sought, since build metadata may hold dashes
  // itself. "v1.2.3-rc.1+b-7" loses "v" and "+b-7", then splits into pre-release "rc.1" and
  // segments 1, 2 and 3.
  if (auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    v.PreRelease = std::string(s.substr(dash + 1));
    s = s.substr(0, dash);
    if (v.PreRelease.empty()) return std::unexpected(support::Errorf("invalid version %q: empty pre-release", std::string(text)));
  }
  if (s.empty()) return std::unexpected(support::Errorf("invalid version %q", std::string(text)));
  std::size_t start = 0;
  // The "<=" lets a trailing dot be seen: for "1.2." the last round starts at 4, the length, finds
  // an empty segment and rejects the text.
  while (start <= s.size()) {
    std::size_t dot = s.find('.', start);
    std::string_view seg = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // At most 18 digits keep n below 10^18, which fits in 64 bits, so the sum below cannot
    // overflow.
    if (seg.empty() || seg.size() > 18) return std::unexpected(support::Errorf("invalid version %q", std::string(text)));
    std::uint64_t n = 0;
    for (char c : seg) {
      if (c < '0' || c > '9') return std::unexpected(support::Errorf("invalid version %q", std::string(text)));
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    v.Segments.push_back(n);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return v;
}

// Missing segments count as 0, so "1.2" equals "1.2.0", and "1.10" is above "1.9" because segments
// compare as numbers. With equal segments a pre-release sorts below the release, so "2.0.0-rc1"
// does not meet a minimum of "2.0.0".
int CompareVersions(const Version& a, const Version& b) {
  const std::size_t n = std::max(a.Segments.size(), b.Segments.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t x = i < a.Segments.size() ? a.Segments[i] : 0;
    const std::uint64_t y = i < b.Segments.size() ? b.Segments[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.PreRelease.empty() != b.PreRelease.empty()) return a.PreRelease.empty() ? 1 : -1;
  if (a.PreRelease != b.PreRelease) return a.PreRelease < b.PreRelease ? -1 : 1;
  return 0;
}

support::Result<CommandVersionDependency> NewCommandVersionDependency(std::vector<std::string> args,
                                                                      std::string_view minVersion,
                                                                      std::string_view regex) {
  auto pattern = CompilePattern(regex);
  if (!pattern) return std::unexpected(support::Errorf("error parsing dependency version regular expression %s from target: %w", std::string(regex), pattern.error()));
  // checkVersion reads the version from the first group, so a pattern without one is refused here,
  // before any command runs.
  if (pattern->Regexp->NumberOfCapturingGroups() < 1) {
    return std::unexpected(support::Errorf("error parsing dependency version regular expression %s from target: %s",
                                           std::string(regex), "the pattern has no capture group for the version"));
  }
  auto min = ParseVersion(minVersion);
  if (!min) return std::unexpected(support::Errorf("error parsing dependency minimum version %s from target: %w", std::string(minVersion), min.error()));
  return CommandVersionDependency{std::move(args), std::move(*min), std::move(*pattern)};
}

std::map<std::string, std::string> environMap(const std::vector<std::string>& entries) {
  std::map<std::string, std::string> m;
  for (const auto& e : entries) {
    // Only the first "=" splits, so "A=b=c" gives A the value "b=c". An entry without "=" gets an
    // empty value, and of two entries with one name the last wins.
    std::size_t eq = e.find('=');
    if (eq == std::string::npos) m[e] = "";
    else m[e.substr(0, eq)] = e.substr(eq + 1);
  }
  return m;
}

std::vector<std::string> processEnviron() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

support::Error checkArgVariables(const Dependencies& deps, const ArgVariables& variables) {
  std::vector<support::Error> errs;
  for (const auto& [name, pattern] : deps.ArgVariables) {
    auto it = variables.find(name);
    if (it == variables.end()) {
      errs.push_back(support::Errorf("missing argument variable: %s", name));
    } else if (!pattern.Matches(it->second)) {
      errs.push_back(support::Errorf("argument variable %s did not match expected pattern %s, got: %s", name, pattern.Text, it->second));
    }
  }
  return support::Join(errs);
}

support::Error checkEnvironmentVariables(const Dependencies& deps, const std::map<std::string, std::string>& env) {
  std::vector<support::Error> errs;
  for (const auto& [name, pattern] : deps.EnvironmentVariables) {
    auto it = env.find(name);
    if (it == env.end()) {
      errs.push_back(support::Errorf("missing environment variable: %s", name));
    } else if (!pattern.Matches(it->second)) {
      // The value is left out: environment variables often hold secrets.
      errs.push_back(support::Errorf("environment variable %s did not match expected pattern %s", name, pattern.Text));
    }
  }
  return support::Join(errs);
}

support::Error checkVersion(const CommandVersionDependency& dep, const support::Context& ctx, const std::string& command,
                            const std::string& dir) {
  auto log = logging::From(ctx);
  // The struct can be filled without NewCommandVersionDependency, so the group is checked again:
  // PartialMatch fails when asked for a group the pattern lacks, and that would look like output
  // without a version.
  if (!dep.Pattern.Regexp || dep.Pattern.Regexp->NumberOfCapturingGroups() < 1) {
    return support::Errorf("version pattern %q of %s has no capture group", dep.Pattern.Text, command);
  }
  if (DebugOn()) log->Debug(support::Sprintf("running %s %s in %s", command, JoinArgs(dep.Args), dir));
  proc::Command cmd{.Program = command, .Args = dep.Args, .Dir = dir};
  if (ctx.CanBeDone()) cmd.Cancel = [ctx] { return ctx.Err(); };
  auto out = proc::Run(cmd);
  if (!out) return ErrDependencyNotFound.Wrap(out.error());
  auto firstGroup = [&](const std::string& text) -> std::optional<std::string> {
    std::string group;
    if (RE2::PartialMatch(text, *dep.Pattern.Regexp, &group)) return group;
    return std::nullopt;
  };
  std::optional<std::string> found = firstGroup(out->Stdout);
  // Some tools print their version on the error stream, so it is searched when the normal output
  // has no match.
  if (!found) found = firstGroup(out->Stderr);
  if (!found) {
    log->Debug(support::Sprintf("Dependency Version Not Found (%s %s)", command, dep.MinimumVersion.Text),
               {logging::String("output", out->Stdout), logging::String("error", out->Stderr)});
    return ErrDependencyVersionNotMet.Wrap(support::Errorf("failed to find version in output running %s", command));
  }
  auto version = ParseVersion(*found);
  if (!version) return ErrDependencyVersionNotMet.Wrap(version.error());
  if (CompareVersions(*version, dep.MinimumVersion) >= 0) {
    log->Debug(support::Sprintf("Dependency Version Found (%s) - %s", command, *found));
    return {};
  }
  return ErrDependencyVersionNotMet.Wrap(support::Errorf("%s - version %s is less than required version %s", command, *found,
                                                         dep.MinimumVersion.Text));
}

TextResult checkCommand(const CommandDependency& dep, const support::Context& ctx, const std::string& dir) {
  auto path = proc::LookPath(dep.Command);
  if (!path) {
    return {"Dependency Not Found - " + dep.InstallDocumentation,
            ErrDependencyNotFound.Wrap(support::Errorf("%s: %w", dep.Command, path.error()))};
  }
  if (!dep.Version) return {};
  support::Error err = checkVersion(*dep.Version, ctx, dep.Command, dir);
  if (!err) return {};
  // Both kinds get the installation hint, including a version command that could not be run; other
  // errors, such as a pattern without a group, come back with no text.
  if (support::Is(err, ErrDependencyNotFound) || support::Is(err, ErrDependencyVersionNotMet)) {
    return {"Dependency Version Mismatch - " + dep.InstallDocumentation, err};
  }
  return {"", err};
}

TextResult checkDependencies(const Dependencies& deps, const support::Context& ctx, const std::string& dir,
                             const ArgVariables& variables) {
  // The two variable checks end the work at once, before any program is started for its version.
  // The command checks below go through the whole list instead, so that one run names every
  // program that failed.
  if (support::Error err = checkArgVariables(deps, variables)) return {"", err};
  if (!deps.EnvironmentVariables.empty()) {
    if (support::Error err = checkEnvironmentVariables(deps, environMap(processEnviron()))) return {"", err};
  }
  TextResult result;
  std::vector<support::Error> errs;
  for (const auto& dep : deps.Commands) {
    TextResult r = checkCommand(dep, ctx, dir);
    if (r.Err) {
      errs.push_back(r.Err);
      result.Text += r.Text;
    }
  }
  result.Err = support::Join(errs);
  if (!result.Err) result.Text.clear();
  return result;
}

Templated templateArgVariables(const std::vector<std::string>& args, const ArgVariables& variables) {
  // Without variables the arguments pass through untouched: braces stay as written and empty
  // arguments are kept. With variables, an argument that is or becomes empty is dropped below, so
  // an optional flag disappears when its variable is empty.
  if (variables.empty()) return {args, {}};
  Templated t;
  std::vector<support::Error> errs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg.find("{{") != std::string::npos) {
      auto rendered = RenderArg(arg, i, variables);
      if (rendered) arg = std::move(*rendered);
      else errs.push_back(rendered.error());
    }
    if (!arg.empty()) t.Args.push_back(std::move(arg));
  }
  t.Err = support::Join(errs);
  return t;
}

CommandOutput runCommand(const Command& cmd, const support::Context& ctx, const std::string& dir, const ArgVariables& variables) {
  Templated args = templateArgVariables(cmd.Args, variables);
  if (args.Err) return {"", "", support::Errorf("error templating argument variables: %w", args.Err)};
  const std::string label = support::Sprintf("%s %s", cmd.Command, JoinArgs(args.Args));
  auto log = logging::From(ctx);
  auto step = log->StartStep(label);
  proc::Command child{.Program = cmd.Command, .Args = args.Args, .Dir = dir};
  for (const auto& [k, v] : cmd.EnvironmentVariables) child.Env.push_back(k + "=" + v);
  if (cmd.StdoutDiscard) child.OnStdout = [](std::string_view) {};
  if (ctx.CanBeDone()) child.Cancel = [ctx] { return ctx.Err(); };
  log->Info(support::Sprintf("Running command: %s %s", cmd.Command, JoinArgs(args.Args)), {logging::String("path", dir)});
  const auto start = std::chrono::steady_clock::now();
  auto out = proc::Run(child);
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  if (!out) {
    if (DebugOn()) log->Debug(support::Sprintf("Command failed after %s: %s", support::text::FormatDuration(elapsed), label));
    // A missing optional program counts as success: the empty result carries no error, so
    // RunCommands goes on.
    if (cmd.IgnoreCommandNotFound && support::Is(out.error(), proc::ErrNotFound)) {
      log->Debug(support::Sprintf("optional command %s not found, skipping", cmd.Command));
      step->Skip();
      return {};
    }
    step->Fail();
    CommandOutput result{"", "", out.error()};
    // The error can itself carry what the child printed before failing; it is copied out so that
    // Run can show it.
    if (const auto* partial = support::As<proc::Output>(out.error())) {
      result.Stdout = partial->Stdout;
      result.Stderr = partial->Stderr;
    }
    return result;
  }
  if (DebugOn()) {
    log->Debug(out->Stdout);
    log->Debug(support::Sprintf("Command completed in %s: %s", support::text::FormatDuration(elapsed), label));
  }
  step->Succeed();
  return {out->Stdout, out->Stderr, {}};
}

CommandOutput runParallelGroup(const support::Context& ctx, const std::vector<Command>& cmds, const std::string& dir,
                               const ArgVariables& variables) {
  // One slot per command is made up front, so each thread writes only its own element and needs no
  // lock. Joining all threads before returning keeps the captured references valid, and reading
  // the slots by index gives the output in list order, whichever command finished first.
  std::vector<CommandOutput> results(cmds.size());
  std::vector<std::thread> tasks;
  tasks.reserve(cmds.size());
  for (std::size_t i = 0; i < cmds.size(); ++i) {
    tasks.emplace_back([&, i] {
      // An exception leaving a thread function would end the whole process, so it becomes this
      // command's error.
      try {
        results[i] = runCommand(cmds[i], ctx, dir, variables);
      } catch (const std::exception& e) {
        results[i].Err = support::Errorf("running %s: %s", cmds[i].Command, e.what());
      }
    });
  }
  for (auto& t : tasks) t.join();
  CommandOutput out;
  std::vector<support::Error> errs;
  for (auto& r : results) {
    out.Stdout += r.Stdout;
    out.Stderr += r.Stderr;
    if (r.Err) errs.push_back(r.Err);
  }
  out.Err = support::Join(errs);
  return out;
}

TextResult Runner::CheckDependencies(const support::Context& ctx, const std::string& dir, const ArgVariables& variables) const {
  return checkDependencies(Dependencies, ctx, dir, variables);
}

CommandOutput Runner::RunCommands(const support::Context& ctx, const std::string& dir, const ArgVariables& variables) const {
  CommandOutput collected;
  for (std::size_t i = 0; i < Commands.size();) {
    if (Commands[i].Parallel) {
      // Takes the longest run of parallel commands from i on. For serial A, parallel B and C, and
      // serial D, end goes from 1 to 3: B and C run together after A, and D waits for both.
      std::size_t end = i;
      while (end < Commands.size() && Commands[end].Parallel) ++end;
      std::vector<Command> group(Commands.begin() + static_cast<std::ptrdiff_t>(i), Commands.begin() + static_cast<std::ptrdiff_t>(end));
      CommandOutput g = runParallelGroup(ctx, group, dir, variables);
      collected.Stdout += g.Stdout;
      collected.Stderr += g.Stderr;
      if (g.Err) {
        collected.Err = g.Err;
        return collected;
      }
      i = end;
      continue;
    }
    CommandOutput r = runCommand(Commands[i], ctx, dir, variables);
    if (r.Err) return r;
    collected.Stdout += r.Stdout;
    collected.Stderr += r.Stderr;
    ++i;
  }
  return collected;
}

TextResult Runner::Run(const support::Context& ctx, const std::string& dir, const ArgVariables& variables) const {
  TextResult deps = CheckDependencies(ctx, dir, variables);
  if (deps.Err) return deps;
  CommandOutput out = RunCommands(ctx, dir, variables);
  // On success the collected output is dropped; it is returned only as part of the failure text.
  if (!out.Err) return {};
  return {support::Sprintf("failed running commands: \n%s\n%s", out.Stdout, out.Stderr), out.Err};
}

}  // namespace generator::processrunner
