// Names and expressions of the generated TypeScript for the AST's types.
//
// Everything the model and operation templates write about a type goes through here:
//   tsIsNamedType(t)               whether t has a model file of its own (class, error, enum, union)
//   tsTypeName(t)                  the exported name of a named type; tsFromJSONName, tsToJSONName and
//                                  tsMatchesName the names of its functions
//   tsFieldName(f) / tsJSONKey(f)  a field's property name and its key in JSON
//   tsFieldNames(t)                every field of a type with its unique property name
//   tsModelFile(t)                 the file a named type is written to ("src/models/components/pet.ts")
//   tsImports(file)                the imports of one generated file; names are taken through it
//   tsTypeExpr(t, imports)         the TypeScript type of a value of t (tsFieldTypeExpr: of a field,
//                                  with null and undefined as the field allows them)
//   fromJSONExpr(t, value, path, imports)  an expression decoding a parsed-JSON value into t
//   toJSONExpr(t, value, imports)  an expression encoding a value of t back into a JSON-ready value
//   tsErrorClassName(t)            the class thrown for an error type (`tsTypeName`), its data type
//                                  `tsErrorDataName(t)`; tsErrorFromResponseExpr(t, response, body,
//                                  imports) the expression making it from a response and its text
//   tsString(text) / tsDocComment(...)  texts from the document as string literals and comments
//
// Named types get their own model file and are referred to by name; every other type (primitives,
// arrays, maps, untyped values, streams) is written out where it is used. Helper names of the
// generated code start with "$" so that no name from the document (which the sanitiser reduces
// to letters, digits and "_") can shadow them.
//
// The file declares only functions, `var`s and types, so that it may be loaded more than once.

/**
 * The folder the SDK's sources are written to: "src" unless the target that renders the SDK
 * sets the global `tsSDKRoot` (a server that calls through the SDK keeps it below its own
 * sources). Every package path of these scripts starts with it.
 */
function tsSourceRoot(): string {
  const root = (globalThis as any).tsSDKRoot;
  return typeof root === "string" && root !== "" ? root : "src";
}

/** The elements of a list the generator holds (or a script array), as a script array. */
function nmArray<T>(list: HostList<T> | T[] | null | undefined): T[] {
  const out: T[] = [];
  if (list === null || list === undefined) return out;
  const n = Number(list.length) || 0;
  for (let i = 0; i < n; i++) {
    const v = list[i];
    if (v !== undefined && v !== null) out.push(v);
  }
  return out;
}

/** Type names that would shadow a global or a keyword the generated code relies on. */
var nmReservedTypeNames: Set<string> = new Set([
  "Array", "ArrayBuffer", "AsyncIterable", "Awaited", "BigInt", "Blob", "Boolean", "Date", "Error", "Exclude",
  "Extract", "File", "FormData", "Function", "Headers", "Infinity", "Iterable", "JSON", "Map", "Math", "NaN",
  "NonNullable", "Number", "Object", "Omit", "Partial", "Pick", "Promise", "Readonly", "ReadableStream",
  "Record", "RegExp", "Request", "Required", "Response", "ReturnType", "Set", "String", "Symbol", "TextDecoder",
  "TextEncoder", "URL", "URLSearchParams", "Uint8Array", "AbortSignal", "Any", "Unknown", "Never", "Undefined",
  "Null", "Void", "Object", "Type", "Interface", "Enum", "Class", "Default", "Delete", "In", "Instanceof", "New",
  "Typeof", "Keyof",
]);

/** Keeps only what an identifier may hold; never empty, never starting with a digit. */
function nmIdentifier(text: string, fallback: string): string {
  let s = String(text).replace(/[^A-Za-z0-9_]/g, "");
  if (s === "") s = fallback;
  if (/^[0-9]/.test(s)) s = "_" + s;
  return s;
}

