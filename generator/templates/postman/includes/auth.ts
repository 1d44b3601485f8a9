// Authentication as the security model gives it: the schemes of the first alternative of an
// operation's (or the API's) security, each reading collection variables that hold the
// credentials. The collection's own authentication is the API's; a request whose operation
// asks for other schemes carries its own, and a request of an operation without security says
// "noauth".
//
// One scheme of an alternative becomes the request's authentication; API keys beside it travel
// as the headers, query parameters or cookies they name.

require("includes/values.ts");

interface PmScheme {
  key: string;     // the scheme's key in the document
  kind: string;    // "apiKey", "basic", "bearer", "oauth2", "oauth2:client_credentials"
  where: string;   // for API keys: "header", "query" or "cookie"
  name: string;    // for API keys: the header, query parameter or cookie name
  tokenURL: string;
  scopes: string[];
}

/** The security annotation of a field, or null. */
function pmSecurityAnnotation(f: any): any {
  return pmAnnotation(f, (a) => a.SecType !== undefined && a.SchemeKey !== undefined);
}

/** One scheme from its field of a security class. */
function pmSchemeOf(f: any, a: any, oauth2: any): PmScheme | null {
  const sec = String(a.SecType || "");
  const sub = String(a.SubType || "");
  const key = String(a.SchemeKey || f.OriginalName || f.Name);
  const scheme: PmScheme = { key, kind: "", where: "", name: "", tokenURL: "", scopes: [] };
  if (sec === "apiKey") {
    scheme.kind = "apiKey";
    scheme.where = sub === "query" || sub === "cookie" ? sub : "header";
    scheme.name = String(a.FieldName || f.OriginalName || f.Name);
  } else if (sec === "http" && (sub === "basic" || sub === "custom")) {
    scheme.kind = "basic";
  } else if (sec === "http") {
    scheme.kind = "bearer";
  } else if (sec === "oauth2" && sub === "client_credentials") {
    scheme.kind = "oauth2:client_credentials";
    const t: any = f.Type;
    for (const x of listOf(t && t.Fields ? (t.Fields as HostList<any>) : null)) {
      if (String(x.OriginalName || x.Name).toLowerCase() !== "tokenurl" || !x.Default) continue;
      const d: any = x.Default;
      scheme.tokenURL = String(d.Value !== undefined ? d.Value : d);
    }
    let flow: any = null;
    try {
      flow = oauth2 ? oauth2[key] : null;
    } catch (e) {
      flow = null;
    }
    if (flow) {
      const required = listOf(flow.RequiredScopes as HostList<string>).map(String);
      scheme.scopes = required.length > 0 ? required : listOf(flow.AvailableScopes as HostList<any>).map((s: any) => String(s.Name));
    }
  } else if (sec === "oauth2" || sec === "openIdConnect") {
    scheme.kind = "oauth2";
  } else {
    return null;
  }
  return scheme;
}

/**
 * The alternatives of a security class, each a list of schemes: an option field per
 * alternative, else schemes that all apply together (composite), else one alternative per scheme.
 */
function pmAlternatives(t: any, oauth2: any): PmScheme[][] {
  const out: PmScheme[][] = [];
  if (!t || !t.Fields) return out;
  const together: PmScheme[] = [];
  for (const f of listOf(t.Fields as HostList<any>)) {
    const a = pmSecurityAnnotation(f);
    if (!a) continue;
    if (a.Option === true) {
      const inner: any = f.Type;
      const schemes: PmScheme[] = [];
      for (const g of listOf(inner && inner.Fields ? (inner.Fields as HostList<any>) : null)) {
        const b = pmSecurityAnnotation(g);
        const s = b ? pmSchemeOf(g, b, oauth2) : null;
        if (s) schemes.push(s);
      }
      out.push(schemes);
      continue;
    }
    const s = pmSchemeOf(f, a, oauth2);
    if (!s) continue;
    if (a.Composite === true) together.push(s);
    else out.push([s]);
  }
  if (together.length > 0) out.unshift(together);
  return out;
}

