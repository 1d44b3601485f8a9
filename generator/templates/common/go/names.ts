// The Go side of the AST's types: which package a named type lives in, its unique name there,
// the names derived from it (enum constants, union tags, constructors), and the Go type of a
// value of any type as seen from a given package.
//
//   gnModule()                 the module path (go.mod's module line)
//   gnRootPackage()            the package name of the module's root (the SDK)
//   gnNamedTypes()             every named type, one model file each, in registration order
//   gnFolder(t) / gnName(t)    a named type's folder ("models/components") and Go name
//   gnTypeExpr(t, imports, folder)  the Go type of a value of t written in package `folder`
//   gnFields(t)                a struct type's fields with their unique Go names
//
// The file declares only functions and `var`s, so that it may be loaded more than once.

require("go/naming.ts");
require("includes/sanitization.ts");

/** The run's configuration (gen.yaml's section and the generator's values). */
function gnConfig(): any {
  return context.Global.Config || {};
}

/** A configuration text, or `fallback` when unset or blank. */
function gnText(key: string, fallback: string): string {
  const v = gnConfig()[key];
  if (v === undefined || v === null) return fallback;
  const s = String(v).trim();
  return s === "" ? fallback : s;
}

/** The module path; a path the go command would refuse is replaced by "openapi". */
function gnModule(): string {
  const m = gnText("PackageName", "openapi");
  return /^[A-Za-z0-9_~][A-Za-z0-9._~-]*(\/[A-Za-z0-9_~-][A-Za-z0-9._~-]*)*$/.test(m) && m.indexOf("..") < 0
    ? m
    : "openapi";
}

/** A package name from a path element: lower-case letters and digits, never a keyword. */
function gnPackageName(element: string, fallback: string): string {
  let s = String(element).toLowerCase().replace(/[^a-z0-9]/g, "");
  if (s === "") s = fallback;
  if (/^[0-9]/.test(s)) s = fallback + s;
  if (goKeywords.has(s) || goPredeclared.has(s) || s === "main") s = s + "pkg";
  return s;
}

/** The package name of the module's root: its last path element (before a /vN suffix). */
function gnRootPackage(): string {
  const parts = gnModule().split("/");
  let last = parts[parts.length - 1] ?? "";
  if (/^v[0-9]+$/.test(last) && parts.length > 1) last = parts[parts.length - 2] ?? "";
  last = last.replace(/^go-/, "").replace(/-go$/, "");
  return gnPackageName(last, "sdk");
}

/** The import path of a folder of the module. */
function gnImportPath(folder: string): string {
  return folder === "" ? gnModule() : gnModule() + "/" + folder;
}

/** The local name a package of the module is imported under (errors: "apierrors"; a group's
 *  package and its models, in a split SDK, "<name>group" and "<name>ops", which no local name of
 *  the generated code ends with). */
function gnUseFolder(imports: GoImports, folder: string): string {
  const last = folder.split("/").pop() ?? "";
  if (folder.startsWith("groups/")) return imports.own(gnImportPath(folder), last + "group");
  if (folder.startsWith("models/operations/")) return imports.own(gnImportPath(folder), last + "ops");
  return imports.own(gnImportPath(folder), last === "errors" ? "apierrors" : last);
}

// ---- the split layout of large SDKs
//
// The go command compiles a package in one process whose memory grows with the package's
// source (about 200 bytes per byte of Go), so an SDK of thousands of operations, held in three
// packages, cannot be compiled on an ordinary machine. Above gnSplitOperations operations the
// SDK is split by its top-level groups: each group's structs, methods and response structs live
// in a package of their own (groups/<name>), and the request and other types that only that
// group's operations use in models/operations/<name>; what the root's own operations or several
// groups use stays in models/operations, and the configuration that the group packages share
// with the root moves to internal/sdkconfig. Smaller SDKs keep the three packages.

