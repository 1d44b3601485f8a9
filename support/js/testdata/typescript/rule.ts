import { Rule, registerRule, createValidationError } from "@vantorel-api/openapi-linter-types";

interface Finding {
  message: string;
}

class NoTodo extends Rule {
  id(): string {
    return "custom-no-todo";
  }
  category(): string {
    return "style";
  }
  description(): string {
    return "Descriptions must not say TODO";
  }
  summary(): string {
    return "no TODO";
  }
  run(ctx: unknown, docInfo: { document: unknown }, config: unknown): Finding[] {
    if (!docInfo.document) {
      throw new Error("no document");
    }
    return [createValidationError("warning", this.id(), "TODO found", null)];
  }
}

registerRule(new NoTodo());