// Casings already worked out, by input (the host calls are the costly part of naming).
var nmPascalCache: Map<string, string> = new Map();
var nmCamelCache: Map<string, string> = new Map();

/** A name from the document in Pascal case, sanitised. */
function tsPascal(name: string): string {
  const key = String(name);
  let out = nmPascalCache.get(key);
  if (out === undefined) {
    out = nmIdentifier(caser().ToPascal(sanitizeName(key)), "Model");
    nmPascalCache.set(key, out);
  }
  return out;
}

/** A name from the document in camel case, sanitised. */
function tsCamel(name: string): string {
  const key = String(name);
  let out = nmCamelCache.get(key);
  if (out === undefined) {
    out = nmIdentifier(caser().ToCamel(sanitizeName(key)), "value");
    nmCamelCache.set(key, out);
  }
  return out;
}

/** The lower-camel form of a Pascal name (the stem of a type's function names). */
function nmLowerFirst(name: string): string {
  if (name === "") return name;
  // "URLThing" -> "urlThing", "Pet" -> "pet": lower the leading run of capitals but the last
  // one that starts a word.
  const m = /^([A-Z]+)([A-Z][a-z].*)$/.exec(name);
  if (m !== null && m[1] !== undefined && m[2] !== undefined) return m[1].toLowerCase() + m[2];
  if (/^[A-Z]+$/.test(name)) return name.toLowerCase();
  return name.charAt(0).toLowerCase() + name.slice(1);
}

/** Kinds that get a model file of their own and are referred to by name. */
function tsIsNamedType(t: TypeDef | null | undefined): boolean {
  if (t === null || t === undefined) return false;
  const kind = String(t.Type);
  if (kind !== "class" && kind !== "error" && kind !== "enum" && kind !== "union") return false;
  // The SDK's own classes (scope "sdk") are the SDK, not models.
  if (String(t.Scope ?? "") === "sdk") return false;
  return String(t.Name) !== "";
}

/** The exported TypeScript name of a named type. */
function tsTypeName(t: TypeDef): string {
  let name = tsPascal(String(t.Name));
  if (nmReservedTypeNames.has(name)) name = name + "Model";
  return name;
}

/** The stem of the functions of a named type ("pet" for Pet: petFromJSON, petToJSON). */
function tsFunctionStem(t: TypeDef): string {
  return nmLowerFirst(String(tsTypeName(t)));
}

/** `<stem>FromJSON`: decodes a parsed-JSON value, throws SDKValidationError. */
function tsFromJSONName(t: TypeDef): string {
  return tsFunctionStem(t) + "FromJSON";
}

/** `<stem>ToJSON`: a JSON-ready value. */
function tsToJSONName(t: TypeDef): string {
  return tsFunctionStem(t) + "ToJSON";
}

/** `<stem>Matches`: whether a value looks like one of this object type (for unions). */
function tsMatchesName(t: TypeDef): string {
  return tsFunctionStem(t) + "Matches";
}

/** The class thrown for an error type: the type's name. */
function tsErrorClassName(t: TypeDef): string {
  return tsTypeName(t);
}

/** The data (body) type of an error type: `<Name>Data`. */
function tsErrorDataName(t: TypeDef): string {
  return tsTypeName(t) + "Data";
}

var nmFolderCache: Map<string, string> = new Map();

/** The type's folder below src/ ("models/components"): its output location under models/. */
function tsModelFolder(t: TypeDef): string {
  const key = String(t.Type) + "\u0000" + String(t.OutputLocation ?? "");
  let folder = nmFolderCache.get(key);
  if (folder === undefined) {
    folder = nmModelFolder(t);
    nmFolderCache.set(key, folder);
  }
  return folder;
}