/** The number of operations above which the SDK is split by group. */
var gnSplitOperations: number = 1500;

var gnSplitCache: boolean | null = null;

/** The operations of an SDK and of its groups, at any depth. */
function gnCountOperations(sdk: any, depth: number): number {
  if (!sdk || depth > 32) return 0;
  let n = goList(sdk.Operations as HostList<any>).length;
  for (const child of goList(sdk.SubSDKs as HostList<any>)) n += gnCountOperations(child, depth + 1);
  return n;
}

/** Whether the SDK is split by group (see above). */
function gnSplit(): boolean {
  if (gnSplitCache !== null) return gnSplitCache;
  const tree: any = context.Global.AST;
  const main: any = tree && tree.MainSDK ? tree.MainSDK : null;
  gnSplitCache = main !== null && gnCountOperations(main, 0) > gnSplitOperations;
  return gnSplitCache;
}

/** A top-level group of a split SDK: the package of its structs and of its own models. */
interface GnGroup {
  sdk: any;
  pkg: string;
}

var gnGroupsCache: GnGroup[] | null = null;

/** The top-level groups of a split SDK in the order of the tree, each with a package name of its
 *  own; none when the SDK is not split. */
function gnGroups(): GnGroup[] {
  if (gnGroupsCache !== null) return gnGroupsCache;
  const out: GnGroup[] = [];
  const tree: any = context.Global.AST;
  const main: any = tree && tree.MainSDK ? tree.MainSDK : null;
  if (main !== null && gnSplit()) {
    const taken = new Set<string>();
    for (const child of goList(main.SubSDKs as HostList<any>)) {
      const label = String(child.FieldName || (child.Type ? child.Type.Name : "") || "group");
      out.push({ sdk: child, pkg: goUnique(gnPackageName(goPascal(label, "Group"), "group"), taken) });
    }
  }
  gnGroupsCache = out;
  return out;
}

/** The folder of a top-level group's structs in a split SDK. */
function gnGroupFolder(index: number): string {
  const g = gnGroups()[index];
  return g ? "groups/" + g.pkg : "";
}

/** The types an operation's request, responses and security are made of. */
function gnOperationTypes(op: any, out: TypeDef[]): void {
  const push = (t: any) => {
    if (t === null || t === undefined) return;
    out.push(t as TypeDef);
    // A request that is not a model of its own is read field by field.
    if (!gnIsNamed(t) && t.Fields) for (const f of goList(t.Fields as HostList<FieldDef>)) if (f.Type) out.push(f.Type);
  };
  const base: any = op ? op.BaseOperation : null;
  const request: any = base ? base.Request : null;
  if (request) {
    if (request.Field) push(request.Field.Type);
    if (request.RequestBody) push(request.RequestBody.Type);
  }
  const response: any = base ? base.Response : null;
  if (response) push(response.Type);
  for (const sub of goList(response ? (response.Responses as HostList<any>) : null)) {
    for (const content of goList(sub.Content as HostList<any>)) if (content.Content) push(content.Content.Type);
  }
  if (op && op.Security) push(op.Security.Type);
}

/** The operations of an SDK and of its groups, at any depth. */
function gnSubtreeOperations(sdk: any, depth: number, out: any[]): void {
  if (!sdk || depth > 32) return;
  for (const op of goList(sdk.Operations as HostList<any>)) out.push(op);
  for (const child of goList(sdk.SubSDKs as HostList<any>)) gnSubtreeOperations(child, depth + 1, out);
}

/** In a split SDK, the folder of each operation model that only one group's operations use
 *  (models/operations/<group>). A model that the root's operations, other models or two groups
 *  reach stays in models/operations, and so does everything it reaches: a group's package then
 *  refers only to shared packages, never to another group's. */
