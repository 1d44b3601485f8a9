"""How parameters and bodies are written on the wire.

Path, query, header and cookie parameters in the styles of OpenAPI (simple,
label, matrix, form, spaceDelimited, pipeDelimited, deepObject, with or without
explode); JSON, form and multipart bodies. Values come in their JSON-ready form
(the models' converters have run); UNSET members are left out.
"""

from __future__ import annotations

import decimal
import enum
import io
import secrets
from typing import Any, Dict, List, Mapping, Optional, Sequence, Tuple, Union
from urllib.parse import quote

from .schemas import Unset, dump_json

_RESERVED = ":/?[]@!$&'()*+,;="


def percent_encode(text: str, allow_reserved: bool = False) -> str:
    """Percent-encodes text as RFC 3986 asks; with `allow_reserved` the reserved
    characters stay as they are (except "#", which would end the URL)."""
    return quote(text, safe=_RESERVED if allow_reserved else "")


def to_text(value: Any) -> str:
    """A primitive value as parameter text (true/false for booleans, JSON for objects)."""
    if value is None:
        return ""
    if value is True:
        return "true"
    if value is False:
        return "false"
    if isinstance(value, enum.Enum):
        return to_text(value.value)
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    if isinstance(value, (int, float, decimal.Decimal, str)):
        return str(value)
    return dump_json(value)


def _items(value: Sequence[Any]) -> List[Any]:
    return [v for v in value if not isinstance(v, Unset)]


def _pairs(value: Mapping[str, Any]) -> List[Tuple[str, Any]]:
    return [(k, v) for k, v in value.items() if not isinstance(v, Unset)]


def encode_path_param(name: str, value: Any, style: str = "simple", explode: bool = False) -> str:
    """One path parameter in its style, percent-encoded."""
    if isinstance(value, Unset):
        return ""

    def e(v: Any) -> str:
        return percent_encode(to_text(v))

    n = percent_encode(name)
    if isinstance(value, (list, tuple)):
        parts = [e(v) for v in _items(value)]
        if style == "label":
            return "." + (".".join(parts) if explode else ",".join(parts))
        if style == "matrix":
            return "".join(f";{n}={p}" for p in parts) if explode else f";{n}=" + ",".join(parts)
        return ",".join(parts)
    if isinstance(value, dict):
        pairs = _pairs(value)
        flat = ",".join(x for k, v in pairs for x in (percent_encode(k), e(v)))

        def kv(sep: str) -> str:
            return sep.join(f"{percent_encode(k)}={e(v)}" for k, v in pairs)

        if style == "label":
            return "." + (kv(".") if explode else flat)
        if style == "matrix":
            return ";" + kv(";") if explode else f";{n}={flat}"
        return kv(",") if explode else flat
    if style == "label":
        return "." + e(value)
    if style == "matrix":
        return f";{n}={e(value)}"
    return e(value)


def build_path(template: str, encoded: Mapping[str, str]) -> str:
    """Fills a path template ("/pets/{petId}") with encoded parameter values."""
    out: List[str] = []
    i = 0
    while i < len(template):
        start = template.find("{", i)
        if start < 0:
            out.append(template[i:])
            break
        end = template.find("}", start)
        if end < 0:
            out.append(template[i:])
            break
        out.append(template[i:start])
        name = template[start + 1 : end]
        if name not in encoded:
            raise ValueError(f"path parameter {name} has no value")
        out.append(encoded[name])
        i = end + 1
    return "".join(out)