function nmModelFolder(t: TypeDef): string {
  let loc = String(t.OutputLocation ?? "").replace(/\\/g, "/");
  const parts = loc.split("/").filter((p) => p !== "" && p !== "." && p !== "..");
  const safe = parts.map((p) => {
    const s = String(sanitizeFile(p, "_")).toLowerCase().replace(/[^a-z0-9_]/g, "");
    return s === "" ? "models" : s;
  });
  if (String(t.Type) === "error" && safe.length === 0) safe.push("models", "errors");
  if (safe.length === 0 || safe[0] !== "models") safe.unshift("models");
  loc = safe.join("/");
  return loc;
}

/** The base name of a named type's file (without .ts). */
function tsModelFileStem(t: TypeDef): string {
  const stem = tsTypeName(t).toLowerCase();
  return stem === "index" ? "index-model" : stem;
}

/** The path of a named type's model file, relative to the package root. */
function tsModelFile(t: TypeDef): string {
  return tsSourceRoot() + "/" + tsModelFolder(t) + "/" + tsModelFileStem(t) + ".ts";
}

/** The module specifier of `to` imported from `from` (both package-relative .ts paths). */
function tsRelativeModule(from: string, to: string): string {
  const fromParts = from.split("/");
  fromParts.pop();
  const toParts = to.split("/");
  let common = 0;
  while (common < fromParts.length && common < toParts.length - 1 && fromParts[common] === toParts[common]) common++;
  const ups = fromParts.length - common;
  const rest = toParts.slice(common).join("/").replace(/\.ts$/, ".js");
  return (ups === 0 ? "./" : "../".repeat(ups)) + rest;
}

/** A text as a TypeScript string literal (any character survives; nothing is interpolated). */
function tsString(text: string): string {
  return JSON.stringify(String(text)).replace(/\u2028/g, "\\u2028").replace(/\u2029/g, "\\u2029");
}

/** A property key of an object literal or type: the identifier itself when it is one, else quoted. */
function tsPropertyKey(key: string): string {
  return /^[A-Za-z_$][A-Za-z0-9_$]*$/.test(key) && key !== "__proto__" ? key : tsString(key);
}

/** The imports of one generated file (made by `tsImports`). */
interface TsImports {
  readonly file: string;
  /** Reserves a name the file declares itself (imports of the same name get an alias). */
  declare(name: string): void;
  /** The local name of `name` exported by the package file `target` (a .ts path). */
  use(target: string, name: string, asType?: boolean): string;
  /** A whole module as a namespace, under `preferred` unless that name is taken. */
  namespace(target: string, preferred: string): string;
  /** A name of the runtime library (`src/lib/<module>.ts`). */
  lib(module: string, name: string, asType?: boolean): string;
  /** The schema helpers of the runtime (`src/lib/schemas.ts`) as a namespace, "$s". */
  schemas(): string;
  /** The import declarations, one line per module, in module order. */
  render(): string;
  /**
   * Makes the values of the model modules (src/models/, the errors aside) load on first use:
   * `render` then declares each as a variable that `tsLoadModels` (a function it writes, whose
   * promise each caller awaits) fills from a dynamic import. A module one of whose values the
   * file also uses as a type stays imported statically.
   */
  deferModels?(): void;
}

/** The function of a file with deferred model imports that loads them (see `deferModels`). */
var tsLoadModels = "$loadModels";

