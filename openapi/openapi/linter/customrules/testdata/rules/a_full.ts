import { Rule, registerRule, createValidationError } from "@vantorel-api/openapi-linter-types";

class OperationIds extends Rule {
  id(): string { return "custom-operation-ids"; }
  category(): string { return "style"; }
  description(): string { return "Operation ids are lower camel case"; }
  summary(): string { return "camel ids"; }
  link(): string { return "https://example.test/rules/operation-ids"; }
  defaultSeverity(): string { return "hint"; }
  versions(): unknown { return [3.1, "3.0"]; }
  run(ctx: any, docInfo: any, config: any): unknown[] {
    const out: unknown[] = [];
    const paths = docInfo.document.paths;
    out.push(createValidationError(config.getSeverity("hint"), this.id(), "saw " + docInfo.location, null));
    return out;
  }
}

registerRule(new OperationIds());
