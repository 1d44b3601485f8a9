// Usage snippets every target shares: which operations get an example (the generator's example
// selection, through `selectExampleOperations`), the example values the document gives for an
// operation's parameters and body, and the layout of one snippet (usage/usage_snippet.stmpl).
//
// A target supplies the language: a `UsageLanguage` turns a usage context into the parts of a
// snippet (imports, client set-up, the call, what is done with the result), and is handed to
// `usageSnippet`. Values reach a snippet only as the language's escaped literals; nothing here
// is random, so every generation writes the same snippets.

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

/** Text of the document for one line of Markdown prose: no line breaks, no HTML. */
function usageProse(text: unknown): string {
  return String(text ?? "").replace(/[\r\n\u2028\u2029]+/g, " ").replace(/[<>]/g, "").trim();
}

/** The first sentence of a text, for one-line lists. */
function usageSummary(text: unknown): string {
  const t = usageProse(text);
  const m = /^(.{1,200}?[.!?])(\s|$)/.exec(t);
  const first = m && m[1] ? m[1] : t;
  return first.length > 200 ? first.slice(0, 197) + "..." : first;
}
