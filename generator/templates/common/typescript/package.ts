// The package files of the SDK: package.json, tsconfig.json, .gitignore and src/index.ts.

/** The run's configuration (gen.yaml's section and the generator's values). */
function pkConfig(): any {
  return context.Global.Config || {};
}

/** A configuration text, or `fallback` when unset or blank. */
function pkText(key: string, fallback: string): string {
  const v = pkConfig()[key];
  if (v === undefined || v === null) return fallback;
  const s = String(v).trim();
  return s === "" ? fallback : s;
}

/** The exported name of the root SDK class. */
function pkSDKClassName(): string {
  const name = pkText("SDKName", "SDK");
  const pascal = String(caser().ToPascal(sanitizeName(name))).replace(/[^A-Za-z0-9_]/g, "");
  if (pascal === "" || /^[0-9]/.test(pascal)) return "SDK";
  return pascal;
}

/** The version of the generated package (a leading "v" dropped). */
function pkVersion(): string {
  return pkText("SDKVersion", "0.0.1").replace(/^v/, "");
}

/**
 * The package's entry points: its index, and in an SDK of many models (`mdManyModels`) the
 * models' index and each model module, which the package's index names for type checkers only.
 */
function pkExports(): Record<string, unknown> {
  const out: Record<string, unknown> = { ".": { types: "./dist/index.d.ts", import: "./dist/index.js" } };
  if (pkManyModels()) {
    out["./models"] = { types: "./dist/models/index.d.ts", import: "./dist/models/index.js" };
    out["./models/*"] = { types: "./dist/models/*.d.ts", import: "./dist/models/*.js" };
  }
  return out;
}

/** Whether the models are many (the model scripts' `mdManyModels`). */
function pkManyModels(): boolean {
  return pkHasModels() && typeof (globalThis as any).mdManyModels === "function" && mdManyModels();
}

function pkPackageJSON(): string {
  const pkg: Record<string, unknown> = {
    name: pkText("PackageName", "openapi"),
    version: pkVersion(),
  };
  const author = pkText("Author", "");
  if (author !== "") pkg.author = author;
  const license = pkText("License", "");
  if (license !== "") pkg.license = license;
  Object.assign(pkg, {
    type: "module",
    main: "./dist/index.js",
    types: "./dist/index.d.ts",
    exports: pkExports(),
    files: ["dist", "src", "README.md", "USAGE.md"],
    sideEffects: false,
    engines: { node: ">=18" },
    scripts: { build: "tsc", prepublishOnly: "npm run build" },
    devDependencies: { typescript: "5.9.3" },
  });
  return JSON.stringify(pkg, null, 2) + "\n";
}

function pkTSConfig(): string {
  const cfg = {
    compilerOptions: {
      target: "ES2020",
      module: "NodeNext",
      moduleResolution: "NodeNext",
      lib: ["ES2020", "DOM", "DOM.Iterable"],
      types: [] as string[],
      strict: true,
      noUncheckedIndexedAccess: true,
      declaration: true,
      sourceMap: true,
      rootDir: "src",
      outDir: "dist",
      skipLibCheck: true,
      forceConsistentCasingInFileNames: true,
    },
    include: ["src"],
  };
  return JSON.stringify(cfg, null, 2) + "\n";
}

function pkGitIgnore(): string {
  return ["node_modules/", "dist/", "*.tsbuildinfo", ".DS_Store", ""].join("\n");
}

/** Whether the model scripts are part of this tree. */
function pkHasModels(): boolean {
  return typeof (globalThis as any).getModelJobs === "function";
}

function pkIndex(): string {
  const lines = [
    `export { ${pkSDKClassName()} } from "./sdk/sdk.js";`,
    `export * from "./lib/config.js";`,
    `export { ConnectionError, RequestAbortedError, RequestTimeoutError, SDKError, SDKValidationError } from "./lib/errors.js";`,
    `export type { RetryConfig } from "./lib/retries.js";`,
    `export type { RequestOptions } from "./lib/sdks.js";`,
  ];
  if (pkHasModels()) {
    lines.push(pkManyModels() ? `export type * as models from "./models/index.js";` : `export * as models from "./models/index.js";`);
    lines.push(`export * as errors from "./models/errors/index.js";`);
  }
  return lines.join("\n") + "\n";
}

/** The jobs of the package files. */
function pkJobs(): TargetJob[] {
  return [
    { ID: "package", FileName: "package.json", Context: { kind: "package.json" } },
    { ID: "package", FileName: "tsconfig.json", Context: { kind: "tsconfig.json" } },
    { ID: "package", FileName: ".gitignore", Context: { kind: ".gitignore" } },
    { ID: "package", FileName: tsSourceRoot() + "/index.ts", Context: { kind: "index" } },
  ];
}

function pkRunJob(job: TargetJob): void {
  switch (job.Context.kind) {
    case "package.json": renderText(job.FileName, pkPackageJSON()); break;
    case "tsconfig.json": renderText(job.FileName, pkTSConfig()); break;
    case ".gitignore": writeFile(job.FileName, pkGitIgnore()); break;
    case "index": renderText(job.FileName, pkIndex()); break;
  }
}
