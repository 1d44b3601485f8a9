// Security helpers every target's operations script shares.

/** The parts of one HTTP basic or OAuth2 client-credentials scheme whose fields stand apart. */
interface SchemeParts {
  kind: string; // the scheme's sub-type: "basic" or "client_credentials"
  values: Record<string, string>;
}

/**
 * Files a scheme field under its scheme when it is one part of an HTTP basic or OAuth2
 * client-credentials scheme standing as a field of its own: `a` is the field's security
 * annotation, `fieldType` its type, `key` its JSON key. The first part of a scheme pushes
 * "$scheme:<scheme key>" onto `out`, where the caller later puts the joined input. Returns the
 * scheme's entry and the part's name ("username", "password", "clientID", "clientSecret",
 * "tokenURL" or "scopes"), or null when the field is a whole scheme input by itself.
 */
function schemeFieldPart(a: any, fieldType: any, key: string, parts: Map<string, SchemeParts>, out: string[]):
    { entry: SchemeParts; part: string } | null {
  const sub = a ? String(a.SubType || "") : "";
  const composite = a && !(fieldType && fieldType.Fields) &&
    ((String(a.SecType) === "http" && sub === "basic") || (String(a.SecType) === "oauth2" && sub === "client_credentials"));
  if (!composite) return null;
  const schemeKey = String(a.SchemeKey || sub);
  let entry = parts.get(schemeKey);
  if (entry === undefined) {
    entry = { kind: sub, values: {} };
    parts.set(schemeKey, entry);
    out.push("$scheme:" + schemeKey);
  }
  const label = (String(a.FieldName || "") + " " + key).toLowerCase();
  const part = /pass/.test(label) ? "password" : /secret/.test(label) ? "clientSecret" : /token/.test(label) ? "tokenURL"
    : /client/.test(label) ? "clientID" : /scope/.test(label) ? "scopes" : "username";
  return { entry, part };
}
