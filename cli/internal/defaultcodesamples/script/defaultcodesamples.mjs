// Default code samples: one plain HTTP request sample per operation of an OpenAPI document (or a
// Postman collection), in the language asked for, written to standard output as an Overlay
// document that adds `x-codeSamples` to each operation.
//
//   node defaultcodesamples.js -s petstore.yaml -l shell > overlay.json
//
// Bundled with its packages into one file at build time and embedded in the CLI.
import { readFileSync, existsSync } from 'node:fs';
import { HTTPSnippet } from '@readme/httpsnippet';
import postmanToOpenApi from '@readme/postman-to-openapi';
import $RefParser from '@apidevtools/json-schema-ref-parser';
import YAML from 'yaml';

// key → [snippet target, snippet client, the `lang` written]
const LANGUAGES = {
  c: ['c', 'libcurl', 'text/x-csrc'],
  clojure: ['clojure', 'clj_http', 'clojure'],
  cplusplus: ['c', 'libcurl', 'text/x-c++src'],
  csharp: ['csharp', 'restsharp', 'text/x-csharp'],
  http: ['http', 'http1.1', 'http'],
  go: ['go', 'native', 'go'],
  java: ['java', 'okhttp', 'java'],
  javascript: ['javascript', 'fetch', 'javascript'],
  json: ['json', 'native', 'json'],
  kotlin: ['kotlin', 'okhttp', 'java'],
  node: ['node', 'fetch', 'javascript'],
  objectivec: ['objc', 'nsurlsession', 'objectivec'],
  ocaml: ['ocaml', 'cohttp', 'ocaml'],
  php: ['php', 'guzzle', 'php'],
  powershell: ['powershell', 'webrequest', 'powershell'],
  python: ['python', 'requests', 'python'],
  r: ['r', 'httr', 'r'],
  ruby: ['ruby', 'native', 'ruby'],
  shell: ['shell', 'curl', 'shell'],
  swift: ['swift', 'urlsession', 'swift'],
};

const METHODS = ['get', 'put', 'post', 'delete', 'options', 'head', 'patch', 'trace'];

function fail(message) {
  process.stderr.write(message + '\n');
  process.exit(1);
}

function parseArgs(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const eq = a.indexOf('=');
    const name = eq > 0 ? a.slice(0, eq) : a;
    const value = () => (eq > 0 ? a.slice(eq + 1) : argv[++i]);
    if (name === '-s' || name === '--schema') out.schema = value();
    else if (name === '-l' || name === '--language') out.language = value();
  }
  return out;
}

async function readDocument(schema) {
  let text;
  if (schema.startsWith('http://') || schema.startsWith('https://')) {
    const res = await fetch(schema);
    if (!res.ok) throw new Error(`GET ${schema}: ${res.status} ${res.statusText}`);
    text = await res.text();
  } else {
    if (!existsSync(schema)) fail('File does not exist: ' + schema);
    text = readFileSync(schema, 'utf8');
  }
  let doc = YAML.parse(text);
  if (doc && doc.info && typeof doc.info.schema === 'string' && doc.info.schema.includes('getpostman.com')) {
    doc = YAML.parse(await postmanToOpenApi(JSON.stringify(doc), undefined, {}));
  }
  if (!doc || typeof doc !== 'object') throw new Error('the document is not an object');
  return await $RefParser.dereference(doc);
}

function placeholder(key) {
  return 'MY_' + key.replace(/[^A-Za-z0-9]/g, '_').toUpperCase();
}

function baseURL(doc) {
  const server = Array.isArray(doc.servers) && doc.servers[0] && doc.servers[0].url;
  if (server) return server.replace(/\/$/, '');
  if (doc.host) return (Array.isArray(doc.schemes) && doc.schemes[0] ? doc.schemes[0] : 'https') + '://' + doc.host + (doc.basePath || '').replace(/\/$/, '');
  return 'https://api.example.com';
}

class Skip extends Error {}

