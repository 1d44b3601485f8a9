// The project files of the SDK: the solution (with the test project when the run writes tests),
// the library's project (netstandard2.0, C# 7.2, Newtonsoft.Json) with the package metadata of
// gen.yaml, and .gitignore.

require("csharp/names.ts");
require("csharp/tests.ts");

/** The version of the generated package (a leading "v" dropped). */
function pkVersion(): string {
  const v = csText("SDKVersion", csText("Version", "0.0.1")).replace(/^v/, "");
  return /^[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.-]+)?$/.test(v) ? v : "0.0.1";
}

/** A text for an XML element of the project file. */
function pkXml(text: string): string {
  return String(text).replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, "")
    .replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

/** A GUID derived from a text (the solution's project ids), so that every run writes the same. */
function pkGuid(text: string): string {
  let h1 = 0x811c9dc5;
  let h2 = 0x01000193;
  const out: number[] = [];
  for (let round = 0; out.length < 16; round++) {
    for (let i = 0; i < text.length; i++) {
      h1 = Math.imul(h1 ^ text.charCodeAt(i), 16777619) >>> 0;
      h2 = Math.imul(h2 ^ (text.charCodeAt(i) + round), 2246822519) >>> 0;
    }
    out.push(h1 & 255, (h1 >>> 8) & 255, h2 & 255, (h2 >>> 8) & 255);
  }
  const hex = out.slice(0, 16).map((b) => ("0" + b.toString(16)).slice(-2)).join("").toUpperCase();
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-4${hex.slice(13, 16)}-A${hex.slice(17, 20)}-${hex.slice(20, 32)}`;
}

function pkCsproj(): string {
  const ns = csNamespace();
  const author = csText("Author", "");
  const description = csText("Description", csText("SDKName", ns) + " SDK");
  const tags = csText("PackageTags", "");
  const lines = [
    `<Project Sdk="Microsoft.NET.Sdk">`,
    "",
    "  <PropertyGroup>",
    "    <TargetFramework>netstandard2.0</TargetFramework>",
    "    <LangVersion>7.2</LangVersion>",
    `    <RootNamespace>${ns}</RootNamespace>`,
    `    <AssemblyName>${ns}</AssemblyName>`,
    `    <PackageId>${ns}</PackageId>`,
    `    <Version>${pkVersion()}</Version>`,
  ];
  if (author !== "") lines.push(`    <Authors>${pkXml(author)}</Authors>`);
  lines.push(`    <Description>${pkXml(description)}</Description>`);
  if (tags !== "") lines.push(`    <PackageTags>${pkXml(tags)}</PackageTags>`);
  lines.push(
    "    <PackageReadmeFile>README.md</PackageReadmeFile>",
    "    <GenerateDocumentationFile>true</GenerateDocumentationFile>",
    "    <NoWarn>$(NoWarn);CS1591</NoWarn>",
    "  </PropertyGroup>",
    "",
    "  <ItemGroup>",
    `    <None Include="../../README.md" Pack="true" PackagePath="/" />`,
    "  </ItemGroup>",
    "",
    "  <ItemGroup>",
    `    <PackageReference Include="Newtonsoft.Json" Version="13.0.*" />`,
    "  </ItemGroup>",
    "",
    "</Project>",
    "",
  );
  return lines.join("\n");
}

/** The solution: the library's project, and the test project when the run writes tests. */
function pkSolution(): string {
  const ns = csNamespace();
  const kind = "FAE04EC0-301F-11D3-BF4B-00C04F79EFBC";
  const projects = [{ name: ns, path: "src\\" + ns + "\\" + ns + ".csproj", id: pkGuid("project:" + ns) }];
  if (tstEnabled()) {
    const tests = tstNamespace();
    projects.push({ name: tests, path: csLayoutTestsFolder().replace(/\//g, "\\") + "\\" + ns + ".Tests.csproj", id: pkGuid("tests:" + ns) });
  }
  const lines = [
    "",
    "Microsoft Visual Studio Solution File, Format Version 12.00",
    "# Visual Studio Version 17",
    "VisualStudioVersion = 17.0.31903.59",
    "MinimumVisualStudioVersion = 10.0.40219.1",
  ];
  for (const p of projects) lines.push(`Project("{${kind}}") = "${p.name}", "${p.path}", "{${p.id}}"`, "EndProject");
  lines.push(
    "Global",
    "\tGlobalSection(SolutionConfigurationPlatforms) = preSolution",
    "\t\tDebug|Any CPU = Debug|Any CPU",
    "\t\tRelease|Any CPU = Release|Any CPU",
    "\tEndGlobalSection",
    "\tGlobalSection(ProjectConfigurationPlatforms) = postSolution",
  );
  for (const p of projects) {
    for (const c of ["Debug", "Release"]) {
      lines.push(`\t\t{${p.id}}.${c}|Any CPU.ActiveCfg = ${c}|Any CPU`, `\t\t{${p.id}}.${c}|Any CPU.Build.0 = ${c}|Any CPU`);
    }
  }
  lines.push("\tEndGlobalSection", "EndGlobal", "");
  return lines.join("\r\n");
}

function pkGitIgnore(): string {
  return ["# Build output", "bin/", "obj/", "*.nupkg", ".vs/", "*.user", ".DS_Store", ""].join("\n");
}

function pkJobs(): TargetJob[] {
  const ns = csNamespace();
  return [
    { ID: "package", FileName: ns + ".sln", Context: { kind: "sln" } },
    { ID: "package", FileName: csProjectFolder() + "/" + ns + ".csproj", Context: { kind: "csproj" } },
    { ID: "package", FileName: ".gitignore", Context: { kind: ".gitignore" } },
  ];
}

function pkRunJob(job: TargetJob): void {
  switch (job.Context.kind) {
    case "sln": writeFile(job.FileName, pkSolution()); break;
    case "csproj": writeFile(job.FileName, pkCsproj()); break;
    case ".gitignore": writeFile(job.FileName, pkGitIgnore()); break;
  }
}