/** The imports of the generated file `file` (a package-relative .ts path). */
function tsImports(file: string): TsImports {
  const byModule = new Map<string, Map<string, string>>();
  const typeOnly = new Map<string, Set<string>>();
  const taken = new Set<string>();
  // What `deferModels` needs: whether it is on, the modules by their target file, and the names
  // used as types.
  let defer = false;
  const targets = new Map<string, string>();
  const asTypes = new Map<string, Set<string>>();
  const namesOf = (module: string): Map<string, string> => {
    let names = byModule.get(module);
    if (names === undefined) {
      names = new Map();
      byModule.set(module, names);
    }
    return names;
  };
  const self: TsImports = {
    file,
    declare(name: string): void {
      taken.add(name);
    },
    namespace(target: string, preferred: string): string {
      const names = namesOf(tsRelativeModule(file, target));
      const known = names.get("*");
      if (known !== undefined) return known;
      let local = preferred;
      for (let i = 1; taken.has(local); i++) local = preferred + i;
      taken.add(local);
      names.set("*", local);
      return local;
    },
    use(target: string, name: string, asType = false): string {
      if (target === file) return name;
      if (name === "*") return self.namespace(target, "$ns");
      const module = tsRelativeModule(file, target);
      const names = namesOf(module);
      targets.set(module, target);
      if (asType) {
        let used = asTypes.get(module);
        if (used === undefined) asTypes.set(module, (used = new Set()));
        used.add(name);
      }
      const known = names.get(name);
      if (known !== undefined) {
        if (!asType) typeOnly.get(module)?.delete(name);
        return known;
      }
      let local = name;
      for (let i = 1; taken.has(local); i++) local = name + "$" + i;
      taken.add(local);
      names.set(name, local);
      if (asType) {
        let set = typeOnly.get(module);
        if (set === undefined) {
          set = new Set();
          typeOnly.set(module, set);
        }
        set.add(name);
      }
      return local;
    },
    lib(module: string, name: string, asType = false): string {
      return self.use(tsSourceRoot() + "/lib/" + module + ".ts", name, asType);
    },
    schemas(): string {
      return self.namespace(tsSourceRoot() + "/lib/schemas.ts", "$s");
    },
    deferModels(): void {
      defer = true;
      taken.add(tsLoadModels);
      taken.add("$models");
    },
    render(): string {
      const lines: string[] = [];
      // The deferred modules: their values become variables filled by the loader.
      const deferred: Array<{ module: string; values: Array<[string, string]> }> = [];
      const models = tsSourceRoot() + "/models/";
      for (const module of Array.from(byModule.keys()).sort()) {
        const names = byModule.get(module);
        if (names === undefined) continue;
        const target = targets.get(module) ?? "";
        if (defer && !names.has("*") && target.startsWith(models) && !target.startsWith(models + "errors/")) {
          const only = typeOnly.get(module) ?? new Set<string>();
          const types = asTypes.get(module) ?? new Set<string>();
          const values = Array.from(names.keys()).filter((n) => !only.has(n)).sort();
          if (values.length > 0 && values.every((n) => !types.has(n))) {
            const typeParts = Array.from(only).sort().map((n) => {
              const local = names.get(n) ?? n;
              return local === n ? n : `${n} as ${local}`;
            });
            if (typeParts.length > 0) lines.push(`import type { ${typeParts.join(", ")} } from ${tsString(module)};`);
            deferred.push({ module, values: values.map((n) => [n, names.get(n) ?? n]) });
            continue;
          }
        }
        const star = names.get("*");
        if (star !== undefined) lines.push(`import * as ${star} from ${tsString(module)};`);
        const only = typeOnly.get(module) ?? new Set<string>();
        const parts: string[] = [];
        for (const name of Array.from(names.keys()).sort()) {
          if (name === "*") continue;
          const local = names.get(name) ?? name;
          const spec = local === name ? name : `${name} as ${local}`;
          parts.push(only.has(name) ? "type " + spec : spec);
        }
        if (parts.length > 0) lines.push(`import { ${parts.join(", ")} } from ${tsString(module)};`);
      }
      if (!defer) return lines.join("\n");
      if (lines.length > 0) lines.push("");
      for (const d of deferred) {
        for (const [name, local] of d.values) lines.push(`let ${local}: typeof import(${tsString(d.module)}).${name};`);
      }
      lines.push("let $models: Promise<void> | undefined;");
      lines.push("");
      lines.push("/** Imports the model modules this file's methods use, once, on the first call. */");
      if (deferred.length === 0) {
        lines.push(`async function ${tsLoadModels}(): Promise<void> {}`);
        return lines.join("\n");
      }
      lines.push(`function ${tsLoadModels}(): Promise<void> {`);
      lines.push(`  return ($models ??= Promise.all([`);
      for (const d of deferred) lines.push(`    import(${tsString(d.module)}),`);
      lines.push(`  ]).then((m) => {`);
      deferred.forEach((d, i) => {
        const parts = d.values.map(([name, local]) => (local === name ? name : `${name}: ${local}`));
        lines.push(`    ({ ${parts.join(", ")} } = m[${i}]);`);
      });
      lines.push("  }));");
      lines.push("}");
      return lines.join("\n");
    },
  };
  return self;
}

