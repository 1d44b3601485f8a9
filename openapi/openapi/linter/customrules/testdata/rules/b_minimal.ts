import { Rule, registerRule } from "@vantorel-api/openapi-linter-types";

class Minimal extends Rule {
  id() { return "custom-minimal"; }
  category() { return "semantic"; }
  description() { return "minimal"; }
  summary() { return "minimal"; }
  run() { return []; }
}
registerRule(new Minimal());
