// The README every target shares: an ordered registry of sections, each framed by
// "<!-- Start <title> [<id>] -->" and "<!-- End <title> [<id>] -->" markers, among text the user
// may have written. On every generation the existing README is read back and each section's
// block is replaced with its new content (found by id, else by its title for older READMEs),
// missing sections are inserted after the section before them, sections the SDK no longer
// supports are removed, a section the user marked "<!-- No <title> [<id>] -->" is left as the
// user wrote it, and the table of contents is rebuilt from the headers. Everything outside the
// blocks is the user's and stays.
//
// The target gives each section's content through a `ReadmeLanguage`; the shared section
// scripts (readme/sections/*.ts) write the prose around it.

require("usage/usage.ts");

var readmeOpener = "<!--";
var readmeCloser = "-->";

/** One section of the README: its content is Markdown whose first heading is level 2. */
interface ReadmeSection {
  id: string;
  title: string;
  /** Empty when the SDK has no such section (its block is removed). */
  content: string;
}

/** A section of the registry: how its content is made. */
interface ReadmeSectionDef {
  id: string;
  title: string;
  /** The feature whose README section this is (for the run's record), or "". */
  feature: string;
  render(lang: ReadmeLanguage, sdk: SDK | null): string;
}

/** What a target gives the shared README sections. */
interface ReadmeLanguage {
  usage: UsageLanguage;
  /** The README's first line (a level-1 header). */
  title(): string;
  /** The package's one-line description and the API's own, for the summary. */
  summary(): string;
  /** The commands that install the package (Markdown). */
  installation(): string;
  /** The method path of an operation as the README names it (`pets.list`). */
  methodName(op: Operation): string;
  /** Code of the feature sections; "" where the SDK lacks the feature. */
  securitySnippet(usage: UsageContext | null): string;
  paginationSnippet(usage: UsageContext): string;
  retriesSnippet(usage: UsageContext | null): string;
  errorsSnippet(usage: UsageContext | null): string;
  serverSnippet(usage: UsageContext | null): string;
  /** A call of an operation that has servers of its own, on a server of the user's. */
  operationServerSnippet(usage: UsageContext): string;
  /** A call of an operation that uploads a file. */
  fileUploadSnippet(usage: UsageContext): string;
  httpClientSnippet(): string;
  /** Prose of the feature sections that names the target's own types. */
  text(key: string): string;
}

var readmeRegistry: ReadmeSectionDef[] = [];

/** Adds a section to the registry; sections keep the order in which they are registered. */
function registerReadmeSection(def: ReadmeSectionDef): void {
  readmeRegistry = readmeRegistry.filter((d) => d.id !== def.id);
  readmeRegistry.push(def);
}

/** The block of one section: markers and content as the README block functions write them. */
function readmeBlock(section: ReadmeSection): string {
  return String(replaceReadmeBlock(readmeOpener, section.title, section.id, readmeCloser, "", section.title, section.content));
}

function readmeEndMarker(section: { id: string; title: string }): string {
  return `${readmeOpener} End ${section.title} [${section.id}] ${readmeCloser}`;
}

/** The content of every section of the registry, in order. */
function readmeSections(lang: ReadmeLanguage, sdk: SDK | null): ReadmeSection[] {
  const out: ReadmeSection[] = [];
  for (const def of readmeRegistry) {
    let content = def.render(lang, sdk);
    if (content !== "") {
      // Every section starts at level 2, whatever headers its pieces brought.
      content = String(adjustHeadings(1, content)).replace(/\s+$/, "");
      if (def.feature !== "") registerReadmeSectionTemplated(def.id, def.feature);
    }
    out.push({ id: def.id, title: def.title, content });
  }
  return out;
}

/** Whether the user marked the section as one the generator leaves alone. */
function readmeLeftAlone(doc: string, section: ReadmeSection): boolean {
  return isReadmeSectionMarkedAsNoAction(readmeOpener, section.title, section.id, readmeCloser, doc) === true;
}

