"""Checks of the Python SDK runtime (the package `pkg._lib`), run by python_runtime_test.cpp.

Every check prints its name; the script fails at the first one that does not hold.
"""

import datetime
import decimal
import sys

import httpx

from pkg._lib import encodings as enc
from pkg._lib import pagination as pg
from pkg._lib import retries as ret
from pkg._lib import schemas as s
from pkg._lib import sdks
from pkg._lib import security as sec
from pkg._lib.config import ServerDefinition, ServerVariable, template_server_url
from pkg._lib.errors import NetworkError, RequestTimeoutError, SDKValidationError


def check(name, got, want):
    if got != want:
        print(f"FAIL {name}: got {got!r}, want {want!r}")
        sys.exit(1)
    print(f"ok {name}")


def raises(name, kind, fn):
    try:
        fn()
    except kind as err:
        print(f"ok {name}: {err}")
        return err
    print(f"FAIL {name}: no {kind.__name__}")
    sys.exit(1)


# Path parameters: simple, label and matrix, with and without explode.
arr = [3, 4, 5]
obj = {"role": "admin", "firstName": "Alex"}
for style, explode, value, want in [
    ("simple", False, 5, "5"),
    ("simple", False, arr, "3,4,5"),
    ("simple", True, obj, "role=admin,firstName=Alex"),
    ("simple", False, obj, "role,admin,firstName,Alex"),
    ("label", False, arr, ".3,4,5"),
    ("label", True, arr, ".3.4.5"),
    ("label", True, obj, ".role=admin.firstName=Alex"),
    ("matrix", False, arr, ";id=3,4,5"),
    ("matrix", True, arr, ";id=3;id=4;id=5"),
    ("matrix", True, obj, ";role=admin;firstName=Alex"),
    ("matrix", False, "a b/c", ";id=a%20b%2Fc"),
]:
    check(f"path {style} explode={explode} {value!r}", enc.encode_path_param("id", value, style, explode), want)
check("build path", enc.build_path("/users/{id}/pets/{pet}", {"id": "1", "pet": "x%2Fy"}), "/users/1/pets/x%2Fy")
raises("build path without a value", ValueError, lambda: enc.build_path("/u/{id}", {}))

# Query parameters: form, spaceDelimited, pipeDelimited, deepObject; reserved characters.
for style, explode, value, want in [
    ("form", True, arr, ["id=3", "id=4", "id=5"]),
    ("form", False, arr, ["id=3,4,5"]),
    ("form", True, obj, ["role=admin", "firstName=Alex"]),
    ("form", False, obj, ["id=role,admin,firstName,Alex"]),
    ("spaceDelimited", False, arr, ["id=3%204%205"]),
    ("pipeDelimited", False, arr, ["id=3|4|5"]),
    ("deepObject", True, obj, ["id[role]=admin", "id[firstName]=Alex"]),
    ("form", True, True, ["id=true"]),
    ("form", True, s.UNSET, []),
]:
    check(f"query {style} explode={explode} {value!r}", enc.encode_query_param("id", value, style, explode), want)
check("query reserved", enc.encode_query_param("q", "a/b?c", "form", True, True), ["q=a/b?c"])
check("query escaped", enc.encode_query_param("q", "a/b?c&d", "form", True, False), ["q=a%2Fb%3Fc%26d"])

# Headers and cookies.
check("header array", enc.encode_header_param(arr), "3,4,5")
check("header object exploded", enc.encode_header_param(obj, True), "role=admin,firstName=Alex")
check("header unset", enc.encode_header_param(s.UNSET), None)
check("cookie", enc.encode_cookie_param("c", "a b"), ["c=a%20b"])
check("cookie array", enc.encode_cookie_param("c", arr, False), ["c=3,4,5"])

