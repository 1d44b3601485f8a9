// Values of a request: the example of each parameter (the operation's default example, which
// the pre-calculation stores, else the document's, else a value of its type), written in the
// parameter's style, and the request body in the form its content type asks for.

require("usage/usage.ts");
require("includes/text.ts");

/** The annotation of a field that passes `test`, or null. */
function pmAnnotation(f: any, test: (a: any) => boolean): any {
  for (const a of listOf(f && f.Annotations ? (f.Annotations as HostList<any>) : null)) {
    try {
      if (test(a)) return a;
    } catch (e) {
      // another kind of annotation
    }
  }
  return null;
}

function pmParamAnnotation(f: any): any {
  return pmAnnotation(f, (a) => a.ParamType !== undefined && String(a.ParamType) !== "");
}

/** A parameter's example value: the document's or the stored one, else a value of its type. */
function pmParamValue(field: any, examples: UsageExamples): unknown {
  const name = String(field.Name);
  if (examples.params.has(name)) return examples.params.get(name);
  const wire = String(field.OriginalName || field.Name);
  return usageSynthesize(field.Type, wire);
}

/** A scalar as parameter text. */
function pmScalar(v: unknown): string {
  if (v === null || v === undefined) return "";
  if (typeof v === "object") return JSON.stringify(v);
  return String(v);
}

/** A path or header value in the simple style: lists and objects joined by commas. */
function pmSimple(v: unknown, explode: boolean): string {
  if (Array.isArray(v)) return v.map(pmScalar).join(",");
  if (v !== null && typeof v === "object") {
    const parts: string[] = [];
    for (const [k, x] of Object.entries(v as Record<string, unknown>)) parts.push(explode ? k + "=" + pmScalar(x) : k + "," + pmScalar(x));
    return parts.join(",");
  }
  return pmScalar(v);
}

/** The query pairs of one parameter in its style (form by default). */
function pmQueryPairs(name: string, v: unknown, style: string, explode: boolean): Array<{ key: string; value: string }> {
  const out: Array<{ key: string; value: string }> = [];
  const delimiter = style === "spaceDelimited" ? " " : style === "pipeDelimited" ? "|" : ",";
  if (Array.isArray(v)) {
    if (explode && style !== "spaceDelimited" && style !== "pipeDelimited") {
      for (const x of v) out.push({ key: name, value: pmScalar(x) });
    } else {
      out.push({ key: name, value: v.map(pmScalar).join(delimiter) });
    }
    return out;
  }
  if (v !== null && typeof v === "object") {
    const entries = Object.entries(v as Record<string, unknown>);
    if (style === "deepObject") {
      for (const [k, x] of entries) out.push({ key: name + "[" + k + "]", value: pmScalar(x) });
    } else if (explode) {
      for (const [k, x] of entries) out.push({ key: k, value: pmScalar(x) });
    } else {
      out.push({ key: name, value: entries.map(([k, x]) => k + "," + pmScalar(x)).join(",") });
    }
    return out;
  }
  out.push({ key: name, value: pmScalar(v) });
  return out;
}

/** The media type a body field's annotation gives, else `fallback`. */
function pmBodyMediaType(f: any, fallback: string): string {
  const a = pmAnnotation(f, (x) => x.MediaType !== undefined && String(x.MediaType) !== "");
  return a ? String(a.MediaType) : fallback;
}

/** Whether a type is sent as a file (bytes or a stream). */
function pmIsFileType(t: any): boolean {
  const kind = t ? String(t.Type) : "";
  return kind === "bytes" || kind === "request-stream" || kind === "response-stream";
}

/** The JSON key of a field. */
function pmFieldKey(f: any): string {
  const a = pmAnnotation(f, (x) => x.FieldName !== undefined && x.Ignore !== undefined);
  if (a && String(a.FieldName) !== "") return String(a.FieldName);
  return String(f.OriginalName || f.Name);
}

/**
 * The request body of an operation in the collection's form, with its content type; null when
 * the operation has none or its example gives nothing to send.
 */
function pmBody(op: any, examples: UsageExamples): { body: any; contentType: string } | null {
  const request: any = op.BaseOperation ? op.BaseOperation.Request : null;
  const bodyField: any = request ? request.RequestBody : null;
  if (!bodyField) return null;
  const matched = listOf(request.MatchedContentTypes as HostList<string>).map(String);
  const contentType = pmBodyMediaType(bodyField, matched[0] || "application/json");
  const ct = contentType.toLowerCase();
  let value = examples.body;
  if (value === undefined) {
    if (request.IsRequestBodyRequired !== true) return null;
    value = usageSynthesize(bodyField.Type, "body");
  }
  if (/x-www-form-urlencoded/.test(ct)) {
    const fields: any[] = [];
    const entries = value !== null && typeof value === "object" && !Array.isArray(value) ? Object.entries(value as Record<string, unknown>) : [];
    for (const [k, v] of entries) {
      if (Array.isArray(v)) {
        for (const x of v) fields.push({ key: pmSent(k), value: pmSent(pmScalar(x)), type: "text" });
      } else {
        fields.push({ key: pmSent(k), value: pmSent(pmScalar(v)), type: "text" });
      }
    }
    return { body: { mode: "urlencoded", urlencoded: fields }, contentType };
  }
  if (/^multipart\//.test(ct)) {
    const t: any = bodyField.Type;
    const files = new Set<string>();
    for (const f of listOf(t && t.Fields ? (t.Fields as HostList<any>) : null)) {
      const m = pmAnnotation(f, (x) => x.File !== undefined && x.Content !== undefined);
      if ((m && m.File === true) || pmIsFileType(f.Type)) files.add(m && String(m.Name) !== "" ? String(m.Name) : pmFieldKey(f));
    }
    const parts: any[] = [];
    const entries = value !== null && typeof value === "object" && !Array.isArray(value) ? Object.entries(value as Record<string, unknown>) : [];
    for (const [k, v] of entries) {
      if (files.has(k)) {
        // A file part: the user picks the file (until then the part goes out empty).
        parts.push({ key: pmSent(k), type: "file", src: [], description: "The file to upload" });
        continue;
      }
      const text = v !== null && typeof v === "object" ? JSON.stringify(v) : pmScalar(v);
      parts.push({ key: pmSent(k), value: pmSent(text), type: "text" });
    }
    return { body: { mode: "formdata", formdata: parts }, contentType };
  }
  if (/json/.test(ct)) {
    return {
      body: { mode: "raw", raw: pmJSONText(JSON.stringify(value, null, 2)), options: { raw: { language: "json" } } },
      contentType,
    };
  }
  const text = typeof value === "string" ? value : value === null || value === undefined ? "" : JSON.stringify(value);
  const language = /xml/.test(ct) ? "xml" : /html/.test(ct) ? "html" : "text";
  return { body: { mode: "raw", raw: pmSent(text), options: { raw: { language } } }, contentType };
}