function nmSchemas(imports: TsImports): string {
  return imports.schemas();
}

/** A field with its TypeScript property name and its JSON key. */
interface TsField {
  field: FieldDef;
  name: string;
  key: string;
}

/** The key of a field in JSON: the property name as the document wrote it. */
function tsJSONKey(f: FieldDef): string {
  const original = String(f.OriginalName ?? "");
  return original !== "" ? original : String(f.Name);
}

/** A field's TypeScript property name (without the uniqueness of `tsFieldNames`). */
function tsFieldName(f: FieldDef): string {
  return tsCamel(String(f.Name));
}

/** The fields of a class or error type with unique property names, in field order. */
function tsFieldNames(t: TypeDef): TsField[] {
  const out: TsField[] = [];
  const taken = new Set<string>();
  for (const f of nmArray(t.Fields)) {
    let name = tsFieldName(f);
    if (name === "__proto__" || name === "constructor") name = name + "Value";
    const stem = name;
    for (let i = 2; taken.has(name); i++) name = stem + i;
    taken.add(name);
    out.push({ field: f, name, key: tsJSONKey(f) });
  }
  return out;
}

/** The base kind of an enum's values: "string", "number" or "boolean". */
function tsEnumBase(t: TypeDef): string {
  const e = t.Enum as Record<string, unknown> | null;
  const base = e?.Type as TypeDef | null | undefined;
  const kind = base !== null && base !== undefined ? String(base.Type) : "string";
  if (kind === "integer" || kind === "int32" || kind === "number" || kind === "float32" || kind === "bigint") return "number";
  if (kind === "boolean") return "boolean";
  return "string";
}

/** Whether the type of a value of t already includes null (a nullable union). */
function tsTypeHoldsNull(t: TypeDef | null | undefined): boolean {
  if (t === null || t === undefined) return false;
  return String(t.Type) === "union" && t.IsNullableUnion === true;
}

/** Whether the items of a container type may be null. */
function tsItemsNullable(container: TypeDef): boolean {
  return container.ContainsNull === true || tsTypeHoldsNull(container.ItemType);
}

/** The TypeScript type of a value of t (as seen from the file of `imports`). */
function tsTypeExpr(t: TypeDef | null | undefined, imports: TsImports): string {
  if (t === null || t === undefined) return "unknown";
  const kind = String(t.Type);
  if (tsIsNamedType(t)) {
    const name = kind === "error" ? tsErrorDataName(t) : tsTypeName(t);
    return imports.use(tsModelFile(t), name, true);
  }
  switch (kind) {
    case "string":
    case "date":
      return "string";
    case "integer":
    case "int32":
    case "number":
    case "float32":
    case "decimal":
      return "number";
    case "bigint":
      return "bigint";
    case "boolean":
      return "boolean";
    case "date-time":
      return "Date";
    case "bytes":
      return "Uint8Array";
    case "map":
      return `Record<string, ${nmItemTypeExpr(t, imports)}>`;
    case "array":
    case "set":
      return `Array<${nmItemTypeExpr(t, imports)}>`;
    case "request-stream":
      return `${imports.schemas()}.Binary`;
    case "response-stream":
      return "ReadableStream<Uint8Array>";
    default:
      return "unknown";
  }
}

