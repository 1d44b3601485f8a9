"""Call harness of `make sdk-check TARGET=python`: drives one generated SDK (<sdk>/src) through
the calls of a plan against the scripted fake server at FAKE_URL
(support/testing/scripted_server.h), and checks what the server saw and what the SDK gave.

    FAKE_URL=... python3 harness.py <sdk folder> <plan.json>

A plan has the form of the TypeScript harness's (bench/sdk_check/typescript/harness.mjs), read
the Python way:
  "args"      the method's keyword arguments as one object (the first element when it is a
              list); each value is converted to the type the method's annotation names: models
              through their from_json converters (their keys are the JSON names), {"$date": text}
              to a datetime, {"$bytes": text} to bytes, {"$file": [name, text]} to a multipart
              file tuple, {"$url": path} to that path on the fake server. Keys are matched to the
              keywords with case and separators ignored. The plans of this folder are the
              TypeScript ones with their arguments written for the Python SDK.
  "options"   SDK keywords for this call's client, merged over the plan's ("serverURL" and the
              other camel-case names are matched the same way).
  "expect"    as for the TypeScript harness: "requests", "result", "dates", "error" ({"status",
              "typed"}), "pages", "refused".
Prints one line per call, "call <name>: ok", "call <name>: FAIL <reason>" or "call <name>: absent",
then "calls=C calls_ok=K"; exits 0 whether or not calls failed (the driver counts them).

With MOCK_URL (instead of FAKE_URL) the calls go to the generated mock server of the same
document: each call the plan expects a success of is made with its arguments and passes when the
SDK returns (it decoded the 2xx answer into its declared type); the other calls are skipped ("call
<name>: skipped") and not counted. A request sent without credentials gets a bearer token.
"""

import datetime
import decimal
import importlib
import inspect
import json
import os
import re
import sys
import time
import urllib.parse
import urllib.request


def squash(text):
    return re.sub(r"[^a-z0-9]", "", str(text).lower())


def control(base, path, body=None):
    data = None if body is None else json.dumps(body).encode("utf-8")
    request = urllib.request.Request(base + path, data=data, method="GET" if body is None else "POST")
    with urllib.request.urlopen(request, timeout=30) as response:
        return json.loads(response.read().decode("utf-8"))


class Package:
    """The generated package: its SDK class, runtime and error types."""

    def __init__(self, sdk_dir):
        src = os.path.join(sdk_dir, "src")
        names = [n for n in sorted(os.listdir(src)) if os.path.isfile(os.path.join(src, n, "__init__.py"))]
        if not names:
            raise RuntimeError("no package below " + src)
        sys.path.insert(0, src)
        self.name = names[0]
        self.module = importlib.import_module(self.name)
        self.sdks = importlib.import_module(self.name + "._lib.sdks")
        self.errors = importlib.import_module(self.name + "._lib.errors")
        self.schemas = importlib.import_module(self.name + "._lib.schemas")
        self.sdk_class = None
        for value in vars(self.module).values():
            if inspect.isclass(value) and issubclass(value, self.sdks.ClientSDK) and value is not self.sdks.ClientSDK:
                self.sdk_class = value


def members(obj, pkg):
    """The public methods of an SDK object and its sub-SDK objects, breadth first."""
    level = [obj]
    seen = set()
    for _ in range(5):
        following = []
        for o in level:
            if id(o) in seen:
                continue
            seen.add(id(o))
            for name in dir(o):
                if name.startswith("_"):
                    continue
                try:
                    value = getattr(o, name)
                except Exception:
                    continue
                if isinstance(value, pkg.sdks.ClientSDK):
                    following.append(value)
                elif inspect.ismethod(value):
                    yield name, value
        level = following


def find_method(sdk, operation, pkg, suffix=""):
    candidates = operation if isinstance(operation, list) else [operation]
    for candidate in candidates:
        want = squash(candidate) + suffix
        for name, method in members(sdk, pkg):
            if squash(name) == want:
                return method
    return None


# ---- converting plan values to the types the annotations name


def split_args(text):
    """The top-level comma-separated parts of a subscript's text."""
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch in "[(":
            depth += 1
        elif ch in "])":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += ch
    if current.strip():
        parts.append(current.strip())
    return parts


def from_json_of(module):
    """The from_json converter of a model module."""
    for name, value in vars(module).items():
        if name.endswith("_from_json") and inspect.isfunction(value) and value.__module__ == module.__name__:
            return value
    return None


def as_json(value, base):
    """A plan value in its JSON form, for a model's from_json: {"$url": path} becomes that URL on
    the fake server, {"$date": text} its text."""
    if isinstance(value, dict):
        if len(value) == 1:
            key, inner = next(iter(value.items()))
            if key == "$url":
                return base + inner
            if key == "$date":
                return inner
        return {k: as_json(v, base) for k, v in value.items()}
    if isinstance(value, list):
        return [as_json(v, base) for v in value]
    return value


