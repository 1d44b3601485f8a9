// The bench's custom rule for Redocly (see rule.ts): operation ids in lower camel case, schema
// properties with descriptions.
const camel = /^[a-z][a-zA-Z0-9]*$/;

function OperationsAndProperties() {
  return {
    Operation(op, ctx) {
      const id = typeof op.operationId === "string" ? op.operationId : "";
      if (!camel.test(id)) ctx.report({ message: `operationId "${id}" is not lower camel case`, location: ctx.location });
    },
    Schema(schema, ctx) {
      const props = schema && schema.properties;
      if (!props || typeof props !== "object") return;
      for (const [name, prop] of Object.entries(props)) {
        if (prop && typeof prop === "object" && !prop.$ref && !prop.description) {
          ctx.report({ message: `property "${name}" has no description`, location: ctx.location.child(["properties", name]) });
        }
      }
    },
  };
}

module.exports = {
  id: "bench",
  rules: { oas3: { "operations-and-properties": OperationsAndProperties } },
};
