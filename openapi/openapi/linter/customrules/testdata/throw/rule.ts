import { Rule, registerRule } from "@vantorel-api/openapi-linter-types";

interface Options {
  strict: boolean;
}

const options: Options = { strict: true };

class Thrower extends Rule {
  id(): string { return "custom-thrower"; }
  category(): string { return "style"; }
  description(): string { return "throws"; }
  summary(): string { return "throws"; }
  run(ctx: unknown, docInfo: unknown, config: unknown): unknown[] {
    if (options.strict) {
      const why: string = "thrown on purpose";
      throw new Error(why);
    }
    return [];
  }
}

registerRule(new Thrower());