function gnGroupFolders(types: TypeDef[]): Map<TypeDef, string> {
  const out = new Map<TypeDef, string>();
  const groups = gnGroups();
  if (groups.length === 0) return out;
  const operations = "models/operations";
  const owner = new Map<TypeDef, number>(); // the group's index, -1 for shared
  const walk = (roots: TypeDef[], group: number, throughOthers: boolean): void => {
    const seen = new Set<TypeDef>();
    const stack = roots.slice();
    while (stack.length > 0) {
      const t = stack.pop();
      if (t === null || t === undefined || seen.has(t)) continue;
      seen.add(t);
      if (gnIsNamed(t)) {
        if (gnHomeFolder(t) === operations) {
          const o = owner.get(t);
          owner.set(t, o === undefined || o === group ? group : -1);
        } else if (!throughOthers) {
          continue;
        }
        for (const f of gnInfo(t).fields) if (f.Type) stack.push(f.Type);
      }
      for (const c of gnChildren(t)) stack.push(c);
    }
  };
  // Each group's operations first; a walk stops at models outside models/operations, whose
  // own walk below marks what they reach as shared.
  groups.forEach((g, i) => {
    const ops: any[] = [];
    gnSubtreeOperations(g.sdk, 0, ops);
    const roots: TypeDef[] = [];
    for (const op of ops) gnOperationTypes(op, roots);
    walk(roots, i, false);
  });
  const tree: any = context.Global.AST;
  const shared: TypeDef[] = [];
  for (const op of goList(tree && tree.MainSDK ? (tree.MainSDK.Operations as HostList<any>) : null)) gnOperationTypes(op, shared);
  for (const t of types) if (gnHomeFolder(t) !== operations || !owner.has(t)) shared.push(t);
  walk(shared, -1, true);
  for (const t of types) {
    const o = owner.get(t);
    if (o !== undefined && o >= 0) out.set(t, operations + "/" + (groups[o] as GnGroup).pkg);
  }
  return out;
}

/** What the naming pass and the renderers read of a type, read from the AST once per type (each
 *  read of the AST crosses into the host, and the pass asks about every type many times). */
interface GnTypeInfo {
  kind: string;
  named: boolean;
  freeForm: boolean;
  fields: FieldDef[]; // of the kinds that get a model file; empty for the others
  home: string | null; // the folder of its output location, once asked
}

var gnInfoCache: Map<TypeDef, GnTypeInfo> = new Map();

function gnInfo(t: TypeDef): GnTypeInfo {
  let info = gnInfoCache.get(t);
  if (info !== undefined) return info;
  const kind = String(t.Type);
  let named = kind === "class" || kind === "error" || kind === "enum" || kind === "union";
  let freeForm = false;
  let fields: FieldDef[] = [];
  if (named && (String(t.Scope ?? "") === "sdk" || String(t.Name) === "")) named = false;
  if (named) {
    fields = goList(t.Fields);
    if (kind === "class" && fields.length === 0) {
      named = false;
      freeForm = true;
    }
  }
  info = { kind, named, freeForm, fields, home: null };
  gnInfoCache.set(t, info);
  return info;
}

/** Kinds that get a model file of their own and are referred to by name. */
function gnIsNamed(t: TypeDef | null | undefined): boolean {
  if (t === null || t === undefined) return false;
  return gnInfo(t).named;
}

/** Whether t is a free-form object of the document: an object schema without properties, which
 *  holds any keys with any values. Go holds it as a map[string]any (an empty struct would drop
 *  every key on decode), so it has no model file of its own. */
function gnIsFreeForm(t: TypeDef | null | undefined): boolean {
  if (t === null || t === undefined) return false;
  return gnInfo(t).freeForm;
}

/** The kinds whose values hold no other type. */
var gnScalarKinds: Set<string> = new Set([
  "string", "date", "date-time", "integer", "int32", "number", "float32", "decimal", "bigint", "boolean", "bytes",
]);

/** The types a type holds besides its fields: item type, members, discriminator mapping. */
var gnChildrenCache: Map<TypeDef, TypeDef[]> = new Map();

