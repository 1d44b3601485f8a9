// The package files of the SDK: pyproject.toml, .gitignore and the package's __init__.py (the
// py.typed marker is a file of auxiliary/), which exports the SDK class, its options and errors.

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

/** Python's keywords, soft keywords and the names the generated code relies on. */
var pyKeywords: Set<string> = new Set([
  "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue", "def", "del",
  "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in", "is", "lambda", "nonlocal",
  "not", "or", "pass", "raise", "return", "try", "while", "with", "yield", "match", "case", "type", "_",
]);

/** The distribution name of the package (pyproject's `name`). */
function pyDistributionName(): string {
  const name = pkText("PackageName", "openapi");
  return /^[A-Za-z0-9]([A-Za-z0-9._-]*[A-Za-z0-9])?$/.test(name) ? name : "openapi";
}

/** The import name of the package: the distribution name in lower case, "_" for the rest. */
function pyImportName(): string {
  let s = pyDistributionName().toLowerCase().replace(/[^a-z0-9_]/g, "_").replace(/_+/g, "_").replace(/^_+|_+$/g, "");
  if (s === "") s = "openapi";
  if (/^[0-9]/.test(s)) s = "sdk_" + s;
  if (pyKeywords.has(s)) s = s + "_sdk";
  return s;
}

/** The name of the root SDK class. */
function pkSDKClassName(): string {
  const name = pkText("SDKName", "SDK");
  const pascal = String(caser().ToPascal(sanitizeName(name))).replace(/[^A-Za-z0-9_]/g, "");
  if (pascal === "" || /^[0-9]/.test(pascal) || pyKeywords.has(pascal)) return "SDK";
  return pascal;
}

/** The version of the generated package (a leading "v" dropped). */
function pkVersion(): string {
  return pkText("SDKVersion", "0.0.1").replace(/^v/, "");
}

/** A text as a TOML basic string. */
function pyTOMLString(text: string): string {
  let out = "\"";
  for (const ch of String(text)) {
    const c = ch.codePointAt(0) ?? 0;
    if (ch === "\"") out += "\\\"";
    else if (ch === "\\") out += "\\\\";
    else if (c < 0x20 || c === 0x7f || c === 0x2028 || c === 0x2029) out += "\\u" + c.toString(16).padStart(4, "0");
    else out += ch;
  }
  return out + "\"";
}

function pkPyproject(): string {
  const lines = [
    "[build-system]",
    "requires = [\"setuptools>=61\"]",
    "build-backend = \"setuptools.build_meta\"",
    "",
    "[project]",
    `name = ${pyTOMLString(pyDistributionName())}`,
    `version = ${pyTOMLString(pkVersion())}`,
  ];
  const description = pkText("Description", "");
  if (description !== "") lines.push(`description = ${pyTOMLString(description.replace(/[\r\n\u2028\u2029]+/g, " "))}`);
  const author = pkText("Author", "");
  if (author !== "") lines.push(`authors = [{ name = ${pyTOMLString(author)} }]`);
  lines.push(
    "readme = \"README.md\"",
    "requires-python = \">=3.9\"",
    "dependencies = [\"httpx>=0.23\"]",
    "",
    "[tool.setuptools.packages.find]",
    "where = [\"src\"]",
    "",
    "[tool.setuptools.package-data]",
    `${pyTOMLString(pyImportName())} = ["py.typed"]`,
    "",
    "[tool.mypy]",
    "strict = true",
    "",
  );
  return lines.join("\n");
}

function pkGitIgnore(): string {
  return ["__pycache__/", "*.py[cod]", "build/", "dist/", "*.egg-info/", ".mypy_cache/", ".venv/", ""].join("\n");
}

function pkInit(): string {
  const cls = pkSDKClassName();
  const lines = [
    `"""The ${usageProse(pkText("SDKName", cls)).replace(/["\\]/g, "")} SDK."""`,
    "",
    `from .sdk import ${cls} as ${cls}`,
    "from ._lib.errors import NetworkError as NetworkError",
    "from ._lib.errors import RequestTimeoutError as RequestTimeoutError",
    "from ._lib.errors import SDKError as SDKError",
    "from ._lib.errors import SDKValidationError as SDKValidationError",
    "from ._lib.retries import BackoffStrategy as BackoffStrategy",
    "from ._lib.retries import RetryConfig as RetryConfig",
    "from ._lib.schemas import UNSET as UNSET",
    "from ._lib.schemas import Unset as Unset",
    "from ._lib.sdks import RequestOptions as RequestOptions",
    "from . import models as models",
    "from .models import errors as errors",
    "",
    "__version__ = " + pyString(pkVersion()),
    "",
  ];
  return lines.join("\n");
}

/** The jobs of the package files. */
function pkJobs(): TargetJob[] {
  const pkg = "src/" + pyImportName() + "/";
  return [
    { ID: "package", FileName: "pyproject.toml", Context: { kind: "pyproject" } },
    { ID: "package", FileName: ".gitignore", Context: { kind: ".gitignore" } },
    { ID: "package", FileName: pkg + "__init__.py", Context: { kind: "init" } },
  ];
}

function pkRunJob(job: TargetJob): void {
  switch (job.Context.kind) {
    case "pyproject": writeFile(job.FileName, pkPyproject()); break;
    case ".gitignore": writeFile(job.FileName, pkGitIgnore()); break;
    case "init": renderText(job.FileName, pkInit()); break;
  }
}