def convert(annotation, value, scope, base):
    """A plan value converted to the annotated type (`scope` resolves module aliases)."""
    text = annotation.strip().strip("'\"")
    if isinstance(value, dict) and len(value) == 1:
        key, inner = next(iter(value.items()))
        if key == "$url":
            return base + inner
        if key == "$bytes":
            return inner.encode("utf-8")
        if key == "$file":
            return (inner[0], inner[1].encode("utf-8"))
        if key == "$date":
            return datetime.datetime.fromisoformat(inner.replace("Z", "+00:00"))
    m = re.match(r"^[\w.]*(Union|Optional|List|Dict)\[(.*)\]$", text)
    if m:
        kind, inner = m.group(1), split_args(m.group(2))
        if kind in ("Union", "Optional"):
            if value is None:
                return None
            problems = []
            for option in inner:
                if option.endswith("Unset") or option == "None":
                    continue
                try:
                    return convert(option, value, scope, base)
                except Exception as err:  # the next member may fit
                    problems.append(str(err))
            raise ValueError(f"{value!r} fits none of {text}: {problems}")
        if kind == "List":
            return [convert(inner[0], v, scope, base) for v in value]
        return {k: convert(inner[-1], v, scope, base) for k, v in value.items()}
    if text.startswith("_dt.datetime"):
        return datetime.datetime.fromisoformat(str(value).replace("Z", "+00:00"))
    if text.startswith("_dt.date"):
        return datetime.date.fromisoformat(value)
    if text.startswith("_dec.Decimal"):
        return decimal.Decimal(str(value))
    if text == "bytes":
        return value.encode("utf-8") if isinstance(value, str) else value
    if text == "float" and isinstance(value, int):
        return float(value)
    m = re.match(r"^(_\w+)\.(\w+)$", text)
    if m and m.group(1) in scope:
        module = scope[m.group(1)]
        if inspect.ismodule(module) and getattr(module, "__name__", "").split(".")[1:2] == ["models"]:
            decode = from_json_of(module)
            if decode is None:
                raise ValueError("no converter in " + module.__name__)
            return decode(as_json(value, base))
    return value


def keyword_args(method, args, base):
    given = args[0] if isinstance(args, list) and args else args if isinstance(args, dict) else {}
    signature = inspect.signature(method)
    scope = method.__func__.__globals__
    by_squash = {squash(name): p for name, p in signature.parameters.items()}
    takes = [n for n in signature.parameters if n not in ("security", "options")]
    # A method whose request is its body alone takes it as `request`: the plan's object is the body.
    if takes == ["request"] and "request" not in given:
        return {"request": convert(str(signature.parameters["request"].annotation), given, scope, base)}
    out = {}
    for key, value in given.items():
        p = by_squash.get(squash(key)) or by_squash.get(squash(key) + "param")
        if p is None:
            raise ValueError(f"the method takes no argument {key} (it takes {', '.join(signature.parameters)})")
        out[p.name] = convert(str(p.annotation), value, scope, base)
    return out


def sdk_keywords(pkg, options, base):
    init = inspect.signature(pkg.sdk_class.__init__)
    by_squash = {squash(name): name for name in init.parameters}
    out = {}
    for key, value in options.items():
        name = by_squash.get(squash(key))
        if name is None:
            continue
        if name == "security" and isinstance(value, dict):
            annotation = str(init.parameters[name].annotation)
            scope = sys.modules[pkg.sdk_class.__module__].__dict__
            value = convert(split_args(re.match(r"^.*?Union\[(.*)\]$", annotation).group(1))[0], value, scope, base)
        out[name] = value
    return out


# ---- checking what was seen and given


def plain(value, pkg, depth=0):
    if depth > 10:
        return value
    if hasattr(type(value), "_to_json"):
        return value._to_json()
    if isinstance(value, (datetime.datetime, datetime.date)):
        return value.isoformat()
    if isinstance(value, decimal.Decimal):
        return float(value)
    if isinstance(value, list):
        return [plain(v, pkg, depth + 1) for v in value]
    if isinstance(value, dict):
        return {k: plain(v, pkg, depth + 1) for k, v in value.items()}
    if hasattr(value, "value") and hasattr(type(value), "__members__"):
        return value.value
    return value


def is_subset(want, have):
    if not isinstance(want, (dict, list)):
        return want == have or (isinstance(have, (int, float)) and not isinstance(have, bool) and str(have) == str(want))
    if isinstance(want, list):
        return isinstance(have, list) and len(have) >= len(want) and all(is_subset(w, h) for w, h in zip(want, have))
    return isinstance(have, dict) and all(k in have and is_subset(w, have[k]) for k, w in want.items())