function gnChildren(t: TypeDef): TypeDef[] {
  let out = gnChildrenCache.get(t);
  if (out !== undefined) return out;
  out = [];
  if (!gnScalarKinds.has(gnInfo(t).kind)) {
    const item = t.ItemType;
    if (item !== null && item !== undefined) out.push(item);
    for (const m of goList(t.AssociatedTypes as HostList<TypeDef> | null)) out.push(m);
    const disc: any = t.Discriminator;
    if (disc) for (const m of goList(disc.Mapping as HostList<any>)) if (m.Type !== null && m.Type !== undefined) out.push(m.Type);
  }
  gnChildrenCache.set(t, out);
  return out;
}

var gnFolderCache: Map<string, string> = new Map();

/** The folder of a named type: where its output location puts it, unless that would make model
 *  packages import each other (then the naming pass moves it, see gnNames). */
function gnFolder(t: TypeDef): string {
  return gnNames().folder.get(t) ?? gnHomeFolder(t);
}

/** The folder of a named type's output location, each element a valid package name. */
function gnHomeFolder(t: TypeDef): string {
  const info = gnInfo(t);
  if (info.home !== null) return info.home;
  const key = info.kind + "\u0000" + String(t.OutputLocation ?? "");
  let folder = gnFolderCache.get(key);
  if (folder !== undefined) {
    info.home = folder;
    return folder;
  }
  const parts = String(t.OutputLocation ?? "").replace(/\\/g, "/").split("/")
    .filter((p) => p !== "" && p !== "." && p !== "..")
    .map((p) => gnPackageName(p, "models"));
  if (String(t.Type) === "error" && parts.length === 0) parts.push("models", "errors");
  if (parts.length === 0) parts.push("models", "components");
  if (parts[0] !== "models") parts.unshift("models");
  if (parts.length === 1) parts.push("components");
  // The runtime's folders are not models.
  folder = parts.join("/");
  gnFolderCache.set(key, folder);
  info.home = folder;
  return folder;
}

/** What the naming pass decided for every named type. */
interface GnNames {
  types: TypeDef[];
  folder: Map<TypeDef, string>;
  name: Map<TypeDef, string>;
  file: Map<TypeDef, string>;
  taken: Map<string, Set<string>>; // package-level names by folder
  derived: Map<TypeDef, Record<string, any>>;
}

var gnNamesCache: GnNames | null = null;

/** Names every package of the errors folder declares itself. */
var gnErrorsOwnNames: string[] = ["APIError"];

