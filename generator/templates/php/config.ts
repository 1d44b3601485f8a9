// Configuration of the PHP target: its gen.yaml fields, their checks, and the commands that
// install and lint a generated package.

// A Composer package name: "vendor/package", lower case.
const phpPackageNamePattern = "^[a-z0-9]([_.-]?[a-z0-9]+)*/[a-z0-9](([_.]|-{1,2})?[a-z0-9]+)*$";
const phpPackageNameMessage = "Package name must be a Composer package name: vendor/package in lower case (letters, digits, \"_\", \".\" and \"-\")";

function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  const fields: Record<string, any> = Object.assign({}, common);
  fields.packageName = {
    name: "packageName",
    required: true,
    defaultValue: "openapi/openapi",
    description: "The Composer package name (vendor/package); the root namespace is its parts in Pascal case",
    validationRegex: phpPackageNamePattern,
    validationMessage: phpPackageNameMessage,
  };
  fields.author = { name: "author", defaultValue: "", description: "The author in composer.json" };
  fields.description = { name: "description", defaultValue: "", description: "The description in composer.json" };
  return fields;
}

// Normalises the section in place before a run.
function resolveConfig(cfg: Record<string, any>): void {
  if (typeof cfg.packageName === "string") cfg.packageName = cfg.packageName.trim();
}

// The message of the first problem of the section, or "" when it is fine.
function validateConfig(cfg: Record<string, any>): string {
  const name = cfg.packageName;
  if (name !== undefined && name !== null) {
    if (typeof name !== "string" || !new RegExp(phpPackageNamePattern).test(name) || name.length > 214) return phpPackageNameMessage;
  }
  return "";
}

function phpRunner(commands: any[], composer: boolean): any {
  const deps: any[] = [
    {
      command: "php",
      installDocumentation: "Install PHP 8.1 or later: https://www.php.net/downloads",
      version: { args: ["-v"], regex: "PHP (\\d+\\.\\d+\\.\\d+)", minVersion: "8.1.0" },
    },
  ];
  if (composer) {
    deps.push({
      command: "composer",
      installDocumentation: "Install Composer: https://getcomposer.org/download/",
      version: { args: ["--version"], regex: "Composer (?:version )?(\\d+\\.\\d+\\.\\d+)", minVersion: "2.0.0" },
    });
  }
  return { commands: commands, dependencies: { commands: deps } };
}

// Compiling installs the package's requirements; linting runs `php -l` over every file of src/.
var phpLintProgram =
  "$it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator('src', FilesystemIterator::SKIP_DOTS)); " +
  "$files = []; foreach ($it as $f) { if (str_ends_with($f->getPathname(), '.php')) { $files[] = $f->getPathname(); } } sort($files); " +
  "$bad = 0; foreach ($files as $f) { exec(escapeshellarg(PHP_BINARY) . ' -l ' . escapeshellarg($f) . ' 2>&1', $out, $rc); if ($rc !== 0) { $bad++; } } " +
  "if ($bad > 0) { fwrite(STDERR, implode(PHP_EOL, $out) . PHP_EOL); exit(1); }";

// Testing installs the package with its development requirements and runs its PHPUnit tests
// (written with --output-tests) against the mock server.
function getGeneratorConfig(initial: any): any {
  const install = { command: "composer", args: ["install", "--no-interaction", "--no-progress"] };
  return {
    compile: { runner: phpRunner([install], true) },
    lint: { runner: phpRunner([{ command: "php", args: ["-r", phpLintProgram] }], false) },
    testing: {
      compile: { runner: phpRunner([install], true) },
      runner: phpRunner([{ command: "php", args: ["vendor/bin/phpunit"] }], false),
    },
  };
}
