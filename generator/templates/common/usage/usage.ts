// Usage snippets every target shares: which operations get an example (the generator's example
// selection, through `selectExampleOperations`), the example values the document gives for an
// operation's parameters and body, and the layout of one snippet (usage/usage_snippet.stmpl).
//
// A target supplies the language: a `UsageLanguage` turns a usage context into the parts of a
// snippet (imports, client set-up, the call, what is done with the result), and is handed to
// `usageSnippet`. Values reach a snippet only as the language's escaped literals; nothing here
// is random, so every generation writes the same snippets.

require("common/templating.ts");

/** The parts of one snippet, as the language writes them. */
interface UsageSnippetParts {
  /** Import (or use) statements, one per line; may be empty. */
  imports: string;
  /** The client's construction. */
  setup: string;
  /** The call and what is done with its result. */
  body: string;
}

/** What a target gives the shared snippet code. */
interface UsageLanguage {
  /** The fence language of the target's code blocks ("typescript"). */
  fence: string;
  /** The parts of the snippet of one usage context. */
  parts(usage: UsageContext): UsageSnippetParts;
}

/** A usage-example scope (see `selectExampleOperations`). */
function usageScope(filter: string, feature: string, global: boolean = false): UsageExampleScopeInit {
  return { OpFilter: filter, Feature: feature, IsGlobal: global };
}

/** The main example of the SDK: the preferred operation, else the first that is not deprecated. */
function usageMainExample(sdk: SDK | null): UsageContext | null {
  if (sdk === null) return null;
  const list = listOf(selectExampleOperations(sdk, 1, [], true));
  return list.length > 0 ? list[0] : null;
}

/** One example per operation of the SDK and its sub-SDKs (deprecated ones included), in SDK order. */
function usageAllExamples(sdk: SDK | null): UsageContext[] {
  if (sdk === null) return [];
  const seen = new Set<string>();
  const out: UsageContext[] = [];
  for (const u of listOf(selectExampleOperations(sdk, -1, [], false))) {
    const op: any = u.Operation;
    const id = op ? String(op.GetID()) : "";
    if (seen.has(id)) continue;
    seen.add(id);
    out.push(u);
  }
  return out;
}

/** The first operation that shows a feature (its scopes), or null when no operation does. */
function usageFeatureExample(sdk: SDK | null, scopes: UsageExampleScopeInit[]): UsageContext | null {
  if (sdk === null) return null;
  const list = listOf(selectExampleOperations(sdk, 1, scopes, false));
  return list.length > 0 ? list[0] : null;
}

// ---- example values of the document

/**
 * The value of an example list: the example named `preferred` when there is one, else the first
 * example; undefined when the list is empty or the value is not JSON.
 */
function usageExampleValue(list: unknown, preferred: string = ""): unknown {
  const examples = listOf(list as HostList<Example> | null);
  if (examples.length === 0) return undefined;
  let chosen: Example | undefined;
  if (preferred !== "") chosen = examples.find((e) => String(e.Name()) === preferred);
  if (chosen === undefined) chosen = examples[0];
  if (chosen === undefined) return undefined;
  try {
    return JSON.parse(String(chosen.ToJSON()));
  } catch (_) {
    return undefined;
  }
}

/** The example a type carries (its schema's example), or undefined. */
function usageTypeExample(t: TypeDef | null | undefined): unknown {
  if (t === null || t === undefined) return undefined;
  return usageExampleValue((t as any).Examples);
}

/** The name of the operation's default example, which the example pre-calculation stores. */
function usageDefaultExampleName(op: Operation | null): string {
  if (op === null) return "";
  try {
    return String(examplesHelper().GetDefaultExampleName(op));
  } catch (_) {
    return "";
  }
}

/**
 * The document's example of each parameter of the operation by its field, and of the request
 * body: the operation's default example first (stored in gen.lock by the pre-calculation), else
 * the first example given, else none.
 */
interface UsageExamples {
  /** By the parameter's field name (`Name` of its field). */
  params: Map<string, unknown>;
  body: unknown;
}