function gnNames(): GnNames {
  if (gnNamesCache !== null) return gnNamesCache;
  const types: TypeDef[] = [];
  const seen = new Set<TypeDef>();
  const seenKey = new Set<string>();
  const visit = (t: TypeDef | null | undefined, depth: number): void => {
    if (t === null || t === undefined || depth > 64) return;
    const info = gnInfo(t);
    if (info.named) {
      if (seen.has(t)) return;
      seen.add(t);
      const key = gnHomeFolder(t) + "\u0000" + info.kind + "\u0000" + String(t.Name);
      if (seenKey.has(key)) return;
      seenKey.add(key);
      types.push(t);
      for (const f of info.fields) visit(f.Type, 0);
    }
    for (const c of gnChildren(t)) visit(c, depth + 1);
  };
  for (const t of goList(getAllTypes())) visit(t, 0);
  const names: GnNames = { types, folder: gnSettleFolders(types), name: new Map(), file: new Map(), taken: new Map(), derived: new Map() };
  const folderOf = (t: TypeDef): string => names.folder.get(t) ?? gnHomeFolder(t);
  const takenOf = (folder: string): Set<string> => {
    let s = names.taken.get(folder);
    if (s === undefined) {
      s = new Set<string>(folder.endsWith("errors") ? gnErrorsOwnNames : []);
      names.taken.set(folder, s);
    }
    return s;
  };
  const files = new Map<string, Set<string>>();
  for (const t of types) {
    const folder = folderOf(t);
    const name = goUnique(goPascal(String(t.Name), "Model"), takenOf(folder));
    names.name.set(t, name);
    let fs = files.get(folder);
    if (fs === undefined) {
      fs = new Set<string>(["doc"]);
      files.set(folder, fs);
    }
    const stem = goUnique(sanitizeFileName(name), fs);
    names.file.set(t, folder + "/" + stem + ".go");
  }
  // Names derived from the types come after every type has its name.
  for (const t of types) {
    const taken = takenOf(folderOf(t));
    const name = names.name.get(t) ?? "Model";
    const kind = String(t.Type);
    if (kind === "enum") {
      const e: any = t.Enum;
      const values = goList(e ? (e.Values as HostList<string>) : null).map(String);
      const given = goList(e ? (e.Names as HostList<string>) : null).map(String);
      const consts = goEnumMemberNames(values, given).map((m) => goUnique(name + m, taken));
      names.derived.set(t, { consts });
    } else if (kind === "union") {
      const tagType = goUnique(name + "Type", taken);
      const members = gnUnionMembers(t);
      const fieldTaken = new Set<string>(["Type", "Unknown", "MarshalJSON", "UnmarshalJSON"]);
      const fields: string[] = [];
      const tags: string[] = [];
      const creators: string[] = [];
      for (const m of members) {
        const field = goUnique(gnMemberLabel(m.type, names), fieldTaken);
        fields.push(field);
        tags.push(goUnique(tagType + field, taken));
        creators.push(goUnique("Create" + name + field, taken));
      }
      const unknownTag = goUnique(tagType + "Unknown", taken);
      names.derived.set(t, { tagType, fields, tags, creators, unknownTag });
    }
  }
  gnNamesCache = names;
  return names;
}

/** The named types a value of t refers to directly (through lists and maps, not through them). */
function gnReferences(t: TypeDef, out: Set<TypeDef>, depth: number): void {
  if (depth > 64) return;
  const walk = (x: TypeDef | null | undefined, d: number): void => {
    if (x === null || x === undefined || d > 64) return;
    if (gnIsNamed(x)) {
      out.add(x);
      return;
    }
    if (!gnScalarKinds.has(gnInfo(x).kind)) walk(x.ItemType, d + 1);
  };
  const info = gnInfo(t);
  const kind = info.kind;
  if (kind === "class" || kind === "error") {
    for (const f of info.fields) {
      const ft = f.Type;
      // Additional properties are a map of their item type.
      walk(ft, 0);
    }
  } else if (kind === "union") {
    for (const m of gnUnionMembers(t)) walk(m.type, 0);
  }
}

// ---- the split components of large SDKs
//
// The components package of a large API is, in the same way, more than one go process can
// compile on an ordinary machine. Above gnSplitComponentsAbove units (a type, each of its fields,
// enum values and union members) its types are split into packages of at most that many units:
// the types in the order of their strongly connected parts, each part after every part it refers
// to (types that refer to each other stay in one package), so that a package refers only to
// those before it — models/components first, then models/components2, models/components3, ...
// Smaller SDKs keep one components package.

/** The units (see above) above which the components package is split. */
var gnSplitComponentsAbove: number = 30000;

/** The units of a named type: itself, its fields, its enum values and its union members. */
function gnUnits(t: TypeDef): number {
  const info = gnInfo(t);
  let n = 1 + info.fields.length;
  if (info.kind === "enum") {
    const e: any = t.Enum;
    n += goList(e ? (e.Values as HostList<string>) : null).length;
  }
  if (info.kind === "union") n += gnUnionMembers(t).length;
  return n;
}