function nmItemTypeExpr(container: TypeDef, imports: TsImports): string {
  const inner = tsTypeExpr(container.ItemType, imports);
  return tsItemsNullable(container) && !tsTypeHoldsNull(container.ItemType) ? `${inner} | null` : inner;
}

/** The TypeScript type of a field's value (nullable fields include null; optional ones undefined). */
function tsFieldTypeExpr(f: FieldDef, imports: TsImports): string {
  let type = tsTypeExpr(f.Type, imports);
  if (f.Nullable === true || tsTypeHoldsNull(f.Type)) type += " | null";
  if (f.Optional === true) type += " | undefined";
  return type;
}

// A unique local name for a lambda parameter at nesting depth d.
function nmVar(depth: number): string {
  return "$v" + depth;
}
function nmPathVar(depth: number): string {
  return "$p" + depth;
}

/**
 * An expression that decodes `value` (a parsed-JSON value) into t, reporting failures at the
 * path text `path` (an expression of type string). Throws SDKValidationError when it does not fit.
 */
function fromJSONExpr(t: TypeDef | null | undefined, value: string, path: string, imports: TsImports): string {
  return nmDecode(t, value, path, imports, 0);
}

function nmDecode(t: TypeDef | null | undefined, value: string, path: string, imports: TsImports, depth: number): string {
  const s = nmSchemas(imports);
  if (t === null || t === undefined) return value;
  // Named types decode themselves (a nullable union accepts null itself).
  if (tsIsNamedType(t)) return `${imports.use(tsModelFile(t), tsFromJSONName(t))}(${value}, ${path})`;
  return nmDecodeInline(t, String(t.Type), value, path, imports, depth, s);
}

// The decoder of a container's item, null accepted when the items are nullable.
function nmDecodeItem(container: TypeDef, value: string, path: string, imports: TsImports, depth: number): string {
  const inner = nmDecode(container.ItemType, value, path, imports, depth);
  if (!tsItemsNullable(container) || tsTypeHoldsNull(container.ItemType)) return inner;
  return `${value} === null ? null : ${inner}`;
}

function nmDecodeInline(
  t: TypeDef,
  kind: string,
  value: string,
  path: string,
  imports: TsImports,
  depth: number,
  s: string,
): string {
  const v = nmVar(depth);
  const p = nmPathVar(depth);
  switch (kind) {
    case "string":
      return `${s}.decodeString(${value}, ${path})`;
    case "date":
      return `${s}.decodeDate(${value}, ${path})`;
    case "integer":
    case "int32":
      return `${s}.decodeInteger(${value}, ${path})`;
    case "number":
    case "float32":
    case "decimal":
      return `${s}.decodeNumber(${value}, ${path})`;
    case "bigint":
      return `${s}.decodeBigInt(${value}, ${path})`;
    case "boolean":
      return `${s}.decodeBoolean(${value}, ${path})`;
    case "date-time":
      return `${s}.decodeDateTime(${value}, ${path})`;
    case "bytes":
      return `${s}.decodeBytes(${value}, ${path})`;
    case "request-stream":
      return `${s}.decodeBinary(${value}, ${path})`;
    case "response-stream":
      return `${s}.decodeStream(${value}, ${path})`;
    case "map":
      return `${s}.decodeMap(${value}, ${path}, (${v}, ${p}) => ${nmDecodeItem(t, v, p, imports, depth + 1)})`;
    case "array":
    case "set":
      return `${s}.decodeArray(${value}, ${path}, (${v}, ${p}) => ${nmDecodeItem(t, v, p, imports, depth + 1)})`;
    default:
      return value;
  }
}

/** An expression that encodes `value` (of type t) into a JSON-ready value. */
function toJSONExpr(t: TypeDef | null | undefined, value: string, imports: TsImports): string {
  return nmEncode(t, value, imports, 0);
}

