// The gem's own files: <name>.gemspec, Gemfile, .gitignore, lib/<name>.rb (the entry file that
// loads the runtime, the models, the hooks and the SDK classes) and lib/<name>/version.rb.

require("includes/naming.ts");

function pkGemspec(): string {
  const summary = rbText("Description", "") !== "" ? rbText("Description", "") : "The " + rbSDKClassName() + " SDK";
  // RubyGems refuses a gem without authors: without one in gen.yaml the SDK's name stands in.
  const author = rbText("Author", rbText("SDKName", rbSDKClassName()));
  const lines = [
    "# frozen_string_literal: true",
    "",
    `require_relative 'lib/${rbGemFolder()}/version'`,
    "",
    "Gem::Specification.new do |spec|",
    `  spec.name = ${rbString(rbGemName())}`,
    `  spec.version = ::${rbModule()}::VERSION`,
    `  spec.authors = [${rbString(author.replace(/[\r\n\u2028\u2029]+/g, " "))}]`,
    `  spec.summary = ${rbString(summary.replace(/[\r\n\u2028\u2029]+/g, " "))}`,
    "  spec.required_ruby_version = '>= 3.0'",
    "  spec.files = Dir['lib/**/*.rb', 'rbi/**/*.rbi', 'README.md', 'USAGE.md']",
    "  spec.require_paths = ['lib']",
    "end",
    "",
  ];
  return lines.join("\n");
}

function pkGemfile(): string {
  return ["# frozen_string_literal: true", "", "source 'https://rubygems.org'", "", "gemspec", ""].join("\n");
}

function pkEntry(files: string[]): string {
  const prefix = "lib/";
  const lines = ["# frozen_string_literal: true", "", "require 'json'", "require 'net/http'", "require 'date'", ""];
  for (const f of files) lines.push(`require_relative '${f.slice(prefix.length).replace(/\.rb$/, "")}'`);
  lines.push("");
  return lines.join("\n");
}

function pkVersionFile(): string {
  return rbWrap([], `VERSION = ${rbString(rbVersion())}\n`);
}

function pkJobs(): TargetJob[] {
  return [
    { ID: "package", FileName: rbGemName() + ".gemspec", Context: { kind: "gemspec" } },
    { ID: "package", FileName: "Gemfile", Context: { kind: "gemfile" } },
    { ID: "package", FileName: ".gitignore", Context: { kind: "gitignore" } },
    { ID: "package", FileName: "lib/" + rbGemFolder() + "/version.rb", Context: { kind: "version" } },
  ];
}

/** The entry file's job; `files` are every .rb file of lib/ below the gem's folder. */
function pkEntryJob(files: string[]): TargetJob {
  return { ID: "package", FileName: "lib/" + rbGemFolder() + ".rb", Context: { kind: "entry", files } };
}

function pkRunJob(job: TargetJob): void {
  switch (job.Context.kind) {
    case "gemspec": renderText(job.FileName, pkGemspec()); break;
    case "gemfile": writeFile(job.FileName, pkGemfile()); break;
    case "gitignore": writeFile(job.FileName, ["*.gem", ".bundle/", "Gemfile.lock", "vendor/", ""].join("\n")); break;
    case "version": renderText(job.FileName, pkVersionFile()); break;
    case "entry": renderText(job.FileName, pkEntry(job.Context.files)); break;
  }
}
