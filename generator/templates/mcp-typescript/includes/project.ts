// The package files of the server: package.json (with the command in `bin`), tsconfig.json,
// .gitignore, the command's launcher and the SDK's index.


/** The ranges of the server's dependencies. */
var mcpDependencies: Record<string, string> = {
  "@modelcontextprotocol/sdk": "^1.32.3",
  zod: "^3.25 || ^4.0",
};

function mcpLauncherFile(): string {
  return "bin/" + mcpCommandName() + ".mjs";
}

function mcpPackageJSON(): string {
  const pkg: Record<string, unknown> = {
    name: pkText("PackageName", "mcp-server"),
    version: pkVersion(),
  };
  const author = pkText("Author", "");
  if (author !== "") pkg.author = author;
  const license = pkText("License", "");
  if (license !== "") pkg.license = license;
  Object.assign(pkg, {
    type: "module",
    bin: { [mcpCommandName()]: mcpLauncherFile() },
    main: "./dist/mcp-server/server.js",
    types: "./dist/mcp-server/server.d.ts",
    files: ["bin", "dist", "src", "README.md", "USAGE.md"],
    engines: { node: ">=18" },
    scripts: { build: pkSplitProjects() ? "tsc -b" : "tsc", prepublishOnly: "npm run build", start: "node " + mcpLauncherFile() },
    dependencies: mcpDependencies,
    devDependencies: { typescript: "5.9.3" },
  });
  return JSON.stringify(pkg, null, 2) + "\n";
}

function mcpTSConfig(): string {
  // A server of many models builds as several projects, as the SDK does.
  if (pkSplitProjects()) return pkTSConfig();
  const cfg = { compilerOptions: pkCompilerOptions(), include: ["src"] };
  return JSON.stringify(cfg, null, 2) + "\n";
}

/** The command: runs the compiled server (npm run build first). */
function mcpLauncher(): string {
  return [
    "#!/usr/bin/env node",
    "// Starts the MCP server over standard input and output (build it first: npm run build).",
    'import { main } from "../dist/mcp-server/cli.js";',
    "",
    "const code = await main(process.argv.slice(2), process.env);",
    "if (code !== 0) process.exit(code);",
    "",
  ].join("\n");
}

function mcpProjectJobs(): TargetJob[] {
  const jobs: TargetJob[] = [
    { ID: "project", FileName: "package.json", Context: { kind: "package.json" } },
    { ID: "project", FileName: "tsconfig.json", Context: { kind: "tsconfig.json" } },
    { ID: "project", FileName: ".gitignore", Context: { kind: ".gitignore" } },
    { ID: "project", FileName: mcpLauncherFile(), Context: { kind: "launcher" } },
    { ID: "project", FileName: tsSourceRoot() + "/index.ts", Context: { kind: "index" } },
  ];
  if (pkSplitProjects()) {
    for (const p of pkProjects()) jobs.push({ ID: "project", FileName: "tsconfig." + p.name + ".json", Context: { kind: "project", name: p.name } });
  }
  return jobs;
}

function mcpRunProjectJob(job: TargetJob): void {
  switch (job.Context.kind) {
    case "package.json": renderText(job.FileName, mcpPackageJSON()); break;
    case "tsconfig.json": renderText(job.FileName, mcpTSConfig()); break;
    case ".gitignore": writeFile(job.FileName, ["node_modules/", "dist/", "*.tsbuildinfo", ".DS_Store", ""].join("\n")); break;
    case "launcher": writeFile(job.FileName, mcpLauncher(), 0o755); break;
    case "index": renderText(job.FileName, pkIndex()); break;
    case "project": pkRunJob(job); break;
  }
}