def encode_query_param(
    name: str, value: Any, style: str = "form", explode: Optional[bool] = None, allow_reserved: bool = False
) -> List[str]:
    """One query parameter as its "name=value" pieces."""
    if isinstance(value, Unset) or value is None and style != "form":
        return []
    do_explode = style == "form" if explode is None else explode

    def e(v: Any) -> str:
        return percent_encode(to_text(v), allow_reserved)

    n = percent_encode(name)
    sep = "%20" if style == "spaceDelimited" else "|" if style == "pipeDelimited" else ","
    if isinstance(value, (list, tuple)):
        parts = [e(v) for v in _items(value)]
        if not parts:
            return []
        if do_explode or style == "deepObject":
            return [f"{n}={p}" for p in parts]
        return [f"{n}=" + sep.join(parts)]
    if isinstance(value, dict):
        pairs = _pairs(value)
        if not pairs:
            return []
        if style == "deepObject":
            return [f"{n}[{percent_encode(k)}]={e(v)}" for k, v in pairs]
        if do_explode:
            return [f"{percent_encode(k)}={e(v)}" for k, v in pairs]
        return [f"{n}=" + sep.join(x for k, v in pairs for x in (percent_encode(k), e(v)))]
    return [f"{n}={e(value)}"]


def join_query(pieces: Sequence[str]) -> str:
    return "&".join(pieces)


def encode_header_param(value: Any, explode: bool = False) -> Optional[str]:
    """A header parameter in the simple style; None when there is no value."""
    if isinstance(value, Unset) or value is None:
        return None
    if isinstance(value, (list, tuple)):
        return ",".join(to_text(v) for v in _items(value))
    if isinstance(value, dict):
        pairs = _pairs(value)
        if explode:
            return ",".join(f"{k}={to_text(v)}" for k, v in pairs)
        return ",".join(x for k, v in pairs for x in (k, to_text(v)))
    return to_text(value)


def encode_cookie_param(name: str, value: Any, explode: bool = True) -> List[str]:
    """A cookie parameter in the form style as its "name=value" pieces."""
    if isinstance(value, Unset) or value is None:
        return []

    def e(v: Any) -> str:
        return percent_encode(to_text(v))

    n = percent_encode(name)
    if isinstance(value, (list, tuple)):
        parts = [e(v) for v in _items(value)]
        if not parts:
            return []
        return [f"{n}={p}" for p in parts] if explode else [f"{n}=" + ",".join(parts)]
    if isinstance(value, dict):
        pairs = _pairs(value)
        if not pairs:
            return []
        if explode:
            return [f"{percent_encode(k)}={e(v)}" for k, v in pairs]
        return [f"{n}=" + ",".join(x for k, v in pairs for x in (percent_encode(k), e(v)))]
    return [f"{n}={e(value)}"]


def encode_json(value: Any) -> bytes:
    return dump_json(value).encode("utf-8")


def _form_escape(text: str) -> str:
    return percent_encode(text).replace("%20", "+")


# The style of a form body's field that is not written in the plain form style:
# (style, explode) with style "deepObject", "spaceDelimited" or "pipeDelimited".
FormFieldStyle = Tuple[str, bool]


def encode_form_body(
    fields: Mapping[str, Any], styles: Optional[Mapping[str, FormFieldStyle]] = None, explode: bool = True
) -> bytes:
    """An application/x-www-form-urlencoded body: arrays repeat the field,
    objects are JSON text unless `explode` spreads their members into fields. A
    field of `styles` is written by its style instead: deepObject as
    "name[key]=value" (nested objects and arrays as further brackets, array
    items by index), the delimited styles as one value joined by a space or "|"
    unless exploded."""
    pieces: List[str] = []

    def add(name: str, v: Any) -> None:
        pieces.append(f"{_form_escape(name)}={_form_escape(to_text(v))}")

    def deep(name: str, v: Any) -> None:
        if isinstance(v, Unset):
            return
        if isinstance(v, (list, tuple)):
            for i, item in enumerate(_items(v)):
                deep(f"{name}[{i}]", item)
        elif isinstance(v, dict):
            for k, member in _pairs(v):
                deep(f"{name}[{k}]", member)
        else:
            add(name, v)

    for name, value in _pairs(fields):
        styled = styles.get(name) if styles else None
        if styled is not None and styled[0] == "deepObject":
            deep(name, value)
        elif styled is not None and isinstance(value, (list, tuple, dict)):
            style, spread = styled
            if spread and isinstance(value, dict):
                for k, v in _pairs(value):
                    add(k, v)
            elif spread and not isinstance(value, dict):
                for item in _items(value):
                    add(name, item)
            else:
                flat = [x for kv in _pairs(value) for x in kv] if isinstance(value, dict) else _items(value)
                add(name, (" " if style == "spaceDelimited" else "|").join(to_text(v) for v in flat))
        elif isinstance(value, (list, tuple)):
            if explode:
                for item in _items(value):
                    add(name, item)
            else:
                add(name, ",".join(to_text(v) for v in _items(value)))
        elif isinstance(value, dict):
            if explode:
                for k, v in _pairs(value):
                    add(k, v)
            else:
                add(name, dump_json(value))
        else:
            add(name, value)
    return "&".join(pieces).encode("utf-8")