def holds_somewhere(want, have, depth=0):
    if is_subset(want, have):
        return True
    if depth > 3:
        return False
    values = have.values() if isinstance(have, dict) else have if isinstance(have, list) else []
    return any(holds_somewhere(want, v, depth + 1) for v in values)


def find_key(have, key, depth=0):
    if depth > 5:
        return None
    if isinstance(have, dict):
        if key in have:
            return have[key]
        values = list(have.values())
    elif isinstance(have, list):
        values = have
    elif hasattr(have, "__dataclass_fields__"):
        for name in have.__dataclass_fields__:
            if squash(name) == squash(key):
                return getattr(have, name)
        values = [getattr(have, n) for n in have.__dataclass_fields__]
    else:
        return None
    for v in values:
        found = find_key(v, key, depth + 1)
        if found is not None:
            return found
    return None


def check_request(want, got, i):
    where = f"request {i + 1}"
    if got is None:
        return f"{where}: not sent"
    url = urllib.parse.urlsplit("http://fake" + got["target"])
    query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
    if want.get("method") and want["method"].upper() != got["method"]:
        return f"{where}: method {got['method']}, want {want['method']}"
    if want.get("path") and want["path"] != urllib.parse.unquote(url.path) and want["path"] != url.path:
        return f"{where}: path {url.path}, want {want['path']}"
    for name, value in (want.get("query") or {}).items():
        have = query.get(name, [])
        expected = [str(v) for v in value] if isinstance(value, list) else [] if value is None else [str(value)]
        if have != expected:
            return f"{where}: query {name}={have}, want {expected} ({got['target']})"
    if "rawQuery" in want and url.query != want["rawQuery"]:
        return f"{where}: query ?{url.query}, want ?{want['rawQuery']}"
    for name, value in (want.get("headers") or {}).items():
        have = got["headers"].get(name)
        if value is None:
            bad = have is not None
        elif isinstance(value, str) and value.startswith("~"):
            bad = not re.search(value[1:], have or "")
        else:
            bad = have != value
        if bad:
            return f"{where}: header {name}={have!r}, want {value!r}"
    if "json" in want:
        try:
            parsed = json.loads(got["body"])
        except ValueError:
            return f"{where}: body is not JSON: {got['body'][:200]}"
        if not is_subset(want["json"], parsed):
            return f"{where}: body {got['body'][:300]}, want {json.dumps(want['json'])}"
    raw = got.get("body", "") + "\n".join(f"{p.get('name')} {p.get('fileName')} {p.get('content')}" for p in got.get("parts", []))
    for text in want.get("bodyIncludes") or []:
        if text not in raw:
            return f"{where}: body lacks {text!r}"
    return None


DEAD_URL = "http://127.0.0.1:9"


def run_call(call, plan, pkg, base):
    expect = call.get("expect") or {}
    if "refused" in expect:
        sdk = pkg.sdk_class(server_url=base)
        found = find_method(sdk, call["operation"], pkg) or find_method(sdk, call["operation"], pkg, "pages")
        return "the SDK has a method for the operation the plan expects refused" if found else "absent"
    if call.get("server") == "dead":
        # A closed port of the loopback address: the call must fail at once, without retrying.
        options = dict(plan.get("options") or {})
        options.update(call.get("options") or {})
        options["serverURL"] = DEAD_URL
        sdk = pkg.sdk_class(**sdk_keywords(pkg, options, base))
        method = find_method(sdk, call["operation"], pkg)
        if method is None:
            return f"no method for operation {call['operation']}"
        limit = expect.get("failsWithinMs", 5000)
        started = time.monotonic()
        try:
            method(**keyword_args(method, call.get("args") or {}, base))
        except Exception as err:  # any failure without a response passes
            ms = (time.monotonic() - started) * 1000
            if isinstance(err, pkg.errors.SDKError) and getattr(err, "status_code", 0):
                return f"an SDKError of status {err.status_code} from a dead server"
            return f"failed after {ms:.0f} ms, want within {limit} ms" if ms > limit else None
        return "no error from a dead server"
    control(base, "/__reset", {})
    control(base, "/__script", call.get("replies") or [])
    options = {"serverURL": base + plan.get("basePath", "")}
    options.update(plan.get("options") or {})
    options.update(call.get("options") or {})
    sdk = pkg.sdk_class(**sdk_keywords(pkg, options, base))
    method = None
    if "pages" in expect:
        method = find_method(sdk, call["operation"], pkg, "pages")
    method = method or find_method(sdk, call["operation"], pkg)
    if method is None:
        return f"no method for operation {call['operation']}"
    result = None
    error = None
    try:
        result = method(**keyword_args(method, call.get("args") or {}, base))
        if "pages" in expect:
            pages = 0
            for _ in result:
                pages += 1
                if pages > expect["pages"] + 5:
                    break
            if pages != expect["pages"]:
                return f"{pages} pages, want {expect['pages']}"
    except Exception as err:  # the plan says whether an error is expected
        error = err
    requests = control(base, "/__requests")
    if "error" in expect:
        if error is None:
            return f"no error, want status {expect['error']['status']}"
        if not isinstance(error, pkg.errors.SDKError):
            return f"error {type(error).__name__}: {error}, want an SDKError"
        if error.status_code != expect["error"]["status"]:
            return f"error status {error.status_code}, want {expect['error']['status']}"
        if expect["error"].get("typed") and type(error) is pkg.errors.SDKError:
            return "a plain SDKError, want a typed error"
    elif error is not None:
        return f"raised {type(error).__name__}: {error}"
    wanted = expect.get("requests")
    if wanted is not None and len(requests) != len(wanted):
        return f"{len(requests)} requests, want {len(wanted)}: " + ", ".join(r["method"] + " " + r["target"] for r in requests)
    for i, want in enumerate(wanted or []):
        problem = check_request(want, requests[i] if i < len(requests) else None, i)
        if problem:
            return problem
    if "result" in expect:
        value = result
        if hasattr(value, "iter_bytes") and hasattr(value, "read"):
            value = json.loads(value.read())
        if not holds_somewhere(expect["result"], plain(value, pkg)):
            return f"result {json.dumps(plain(value, pkg), default=str)[:300]} lacks {json.dumps(expect['result'])}"
    for key in expect.get("dates") or []:
        v = find_key(result, key)
        if not isinstance(v, (datetime.datetime, datetime.date)):
            return f"result {key} is {type(v).__name__}, want a datetime"
    return None


