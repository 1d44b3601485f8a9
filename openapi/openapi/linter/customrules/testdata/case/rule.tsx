import { Rule, registerRule } from "@vantorel-api/openapi-linter-types";
class Upper extends Rule {
  id() { return "custom-upper"; }
  category() { return "style"; }
  description() { return "d"; }
  summary() { return "s"; }
  run() { return []; }
}
registerRule(new Upper());
