"""Checks and conversions between parsed JSON and the SDK's models.

Every decoder takes a parsed JSON value and the path of that value in the
document being read ("$.pets[0].name"); a value that does not fit raises
SDKValidationError naming the path. JSON text is parsed with its decimal
numbers kept exact (`parse_json`), so that Decimal fields lose nothing.
"""

from __future__ import annotations

import base64
import binascii
import datetime as _dt
import decimal
import enum
import json
import math
import re
from typing import Any, Callable, Dict, List, Mapping, NoReturn, Optional, Sequence, Type, TypeVar, Union, final

from .errors import SDKValidationError

T = TypeVar("T")
E = TypeVar("E", bound=enum.Enum)

ROOT = "$"


@final
class Unset:
    """The type of `UNSET`: a field that is absent (which is not the same as None)."""

    _instance: Optional["Unset"] = None

    def __new__(cls) -> "Unset":
        if cls._instance is None:
            cls._instance = super().__new__(cls)
        return cls._instance

    def __bool__(self) -> bool:
        return False

    def __repr__(self) -> str:
        return "UNSET"

    def __copy__(self) -> "Unset":
        return self

    def __deepcopy__(self, memo: Any) -> "Unset":
        return self


UNSET = Unset()

_IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


def path_key(path: str, key: str) -> str:
    """The path of a member of the object at `path`."""
    if _IDENTIFIER.match(key):
        return f"{path}.{key}"
    return f"{path}[{json.dumps(key)}]"


def path_index(path: str, index: int) -> str:
    """The path of an item of the array at `path`."""
    return f"{path}[{index}]"


def _kind(value: Any) -> str:
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "boolean"
    if isinstance(value, (int, float, decimal.Decimal)):
        return "number"
    if isinstance(value, str):
        return "string"
    if isinstance(value, list):
        return "array"
    if isinstance(value, dict):
        return "object"
    return type(value).__name__


def fail(path: str, expected: str, value: Any) -> NoReturn:
    """Raises the validation error of a value that is not what was expected."""
    raise SDKValidationError(f"expected {expected}, got {_kind(value)}", value, path)


def parse_json(text: Union[str, bytes]) -> Any:
    """Parses JSON text, keeping decimal numbers exact."""
    try:
        return json.loads(text, parse_float=decimal.Decimal)
    except ValueError as err:
        raise SDKValidationError(f"invalid JSON: {err}", text, ROOT) from err


def _json_text(value: Any, out: List[str]) -> None:
    if value is None:
        out.append("null")
    elif value is True:
        out.append("true")
    elif value is False:
        out.append("false")
    elif isinstance(value, str):
        out.append(json.dumps(value))
    elif isinstance(value, int):
        out.append(str(value))
    elif isinstance(value, float):
        if not math.isfinite(value):
            raise SDKValidationError("a JSON number must be finite", value)
        out.append(repr(value))
    elif isinstance(value, decimal.Decimal):
        if not value.is_finite():
            raise SDKValidationError("a JSON number must be finite", value)
        out.append(str(value))
    elif isinstance(value, dict):
        out.append("{")
        for i, (k, v) in enumerate(value.items()):
            if i > 0:
                out.append(",")
            out.append(json.dumps(str(k)))
            out.append(":")
            _json_text(v, out)
        out.append("}")
    elif isinstance(value, (list, tuple)):
        out.append("[")
        for i, v in enumerate(value):
            if i > 0:
                out.append(",")
            _json_text(v, out)
        out.append("]")
    else:
        raise SDKValidationError(f"{type(value).__name__} is not a JSON value", value)


def dump_json(value: Any) -> str:
    """JSON text of a JSON-ready value (Decimal numbers written exactly)."""
    out: List[str] = []
    _json_text(value, out)
    return "".join(out)


def expect_object(value: Any, path: str) -> Dict[str, Any]:
    if not isinstance(value, dict):
        fail(path, "object", value)
    return value


def is_object(value: Any) -> bool:
    return isinstance(value, dict)


def get_key(obj: Mapping[str, Any], key: str) -> Any:
    """The member `key` of a parsed object, or UNSET when it has none."""
    return obj[key] if key in obj else UNSET


def require_key(obj: Mapping[str, Any], key: str, path: str) -> Any:
    """The member `key` of a parsed object; a missing one is reported at its path."""
    if key not in obj:
        raise SDKValidationError("is required", None, path_key(path, key))
    return obj[key]


