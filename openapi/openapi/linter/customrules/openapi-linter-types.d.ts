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
//       return [createValidationError(config.getSeverity("warning"), this.id(), "message", null)];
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

  // The document of one run. The document is the live model: its fields appear with their first
  // letter in lower case (document.info.title, document.paths, document.components). It is
  // valid during the run only: a value kept in a global and read in a later run throws
  // "host object is no longer available".
  export interface DocumentInfo {
    document: any;
    location: string;
    // Not available to scripts yet: always null.
    index: null;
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

  // A finding of `ruleId`. `node` is a YAML node of the document model, or null for a finding
  // without a position. Throws "createValidationError requires 4 arguments: severity, ruleId,
  // message, node" when given fewer.
  export function createValidationError(severity: string, ruleId: string, message: string, node: unknown): ValidationError;
}

// The console of rule scripts: its lines go to the linter's log (standard error), bounded per run.
declare const console: {
  log(...values: unknown[]): void;
  warn(...values: unknown[]): void;
  error(...values: unknown[]): void;
};