# Bodies.
check("form body", enc.encode_form_body({"a": "x y", "b": [1, 2], "c": s.UNSET}), b"a=x+y&b=1&b=2")
data, files = enc.encode_multipart({"name": "n", "file": ("a.txt", b"hi", "text/plain"), "tags": ["x", "y"]})
check("multipart data", data, {"name": ["n"], "tags": ["x", "y"]})
check("multipart files", files, [("file", ("a.txt", b"hi", "text/plain"))])
check("form body styles", enc.encode_form_body(
    {"meta": {"a": 1, "b": {"c": "x"}}, "items": [{"p": "q"}], "tags": ["a", "b"], "ids": [1, 2]},
    {"meta": ("deepObject", True), "items": ("deepObject", True), "tags": ("pipeDelimited", False), "ids": ("spaceDelimited", False)}),
    b"meta%5Ba%5D=1&meta%5Bb%5D%5Bc%5D=x&items%5B0%5D%5Bp%5D=q&tags=a%7Cb&ids=1+2")
# A multipart body is multipart with or without files.
body, ctype = enc.multipart_body({"name": ["n"]}, [])
boundary = ctype.split("boundary=", 1)[1]
check("multipart without files", (ctype.startswith("multipart/form-data; boundary="), body),
      (True, f'--{boundary}\r\nContent-Disposition: form-data; name="name"\r\n\r\nn\r\n--{boundary}--\r\n'.encode()))
body, ctype = enc.multipart_body(data, files)
check("multipart file part", b'name="file"; filename="a.txt"\r\nContent-Type: text/plain\r\n\r\nhi\r\n' in body, True)
check("json with decimal", enc.encode_json({"d": decimal.Decimal("0.10000000000000000001")}), b'{"d":0.10000000000000000001}')

# Decoders check types and name the path of what does not fit.
check("decode int", s.decode_int(s.parse_json("3"), "$"), 3)
raises("a boolean is no integer", SDKValidationError, lambda: s.decode_int(True, "$.n"))
err = raises("a missing key", SDKValidationError, lambda: s.require_key({}, "id", "$.pets[0]"))
check("missing key path", err.path, "$.pets[0].id")
check("decimal exact", s.decode_decimal(s.parse_json("0.10000000000000000001"), "$"), decimal.Decimal("0.10000000000000000001"))
check("date-time with Z", s.decode_datetime("2024-05-01T12:00:00.5Z", "$"), datetime.datetime(2024, 5, 1, 12, 0, 0, 500000, tzinfo=datetime.timezone.utc))
check("date", s.decode_date("2024-05-01", "$"), datetime.date(2024, 5, 1))
raises("a bad date", SDKValidationError, lambda: s.decode_date("2024-13-01", "$"))
check("bytes", s.decode_bytes("aGk=", "$"), b"hi")
check("list of ints", s.decode_list([1, 2], "$", s.decode_int), [1, 2])
err = raises("a bad item", SDKValidationError, lambda: s.decode_list([1, "x"], "$.a", s.decode_int))
check("bad item path", err.path, "$.a[1]")
check("encode date-time", s.encode_datetime(datetime.datetime(2024, 5, 1, tzinfo=datetime.timezone.utc)), "2024-05-01T00:00:00Z")
check("UNSET is falsy and one", (bool(s.UNSET), s.Unset() is s.UNSET), (False, True))

# Servers.
server = ServerDefinition(url="https://{region}.example.com/{v}", variables={"region": ServerVariable("eu", ("eu", "us")), "v": ServerVariable("v1")})
check("server defaults", template_server_url(server), "https://eu.example.com/v1")
check("server values", template_server_url(server, {"region": "us"}), "https://us.example.com/v1")
raises("server value outside its enum", ValueError, lambda: template_server_url(server, {"region": "mars"}))

# Status codes and Retry-After.
check("5XX matches 503", ret.match_status_code(503, "5XX"), True)
check("5XX does not match 404", ret.match_status_code(404, "5XX"), False)
check("retry-after seconds", ret.retry_after_ms(httpx.Headers({"retry-after": "2"})), 2000)
check("retry-after date", ret.retry_after_ms(httpx.Headers({"retry-after": "Wed, 21 Oct 2015 07:28:10 GMT"}), now=1445412480.0), 10000)
check("retry-after unreadable", ret.retry_after_ms(httpx.Headers({"retry-after": "soon"})), None)


