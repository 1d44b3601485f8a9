// A script of the kind the templates run: helpers that turn operations into code text.
interface Field { name: string; type: string; optional?: boolean; doc?: string; }
interface Operation { id: string; method: "get" | "post" | "put" | "delete"; path: string; params: Field[]; body?: Field[]; }
type Writer = (line: string) => void;

export enum Casing { Camel, Pascal, Snake }

function words(text: string): string[] {
  return text.split(/[^A-Za-z0-9]+/).filter((w) => w.length > 0);
}

export function toCase(text: string, casing: Casing): string {
  const parts = words(text);
  switch (casing) {
    case Casing.Camel:
      return parts.map((w, i) => (i === 0 ? w.toLowerCase() : w[0].toUpperCase() + w.slice(1).toLowerCase())).join("");
    case Casing.Pascal:
      return parts.map((w) => w[0].toUpperCase() + w.slice(1).toLowerCase()).join("");
    default:
      return parts.map((w) => w.toLowerCase()).join("_");
  }
}

export class Renderer0 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field0(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation0(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export class Renderer1 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field1(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation1(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export class Renderer2 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field2(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation2(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export class Renderer3 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field3(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation3(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export class Renderer4 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field4(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation4(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export class Renderer5 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field5(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation5(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export class Renderer6 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field6(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation6(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export class Renderer7 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field7(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation7(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export class Renderer8 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field8(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation8(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export class Renderer9 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field9(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation9(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export class Renderer10 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field10(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation10(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export class Renderer11 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field11(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation11(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export class Renderer12 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field12(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation12(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export class Renderer13 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field13(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation13(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export class Renderer14 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field14(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation14(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export class Renderer15 {
  private lines: string[] = [];
  constructor(private readonly indent: string = "  ", private depth = 0) {}
  write: Writer = (line: string) => {
    this.lines.push(`${this.indent.repeat(this.depth)}${line}`);
  };
  field15(f: Field): string {
    const opt = f.optional ? "?" : "";
    const doc = f.doc ? `/** ${f.doc} */ ` : "";
    return `${doc}${toCase(f.name, Casing.Camel)}${opt}: ${f.type};`;
  }
  operation15(op: Operation): string {
    const name = toCase(op.id, Casing.Camel);
    const params = op.params.map((p) => `${toCase(p.name, Casing.Camel)}${p.optional ? "?" : ""}: ${p.type}`).join(", ");
    this.write(`async ${name}(${params}): Promise<Response> {`);
    this.depth++;
    this.write(`const url = \`${op.path.replace(/{(\w+)}/g, (_, n: string) => "${" + toCase(n, Casing.Camel) + "}")}\`;`);
    if (op.body?.length) {
      this.write(`const body = { ${op.body.map((b) => toCase(b.name, Casing.Camel)).join(", ")} };`);
    }
    this.write(`return this.client.request("${op.method.toUpperCase()}", url${op.body ? ", body" : ""});`);
    this.depth--;
    this.write("}");
    return this.lines.join("\n");
  }
}

export function renderAll(ops: Operation[]): string {
  const r = new Renderer0();
  return ops.map((op) => r.operation0(op)).join("\n\n");
}
