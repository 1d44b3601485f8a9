// The bench's custom rule, written for our linter (bench_lint_peers runs it alone): every
// operation's operationId is lower camel case, and every schema property has a description.
// spectral.yaml and redocly.yaml hold the same rule for the peers.
import { Rule, registerRule, createValidationError } from "@vantorel-api/openapi-linter-types";

const camel = /^[a-z][a-zA-Z0-9]*$/;

class OperationsAndProperties extends Rule {
  id(): string { return "custom-operations-and-properties"; }
  category(): string { return "style"; }
  description(): string { return "Operation ids are lower camel case and schema properties have descriptions"; }
  summary(): string { return "camel-case operation ids, described properties"; }
  run(ctx: any, docInfo: any, config: any): unknown[] {
    const out: unknown[] = [];
    const severity = config.getSeverity("warning");
    for (const entry of docInfo.index.operations) {
      const op = entry.node;
      const id: string = op.operationID ?? "";
      if (!camel.test(id)) {
        out.push(createValidationError(severity, this.id(), `operationId "${id}" is not lower camel case`, op.getRootNode()));
      }
    }
    for (const entry of docInfo.index.getAllSchemas()) {
      const props = entry.node.left?.properties;
      if (!props) continue;
      for (const name of props.keys()) {
        const schema = props.get(name)?.left;
        if (schema && !schema.ref && !schema.description) {
          out.push(createValidationError(severity, this.id(), `property "${name}" has no description`, schema.getRootNode()));
        }
      }
    }
    return out;
  }
}

registerRule(new OperationsAndProperties());