class Transport(httpx.BaseTransport):
    """Answers from a list of (status, headers, body); records the requests."""

    def __init__(self, answers):
        self.answers = list(answers)
        self.requests = []

    def handle_request(self, request):
        self.requests.append(request)
        answer = self.answers.pop(0) if self.answers else (200, {}, b"{}")
        if isinstance(answer, Exception):
            raise answer
        status, headers, body = answer
        return httpx.Response(status, headers=headers, content=body)


def client_with(answers, **kw):
    t = Transport(answers)
    ctx = sdks.SDKContext([ServerDefinition("https://api.example.com/v1")], kw.pop("security", None), kw.pop("inputs", lambda s: []),
                          client=httpx.Client(transport=t), **kw)
    return sdks.ClientSDK(ctx), t


# A 503 is retried, waiting what Retry-After asks but never above max_interval.
waits = []
orig_sleep = ret.time.sleep
ret.time.sleep = lambda seconds: waits.append(seconds)
try:
    sdk, t = client_with([(503, {"Retry-After": "100"}, b""), (503, {"Retry-After": "0.2"}, b""), (200, {"content-type": "application/json"}, b'{"ok":true}')])
    policy = ret.RetryConfig(backoff=ret.BackoffStrategy(initial_interval=10, max_interval=1000, exponent=1.5, max_elapsed_time=60000))
    r = sdk._request(sdks.RequestSpec("GET", "/x", retry_config=policy, retry_codes=["5XX"]))
    check("retried until 200", (r.status_code, len(t.requests)), (200, 3))
    check("waits capped by max_interval", waits, [1.0, 0.2])
    check("body read", sdks.read_json(r), {"ok": True})

    # max_retries bounds the attempts; the last response comes back.
    waits.clear()
    sdk, t = client_with([(503, {}, b"")] * 5)
    r = sdk._request(sdks.RequestSpec("GET", "/x", retry_config=ret.RetryConfig(max_retries=2), retry_codes=["503"]))
    check("max retries", (r.status_code, len(t.requests), len(waits)), (503, 3, 2))

    # Network failures are retried with retry_connection_errors, else raised.
    sdk, t = client_with([httpx.ConnectError("refused"), (200, {}, b"")])
    r = sdk._request(sdks.RequestSpec("GET", "/x", retry_config=ret.RetryConfig(), retry_codes=["503"]))
    check("connection error retried", (r.status_code, len(t.requests)), (200, 2))
    sdk, t = client_with([httpx.ConnectError("refused")])
    raises("connection error without retries", NetworkError, lambda: sdk._request(sdks.RequestSpec("GET", "/x")))
    sdk, t = client_with([httpx.ReadTimeout("slow")])
    raises("timeout", RequestTimeoutError, lambda: sdk._request(sdks.RequestSpec("GET", "/x", timeout_ms=5)))
finally:
    ret.time.sleep = orig_sleep

# The request: base URL and path, query, headers, cookies, content type and accept.
sdk, t = client_with([(204, {}, b"")], user_agent="ua/1")
sdk._request(sdks.RequestSpec("POST", "/pets/1", query="a=1", headers={"X-A": "b", "X-None": None}, cookies=["c=d"],
                              content=b"{}", content_type="application/json", accept="application/json"),
             sdks.RequestOptions(headers={"X-Call": "1"}))
q = t.requests[0]
check("url", str(q.url), "https://api.example.com/v1/pets/1?a=1")
check("headers", (q.headers["x-a"], "x-none" in q.headers, q.headers["cookie"], q.headers["content-type"], q.headers["accept"], q.headers["user-agent"], q.headers["x-call"]),
      ("b", False, "c=d", "application/json", "application/json", "ua/1", "1"))