def other_properties(obj: Mapping[str, Any], known: Sequence[str]) -> Dict[str, Any]:
    """The members of an object that are not among the known keys."""
    return {k: v for k, v in obj.items() if k not in known}


def decode_any(value: Any, path: str = ROOT) -> Any:
    """An untyped value: numbers as int or float."""
    if isinstance(value, decimal.Decimal):
        return float(value)
    if isinstance(value, list):
        return [decode_any(v) for v in value]
    if isinstance(value, dict):
        return {k: decode_any(v) for k, v in value.items()}
    return value


def decode_str(value: Any, path: str) -> str:
    if not isinstance(value, str):
        fail(path, "string", value)
    return value


def decode_int(value: Any, path: str) -> int:
    if isinstance(value, bool):
        fail(path, "integer", value)
    if isinstance(value, int):
        return value
    if isinstance(value, (float, decimal.Decimal)) and value == value and value == int(value):
        return int(value)
    fail(path, "integer", value)


def decode_float(value: Any, path: str) -> float:
    if isinstance(value, bool) or not isinstance(value, (int, float, decimal.Decimal)):
        fail(path, "number", value)
    return float(value)


def decode_decimal(value: Any, path: str) -> decimal.Decimal:
    if isinstance(value, bool):
        fail(path, "decimal number", value)
    if isinstance(value, decimal.Decimal):
        return value
    if isinstance(value, (int, float)):
        return decimal.Decimal(str(value))
    if isinstance(value, str):
        try:
            d = decimal.Decimal(value)
        except decimal.InvalidOperation:
            fail(path, "decimal number", value)
        if d.is_finite():
            return d
    fail(path, "decimal number", value)


def decode_bool(value: Any, path: str) -> bool:
    if not isinstance(value, bool):
        fail(path, "boolean", value)
    return value


_FRACTION = re.compile(r"\.(\d+)")


def decode_datetime(value: Any, path: str) -> _dt.datetime:
    """An RFC 3339 date-time ("2024-05-01T12:00:00Z")."""
    if not isinstance(value, str):
        fail(path, "date-time string", value)
    text = value.strip()
    if text.endswith(("Z", "z")):
        text = text[:-1] + "+00:00"
    # Older Pythons read fractions of three or six digits only.
    text = _FRACTION.sub(lambda m: "." + (m.group(1) + "000000")[:6], text, count=1)
    if len(text) > 10 and text[10] in "tT ":
        text = text[:10] + "T" + text[11:]
    try:
        return _dt.datetime.fromisoformat(text)
    except ValueError:
        fail(path, "date-time string", value)


def decode_date(value: Any, path: str) -> _dt.date:
    """A full date ("2024-05-01")."""
    if not isinstance(value, str):
        fail(path, "date string", value)
    try:
        return _dt.date.fromisoformat(value)
    except ValueError:
        fail(path, "date string", value)


def decode_bytes(value: Any, path: str) -> bytes:
    """Bytes written as base64 text."""
    if not isinstance(value, str):
        fail(path, "base64 string", value)
    try:
        return base64.b64decode(value, validate=True)
    except (binascii.Error, ValueError):
        try:
            return base64.urlsafe_b64decode(value + "=" * (-len(value) % 4))
        except (binascii.Error, ValueError):
            fail(path, "base64 string", value)


def decode_list(value: Any, path: str, item: Callable[[Any, str], T]) -> List[T]:
    if not isinstance(value, list):
        fail(path, "array", value)
    return [item(v, path_index(path, i)) for i, v in enumerate(value)]


def decode_map(value: Any, path: str, item: Callable[[Any, str], T]) -> Dict[str, T]:
    if not isinstance(value, dict):
        fail(path, "object", value)
    return {k: item(v, path_key(path, k)) for k, v in value.items()}


def decode_nullable(value: Any, path: str, inner: Callable[[Any, str], T]) -> Optional[T]:
    return None if value is None else inner(value, path)


def _enum_raw(value: Any) -> Any:
    # JSON numbers of an integer enum may come as 1.0; booleans are never numbers.
    if isinstance(value, decimal.Decimal):
        return int(value) if value == int(value) else float(value)
    return value


