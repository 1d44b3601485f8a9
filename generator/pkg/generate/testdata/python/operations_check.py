"""Drives the SDK generated from operations.yaml against the scripted fake server at FAKE_URL:
parameter styles, security, JSON, form and multipart bodies, decoded responses, a retried 503,
a typed error and a sequence of pages. Prints "all operation checks passed" when every check
holds; otherwise the failed checks, one a line, and exits 1."""

import datetime
import json
import os
import sys
import urllib.parse
import urllib.request

import openapi
from openapi.models.components import book as m_book
from openapi.models.components import security as m_security
from openapi.models.components import status as m_status
from openapi.models.errors import conflict_error as m_conflict
from openapi.models.operations import add_note_request as m_note
from openapi.models.operations import image as m_image
from openapi.models.operations import range as m_range
from openapi.models.operations import upload_cover_request_body as m_cover

BASE = os.environ["FAKE_URL"]
failures = []


def control(path, body=None):
    data = None if body is None else json.dumps(body).encode("utf-8")
    request = urllib.request.Request(BASE + path, data=data, method="GET" if body is None else "POST")
    with urllib.request.urlopen(request, timeout=30) as response:
        return json.loads(response.read().decode("utf-8"))


def script(*replies):
    control("/__reset", {})
    control("/__script", list(replies))


def json_reply(status, body, headers=None):
    h = {"Content-Type": "application/json"}
    h.update(headers or {})
    return {"status": status, "headers": h, "body": body}


def check(name, got, want):
    if got != want:
        failures.append(f"{name}: got {got!r}, want {want!r}")


def query(seen):
    return urllib.parse.parse_qs(urllib.parse.urlsplit(seen["target"]).query, keep_blank_values=True)


sdk = openapi.SDK(server_url=BASE, security=m_security.Security(api_key="key-1"))
BOOK = {"title": "Dune", "published": "1965-08-01", "rating": None, "status": "shelved"}

# Path, query (form exploded, pipe-delimited, deepObject) and header parameters, the API key,
# and the response decoded into the models.
script(json_reply(200, {"books": [BOOK]}))
page = sdk.books.list_books(
    shelf_id="top shelf/1",
    genres=["sci-fi", "poetry"],
    authors=["Le Guin", "Borges"],
    range=m_range.Range(from_=1960, to=1970),
    x_request_tag="t-9",
)
seen = control("/__requests")
check("list: one request", len(seen), 1)
if seen:
    r = seen[0]
    check("list: method", r["method"], "GET")
    check("list: path", r["target"].split("?")[0], "/shelves/top%20shelf%2F1/books")
    q = query(r)
    check("list: form exploded", q.get("genres"), ["sci-fi", "poetry"])
    check("list: pipe delimited", q.get("authors"), ["Le Guin|Borges"])
    check("list: deep object", (q.get("range[from]"), q.get("range[to]")), (["1960"], ["1970"]))
    check("list: absent parameters are left out", sorted(q), ["authors", "genres", "range[from]", "range[to]"])
    check("list: header", r["headers"].get("x-request-tag"), "t-9")
    check("list: api key", r["headers"].get("x-api-key"), "key-1")
    check("list: accept", r["headers"].get("accept"), "application/json")
check("list: decoded", len(page.books), 1)
if page.books:
    b = page.books[0]
    check("list: title", b.title, "Dune")
    check("list: date", b.published, datetime.date(1965, 8, 1))
    check("list: null kept apart from absent", b.rating, None)
    check("list: enum", b.status, m_status.Status.SHELVED)

# A JSON body; the first answer is a 503, which is retried; an absent field stays out of the
# body.
script(json_reply(503, {"message": "busy"}), json_reply(201, {"title": "Emma", "published": "1815-12-23"}))
stored = sdk.books.add_book(shelf_id="s1", body=m_book.Book(title="Emma", published=datetime.date(1815, 12, 23)))
seen = control("/__requests")
check("add: retried once after the 503", len(seen), 2)
for r in seen:
    check("add: content type", r["headers"].get("content-type"), "application/json")
    check("add: body", json.loads(r["body"]), {"title": "Emma", "published": "1815-12-23"})
check("add: decoded", (stored.title, stored.published, stored.rating), ("Emma", datetime.date(1815, 12, 23), openapi.UNSET))

# A declared error response raises its typed error with the decoded data.
script(json_reply(409, {"message": "already shelved", "existing": BOOK}))
try:
    sdk.books.add_book(shelf_id="s1", body=m_book.Book(title="Dune", published=datetime.date(1965, 8, 1)))
    failures.append("conflict: no error raised")
except m_conflict.ConflictError as err:
    check("conflict: status", err.status_code, 409)
    check("conflict: data", err.data.message, "already shelved")
    check("conflict: nested model", err.data.existing.title if err.data.existing else None, "Dune")
    check("conflict: is an SDKError", isinstance(err, openapi.SDKError), True)

# An undeclared error status raises the base SDKError with status and body.
script(json_reply(418, {"message": "teapot"}))
try:
    sdk.books.add_book(shelf_id="s1", body=m_book.Book(title="Dune", published=datetime.date(1965, 8, 1)))
    failures.append("teapot: no error raised")
except m_conflict.ConflictError:
    failures.append("teapot: raised the conflict error")
except openapi.SDKError as err:
    check("teapot: status", err.status_code, 418)
    check("teapot: body", json.loads(err.body), {"message": "teapot"})

# A multipart body with a file part.
script({"status": 204})
sdk.books.upload_cover(
    shelf_id="s1",
    body=m_cover.UploadCoverRequestBody(image=m_image.Image(file_name="cover.png", content=b"cover-bytes"), caption="front"),
)
seen = control("/__requests")
if len(seen) == 1:
    r = seen[0]
    check("cover: method", r["method"], "PUT")
    check("cover: multipart", r["headers"].get("content-type", "").split(";")[0], "multipart/form-data")
    parts = {p["name"]: p for p in r["parts"]}
    check("cover: caption", parts.get("caption", {}).get("content"), "front")
    check("cover: file name", parts.get("image", {}).get("fileName"), "cover.png")
    check("cover: file content", parts.get("image", {}).get("content"), "cover-bytes")
else:
    failures.append(f"cover: {len(seen)} requests")

# A form body.
script({"status": 204})
sdk.add_note(request=m_note.AddNoteRequest(text="read & return", pinned=True))
seen = control("/__requests")
if len(seen) == 1:
    check("note: content type", seen[0]["headers"].get("content-type"), "application/x-www-form-urlencoded")
    check("note: body", urllib.parse.parse_qs(seen[0]["body"]), {"text": ["read & return"], "pinned": ["true"]})
else:
    failures.append(f"note: {len(seen)} requests")

# Offset/limit pages: full pages are followed, a short one ends the sequence.
script(
    json_reply(200, {"books": [BOOK, BOOK]}),
    json_reply(200, {"books": [BOOK, BOOK]}),
    json_reply(200, {"books": [BOOK]}),
)
pages = list(sdk.books.list_books_pages(shelf_id="s1", limit=2))
check("pages: count", len(pages), 3)
seen = control("/__requests")
check("pages: offsets", [query(r).get("offset") for r in seen], [None, ["2"], ["4"]])
check("pages: limit every time", [query(r).get("limit") for r in seen], [["2"]] * 3)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("all operation checks passed")