# server_url of the call wins over the SDK's servers; a relative one is refused.
sdk, t = client_with([(200, {}, b"")])
sdk._request(sdks.RequestSpec("GET", "/x"), sdks.RequestOptions(server_url="http://127.0.0.1:9/base/"))
check("call server url", str(t.requests[0].url), "http://127.0.0.1:9/base/x")
raises("relative server url", ValueError, lambda: sdk._request(sdks.RequestSpec("GET", "/x"), sdks.RequestOptions(server_url="/v1")))

# Security: the first alternative whose credentials are all given.
alts = [[sec.SecurityInput("apiKey", None, "header", "X-Key")], [sec.SecurityInput("http:basic", sec.basic("u", "p"))]]
sdk, t = client_with([(200, {}, b"")], security=object(), inputs=lambda s: alts)
sdk._request(sdks.RequestSpec("GET", "/x"))
check("basic auth chosen", t.requests[0].headers["authorization"], "Basic dTpw")
sdk, t = client_with([(200, {}, b"")])
sdk._request(sdks.RequestSpec("GET", "/x", security=[[sec.SecurityInput("apiKey", "k 1", "query", "api_key")]]))
check("query api key", str(t.requests[0].url), "https://api.example.com/v1/x?api_key=k%201")

# OAuth2 client credentials: one token request, the token cached and used.
grant = sec.client_credentials("id", "secret", "https://auth.example.com/token")
sdk, t = client_with([(200, {"content-type": "application/json"}, b'{"access_token":"T1","token_type":"bearer","expires_in":3600}'), (200, {}, b""), (200, {}, b"")],
                     security=object(), inputs=lambda s: [[sec.SecurityInput("oauth2:client_credentials", grant)]])
sdk._request(sdks.RequestSpec("GET", "/x"))
sdk._request(sdks.RequestSpec("GET", "/y"))
check("token fetched once", [str(r.url) for r in t.requests], ["https://auth.example.com/token", "https://api.example.com/v1/x", "https://api.example.com/v1/y"])
check("token sent", t.requests[2].headers["authorization"], "Bearer T1")
check("grant form", t.requests[0].content, b"grant_type=client_credentials&client_id=id&client_secret=secret")

# Pagination helpers.
check("next offset", pg.next_offset(0, 2, [1, 2], "offset"), 2)
check("short page ends", pg.next_offset(2, 2, [1], "offset"), None)
check("next page number", pg.next_offset(1, None, [1], "page", 3), 2)
check("last page number", pg.next_offset(3, None, [1], "page", 3), None)
check("next cursor", pg.next_cursor({"meta": {"next": "c2"}}, "meta.next"), "c2")
check("no cursor", pg.next_cursor({"meta": {"next": ""}}, "meta.next"), None)
check("pages", list(pg.paginate(lambda: 1, lambda p: (lambda: p + 1) if p < 3 else None)), [1, 2, 3])
check("next url on the origin", sdks.resolve_url("https://a.example.com/p?x=1", "/p?x=2"), "https://a.example.com/p?x=2")
check("next url elsewhere", sdks.resolve_url("https://a.example.com/p", "https://evil.example.com/p"), None)
check("next page url", pg.next_url({"links": {"next": "/stations?page=2"}}, "links.next", "https://a.example.com/stations"), "https://a.example.com/stations?page=2")
check("last page has no url", pg.next_url({"links": {"next": ""}}, "links.next", "https://a.example.com/stations"), None)
check("no links at all", pg.next_url({}, "links.next", "https://a.example.com/stations"), None)
err = raises("next page on another origin", SDKValidationError,
             lambda: pg.next_url({"links": {"next": "https://evil.example.com/x"}}, "links.next", "https://a.example.com/s"))
check("refusal names the output", err.path, "$.links.next")
err = raises("next page on another port", SDKValidationError,
             lambda: pg.next_url({"next": "https://a.example.com:8443/s"}, "next", "https://a.example.com/s"))
at = pg.PageLocation()
check("a first page goes to the operation's URL", (at.url, at.sent), (None, None))
print("all runtime checks passed")