/** Splits the types of models/components in `folder` as described above, when they are many. */
function gnSplitComponents(types: TypeDef[], folder: Map<TypeDef, string>): Map<TypeDef, string> {
  const home = "models/components";
  const members = types.filter((t) => folder.get(t) === home);
  let total = 0;
  for (const t of members) total += gnUnits(t);
  if (total <= gnSplitComponentsAbove) return folder;
  const inPackage = new Set<TypeDef>(members);
  // What each type refers to in the package: its fields' and members' named types, and the
  // named types below its item type, members and discriminator mapping.
  const refsOf = (t: TypeDef): TypeDef[] => {
    const refs = new Set<TypeDef>();
    gnReferences(t, refs, 0);
    const stack = gnChildren(t).slice();
    for (let guard = 0; stack.length > 0 && guard < 100000; guard++) {
      const c = stack.pop() as TypeDef;
      if (gnIsNamed(c)) refs.add(c);
      else stack.push(...gnChildren(c));
    }
    return Array.from(refs).filter((r) => r !== t && inPackage.has(r));
  };
  // Tarjan's algorithm, iteratively: a part is complete only after every part it reaches, so
  // the parts come out dependencies first.
  const index = new Map<TypeDef, number>();
  const low = new Map<TypeDef, number>();
  const onStack = new Set<TypeDef>();
  const stack: TypeDef[] = [];
  const parts: TypeDef[][] = [];
  let next = 0;
  for (const root of members) {
    if (index.has(root)) continue;
    const work: Array<{ t: TypeDef; refs: TypeDef[]; at: number }> = [];
    const enter = (t: TypeDef): void => {
      index.set(t, next);
      low.set(t, next);
      next++;
      stack.push(t);
      onStack.add(t);
      work.push({ t, refs: refsOf(t), at: 0 });
    };
    enter(root);
    while (work.length > 0) {
      const top = work[work.length - 1] as { t: TypeDef; refs: TypeDef[]; at: number };
      if (top.at < top.refs.length) {
        const w = top.refs[top.at++] as TypeDef;
        if (!index.has(w)) enter(w);
        else if (onStack.has(w)) low.set(top.t, Math.min(low.get(top.t) as number, index.get(w) as number));
        continue;
      }
      work.pop();
      if (work.length > 0) {
        const parent = (work[work.length - 1] as { t: TypeDef }).t;
        low.set(parent, Math.min(low.get(parent) as number, low.get(top.t) as number));
      }
      if (low.get(top.t) === index.get(top.t)) {
        const part: TypeDef[] = [];
        for (;;) {
          const w = stack.pop() as TypeDef;
          onStack.delete(w);
          part.push(w);
          if (w === top.t) break;
        }
        parts.push(part);
      }
    }
  }
  let chunk = 1;
  let units = 0;
  for (const part of parts) {
    let n = 0;
    for (const t of part) n += gnUnits(t);
    if (units > 0 && units + n > gnSplitComponentsAbove) {
      chunk++;
      units = 0;
    }
    units += n;
    if (chunk > 1) for (const t of part) folder.set(t, home + chunk);
  }
  return folder;
}

/** The folder of every named type. A model package must not import one that imports it back (go
 *  refuses import cycles): where the output locations would make packages refer to each other (a
 *  component holding an error type that holds a component), the types of all the packages of
 *  that cycle go to one of them, models/components when it is one. */
function gnSettleFolders(types: TypeDef[]): Map<TypeDef, string> {
  return gnSplitComponents(types, gnSettleModelFolders(types));
}

