// The fixed part of the MCP server: the records of the generated catalog and tool groups, the
// protocol server's tool requests (filtered by scope; a group's modules imported when one of
// its tools is first listed or called), the results a call gives back, the command-line flags
// and the log, which goes to standard error only (standard output carries the protocol).
import type { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { getParseErrorMessage, safeParseAsync } from "@modelcontextprotocol/sdk/server/zod-compat.js";
import { toJsonSchemaCompat } from "@modelcontextprotocol/sdk/server/zod-json-schema-compat.js";
import {
  type CallToolResult,
  CallToolRequestSchema,
  ErrorCode,
  ListToolsRequestSchema,
  McpError,
  type Tool,
} from "@modelcontextprotocol/sdk/types.js";
import { z } from "zod";
import type { SDKOptions, ServerDefinition } from "../sdk/lib/config.js";
import { SDKError, SDKValidationError } from "../sdk/lib/errors.js";
import { type SecurityInput, TokenCache } from "../sdk/lib/security.js";

/** The behaviour hints of a tool, as the protocol's tool annotations carry them. */
export type ToolHints = {
  readOnlyHint: boolean;
  destructiveHint: boolean;
  idempotentHint: boolean;
  openWorldHint: boolean;
};

/** The credentials the server was given, by name (see the README's authentication table). */
export type Credentials = Record<string, string>;

/** What a tool call gets besides its arguments. */
export type ToolContext = {
  /** Aborted when the client cancels the call. */
  signal: AbortSignal;
  /** For operations with credentials of their own. */
  credentials: Readonly<Credentials>;
};

/**
 * A security value filled from the credentials: `shape` names, for each key, the credential
 * that gives its value or the shape of a nested object. Objects the credentials leave empty are
 * left out; the result is handed to `decode` (the SDK's decoder), and undefined when nothing
 * was given or the credentials do not make a valid value.
 */
export function fillCredentials<T>(shape: Record<string, unknown>, credentials: Readonly<Credentials>, decode: (value: unknown) => T): T | undefined {
  const fill = (s: Record<string, unknown>): Record<string, unknown> | undefined => {
    const out: Record<string, unknown> = {};
    let any = false;
    for (const [key, v] of Object.entries(s)) {
      if (typeof v === "string") {
        const value = credentials[v];
        if (value !== undefined) {
          out[key] = value;
          any = true;
        }
      } else if (v && typeof v === "object") {
        const inner = fill(v as Record<string, unknown>);
        if (inner !== undefined) {
          out[key] = inner;
          any = true;
        }
      }
    }
    return any ? out : undefined;
  };
  const value = fill(shape);
  if (value === undefined) return undefined;
  try {
    return decode(value);
  } catch {
    log.warn("the credentials given do not make a complete set for the API; calls go without them");
    return undefined;
  }
}

/**
 * An object schema of `shape`. Its static type is one for every shape, so that the compiler
 * keeps no type of its own for each of the many argument schemas of a large API.
 */
export function objectSchema(shape: z.ZodRawShape): z.ZodObject<z.ZodRawShape> {
  return z.object(shape);
}

/** What the server lists of one tool, its scopes, and where its schema and call are. */
export type ToolEntry = {
  name: string;
  title: string;
  description: string;
  /** The scopes the tool carries; `--scope` keeps the tools that carry one of those given. */
  scopes: readonly string[];
  annotations: ToolHints;
  /** The tool's group (an index of the server's groups) and its place in the group's lists. */
  group: number;
  index: number;
};

/**
 * The SDK classes' shared state (options, servers, credentials' mapping, token cache), and the
 * one instance of each SDK class that the tools have used.
 */
export class SDKContext<S> {
  readonly tokens = new TokenCache();
  private readonly clients = new Map<unknown, unknown>();

  constructor(
    readonly options: SDKOptions<S>,
    readonly servers: readonly ServerDefinition[],
    readonly securityInputs: (security: S) => readonly (readonly SecurityInput[])[],
  ) {}

  /** The instance of an SDK class, made on first use. */
  client<C>(
    cls: new (
      options: SDKOptions<S>,
      servers: readonly ServerDefinition[],
      securityInputs: (security: S) => readonly (readonly SecurityInput[])[],
      tokens: TokenCache,
    ) => C,
  ): C {
    let c = this.clients.get(cls) as C | undefined;
    if (c === undefined) {
      c = new cls(this.options, this.servers, this.securityInputs, this.tokens);
      this.clients.set(cls, c);
    }
    return c;
  }
}

/** The call of one tool: the arguments (checked against its schema) to a result. */
export type ToolCall<S> = (ctx: SDKContext<S>, args: Record<string, unknown>, context: ToolContext) => Promise<CallToolResult>;

/** A group of tools: its argument schemas and its calls, each list in the order of its entries. */
export type ToolGroup<S> = {
  inputs: () => Promise<readonly z.ZodType[]>;
  calls: () => Promise<readonly ToolCall<S>[]>;
};

/** The tools that carry one of `scopes` (every tool when no scope is given). */
export function toolsInScope(tools: readonly ToolEntry[], scopes: readonly string[]): ToolEntry[] {
  if (scopes.length === 0) return [...tools];
  const wanted = new Set(scopes);
  return tools.filter((t) => t.scopes.some((s) => wanted.has(s)));
}

/**
 * The most JSON text one page of the tool list holds: the protocol's clients commonly refuse a
 * message of more than 10 MB, and making a page's schemas takes time in proportion to its size.
 */
const listPageBytes = 2_000_000;

/** A module's list, imported once (again after a failed import). */
function once<T>(load: () => Promise<T>): () => Promise<T> {
  let loaded: Promise<T> | undefined;
  return () => {
    loaded ??= load().catch((err: unknown) => {
      loaded = undefined;
      throw err;
    });
    return loaded;
  };
}

/**
 * Answers the protocol server's tool requests for `tools`: the list (in pages; each input schema
 * as JSON Schema, made from its group's argument schemas, imported when the group is first
 * listed) and the calls (the arguments checked against the tool's schema, then its
 * group's calls imported on the group's first call); a failing call becomes an error result.
 */
export function serveTools<S>(server: McpServer, ctx: SDKContext<S>, tools: readonly ToolEntry[], groups: readonly ToolGroup<S>[], credentials: Readonly<Credentials> = {}): void {
  const byName = new Map(tools.map((t) => [t.name, t]));
  const inputs = groups.map((g) => once(g.inputs));
  const calls = groups.map((g) => once(g.calls));
  const schemaOf = async (tool: ToolEntry): Promise<z.ZodType> => {
    const list = await (inputs[tool.group] ?? (async () => []))();
    const schema = list[tool.index];
    if (schema === undefined) throw new Error(`tool ${tool.name}: no argument schema`);
    return schema;
  };
  // What each tool lists, with the size of its JSON text, once made.
  const listed: { tool: Tool; size: number }[] = [];
  const listedAt = async (at: number): Promise<{ tool: Tool; size: number }> => {
    const known = listed[at];
    if (known !== undefined) return known;
    const tool = tools[at] as ToolEntry;
    const inputSchema = toJsonSchemaCompat(await schemaOf(tool), { strictUnions: true, pipeStrategy: "input" }) as Tool["inputSchema"];
    const entry: Tool = {
      name: tool.name,
      title: tool.title,
      description: tool.description,
      inputSchema,
      annotations: { title: tool.title, ...tool.annotations },
      execution: { taskSupport: "forbidden" },
    };
    const made = { tool: entry, size: JSON.stringify(entry).length };
    listed[at] = made;
    return made;
  };
  server.server.registerCapabilities({ tools: { listChanged: true } });
  // The list comes in pages of at most `listPageBytes` of JSON (and at least one tool), the
  // cursor of the next page being the place of its first tool: a page's schemas are made from
  // the groups of its tools only, and no message grows past what clients read.
  server.server.setRequestHandler(ListToolsRequestSchema, async (request) => {
    const cursor = request.params?.cursor;
    let at = 0;
    if (cursor !== undefined) {
      at = /^(0|[1-9][0-9]*)$/.test(cursor) ? Number(cursor) : -1;
      if (at < 0 || at >= tools.length) throw new McpError(ErrorCode.InvalidParams, `Invalid cursor ${JSON.stringify(cursor)}`);
    }
    const page: Tool[] = [];
    let size = 0;
    for (; at < tools.length; at++) {
      const next = await listedAt(at);
      if (page.length > 0 && size + next.size > listPageBytes) break;
      page.push(next.tool);
      size += next.size;
    }
    return at < tools.length ? { tools: page, nextCursor: String(at) } : { tools: page };
  });
  server.server.setRequestHandler(CallToolRequestSchema, async (request, extra): Promise<CallToolResult> => {
    const name = request.params.name;
    const tool = byName.get(name);
    try {
      if (tool === undefined) throw new McpError(ErrorCode.InvalidParams, `Tool ${name} not found`);
      const parsed = await safeParseAsync(await schemaOf(tool), request.params.arguments ?? {});
      if (!parsed.success) {
        throw new McpError(ErrorCode.InvalidParams, `Input validation error: Invalid arguments for tool ${name}: ${getParseErrorMessage(parsed.error)}`);
      }
      const args = parsed.data;
      const call = (await (calls[tool.group] ?? (async () => []))())[tool.index];
      if (call === undefined) throw new Error(`tool ${name}: no call`);
      const started = Date.now();
      log.debug(`tool ${name}: called`);
      try {
        const record = typeof args === "object" && args !== null ? (args as Record<string, unknown>) : {};
        const result = await call(ctx, record, { signal: extra.signal, credentials });
        log.debug(`tool ${name}: done in ${Date.now() - started} ms${result.isError ? " (error result)" : ""}`);
        return result;
      } catch (err) {
        log.info(`tool ${name}: failed in ${Date.now() - started} ms`);
        return await errorResult(err);
      }
    } catch (error) {
      return { content: [{ type: "text", text: redact(error instanceof Error ? error.message : String(error)) }], isError: true };
    }
  });
}

// ---- results

/** A JSON-ready value with what JSON cannot hold made plain: dates as RFC 3339 text, large
 * integers as text, bytes as base64. */
export function plainJSON(value: unknown, depth = 0): unknown {
  if (depth > 64) return null;
  if (value instanceof Date) return value.toISOString();
  if (typeof value === "bigint") return value.toString();
  if (value instanceof Uint8Array) return base64(value);
  if (Array.isArray(value)) return value.map((v) => plainJSON(v, depth + 1));
  if (value instanceof Map) return Object.fromEntries([...value.entries()].map(([k, v]) => [String(k), plainJSON(v, depth + 1)]));
  if (value instanceof Set) return [...value].map((v) => plainJSON(v, depth + 1));
  if (typeof value === "object" && value !== null) {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) if (v !== undefined) out[k] = plainJSON(v, depth + 1);
    return out;
  }
  return value;
}

