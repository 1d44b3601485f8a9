"""Credentials of requests: API keys, HTTP basic and bearer, OAuth2 tokens."""

from __future__ import annotations

import base64
import threading
import time
from dataclasses import dataclass, field
from typing import Callable, Dict, List, Optional, Sequence, Tuple

import httpx

from .errors import SDKError
from .schemas import Unset


@dataclass(frozen=True)
class ClientCredentials:
    """The inputs of an OAuth2 client-credentials grant."""

    client_id: str
    client_secret: str
    token_url: str
    scopes: Tuple[str, ...] = ()


@dataclass(frozen=True)
class SecurityInput:
    """One credential of a requirement. `kind` is "apiKey", "http:basic",
    "http:bearer", "oauth2" or "oauth2:client_credentials"; `value` None or UNSET
    means not given."""

    kind: str
    value: object
    where: str = "header"
    name: str = ""


@dataclass
class SecurityState:
    """What credentials add to a request."""

    headers: Dict[str, str] = field(default_factory=dict)
    query: List[Tuple[str, str]] = field(default_factory=list)
    cookies: List[Tuple[str, str]] = field(default_factory=list)
    oauth2: List[ClientCredentials] = field(default_factory=list)


def _given(item: SecurityInput) -> bool:
    v = item.value
    if v is None or isinstance(v, Unset):
        return False
    if item.kind == "http:basic":
        return isinstance(v, tuple) and any(p is not None and not isinstance(p, Unset) for p in v)
    if item.kind == "oauth2:client_credentials":
        return isinstance(v, ClientCredentials) and v.client_id != "" and v.token_url != ""
    return v != ""


def _bearer(token: str) -> str:
    return token if token.lower().startswith("bearer ") else "Bearer " + token


def basic_authorization(username: str, password: str) -> str:
    return "Basic " + base64.b64encode(f"{username}:{password}".encode("utf-8")).decode("ascii")


def resolve_security(alternatives: Sequence[Sequence[SecurityInput]]) -> Optional[SecurityState]:
    """The credentials of the first alternative whose inputs are all given; None when
    none is (the request goes without). An empty alternative is satisfied at once."""
    for alternative in alternatives:
        if not all(_given(i) for i in alternative):
            continue
        state = SecurityState()
        for item in alternative:
            v = item.value
            if item.kind == "apiKey":
                text = str(v)
                if item.where == "query":
                    state.query.append((item.name, text))
                elif item.where == "cookie":
                    state.cookies.append((item.name, text))
                else:
                    state.headers[item.name] = text
            elif item.kind == "http:basic" and isinstance(v, tuple):
                parts = ["" if p is None or isinstance(p, Unset) else str(p) for p in v]
                while len(parts) < 2:
                    parts.append("")
                state.headers["Authorization"] = basic_authorization(parts[0], parts[1])
            elif item.kind == "oauth2:client_credentials" and isinstance(v, ClientCredentials):
                state.oauth2.append(v)
            else:
                state.headers["Authorization"] = _bearer(str(v))
        return state
    return None


# Tokens are fetched again this long (seconds) before they expire.
_REFRESH_MARGIN = 60.0


class TokenCache:
    """Client-credentials tokens of one SDK client, by token URL, client and scopes.
    Safe for use from several threads; a missing token is fetched once."""

    def __init__(self, now: Callable[[], float] = time.time) -> None:
        self._tokens: Dict[Tuple[str, str, Tuple[str, ...]], Tuple[str, Optional[float]]] = {}
        self._lock = threading.Lock()
        self._now = now

    @staticmethod
    def _key(c: ClientCredentials) -> Tuple[str, str, Tuple[str, ...]]:
        return (c.token_url, c.client_id, tuple(sorted(c.scopes)))

    def token(self, c: ClientCredentials, client: httpx.Client) -> str:
        """A valid access token: the cached one unless it expires within a minute."""
        key = self._key(c)
        with self._lock:
            cached = self._tokens.get(key)
            if cached is not None and (cached[1] is None or cached[1] - _REFRESH_MARGIN > self._now()):
                return cached[0]
            fresh = _fetch_token(c, client, self._now)
            self._tokens[key] = fresh
            return fresh[0]

    def invalidate(self, c: ClientCredentials) -> None:
        """Forgets the token of the credentials (after the server refused it)."""
        with self._lock:
            self._tokens.pop(self._key(c), None)


def _fetch_token(c: ClientCredentials, client: httpx.Client, now: Callable[[], float]) -> Tuple[str, Optional[float]]:
    form: Dict[str, str] = {"grant_type": "client_credentials", "client_id": c.client_id, "client_secret": c.client_secret}
    if c.scopes:
        form["scope"] = " ".join(c.scopes)
    response = client.post(c.token_url, data=form, headers={"Accept": "application/json"})
    if response.status_code < 200 or response.status_code >= 300:
        raise SDKError("OAuth2 token request failed", response)
    try:
        body = response.json()
    except ValueError:
        body = None
    if not isinstance(body, dict):
        raise SDKError("OAuth2 token response is not an object", response)
    token = body.get("access_token")
    if not isinstance(token, str) or token == "":
        raise SDKError("OAuth2 token response has no access_token", response)
    token_type = body.get("token_type")
    if isinstance(token_type, str) and token_type != "" and token_type.lower() != "bearer":
        raise SDKError(f"OAuth2 token type {token_type} is not supported", response)
    expires = body.get("expires_in")
    seconds: Optional[float] = None
    if isinstance(expires, (int, float)) and not isinstance(expires, bool):
        seconds = float(expires)
    elif isinstance(expires, str):
        try:
            seconds = float(expires)
        except ValueError:
            seconds = None
    return token, (now() + seconds if seconds is not None else None)


def get(obj: object, name: str) -> object:
    """An attribute of a credentials value that may itself be absent (None or UNSET)."""
    if obj is None or isinstance(obj, Unset):
        return None
    return getattr(obj, name, None)


def basic(username: object, password: object) -> Optional[Tuple[object, object]]:
    """HTTP basic credentials, or None when neither part is given."""
    if (username is None or isinstance(username, Unset)) and (password is None or isinstance(password, Unset)):
        return None
    return (username, password)


def client_credentials(
    client_id: object, client_secret: object, token_url: object, scopes: Sequence[str] = ()
) -> Optional[ClientCredentials]:
    """OAuth2 client credentials, or None when the client id or token URL is missing."""

    def text(v: object) -> str:
        return "" if v is None or isinstance(v, Unset) else str(v)

    if text(client_id) == "" or text(token_url) == "":
        return None
    return ClientCredentials(text(client_id), text(client_secret), text(token_url), tuple(scopes))