/** The folders of gnSettleFolders before the components are split. */
function gnSettleModelFolders(types: TypeDef[]): Map<TypeDef, string> {
  const folder = new Map<TypeDef, string>();
  const grouped = gnGroupFolders(types);
  for (const t of types) folder.set(t, grouped.get(t) ?? gnHomeFolder(t));
  const edges = new Map<string, Set<string>>();
  for (const t of types) {
    const from = folder.get(t) as string;
    const refs = new Set<TypeDef>();
    gnReferences(t, refs, 0);
    for (const r of refs) {
      const to = folder.get(r) ?? gnHomeFolder(r);
      if (to === from) continue;
      let e = edges.get(from);
      if (e === undefined) {
        e = new Set();
        edges.set(from, e);
      }
      e.add(to);
    }
  }
  if (edges.size === 0) return folder;
  const reach = (start: string): Set<string> => {
    const seen = new Set<string>();
    const stack = [start];
    while (stack.length > 0) {
      const f = stack.pop() as string;
      for (const n of edges.get(f) ?? []) {
        if (!seen.has(n)) {
          seen.add(n);
          stack.push(n);
        }
      }
    }
    return seen;
  };
  const folders = Array.from(new Set(folder.values())).sort();
  const reachOf = new Map<string, Set<string>>();
  for (const f of folders) reachOf.set(f, reach(f));
  const target = new Map<string, string>();
  for (const f of folders) {
    if (target.has(f)) continue;
    // The folders that reach f and that f reaches: one cycle.
    const cycle = folders.filter((g) => g === f || ((reachOf.get(f) as Set<string>).has(g) && (reachOf.get(g) as Set<string>).has(f)));
    if (cycle.length < 2) continue;
    const into = cycle.indexOf("models/components") >= 0 ? "models/components" : (cycle[0] as string);
    for (const g of cycle) target.set(g, into);
  }
  if (target.size === 0) return folder;
  for (const t of types) {
    const into = target.get(folder.get(t) as string);
    if (into !== undefined) folder.set(t, into);
  }
  return folder;
}

/** The members of a union: its types, and the types of its discriminator's mapping. */
function gnUnionMembers(t: TypeDef): Array<{ type: TypeDef; tag: string }> {
  const out: Array<{ type: TypeDef; tag: string }> = [];
  const disc: any = t.Discriminator;
  const mapping = disc ? goList(disc.Mapping as HostList<any>).filter((m: any) => m.Type) : [];
  const property = disc ? String(disc.TypePropertyName ?? "") : "";
  if (property !== "" && mapping.length > 0) {
    const tags = new Set<string>();
    for (const m of mapping) {
      const tag = String(m.Name ?? "");
      if (tags.has(tag)) continue;
      tags.add(tag);
      out.push({ type: m.Type as TypeDef, tag });
    }
    return out;
  }
  const seen = new Set<TypeDef>();
  for (const m of goList(t.AssociatedTypes as HostList<TypeDef> | null)) {
    if (seen.has(m)) continue;
    seen.add(m);
    out.push({ type: m, tag: "" });
  }
  return out;
}

/** A member's field name in a union struct. */
function gnMemberLabel(t: TypeDef, names: GnNames): string {
  if (gnIsNamed(t)) return names.name.get(t) ?? goPascal(String(t.Name), "Member");
  if (gnIsFreeForm(t)) return goPascal(String(t.Name), "Member");
  switch (String(t.Type)) {
    case "string": return "Str";
    case "date": return "Date";
    case "integer": case "int32": return "Integer";
    case "number": case "float32": return "Number";
    case "decimal": return "Decimal";
    case "bigint": return "BigInt";
    case "boolean": return "Boolean";
    case "date-time": return "DateTime";
    case "bytes": return "Bytes";
    case "array": case "set": return "ArrayOf" + (t.ItemType ? gnMemberLabel(t.ItemType, names) : "Any");
    case "map": return "MapOf" + (t.ItemType ? gnMemberLabel(t.ItemType, names) : "Any");
    default: return "Any";
  }
}

function gnName(t: TypeDef): string {
  return gnNames().name.get(t) ?? goPascal(String(t.Name), "Model");
}

function gnFile(t: TypeDef): string {
  return gnNames().file.get(t) ?? gnFolder(t) + "/" + sanitizeFileName(gnName(t)) + ".go";
}

function gnDerived(t: TypeDef): Record<string, any> {
  return gnNames().derived.get(t) ?? {};
}