/**
 * The README: the existing one (null or empty for a new SDK) with every section's block
 * brought up to date, and the table of contents rebuilt.
 */
function readmeMerge(existing: string | null, title: string, sections: ReadmeSection[]): string {
  let doc = existing !== null && existing.trim() !== "" ? existing : "";
  if (doc === "") {
    const parts = [title];
    for (const s of sections) if (s.content !== "") parts.push(readmeBlock(s));
    doc = parts.join("\n\n") + "\n";
  } else {
    let previous: ReadmeSection | null = null;
    for (const s of sections) {
      if (readmeLeftAlone(doc, s)) {
        previous = s;
        continue;
      }
      const replaced = replaceReadmeBlock(readmeOpener, s.title, s.id, readmeCloser, doc, s.title, s.content);
      if (replaced !== undefined && replaced !== null) {
        doc = String(replaced);
      } else if (s.content !== "") {
        doc = readmeInsertAfter(doc, previous, readmeBlock(s));
      }
      if (s.content !== "") previous = s;
    }
  }
  return readmeWithTOC(doc, sections);
}

/** Inserts a block after the end marker of `after` (else at the end of the README). */
function readmeInsertAfter(doc: string, after: ReadmeSection | null, block: string): string {
  if (after !== null) {
    const marker = readmeEndMarker(after);
    const at = doc.indexOf(marker);
    if (at >= 0) {
      const end = at + marker.length;
      return doc.slice(0, end) + "\n\n" + block + doc.slice(end);
    }
  }
  return doc.replace(/\s*$/, "") + "\n\n" + block + "\n";
}

/** The README with the table-of-contents section's block filled from its headers. */
function readmeWithTOC(doc: string, sections: ReadmeSection[]): string {
  const toc = sections.find((s) => s.id === "toc");
  if (toc === undefined || toc.content === "" || readmeLeftAlone(doc, toc)) return doc;
  const heading = toc.content.split("\n")[0] ?? "## Table of Contents";
  const entries = String(generateReadmeTOC(doc, 2, 2, heading)).replace(/\s+$/, "");
  const content = heading + "\n" + (entries !== "" ? "\n" + entries : "");
  const replaced = replaceReadmeBlock(readmeOpener, toc.title, toc.id, readmeCloser, doc, toc.title, content);
  return replaced !== undefined && replaced !== null ? String(replaced) : doc;
}

/**
 * Markdown of the document (a description) for a section: its headers below the section's, no
 * comment markers (which would end or start blocks), and every code fence it opens closed.
 */
function readmeDocumentText(text: string): string {
  let md = String(text).replace(/\r\n?/g, "\n");
  while (/<!--|-->/.test(md)) md = md.replace(/<!--|-->/g, "");
  md = md.trim();
  for (const fence of ["```", "~~~"]) {
    const count = md.split("\n").filter((l) => l.trimStart().startsWith(fence)).length;
    if (count % 2 === 1) md += "\n" + fence;
  }
  return String(adjustHeadings(2, md)).trim();
}

/** Writes the README: the shared sections with the target's language, over the existing file. */
function readmeRender(lang: ReadmeLanguage, sdk: SDK | null, path: string = "README.md"): string {
  let existing: string | null = null;
  try {
    const text = readFile(path);
    existing = text === null || text === undefined ? null : String(text);
  } catch (_) {
    existing = null;
  }
  return readmeMerge(existing, lang.title(), readmeSections(lang, sdk));
}

// The shared sections, in README order.
require("readme/sections/summary.ts");
require("readme/sections/toc.ts");
require("readme/sections/installation.ts");
require("readme/sections/usage.ts");
require("readme/sections/operations.ts");
require("readme/sections/security.ts");
require("readme/sections/pagination.ts");
require("readme/sections/file_uploads.ts");
require("readme/sections/retries.ts");
require("readme/sections/errors.ts");
require("readme/sections/server.ts");
require("readme/sections/http_client.ts");