/**
 * The schemes an operation's request sends: the first alternative of its own security, else of
 * the API's when the operation takes that; none for an operation without security.
 */
function pmOperationSchemes(op: any, main: any): PmScheme[] {
  const own: any = op.Security;
  const sec: any = own && own.Type ? own : op.GlobalSecurity && op.GlobalSecurity.Type ? op.GlobalSecurity : null;
  const oauth2: any = op.OAuth2Config || (main && main.SecurityConfig ? main.SecurityConfig.OAuth2Config : null);
  const alternatives = pmAlternatives(sec ? sec.Type : null, oauth2);
  return alternatives.length > 0 ? (alternatives[0] as PmScheme[]) : [];
}

/** The variables that hold a scheme's credentials: role to variable name. */
interface PmCredentialVars {
  [role: string]: string;
}

/**
 * The collection's authentication object of a list of schemes, and the headers, query
 * parameters and cookies of the API keys beside its main scheme. `vars` gives each scheme's
 * credential variables.
 */
function pmAuth(schemes: PmScheme[], vars: (s: PmScheme) => PmCredentialVars):
    { auth: any; headers: any[]; query: any[]; cookies: string[] } {
  const out = { auth: { type: "noauth" } as any, headers: [] as any[], query: [] as any[], cookies: [] as string[] };
  if (schemes.length === 0) return out;
  // The scheme that needs the client's own support goes first; API keys travel as they are.
  const main = schemes.find((s) => s.kind !== "apiKey" && s.kind !== "") ??
    schemes.find((s) => s.kind === "apiKey" && s.where !== "cookie" && (s.where !== "header" || pmIsToken(s.name))) ?? null;
  const param = (key: string, value: string) => ({ key, value, type: "string" });
  for (const s of schemes) {
    const v = vars(s);
    if (s !== main) {
      if (s.kind !== "apiKey") continue;
      const ref = "{{" + v.key + "}}";
      if (s.where === "header") {
        const h: any = { key: pmSent(s.name), value: ref };
        if (!pmIsToken(s.name)) {
          h.disabled = true;
          h.description = "Not sent: the name is no HTTP header name.";
        }
        out.headers.push(h);
      }
      else if (s.where === "query") out.query.push({ key: pmURLText(s.name), value: ref });
      else out.cookies.push(pmURLText(s.name) + "=" + ref);
      continue;
    }
    switch (s.kind) {
      case "apiKey":
        out.auth = { type: "apikey", apikey: [param("key", pmSent(s.name)), param("value", "{{" + v.key + "}}"), param("in", s.where)] };
        break;
      case "basic":
        out.auth = { type: "basic", basic: [param("username", "{{" + v.username + "}}"), param("password", "{{" + v.password + "}}")] };
        break;
      case "bearer":
      case "oauth2":
        out.auth = { type: "bearer", bearer: [param("token", "{{" + v.token + "}}")] };
        break;
      case "oauth2:client_credentials":
        out.auth = {
          type: "oauth2",
          oauth2: [
            param("grant_type", "client_credentials"),
            param("accessTokenUrl", pmSent(s.tokenURL)),
            param("clientId", "{{" + v.clientId + "}}"),
            param("clientSecret", "{{" + v.clientSecret + "}}"),
            param("scope", pmSent(s.scopes.join(" "))),
            param("client_authentication", "header"),
            param("accessToken", "{{" + v.token + "}}"),
            param("tokenType", "Bearer"),
            param("addTokenTo", "header"),
            param("headerPrefix", "Bearer"),
          ],
        };
        break;
    }
  }
  if (out.cookies.length > 0) out.headers.push({ key: "Cookie", value: out.cookies.join("; ") });
  return out;
}

/** A key of a list of schemes: a request whose key differs from the collection's has its own authentication. */
function pmSchemesKey(schemes: PmScheme[]): string {
  return schemes.map((s) => s.kind + ":" + s.key + ":" + s.where + ":" + s.name).join("|");
}