function usageOperationExamples(op: any): UsageExamples {
  const out: UsageExamples = { params: new Map(), body: undefined };
  const request: any = op && op.BaseOperation ? op.BaseOperation.Request : op ? op.Request : null;
  if (!request) return out;
  const preferred = usageDefaultExampleName(op);
  const params: any = request.Params;
  if (params) {
    for (const list of [params.PathParams, params.QueryParams, params.HeaderParams]) {
      for (const p of listOf(list as HostList<any>)) {
        if (!p.Field) continue;
        const value = usageExampleValue(p.Examples, preferred);
        if (value !== undefined) out.params.set(String(p.Field.Name), value);
      }
    }
  }
  out.body = usageExampleValue(request.Examples, preferred);
  return out;
}

// ---- the snippet

/** The snippet of one usage context as code (no fence). */
function usageSnippet(lang: UsageLanguage, usage: UsageContext): string {
  const parts = lang.parts(usage);
  const text = String(templateString("usage/usage_snippet.stmpl", parts));
  const code = text.replace(/\n{3,}/g, "\n\n").replace(/^\n+/, "").replace(/\s*$/, "\n");
  // Formatted as the target's example file; unformatted when the formatter refuses it.
  return String(formatUsageSnippetOutput(code)).replace(/\s*$/, "\n");
}

/** A code fence that the code cannot close. */
function usageFence(lang: string, code: string): string {
  let fence = "```";
  while (code.indexOf(fence) >= 0) fence += "`";
  return fence + lang + "\n" + code + (code.endsWith("\n") ? "" : "\n") + fence;
}

/** The HTML entities a description is likely to hold, by name. */
var usageEntities: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: "\"", apos: "'", nbsp: " " };

/** Inline HTML elements dropped whole from prose (a text such as "List<String>" is no tag). */
var usageHTMLTags: Set<string> = new Set(["span", "img", "hr", "sup", "sub", "small", "u", "s", "del", "ins", "section",
  "article", "header", "footer", "nav", "thead", "tbody", "tfoot", "caption", "dl", "dt", "dd", "abbr", "mark", "kbd",
  "samp", "var", "cite", "q", "figure", "figcaption", "details", "summary", "font", "center", "label", "a", "code",
  "strong", "b", "em", "i", "tt", "big", "strike", "wbr", "col", "colgroup", "source", "picture", "time", "data"]);

/**
 * Markdown text of an HTML fragment of a description: links, code and emphasis become their
 * Markdown forms, every other tag is dropped whole (a block tag leaves a space), entities are
 * decoded, and a "<" or ">" left over is written as an entity so that no HTML remains.
 */
