"""The servers of an SDK and the choice among them."""

from __future__ import annotations

import re
from dataclasses import dataclass, field
from typing import Mapping, Optional, Sequence, Tuple


@dataclass(frozen=True)
class ServerVariable:
    """A variable of a server URL template: its default and, when closed, its values."""

    default: str
    enum: Tuple[str, ...] = ()


@dataclass(frozen=True)
class ServerDefinition:
    """A server of the document: a URL template ("https://{region}.example.com/v1")."""

    url: str
    id: str = ""
    variables: Mapping[str, ServerVariable] = field(default_factory=dict)


_VARIABLE = re.compile(r"\{([^{}]+)\}")


def template_server_url(server: ServerDefinition, values: Optional[Mapping[str, str]] = None) -> str:
    """Fills the variables of a server URL: given values win, the others take their
    defaults; a value outside a closed variable's list is refused."""
    given = values or {}

    def fill(m: "re.Match[str]") -> str:
        name = m.group(1)
        variable = server.variables.get(name)
        if variable is None:
            return given.get(name, m.group(0))
        value = given.get(name, variable.default)
        if variable.enum and value not in variable.enum:
            raise ValueError(f"server variable {name}: {value!r} is not one of {', '.join(variable.enum)}")
        return value

    return _VARIABLE.sub(fill, server.url)


def select_server_url(
    servers: Sequence[ServerDefinition],
    server_idx: Optional[int] = None,
    server_variables: Optional[Mapping[str, str]] = None,
) -> Optional[str]:
    """The URL of the server at `server_idx` (default 0) with its variables filled;
    None when there are no servers."""
    if not servers:
        return None
    index = 0 if server_idx is None else server_idx
    if index < 0 or index >= len(servers):
        raise IndexError(f"server index {index} is out of range ({len(servers)} servers)")
    return template_server_url(servers[index], server_variables)


def check_absolute(url: str) -> str:
    """The URL when it is absolute; relative ones need `server_url` in the options."""
    if not re.match(r"^[A-Za-z][A-Za-z0-9+.-]*://", url):
        raise ValueError(f"server URL {url!r} is not absolute: set server_url in the SDK options")
    return url