/** Whether values of t are their own JSON form (nothing to convert on the way out). */
function tsEncodesAsIs(t: TypeDef | null | undefined): boolean {
  if (t === null || t === undefined) return true;
  if (tsIsNamedType(t)) return String(t.Type) === "enum";
  switch (String(t.Type)) {
    case "map":
    case "array":
    case "set":
      return tsEncodesAsIs(t.ItemType);
    case "date-time":
    case "bytes":
    case "bigint":
      return false;
    default:
      return true;
  }
}

function nmEncode(t: TypeDef | null | undefined, value: string, imports: TsImports, depth: number): string {
  if (t === null || t === undefined || tsEncodesAsIs(t)) return value;
  const s = nmSchemas(imports);
  const v = nmVar(depth);
  let expr: string;
  const kind = String(t.Type);
  if (tsIsNamedType(t)) {
    expr = `${imports.use(tsModelFile(t), tsToJSONName(t))}(${v})`;
  } else {
    switch (kind) {
      case "date-time":
        expr = `${s}.encodeDateTime(${v})`;
        break;
      case "bytes":
        expr = `${s}.encodeBytes(${v})`;
        break;
      case "bigint":
        expr = `${s}.encodeBigInt(${v})`;
        break;
      case "map":
        expr = `${s}.encodeMap(${v}, (${nmVar(depth + 1)}) => ${nmEncode(t.ItemType, nmVar(depth + 1), imports, depth + 2)})`;
        break;
      case "array":
      case "set":
        expr = `${s}.encodeArray(${v}, (${nmVar(depth + 1)}) => ${nmEncode(t.ItemType, nmVar(depth + 1), imports, depth + 2)})`;
        break;
      default:
        return value;
    }
  }
  // Null passes through unchanged (a nullable value, or a null the type itself holds).
  return `${s}.encodeNullable(${value}, (${v}) => ${expr})`;
}

/** Text for a block comment: "*\/" broken, line breaks of any kind made plain. */
function tsCommentText(text: string): string {
  return String(text)
    .replace(/\r\n?|[\u2028\u2029]/g, "\n")
    .replace(/\*\//g, "*\\/");
}

/**
 * A JSDoc block for a documentation comment of the AST (`Comments` of a type or field), or the
 * empty text when there is nothing to say; `indent` goes before every line.
 */
function tsDocComment(comment: unknown, indent = "", extra: string[] = []): string {
  const c = (comment ?? null) as Record<string, unknown> | null;
  const lines: string[] = [];
  const push = (text: unknown) => {
    const s = tsCommentText(String(text ?? "")).trim();
    if (s !== "") {
      if (lines.length > 0) lines.push("");
      for (const l of s.split("\n")) lines.push(l.replace(/\s+$/, ""));
    }
  };
  if (c !== null) {
    push(c.Summary);
    push(c.Description);
  }
  for (const e of extra) push(e);
  if (c !== null && c.Deprecated === true) {
    let d = "@deprecated";
    const message = tsCommentText(String(c.DeprecationMessage ?? "")).trim().replace(/\s*\n\s*/g, " ");
    const replacement = tsCommentText(String(c.DeprecationReplacement ?? "")).trim().replace(/\s*\n\s*/g, " ");
    if (message !== "") d += " " + message;
    if (replacement !== "") d += (message !== "" ? " " : " ") + "Use " + replacement + " instead.";
    if (lines.length > 0) lines.push("");
    lines.push(d);
  }
  if (lines.length === 0) return "";
  return indent + "/**\n" + lines.map((l) => (l === "" ? indent + " *" : indent + " * " + l)).join("\n") + "\n" + indent + " */\n";
}

/** The expression that makes the typed error of an error type from a response and its body text. */
function tsErrorFromResponseExpr(t: TypeDef, response: string, body: string, imports: TsImports): string {
  return `${imports.use(tsModelFile(t), tsErrorClassName(t))}.fromBody(${response}, ${body})`;
}
