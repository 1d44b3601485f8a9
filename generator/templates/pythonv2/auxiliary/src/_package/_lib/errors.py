"""Errors raised by the SDK.

Every HTTP error derives from SDKError; failures before a response arrives are
NetworkError or RequestTimeoutError; a value that does not match its model is
SDKValidationError.
"""

from __future__ import annotations

from typing import Any, Optional

import httpx

# The most body text an error message quotes.
_MESSAGE_BODY_LIMIT = 512


class SDKError(Exception):
    """An HTTP response the SDK treats as an error: its status, headers and body."""

    status_code: int
    headers: httpx.Headers
    body: str
    raw_response: httpx.Response

    def __init__(self, message: str, response: httpx.Response, body: Optional[str] = None) -> None:
        text = read_body_text(response) if body is None else body
        shown = text if len(text) <= _MESSAGE_BODY_LIMIT else text[:_MESSAGE_BODY_LIMIT] + "..."
        super().__init__(f"{message}: status {response.status_code}" + (f": {shown}" if shown else ""))
        self.message = message
        self.status_code = response.status_code
        self.headers = response.headers
        self.body = text
        self.raw_response = response


def read_body_text(response: httpx.Response) -> str:
    """The body of a response as text; the empty text when it cannot be read."""
    try:
        response.read()
        return response.text
    except Exception:  # a body that cannot be read is reported as empty
        return ""


class SDKValidationError(Exception):
    """A value (a response body or an input) that does not match its model.

    `path` locates the value that does not fit ("$.pets[2].name").
    """

    def __init__(self, message: str, raw_value: Any = None, path: str = "") -> None:
        super().__init__(f"{path}: {message}" if path else message)
        self.raw_value = raw_value
        self.path = path


class NetworkError(Exception):
    """The request could not be sent or no response arrived."""


class RequestTimeoutError(Exception):
    """No response arrived within the timeout."""

    def __init__(self, timeout_ms: int) -> None:
        super().__init__(f"request timed out after {timeout_ms} ms")
        self.timeout_ms = timeout_ms
