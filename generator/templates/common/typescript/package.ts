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
    scripts: { build: pkSplitProjects() ? "tsc -b" : "tsc", prepublishOnly: "npm run build" },
    devDependencies: { typescript: "5.9.3" },
  });
  return JSON.stringify(pkg, null, 2) + "\n";
}

function pkCompilerOptions(): Record<string, unknown> {
  return {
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
  };
}

function pkTSConfig(): string {
  if (pkSplitProjects()) {
    const refs = pkProjects().map((p) => ({ path: "./tsconfig." + p.name + ".json" }));
    return JSON.stringify({ files: [], references: refs }, null, 2) + "\n";
  }
  const cfg = {
    compilerOptions: pkCompilerOptions(),
    include: ["src"],
  };
  return JSON.stringify(cfg, null, 2) + "\n";
}

/** Whether the package builds as several projects (the model scripts' `mdSplitProjects`). */
function pkSplitProjects(): boolean {
  return pkHasModels() && typeof (globalThis as any).mdSplitProjects === "function" && mdSplitProjects();
}

interface PkProject {
  name: string;
  config: Record<string, unknown>;
}
var pkProjectsCache: PkProject[] | null = null;

/**
 * The projects of a package built in parts (tsconfig.<name>.json, built in this order by the
 * solution tsconfig.json): "models" (the runtime, every model folder but the operations' and the
 * SDK classes' shared file), "operations1"… (`mdOperationParts`, each referring to "models"
 * only), "classes1"… (the SDK's groups, each top-level group with the groups below it, placed
 * largest first into the part with the fewest operations), and "sdk" (the root class, the
 * indexes and the rest of src). Only the last reads every other part's declarations; each of the
 * others reads those of what it imports.
 */
function pkProjects(): PkProject[] {
  if (pkProjectsCache !== null) return pkProjectsCache;
  const options = Object.assign(pkCompilerOptions(), { composite: true });
  const root = tsSourceRoot();
  const ops = root + "/models/operations";
  const ref = (p: PkProject) => ({ path: "./tsconfig." + p.name + ".json" });
  const projects: PkProject[] = [
    {
      name: "models",
      config: {
        compilerOptions: options,
        files: [opSDKFile("shared")],
        include: [root + "/lib", root + "/models"],
        exclude: [ops, root + "/models/index.ts"],
      },
    },
  ];
  const models = ref(projects[0]);
  mdOperationParts().forEach((files, i) => {
    projects.push({ name: "operations" + (i + 1), config: { compilerOptions: options, files, references: [models] } });
  });
  const below = projects.map(ref);
  pkClassParts().forEach((files, i) => {
    projects.push({ name: "classes" + (i + 1), config: { compilerOptions: options, files, references: below } });
  });
  const last = [opSDKFile("sdk"), root + "/models/index.ts", ops + "/index.ts"];
  const rootOps = opRootOperations();
  if (rootOps !== null) last.push(rootOps.file);
  projects.push({
    name: "sdk",
    config: {
      compilerOptions: options,
      files: last,
      include: ["src"],
      exclude: [root + "/lib", root + "/models", root + "/sdk"],
      references: projects.map(ref),
    },
  });
  pkProjectsCache = projects;
  return projects;
}

/** Operations per part of the SDK's group classes. */
var pkClassPartOperations = 2000;

/** The files of the SDK's group classes in parts: each top-level group with its groups below. */
function pkClassParts(): string[][] {
  const main = opClasses();
  if (main === null) return [];
  const groups: { files: string[]; weight: number }[] = [];
  for (const top of main.children) {
    const g = { files: [] as string[], weight: 0 };
    const walk = (c: OpClass) => {
      g.files.push(c.file);
      g.weight += 1 + opClassMethods(c).length;
      for (const k of c.children) walk(k);
    };
    walk(top);
    groups.push(g);
  }
  const total = groups.reduce((n, g) => n + g.weight, 0);
  const count = Math.max(1, Math.ceil(total / pkClassPartOperations));
  const parts = Array.from({ length: count }, () => ({ files: [] as string[], weight: 0 }));
  groups.sort((a, b) => b.weight - a.weight || (a.files[0] < b.files[0] ? -1 : 1));
  for (const g of groups) {
    let smallest = 0;
    for (let i = 1; i < count; i++) if (parts[i].weight < parts[smallest].weight) smallest = i;
    parts[smallest].files.push(...g.files);
    parts[smallest].weight += g.weight;
  }
  return parts.map((p) => p.files.sort()).filter((f) => f.length > 0);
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
  const jobs: TargetJob[] = [
    { ID: "package", FileName: "package.json", Context: { kind: "package.json" } },
    { ID: "package", FileName: "tsconfig.json", Context: { kind: "tsconfig.json" } },
    { ID: "package", FileName: ".gitignore", Context: { kind: ".gitignore" } },
    { ID: "package", FileName: tsSourceRoot() + "/index.ts", Context: { kind: "index" } },
  ];
  if (pkSplitProjects()) {
    for (const p of pkProjects()) jobs.push({ ID: "package", FileName: "tsconfig." + p.name + ".json", Context: { kind: "project", name: p.name } });
  }
  return jobs;
}

function pkRunJob(job: TargetJob): void {
  switch (job.Context.kind) {
    case "package.json": renderText(job.FileName, pkPackageJSON()); break;
    case "tsconfig.json": renderText(job.FileName, pkTSConfig()); break;
    case ".gitignore": writeFile(job.FileName, pkGitIgnore()); break;
    case "index": renderText(job.FileName, pkIndex()); break;
    case "project": {
      const p = pkProjects().find((q) => q.name === String(job.Context.name));
      if (p) renderText(job.FileName, JSON.stringify(p.config, null, 2) + "\n");
      break;
    }
  }
}
