import { Rule } from "@vantorel-api/openapi-linter-types";
registerRule(new Rule());
