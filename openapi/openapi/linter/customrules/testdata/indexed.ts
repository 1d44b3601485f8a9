import { Rule, registerRule, createValidationError } from "@vantorel-api/openapi-linter-types";

// Operation ids in lower camel case and described properties, through the index; findings
// point at the objects' nodes.
class Indexed extends Rule {
  id(): string { return "custom-indexed"; }
  category(): string { return "style"; }
  description(): string { return "Operation ids are lower camel case and properties are described"; }
  summary(): string { return "indexed"; }
  run(ctx: any, docInfo: any, config: any): unknown[] {
    const out: unknown[] = [];
    const index = docInfo.index;
    for (const entry of index.operations) {
      const id: string = entry.node.operationID ?? "";
      if (!/^[a-z][a-zA-Z0-9]*$/.test(id)) {
        out.push(createValidationError("warning", this.id(), `${entry.location}: operationId "${id}"`,
                                       entry.node.getRootNode()));
      }
    }
    for (const entry of index.getAllSchemas()) {
      const props = entry.node.left?.properties;
      if (!props) continue;
      for (const name of props.keys()) {
        const schema = props.get(name)?.left;
        if (schema && !schema.description) {
          out.push(createValidationError("hint", this.id(), `${entry.location}: property ${name}`, schema.getRootNode()));
        }
      }
    }
    // A node's own fields: the value of the first key of the document.
    const root = docInfo.document.getRootNode();
    const first = root.kind === 1 ? root.content[0].content[0] : root.content[0];
    out.push(createValidationError("hint", this.id(), `first key ${first.value} at ${first.line}`, first));
    return out;
  }
}

let kept: any = null;

// Keeps what it was given for the next run.
class KeepsTheIndex extends Rule {
  id(): string { return "custom-keeps-index"; }
  category(): string { return "style"; }
  description(): string { return "keeps the index"; }
  summary(): string { return "keeps"; }
  run(ctx: any, docInfo: any, config: any): unknown[] {
    if (kept === null) {
      kept = { index: docInfo.index, node: docInfo.index.operations[0].node.getRootNode() };
      return [];
    }
    const out: string[] = [];
    for (const touch of [() => kept.index.getAllSchemas(), () => kept.node.value]) {
      try {
        touch();
        out.push("reached");
      } catch (e) {
        out.push(String(e));
      }
    }
    return [createValidationError("hint", this.id(), out.join(" | "), null)];
  }
}

registerRule(new Indexed());
registerRule(new KeepsTheIndex());