FileContent = Union[bytes, str, io.IOBase]
# A file part: (file name, content) or (file name, content, content type).
FileTuple = Union[Tuple[str, FileContent], Tuple[str, FileContent, str]]

MultipartData = Dict[str, List[str]]
MultipartFiles = List[Tuple[str, Tuple[str, Any, Optional[str]]]]


def _is_file(value: Any) -> bool:
    return isinstance(value, tuple) and len(value) in (2, 3) and isinstance(value[0], str)


def encode_multipart(fields: Mapping[str, Any]) -> Tuple[MultipartData, MultipartFiles]:
    """A multipart/form-data body as httpx takes it: file tuples and bytes become
    file parts, arrays repeated parts, objects JSON text, primitives text."""
    data: MultipartData = {}
    files: MultipartFiles = []

    def add(name: str, v: Any) -> None:
        if _is_file(v):
            files.append((name, (v[0], v[1], v[2] if len(v) == 3 else None)))
        elif isinstance(v, (bytes, bytearray)) or isinstance(v, io.IOBase):
            files.append((name, (name, v, None)))
        elif isinstance(v, dict):
            data.setdefault(name, []).append(dump_json(v))
        else:
            data.setdefault(name, []).append(to_text(v))

    for name, value in _pairs(fields):
        if isinstance(value, list):
            for item in _items(value):
                add(name, item)
        else:
            add(name, value)
    return data, files


def _header_quote(text: str) -> str:
    return text.replace("\\", "\\\\").replace('"', '\\"').replace("\r", " ").replace("\n", " ")


def multipart_body(data: MultipartData, files: MultipartFiles) -> Tuple[bytes, str]:
    """A multipart/form-data body and its content type (with the boundary): the
    fields of `data` as text parts, then the file parts. A body without files is
    still multipart, as the operation declares."""
    boundary = secrets.token_hex(16)
    out = io.BytesIO()

    def part(disposition: str, content_type: Optional[str], content: bytes) -> None:
        out.write(f"--{boundary}\r\nContent-Disposition: form-data; {disposition}\r\n".encode("utf-8"))
        if content_type:
            out.write(f"Content-Type: {content_type}\r\n".encode("utf-8"))
        out.write(b"\r\n")
        out.write(content)
        out.write(b"\r\n")

    for name, values in data.items():
        for value in values:
            part(f'name="{_header_quote(name)}"', None, value.encode("utf-8"))
    for name, (file_name, content, content_type) in files:
        if isinstance(content, io.IOBase):
            content = content.read()
        raw = content.encode("utf-8") if isinstance(content, str) else bytes(content)
        disposition = f'name="{_header_quote(name)}"; filename="{_header_quote(file_name)}"'
        part(disposition, content_type or "application/octet-stream", raw)
    out.write(f"--{boundary}--\r\n".encode("utf-8"))
    return out.getvalue(), f"multipart/form-data; boundary={boundary}"