function buildRequest(doc, path, pathItem, method, op) {
  if (op['x-example-groups'] || op.exampleGroups) throw new Skip('Multiple example groups are not supported');
  const har = { method: method.toUpperCase(), url: '', headers: [], queryString: [], cookies: [], httpVersion: 'HTTP/1.1' };
  let url = path;
  const params = [...(pathItem.parameters || []), ...(op.parameters || [])];
  for (const p of params) {
    if (!p || typeof p !== 'object') continue;
    if (p.examples && typeof p.examples === 'object' && Object.keys(p.examples).length > 0) {
      throw new Skip('Multiple parameter examples are not supported');
    }
    const example = p.example !== undefined ? p.example : p.schema && p.schema.example;
    if (example === undefined) continue;
    const value = typeof example === 'string' ? example : JSON.stringify(example);
    if (p.in === 'path') url = url.split('{' + p.name + '}').join(encodeURIComponent(value));
    else if (p.in === 'query') har.queryString.push({ name: p.name, value });
    else if (p.in === 'header') har.headers.push({ name: p.name, value });
    else if (p.in === 'cookie') har.cookies.push({ name: p.name, value });
  }
  const body = op.requestBody && op.requestBody.content;
  if (body) {
    const sets = Object.entries(body).filter(([, m]) => m && (m.example !== undefined || (m.examples && Object.keys(m.examples).length)));
    if (sets.length > 1) throw new Skip('Multiple requestBodyExamples are not supported');
    if (sets.length === 1) {
      const [mediaType, media] = sets[0];
      let example = media.example;
      if (example === undefined) {
        const all = Object.values(media.examples);
        if (all.length > 1) throw new Skip('Multiple requestBodyExamples[0].examples are not supported');
        example = all[0] && typeof all[0] === 'object' && 'value' in all[0] ? all[0].value : all[0];
      }
      har.headers.push({ name: 'Content-Type', value: mediaType });
      har.postData = { mimeType: mediaType, text: typeof example === 'string' ? example : JSON.stringify(example) };
    }
  }
  const schemes = (doc.components && doc.components.securitySchemes) || doc.securityDefinitions || {};
  const security = op.security !== undefined ? op.security : doc.security || [];
  const requirement = security.find((r) => r && Object.keys(r).length > 0) || {};
  for (const key of Object.keys(requirement)) {
    const scheme = schemes[key];
    if (!scheme) continue;
    const value = placeholder(key);
    if (scheme.type === 'apiKey') {
      if (scheme.in === 'query') har.queryString.push({ name: scheme.name, value });
      else if (scheme.in === 'cookie') har.cookies.push({ name: scheme.name, value });
      else har.headers.push({ name: scheme.name, value });
    } else if (scheme.type === 'http' && String(scheme.scheme).toLowerCase() === 'basic') {
      har.headers.push({ name: 'Authorization', value: 'Basic ' + value });
    } else if (scheme.type === 'basic') {
      har.headers.push({ name: 'Authorization', value: 'Basic ' + value });
    } else {
      har.headers.push({ name: 'Authorization', value: 'Bearer ' + value });
    }
  }
  har.url = baseURL(doc) + url;
  return har;
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  if (!args.schema) fail('Please provide a schema file');
  if (!args.language) fail('Please provide a language');
  const lang = LANGUAGES[args.language];
  if (!lang) fail('Language not supported: ' + args.language + '. Supported languages: ' + Object.keys(LANGUAGES).join(', '));
  let doc;
  try {
    doc = await readDocument(args.schema);
  } catch (err) {
    fail(String(err && err.message ? err.message : err));
  }
  const actions = [];
  for (const [path, pathItem] of Object.entries(doc.paths || {})) {
    if (path.startsWith('x-') || !pathItem || typeof pathItem !== 'object') continue;
    for (const [method, op] of Object.entries(pathItem)) {
      if (!METHODS.includes(method) || !op || typeof op !== 'object') continue;
      const target = `$["paths"]["${path}"]["${method}"]`;
      try {
        const har = buildRequest(doc, path, pathItem, method, op);
        const code = new HTTPSnippet(har).convert(lang[0], lang[1]);
        const source = Array.isArray(code) ? code[0] : code;
        if (!source) throw new Skip('Could not generate code snippet');
        actions.push({ target, update: { 'x-codeSamples': [{ lang: lang[2], source }] } });
      } catch (err) {
        const reason = err instanceof Skip ? err.message : 'Could not generate code snippet';
        process.stderr.write('Error generating code sample for ' + target + ': ' + reason);
      }
    }
  }
  const overlay = { overlay: '1.0.0', info: { title: 'Code Samples', version: '0.0.0' }, actions };
  process.stdout.write(JSON.stringify(overlay, null, 2));
}

main().catch((err) => fail(String(err && err.message ? err.message : err)));
