// The package files of the SDK: composer.json (name, version, author, description, the runtime's
// requirements and the PSR-4 autoload of src/) and .gitignore.

require("includes/naming.ts");

/** The version of the generated package (a leading "v" dropped). */
function pkVersion(): string {
  return phpText("SDKVersion", "0.0.1").replace(/^v/, "");
}

function pkComposer(): any {
  const out: any = {
    name: phpPackageName(),
    description: phpText("Description", "The SDK of " + phpText("SDKName", phpSDKClassName())).replace(/[\r\n\u2028\u2029]+/g, " "),
    type: "library",
    version: pkVersion(),
    license: "MIT",
  };
  const author = phpText("Author", "");
  if (author !== "") out.authors = [{ name: author }];
  out.require = {
    php: ">=8.1",
    "ext-json": "*",
    "guzzlehttp/guzzle": "^7.4",
    "guzzlehttp/psr7": "^2.4",
    "psr/http-message": "^1.0 || ^2.0",
  };
  const ns = phpNamespace() + "\\";
  out.autoload = { "psr-4": { [ns]: "src/" } };
  // With tests, their namespace and PHPUnit, for development only.
  const main: any = context.Global.AST ? context.Global.AST.MainSDK : null;
  if (main && main.OutputTests === true) {
    out["require-dev"] = { "phpunit/phpunit": "^9.6 || ^10.5 || ^11.0" };
    out["autoload-dev"] = { "psr-4": { [ns + "Tests\\"]: "tests/" } };
  }
  out.config = { "sort-packages": true };
  return out;
}

function pkGitIgnore(): string {
  return ["/vendor/", "composer.lock", ".phpunit.result.cache", ".DS_Store", ""].join("\n");
}

function pkJobs(): TargetJob[] {
  return [
    { ID: "package", FileName: "composer.json", Context: { kind: "composer" } },
    { ID: "package", FileName: ".gitignore", Context: { kind: ".gitignore" } },
  ];
}

function pkRunJob(job: TargetJob): void {
  switch (job.Context.kind) {
    case "composer": writeFile(job.FileName, JSON.stringify(pkComposer(), null, 4).replace(/\//g, "/") + "\n"); break;
    case ".gitignore": writeFile(job.FileName, pkGitIgnore()); break;
  }
}