/** Whether values of t are Go structs (named classes, errors and unions). */
function gnIsStruct(t: TypeDef | null | undefined): boolean {
  if (!gnIsNamed(t)) return false;
  const kind = String((t as TypeDef).Type);
  return kind === "class" || kind === "error" || kind === "union";
}

/** Whether nil is a value of the Go type of t (slices, maps, interfaces, pointers). */
function gnHasNil(t: TypeDef | null | undefined): boolean {
  if (t === null || t === undefined) return true;
  if (gnIsNamed(t)) return false;
  switch (String(t.Type)) {
    case "map": case "array": case "set": case "bytes": case "bigint": case "request-stream": case "response-stream":
      return true;
    case "string": case "date": case "integer": case "int32": case "number": case "float32": case "decimal":
    case "boolean": case "date-time":
      return false;
    default:
      return true;
  }
}

/** The Go type of a value of t, written in the package of folder `folder`. */
function gnTypeExpr(t: TypeDef | null | undefined, imports: GoImports, folder: string): string {
  if (t === null || t === undefined) return "any";
  if (gnIsNamed(t)) {
    const f = gnFolder(t);
    if (f === folder) return gnName(t);
    return gnUseFolder(imports, f) + "." + gnName(t);
  }
  const item = () => {
    const inner = gnTypeExpr(t.ItemType, imports, folder);
    return t.ContainsNull === true && !gnHasNil(t.ItemType) ? "*" + inner : inner;
  };
  switch (String(t.Type)) {
    case "string": case "date": return "string";
    case "integer": return "int64";
    case "int32": return "int32";
    case "number": return "float64";
    case "float32": return "float32";
    case "decimal": return imports.use("encoding/json") + ".Number";
    case "bigint": return "*" + imports.use("math/big") + ".Int";
    case "boolean": return "bool";
    case "date-time": return imports.use("time") + ".Time";
    case "bytes": return "[]byte";
    case "map": return "map[string]" + item();
    case "array": case "set": return "[]" + item();
    case "request-stream": return imports.use("io") + ".Reader";
    case "response-stream": return imports.use("io") + ".ReadCloser";
    case "class": return gnIsFreeForm(t) ? "map[string]any" : "any";
    default: return "any";
  }
}

/** A field of a struct type with its Go name and JSON key. */
interface GnField {
  field: FieldDef;
  name: string;
  key: string;
  additional: boolean;
}

/** The key of a field in JSON: the property name as the document wrote it. */
function gnJSONKey(f: FieldDef): string {
  const original = String(f.OriginalName ?? "");
  return original !== "" ? original : String(f.Name);
}

var gnFieldsCache: Map<TypeDef, GnField[]> = new Map();

/** The fields of a class or error type with unique Go names, in field order (one list per
 *  type, which callers only read). */
function gnFields(t: TypeDef): GnField[] {
  let known = gnFieldsCache.get(t);
  if (known === undefined) {
    known = gnFieldsOf(t);
    gnFieldsCache.set(t, known);
  }
  return known;
}

function gnFieldsOf(t: TypeDef): GnField[] {
  const taken = new Set<string>(["MarshalJSON", "UnmarshalJSON"]);
  if (String(t.Type) === "error") {
    taken.add("Error");
    taken.add("RawResponse");
  }
  const out: GnField[] = [];
  for (const f of goList(t.Fields)) {
    const name = goUnique(goPascal(String(f.Name), "Field"), taken);
    out.push({ field: f, name, key: gnJSONKey(f), additional: f.IsAdditionalProperties === true });
  }
  return out;
}

/** Whether encoding/json can carry a key in a struct tag. */
function gnTaggable(key: string): boolean {
  return key !== "" && key !== "-" && /^[A-Za-z0-9!#$%&()*+\-./:;<=>?@\[\]^_{|}~ ]+$/.test(key);
}
