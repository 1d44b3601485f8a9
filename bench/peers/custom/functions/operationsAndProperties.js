// The bench's custom rule for Spectral (see ../rule.ts): operation ids in lower camel case,
// schema properties with descriptions.
const camel = /^[a-z][a-zA-Z0-9]*$/;
const methods = new Set(["get", "put", "post", "delete", "options", "head", "patch", "trace"]);

module.exports = (doc) => {
  const results = [];
  const paths = doc && doc.paths;
  if (paths && typeof paths === "object") {
    for (const [path, item] of Object.entries(paths)) {
      if (!item || typeof item !== "object") continue;
      for (const [method, op] of Object.entries(item)) {
        if (!methods.has(method) || !op || typeof op !== "object") continue;
        const id = typeof op.operationId === "string" ? op.operationId : "";
        if (!camel.test(id)) {
          results.push({ message: `operationId "${id}" is not lower camel case`, path: ["paths", path, method] });
        }
      }
    }
  }
  // Every schema with properties, wherever it stands (components, parameters, media types...).
  const walk = (node, at) => {
    if (Array.isArray(node)) {
      node.forEach((v, i) => walk(v, at.concat(i)));
      return;
    }
    if (!node || typeof node !== "object") return;
    const props = node.properties;
    if (props && typeof props === "object" && !Array.isArray(props)) {
      for (const [name, schema] of Object.entries(props)) {
        if (schema && typeof schema === "object" && !schema.$ref && !schema.description) {
          results.push({ message: `property "${name}" has no description`, path: at.concat("properties", name) });
        }
      }
    }
    for (const [k, v] of Object.entries(node)) {
      if (k !== "example" && k !== "examples") walk(v, at.concat(k));
    }
  };
  walk(doc, []);
  return results;
};