function usageHTMLToMarkdown(text: string): string {
  // Every rewrite below starts at a "<" or "&", and only those and ">" are escaped.
  if (!/[<>&]/.test(text)) return text;
  const tag = (name: string) => new RegExp("<" + name + "\\b[^>]*>([\\s\\S]*?)</" + name + "\\s*>", "gi");
  let out = text;
  out = out.replace(/<a\b[^>]*?\bhref\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))[^>]*>([\s\S]*?)<\/a\s*>/gi,
    (_m, d: string | undefined, q: string | undefined, b: string | undefined, inner: string) => {
      const href = String(d ?? q ?? b ?? "").replace(/[()\s]/g, (c) => encodeURIComponent(c));
      const label = inner.replace(/<[^>]*>/g, "").trim();
      return href === "" ? label : "[" + (label === "" ? href : label) + "](" + href + ")";
    });
  out = out.replace(tag("code"), (_m, inner: string) => "`" + inner.replace(/<[^>]*>/g, "").replace(/`/g, "'") + "`");
  out = out.replace(tag("(?:strong|b)"), (_m, inner: string) => "**" + inner.trim() + "**");
  out = out.replace(tag("(?:em|i)"), (_m, inner: string) => "*" + inner.trim() + "*");
  out = out.replace(/<\/?(?:p|br|div|li|ul|ol|h[1-6]|tr|td|th|table|pre|blockquote)\b[^>]*>/gi, " ");
  out = out.replace(/<\/?([A-Za-z][A-Za-z0-9]*)\b[^<>]*>/g, (m, name: string) => (usageHTMLTags.has(name.toLowerCase()) ? "" : m));
  out = out.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (m, e: string) => {
    if (e[0] === "#") {
      const code = e[1] === "x" || e[1] === "X" ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
      return isFinite(code) && code > 0 && code < 0x110000 ? String.fromCodePoint(code) : m;
    }
    const named = usageEntities[e.toLowerCase()];
    return named === undefined ? m : named;
  });
  // Code spans keep their text as it is; Markdown shows an entity there literally.
  return out.split(/(`[^`]*`)/).map((part, i) => (i % 2 === 1 ? part : part.replace(/</g, "&lt;").replace(/>/g, "&gt;"))).join("");
}

/** Text of the document for one line of Markdown prose: no line breaks, no HTML. */
function usageProse(text: unknown): string {
  const line = String(text ?? "").replace(/[\r\n\u2028\u2029]+/g, " ");
  return usageHTMLToMarkdown(line).replace(/\s{2,}/g, " ").trim();
}

/** The first sentence of a text, for one-line lists. */
function usageSummary(text: unknown): string {
  const t = usageProse(text);
  const m = /^(.{1,200}?[.!?])(\s|$)/.exec(t);
  const first = m && m[1] ? m[1] : t;
  return first.length > 200 ? first.slice(0, 197) + "..." : first;
}

// ---- values the document does not give

/**
 * A JSON value of type `t` for an example the document does not give: a placeholder text
 * naming the value (`hint`), the first value of an enum, 1, true, the required fields of an
 * object. Deterministic, so that generations agree.
 */
function usageSynthesize(t: TypeDef | null | undefined, hint: string, depth: number = 0): unknown {
  if (t === null || t === undefined) return {};
  if (depth > 6) return null;
  const given = usageTypeExample(t);
  if (given !== undefined) return given;
  const kind = String(t.Type);
  switch (kind) {
    case "string": return "<" + hint.replace(/[^A-Za-z0-9_-]/g, "") + ">";
    case "date": return "2025-01-01";
    case "date-time": return "2025-01-01T00:00:00Z";
    case "integer": case "int32": case "bigint": return 1;
    case "number": case "float32": case "decimal": return 1.5;
    case "boolean": return true;
    case "bytes": case "request-stream": case "response-stream": return "example";
    case "enum": {
      const e: any = (t as any).Enum;
      const values = listOf(e ? (e.Values as HostList<string>) : null).map(String);
      if (values.length === 0) return null;
      const base = e && e.Type ? String(e.Type.Type) : "string";
      const first = values[0] as string;
      if (/^(integer|int32|number|float32|bigint)$/.test(base) && isFinite(Number(first))) return Number(first);
      if (base === "boolean") return first === "true";
      return first;
    }
    case "array": case "set": return [usageSynthesize(t.ItemType, hint, depth + 1)];
    case "map": return { key: usageSynthesize(t.ItemType, "value", depth + 1) };
    case "class": case "error": {
      const out: Record<string, unknown> = {};
      for (const f of listOf(t.Fields)) {
        const field: any = f;
        if (field.IsAdditionalProperties === true) continue;
        const key = String(field.OriginalName || field.Name);
        if (field.Optional === true) {
          // An optional field shows the example of its own schema, when it has one.
          const own = depth < 3 ? usageTypeExample(field.Type) : undefined;
          if (own !== undefined) out[key] = own;
          continue;
        }
        const constant = field.Const && field.Const.Value !== undefined ? field.Const.Value : undefined;
        out[key] = constant !== undefined ? JSON.parse(JSON.stringify(constant)) : usageSynthesize(field.Type, key, depth + 1);
      }
      return out;
    }
    case "union": {
      const members = listOf((t as any).AssociatedTypes as HostList<TypeDef>);
      return members.length > 0 ? usageSynthesize(members[0], hint, depth + 1) : {};
    }
    default: return {};
  }
}

// ---- the examples stored in gen.lock

/**
 * The examples of every operation, as `getPrecalculatedExamples` gives them to the generator:
 * for each operation one example under its default name, with a value for each parameter and
 * the request body. The document's own example wins; else the value stored by an earlier
 * generation; else, for what the operation requires, a value of the type. Other examples a
 * stored set holds are kept.
 */
function usagePrecalculateExamples(sdk: SDK | null, stored: any): unknown {
  const h = examplesHelper();
  const out: any = h.NewExamplesMap();
  const node = (v: unknown) => h.YamlNodeFromString(String(JSON.stringify(v === undefined ? null : v)));
  const documented = (list: unknown): unknown => {
    const examples = listOf(list as HostList<Example> | null).filter((e) => !h.IsDefaultExample(String(e.Name())));
    if (examples.length === 0) return undefined;
    try {
      return JSON.parse(String((examples[0] as Example).ToJSON()));
    } catch (_) {
      return undefined;
    }
  };
  const visit = (s: SDK, depth: number) => {
    if (depth > 32) return;
    for (const op of listOf((s as any).Operations as HostList<any>)) {
      const base: any = op.BaseOperation;
      const id = String(base ? base.OriginalID || base.ID : "");
      if (id === "") continue;
      const name = String(h.GetDefaultExampleName(op));
      const storedSet: any = stored && stored.Has(id) ? stored.Get(id) : null;
      const previous: any = storedSet && storedSet.Has(name) ? storedSet.Get(name) : null;
      const request: any = base ? base.Request : null;
      const entry: Record<string, unknown> = {};
      const params: any = request ? request.Params : null;
      if (params) {
        const pe: any = h.NewParameterExamples();
        let any = false;
        for (const [where, list] of [["Path", params.PathParams], ["Query", params.QueryParams], ["Header", params.HeaderParams]]) {
          const values: any = h.NewYamlNodeMap();
          const before: any = previous && previous.Parameters ? previous.Parameters[where as string] : null;
          for (const p of listOf(list as HostList<any>)) {
            const field: any = p.Field;
            if (!field) continue;
            const wire = String(field.OriginalName || field.Name);
            const own = documented(p.Examples);
            if (own !== undefined) values.Set(wire, node(own));
            else if (before && before.Has(wire)) values.Set(wire, before.Get(wire));
            else if (field.Optional !== true) values.Set(wire, node(usageSynthesize(field.Type, wire)));
          }
          // Assigning copies the map: it is filled first.
          if (values.Len() > 0) {
            pe[where as string] = values;
            any = true;
          }
        }
        if (any) entry.Parameters = pe;
      }
      const bodyField: any = request ? request.RequestBody : null;
      if (bodyField) {
        const types = listOf(request.MatchedContentTypes as HostList<string>).map(String);
        const contentType = types[0] || "application/json";
        const body: any = h.NewYamlNodeMap();
        const own = documented(request.Examples);
        const before: any = previous && previous.RequestBody && previous.RequestBody.Len() > 0 ? previous.RequestBody : null;
        if (own !== undefined) body.Set(contentType, node(own));
        else if (before) body.Set(contentType, before.Get(String(before.Keys()[0])));
        else if (request.IsRequestBodyRequired === true) body.Set(contentType, node(usageSynthesize(bodyField.Type, "body")));
        if (body.Len() > 0) entry.RequestBody = body;
      }
      // An operation with several request content types is visited once per method, all under
      // its one id: each adds its example to the set the earlier ones made.
      const set: any = (out.Has(id) ? out.Get(id) : storedSet) ?? h.NewOperationExamplesMap();
      if (entry.Parameters !== undefined || entry.RequestBody !== undefined) set.Set(name, entry);
      else if (set.Has(name)) set.Delete(name);
      if (set.Len() > 0) out.Set(id, set);
    }
    for (const child of listOf((s as any).SubSDKs as HostList<SDK>)) visit(child, depth + 1);
  };
  if (sdk !== null && sdk !== undefined) visit(sdk, 0);
  return out;
}