def run_mock_call(call, plan, pkg, base):
    """A call against the mock server: made when the plan expects it to succeed; passes when the
    SDK returns (it decoded the 2xx answer into its declared type)."""
    expect = call.get("expect") or {}
    replies = call.get("replies") or []
    if "refused" in expect or call.get("server") == "dead" or "error" in expect or expect.get("cancelled") or call.get("cancelAfterMs"):
        return "skipped"
    if replies and not 200 <= int(replies[0].get("status", 200)) <= 299:
        return "skipped"
    options = dict(plan.get("options") or {})
    options.update(call.get("options") or {})
    options["serverURL"] = base + plan.get("basePath", "")
    sdk = pkg.sdk_class(**sdk_keywords(pkg, options, base))
    method = find_method(sdk, call["operation"], pkg)
    if method is None:
        return f"no method for operation {call['operation']}"
    try:
        result = method(**keyword_args(method, call.get("args") or {}, base))
        if hasattr(result, "iter_bytes") and hasattr(result, "read"):
            result.read()
    except Exception as err:  # the call failed against the server
        return f"raised {type(err).__name__}: {err}"
    return None


def with_credentials():
    """Requests sent without credentials get a bearer token (the mock mode)."""
    import httpx  # the SDK's own HTTP client

    send = httpx.Client.send

    def send_with_credentials(self, request, *args, **kwargs):
        if "authorization" not in request.headers:
            request.headers["Authorization"] = "Bearer mock-token"
        return send(self, request, *args, **kwargs)

    httpx.Client.send = send_with_credentials


def main():
    mock = os.environ.get("MOCK_URL")
    if len(sys.argv) != 3 or not (os.environ.get("FAKE_URL") or mock):
        print("usage: FAKE_URL=... python3 harness.py <sdk folder> <plan.json> (or MOCK_URL=...)", file=sys.stderr)
        return 2
    base = mock or os.environ["FAKE_URL"]
    if mock:
        with_credentials()
    with open(sys.argv[2], encoding="utf-8") as f:
        plan = json.load(f)
    pkg = Package(sys.argv[1])
    calls = plan.get("calls") or []
    ok = 0
    counted = 0
    for call in calls:
        if pkg.sdk_class is None:
            problem = "the package exports no SDK class"
        else:
            try:
                problem = run_mock_call(call, plan, pkg, base) if mock else run_call(call, plan, pkg, base)
            except Exception as err:  # reported as the call's failure
                problem = f"harness: {type(err).__name__}: {err}"
        if problem != "skipped":
            counted += 1
        if problem == "skipped":
            print(f"call {call['name']}: skipped")
        elif problem == "absent":
            print(f"call {call['name']}: absent")
        elif problem:
            print(f"call {call['name']}: FAIL {problem}")
        else:
            ok += 1
            print(f"call {call['name']}: ok")
    print(f"calls={counted} calls_ok={ok}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
