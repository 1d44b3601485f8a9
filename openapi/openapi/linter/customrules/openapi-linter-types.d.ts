// Types of "@vantorel-api/openapi-linter-types": what a custom rule file can import and what
// its `run` receives. Rule files are bundled into one script; this package is the only import
// that resolves. Scripts see no file system, network, process or environment, and no `require`.
//
//   import { Rule, registerRule, createValidationError } from "@vantorel-api/openapi-linter-types";
//
//   class OperationIds extends Rule {
//     id() { return "custom-operation-ids"; }
//     category() { return "style"; }
//     description() { return "Operation ids are lower camel case"; }
//     summary() { return "camel-case operation ids"; }
//     run(ctx: Context, docInfo: DocumentInfo, config: RuleConfig): ValidationError[] {
//       const out = [];
//       for (const { node, location } of docInfo.index!.operations) {
//         if (!/^[a-z][a-zA-Z0-9]*$/.test(node.operationID ?? ""))
//           out.push(createValidationError(config.getSeverity("warning"), this.id(),
//                                          `${location}: operationId`, node.getRootNode()));
//       }
//       return out;
//     }
//   }
//   registerRule(new OperationIds());

declare module "@vantorel-api/openapi-linter-types" {
  export type Severity = "error" | "warning" | "hint";

  // A finding. Made only by `createValidationError`; other values in the list `run` returns
  // are passed over.
  export interface ValidationError {
    severity: Severity;
    rule: string;
    message: string;
  }

  // The lint call's context.
  export interface Context {
    // True once the lint was cancelled.
    isCancelled(): boolean;
    // The lint's deadline in milliseconds since 1970-01-01T00:00:00Z, or null without one.
    deadline(): number | null;
  }

  // The configuration of this rule for this run.
  export interface RuleConfig {
    // The configured severity, else `defaultSeverity` ("hint" and "warning" as they are, any
    // other text "error").
    getSeverity(defaultSeverity: string): Severity;
    // False when the configuration switched the rule off.
    enabled(): boolean;
  }

  // A YAML node of the document: what `getRootNode()` gives, and what `createValidationError`
  // takes to place a finding. `kind` is 1 document, 2 sequence, 4 mapping, 8 scalar, 16 alias;
  // a mapping's `content` holds keys and values in turn.
  export interface Node {
    kind: number;
    tag: string;
    value: string;
    line: number;    // from 1
    column: number;  // from 1
    content: Node[];
  }

  // Every object of the document (the document itself, info, operations, parameters, schemas,
  // references...) shows its fields with their first letter in lower case (`operation.operationID`,
  // `schema.description`, `parameter.in`) and has `getRootNode()`. The document's ordered maps
  // (`paths`, a schema's `properties`, `responses`, ...) are read with `keys()` and `get(key)`.
  export interface DocumentObject {
    getRootNode(): Node | null;
    [field: string]: any;
  }
  export interface OrderedMap<V = any> {
    keys(): string[];
    get(key: string): V | null;
  }

  // A schema value of the index: `left` is the schema object, `right` the boolean of a boolean
  // schema.
  export interface SchemaValue extends DocumentObject {
    left: (DocumentObject & { properties: OrderedMap<SchemaValue> | null }) | null;
    right: boolean | null;
  }

  // One entry of an index list: the object and its JSON pointer from the document's root (or
  // from the root of the referenced document it was found in).
  export interface IndexEntry<T = DocumentObject> {
    node: T;
    location: string;
  }

  // The document index: every object of the document, by kind. The lists are the index's
  // fields with their first letter in lower case, read on first use; the combined lists are
  // methods.
  export interface DocumentIndex {
    operations: IndexEntry[];
    tags: IndexEntry[];
    servers: IndexEntry[];
    serverVariables: IndexEntry[];
    externalDocumentation: IndexEntry[];
    booleanSchemas: IndexEntry<SchemaValue>[];
    inlineSchemas: IndexEntry<SchemaValue>[];
    componentSchemas: IndexEntry<SchemaValue>[];
    externalSchemas: IndexEntry<SchemaValue>[];
    schemaReferences: IndexEntry<SchemaValue>[];
    // inline…, component…, external… and …References lists of path items, parameters,
    // responses, request bodies, headers, examples, links and callbacks (`inlineParameters`,
    // `componentResponses`, `requestBodyReferences`, ...), `componentSecuritySchemes`,
    // `securitySchemeReferences`, `securityRequirements`, `discriminators`, `xMLs`, `mediaTypes`,
    // `encodings`, `oAuthFlows`, `oAuthFlowItems`, `responses`.
    [list: string]: any;
    getAllSchemas(): IndexEntry<SchemaValue>[];
    getAllPathItems(): IndexEntry[];
    getAllParameters(): IndexEntry[];
    getAllResponses(): IndexEntry[];
    getAllRequestBodies(): IndexEntry[];
    getAllHeaders(): IndexEntry[];
    getAllExamples(): IndexEntry[];
    getAllLinks(): IndexEntry[];
    getAllCallbacks(): IndexEntry[];
  }

  // The document of one run. Everything it leads to is valid during the run only: a value kept
  // in a global and touched in a later run throws "host object is no longer available".
  export interface DocumentInfo {
    document: DocumentObject;
    location: string;
    index: DocumentIndex | null;
  }

  export class Rule {
    id(): string;           // throws "id() must be implemented"
    category(): string;     // throws "category() must be implemented"
    description(): string;  // throws "description() must be implemented"
    summary(): string;      // throws "summary() must be implemented"
    link(): string;         // ""
    defaultSeverity(): string;  // "warning"
    versions(): Array<string | number> | null;  // null: every version
    run(ctx: Context, docInfo: DocumentInfo, config: RuleConfig): unknown[];  // throws "run() must be implemented"
  }

  // Adds a rule object; throws "registerRule requires a rule argument" without one.
  export function registerRule(rule: unknown): void;

  // A finding of `ruleId`. `node` is a YAML node (`getRootNode()` of an object, or a node its
  // `content` leads to), or null for a finding without a position. Throws "createValidationError requires 4 arguments: severity, ruleId,
  // message, node" when given fewer.
  export function createValidationError(severity: string, ruleId: string, message: string, node: unknown): ValidationError;
}

// The console of rule scripts: its lines go to the linter's log (standard error), bounded per run.
declare const console: {
  log(...values: unknown[]): void;
  warn(...values: unknown[]): void;
  error(...values: unknown[]): void;
};