def decode_enum(value: Any, path: str, cls: Type[E]) -> E:
    raw = _enum_raw(value)
    for member in cls:
        if type(member.value) is type(raw) and member.value == raw:
            return member
    allowed = ", ".join(json.dumps(m.value) for m in cls)
    raise SDKValidationError(f"expected one of {allowed}, got {dump_json_safe(value)}", value, path)


def decode_open_str_enum(value: Any, path: str, cls: Type[E]) -> Union[E, str]:
    """A member of the enum, or the text itself for values the SDK does not know."""
    text = decode_str(value, path)
    for member in cls:
        if member.value == text:
            return member
    return text


def decode_open_int_enum(value: Any, path: str, cls: Type[E]) -> Union[E, int]:
    """A member of the enum, or the number itself for values the SDK does not know."""
    number = decode_int(value, path)
    for member in cls:
        if member.value == number and not isinstance(member.value, bool):
            return member
    return number


def dump_json_safe(value: Any) -> str:
    try:
        return dump_json(value)
    except SDKValidationError:
        return repr(value)


def decode_const(value: Any, path: str, const: T) -> T:
    if type(_enum_raw(value)) is not type(const) or _enum_raw(value) != const:
        raise SDKValidationError(f"expected the constant {dump_json_safe(const)}", value, path)
    return const


class UnknownVariant:
    """A value of an open union that fits none of the members the SDK knows."""

    def __init__(self, raw: Any) -> None:
        self.raw = raw

    def __repr__(self) -> str:
        return f"UnknownVariant({self.raw!r})"

    def __eq__(self, other: object) -> bool:
        return isinstance(other, UnknownVariant) and other.raw == self.raw

    def _to_json(self) -> Any:
        return self.raw


def decode_union(value: Any, path: str, members: Sequence[Callable[[Any, str], Any]], open: bool = False) -> Any:
    """The value decoded by the first member it fits (an open union keeps any other value
    as an UnknownVariant)."""
    reasons: List[str] = []
    for decode in members:
        try:
            return decode(value, path)
        except SDKValidationError as err:
            reasons.append(str(err))
    if open:
        return UnknownVariant(decode_any(value))
    raise SDKValidationError("matches no member of the union (" + "; ".join(reasons) + ")", value, path)


def decode_discriminated(
    value: Any, path: str, prop: str, mapping: Mapping[str, Callable[[Any, str], Any]], open: bool = False
) -> Any:
    """The value decoded by the member its discriminator property names (an open union
    keeps an unknown tag's value as an UnknownVariant)."""
    obj = expect_object(value, path)
    tag = obj.get(prop)
    if not isinstance(tag, str) or tag not in mapping:
        if open:
            return UnknownVariant(decode_any(value))
        allowed = ", ".join(json.dumps(k) for k in mapping)
        raise SDKValidationError(f"discriminator {json.dumps(prop)} must be one of {allowed}", value, path)
    return mapping[tag](value, path)


def encode_datetime(value: _dt.datetime) -> str:
    text = value.isoformat()
    return text[:-6] + "Z" if text.endswith("+00:00") else text


def encode_date(value: _dt.date) -> str:
    return value.isoformat()


def encode_bytes(value: bytes) -> str:
    return base64.b64encode(value).decode("ascii")


def encode_decimal(value: decimal.Decimal) -> decimal.Decimal:
    return value


def encode_enum(value: Any) -> Any:
    return value.value if isinstance(value, enum.Enum) else value


def encode_list(value: Sequence[T], item: Callable[[T], Any]) -> List[Any]:
    return [item(v) for v in value]


def encode_map(value: Mapping[str, T], item: Callable[[T], Any]) -> Dict[str, Any]:
    return {k: item(v) for k, v in value.items()}


def encode_any(value: Any) -> Any:
    """An untyped value as it goes into JSON (models of the SDK found inside are converted)."""
    to_json = getattr(type(value), "_to_json", None)
    if to_json is not None:
        return to_json(value)
    if isinstance(value, enum.Enum):
        return value.value
    if isinstance(value, _dt.datetime):
        return encode_datetime(value)
    if isinstance(value, _dt.date):
        return encode_date(value)
    if isinstance(value, bytes):
        return encode_bytes(value)
    if isinstance(value, dict):
        return {str(k): encode_any(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [encode_any(v) for v in value]
    return value
