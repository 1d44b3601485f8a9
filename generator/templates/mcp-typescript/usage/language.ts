// The usage example of a tool: a `tools/call` request whose arguments hold a placeholder of
// each required value's type. Nothing is random, so every generation writes the same text.


/** A placeholder value of t, `depth` levels into the arguments. */
function mcpPlaceholder(t: TypeDef | null | undefined, depth: number): unknown {
  if (t === null || t === undefined || depth > 4) return null;
  switch (String(t.Type)) {
    case "string": return "text";
    case "date": return "2024-01-31";
    case "date-time": return "2024-01-31T12:00:00Z";
    case "bytes": return "aGVsbG8=";
    case "request-stream": return "file content";
    case "integer":
    case "int32":
    case "bigint": return 1;
    case "number":
    case "float32":
    case "decimal": return 1.5;
    case "boolean": return true;
    case "array":
    case "set": return [mcpPlaceholder(t.ItemType, depth + 1)];
    case "map": return { key: mcpPlaceholder(t.ItemType, depth + 1) };
    case "enum": {
      const e: any = t.Enum || {};
      const values = nmArray(e.Values as HostList<string> | null).map(String);
      if (values.length === 0) return "value";
      const base = tsEnumBase(t);
      const v = values[0] ?? "";
      return base === "number" && Number.isFinite(Number(v)) ? Number(v) : base === "boolean" ? v === "true" : v;
    }
    case "union": {
      const members = nmArray(t.AssociatedTypes as HostList<TypeDef> | null);
      return members.length > 0 ? mcpPlaceholder(members[0], depth + 1) : null;
    }
    case "class":
    case "error": {
      const out: Record<string, unknown> = {};
      for (const x of tsFieldNames(t)) {
        if (x.field.IsAdditionalProperties === true) continue;
        if (x.field.Optional === true && depth > 0) continue;
        out[x.key] = mcpPlaceholder(x.field.Type, depth + 1);
      }
      return out;
    }
    default: return null;
  }
}

/** The example arguments of a tool. */
function mcpExampleArguments(tool: McpTool): Record<string, unknown> {
  const shape = opRequestShape(tool.op);
  if (shape === null) return {};
  const value = mcpPlaceholder(shape.type, 0);
  if (mcpArgsAreObject(shape)) return value && typeof value === "object" ? (value as Record<string, unknown>) : {};
  return { body: value };
}

/** The example of a tool as a JSON-RPC `tools/call` request. */
function mcpUsageExample(tool: McpTool): string {
  const request = { jsonrpc: "2.0", id: 1, method: "tools/call", params: { name: tool.name, arguments: mcpExampleArguments(tool) } };
  return JSON.stringify(request, null, 2).replace(/\u2028/g, "\\u2028").replace(/\u2029/g, "\\u2029");
}