/** The base64 text of bytes. */
export function base64(bytes: Uint8Array): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

async function readAll(stream: ReadableStream<Uint8Array>): Promise<Uint8Array> {
  const chunks: Uint8Array[] = [];
  let size = 0;
  const reader = stream.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    size += value.length;
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

/**
 * The result of a successful call: a download (a stream or bytes) as an embedded resource of
 * base64 content, text as it came, anything else as JSON text.
 */
export async function toolResult(tool: string, value: unknown): Promise<CallToolResult> {
  if (typeof ReadableStream !== "undefined" && value instanceof ReadableStream) {
    value = await readAll(value as ReadableStream<Uint8Array>);
  }
  if (value instanceof Uint8Array) {
    return {
      content: [
        {
          type: "resource",
          resource: { uri: `data:application/octet-stream;tool=${encodeURIComponent(tool)}`, mimeType: "application/octet-stream", blob: base64(value) },
        },
      ],
    };
  }
  if (typeof value === "string") return { content: [{ type: "text", text: value }] };
  return { content: [{ type: "text", text: JSON.stringify(value === undefined ? null : plainJSON(value), null, 2) }] };
}

/** The body of an error response as JSON where it is JSON, else as text. */
function errorBody(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

/**
 * The result of a failed call, with `isError` set: an error status gives the status and the
 * body; invalid arguments and failures to reach the API give their message. Credentials never
 * reach the text.
 */
export async function errorResult(err: unknown): Promise<CallToolResult> {
  let payload: Record<string, unknown>;
  if (err instanceof SDKError) {
    payload = { status: err.statusCode, body: errorBody(err.body) };
  } else if (err instanceof SDKValidationError) {
    payload = { error: "invalid arguments or response", message: err.message };
  } else if (err instanceof Error) {
    payload = { error: err.name, message: err.message };
  } else {
    payload = { error: String(err) };
  }
  return { isError: true, content: [{ type: "text", text: redact(JSON.stringify(payload, null, 2)) }] };
}

// ---- secrets and the log

// Node's process object, as far as the server uses it: the package needs no Node type
// declarations.
declare const process: { stderr: { write(text: string): unknown } };

/** Writes text to standard error (standard output carries the protocol). */
export function printError(text: string): void {
  process.stderr.write(text);
}

const secrets: string[] = [];

/** Marks a value (a credential) that no result or log line may show. */
export function addSecret(value: string): void {
  if (value.length >= 4 && !secrets.includes(value)) secrets.push(value);
}

/** `text` with every secret replaced. */
export function redact(text: string): string {
  let out = text;
  for (const s of secrets) out = out.split(s).join("[redacted]");
  return out;
}

const levels = ["error", "warn", "info", "debug"] as const;
export type LogLevel = (typeof levels)[number];
let threshold = 1;

/** Logs at or above `level` are written ("error", "warn", "info" or "debug"). */
export function setLogLevel(level: string): boolean {
  const at = (levels as readonly string[]).indexOf(level);
  if (at < 0) return false;
  threshold = at;
  return true;
}

function write(level: number, message: string): void {
  if (level > threshold) return;
  printError(`${levels[level]}: ${redact(message)}\n`);
}

/** The server's log, on standard error. */
export const log = {
  error: (message: string) => write(0, message),
  warn: (message: string) => write(1, message),
  info: (message: string) => write(2, message),
  debug: (message: string) => write(3, message),
};

// ---- flags

/** A flag of the command: its name without "--", whether it repeats, the environment variable
 * it falls back to, and whether its value is a secret. */
export type FlagSpec = {
  name: string;
  help: string;
  repeated?: boolean;
  boolean?: boolean;
  env?: string;
  secret?: boolean;
};

/** The values of the flags by name (repeated ones as lists); unknown flags are an error. */
export function parseFlags(
  argv: readonly string[],
  specs: readonly FlagSpec[],
  env: Record<string, string | undefined>,
): { values: Map<string, string[]>; error?: string } {
  const byName = new Map(specs.map((s) => [s.name, s]));
  const values = new Map<string, string[]>();
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i] ?? "";
    if (!arg.startsWith("--")) return { values, error: `unexpected argument ${JSON.stringify(arg)}` };
    const eq = arg.indexOf("=");
    const name = eq >= 0 ? arg.slice(2, eq) : arg.slice(2);
    const spec = byName.get(name);
    if (spec === undefined) return { values, error: `unknown flag --${name}` };
    let value: string;
    if (spec.boolean) value = eq >= 0 ? arg.slice(eq + 1) : "true";
    else if (eq >= 0) value = arg.slice(eq + 1);
    else {
      const next = argv[i + 1];
      if (next === undefined) return { values, error: `flag --${name} needs a value` };
      value = next;
      i++;
    }
    const list = values.get(name) ?? [];
    if (!spec.repeated) list.length = 0;
    list.push(value);
    values.set(name, list);
  }
  for (const spec of specs) {
    if (values.has(spec.name) || spec.env === undefined) continue;
    const fromEnv = env[spec.env];
    if (fromEnv !== undefined && fromEnv !== "") values.set(spec.name, spec.repeated ? fromEnv.split(",").map((s) => s.trim()).filter((s) => s !== "") : [fromEnv]);
  }
  for (const spec of specs) {
    if (!spec.secret) continue;
    for (const v of values.get(spec.name) ?? []) addSecret(v);
  }
  return { values };
}

/** The help text of the command. */
export function flagHelp(command: string, specs: readonly FlagSpec[]): string {
  const lines = [`Usage: ${command} [flags]`, "", "Runs the MCP server over standard input and output.", "", "Flags:"];
  for (const s of specs) {
    const head = `  --${s.name}${s.boolean ? "" : " <value>"}`;
    const env = s.env ? ` (environment: ${s.env})` : "";
    lines.push(`${head}\n      ${s.help}${s.repeated ? " (repeatable)" : ""}${env}`);
  }
  return lines.join("\n") + "\n";
}
