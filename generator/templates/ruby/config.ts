// Configuration of the Ruby target: its gen.yaml fields, their checks, and the commands that
// install the gem's dependencies, check its syntax and check and run its tests.

const rbGemNamePattern = "^[a-z0-9][a-z0-9_-]*$";
const rbGemNameMessage = "Package name must be lower-case letters, digits, \"_\" and \"-\", starting with a letter or digit";

function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  const fields: Record<string, any> = Object.assign({}, common);
  fields.packageName = {
    name: "packageName",
    required: true,
    defaultValue: "openapi",
    description: "The gem's name (its entry file is lib/<packageName>.rb)",
    validationRegex: rbGemNamePattern,
    validationMessage: rbGemNameMessage,
  };
  fields.author = { name: "author", defaultValue: "", description: "The author in the gemspec" };
  fields.description = { name: "description", defaultValue: "", description: "The summary in the gemspec" };
  fields.enableFormatting = {
    name: "enableFormatting",
    defaultValue: newSDK,
    description: "Lay out the generated Ruby files (indentation, blank lines, line ends)",
  };
  return fields;
}

function resolveConfig(cfg: Record<string, any>): void {
  if (typeof cfg.packageName === "string") cfg.packageName = cfg.packageName.trim();
}

function validateConfig(cfg: Record<string, any>): string {
  const name = cfg.packageName;
  if (name !== undefined && name !== null) {
    if (typeof name !== "string" || !new RegExp(rbGemNamePattern).test(name) || name.length > 200) return rbGemNameMessage;
  }
  return "";
}

function rbRunner(commands: any[]): any {
  return {
    commands: commands,
    dependencies: {
      commands: [
        {
          command: "ruby",
          installDocumentation: "Install Ruby 3.0 or later: https://www.ruby-lang.org/en/downloads/",
          version: { args: ["--version"], regex: "ruby (\\d+\\.\\d+\\.\\d+)", minVersion: "3.0.0" },
        },
      ],
    },
  };
}

// Checking the files `files` (a Ruby list expression) as `ruby -wc` does, in one process: each
// file compiled with warnings on; a file that fails or that ruby warns about fails the step, with
// ruby's report.
function rbCheckFiles(files: string): string {
  return (
    "$VERBOSE = true; $found = []; def Warning.warn(message, *); $found << message; end; " +
    `bad = (${files}).sort.reject { |f| $found.clear; ` +
    "begin; RubyVM::InstructionSequence.compile(File.read(f), f, f); rescue SyntaxError => e; $found << e.message; end; " +
    "$stderr.puts($found.join) unless $found.empty?; $found.empty? }; exit(bad.empty?)"
  );
}

// The gem's files and the Ruby files at the top of the folder (the examples of a folder beside
// the gem, where the same step runs).
var rbCheckProgram = rbCheckFiles("Dir['lib/**/*.rb'] + Dir['rbi/**/*.rbi'] + Dir['*.rb']");

// The tests (written with --output-tests), checked alike and run with minitest, against the
// mock server (TEST_SERVER_URL, else its default address).
var rbTestsCheckProgram = rbCheckFiles("Dir['tests/**/*.rb']");
var rbTestsProgram = "Dir['tests/**/*_test.rb'].sort.each { |f| require File.expand_path(f) }";

// Compiling installs the gem's dependencies from what is installed (`bundle install --local`
// through the Bundler that ships with Ruby: the gem needs only Ruby's standard library) and
// checks the syntax of every file, warnings included.
var rbBundleInstall = "require 'bundler'; require 'bundler/cli'; Bundler::CLI.start(%w[install --local --quiet])";

function getGeneratorConfig(initial: any): any {
  const runner = rbRunner([
    { command: "ruby", args: ["-e", rbBundleInstall] },
    { command: "ruby", args: ["-e", rbCheckProgram] },
  ]);
  return {
    compile: { runner: runner },
    testing: {
      compile: { runner: rbRunner([{ command: "ruby", args: ["-e", rbTestsCheckProgram] }]) },
      runner: rbRunner([{ command: "ruby", args: ["-e", rbTestsProgram] }]),
    },
  };
}
