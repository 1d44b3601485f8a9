"""The one request path of every operation: URL, headers, body, credentials,
timeout and retries; and what an SDK and its sub-SDKs share."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any, Callable, Dict, Iterable, List, Mapping, Optional, Sequence, Union
from urllib.parse import urljoin, urlsplit

import httpx

from .config import ServerDefinition, check_absolute, select_server_url
from .encodings import MultipartData, MultipartFiles, multipart_body, percent_encode
from .errors import NetworkError, RequestTimeoutError
from .hooks import HookContext, SDKHooks
from .retries import NO_RETRIES, RetryConfig, match_status_code, retry
from .schemas import Unset, parse_json
from .security import SecurityInput, TokenCache, resolve_security

Alternatives = Sequence[Sequence[SecurityInput]]


@dataclass
class RequestOptions:
    """Per-call options of an operation method."""

    # The retry policy of this call (wins over the operation's and the SDK's).
    retries: Optional[RetryConfig] = None
    # Status codes retried on this call (win over the operation's).
    retry_codes: Optional[Sequence[str]] = None
    # Timeout of each attempt of this call in milliseconds.
    timeout_ms: Optional[int] = None
    # A server URL for this call.
    server_url: Optional[str] = None
    # Extra headers (they win over the generated ones).
    headers: Optional[Mapping[str, str]] = None


@dataclass
class RequestSpec:
    """What an operation method hands to `ClientSDK._request`."""

    method: str
    # The path with its parameters filled and encoded, appended to the base URL.
    path: str
    # An absolute URL replacing base URL, path and query (the next page of URL paging).
    url: Optional[str] = None
    query: str = ""
    headers: Dict[str, Optional[str]] = field(default_factory=dict)
    cookies: List[str] = field(default_factory=list)
    content: Union[bytes, Iterable[bytes], None] = None
    data: Optional[MultipartData] = None
    files: Optional[MultipartFiles] = None
    content_type: str = ""
    accept: str = ""
    # The operation's security alternatives; None: the SDK's. An empty list: none.
    security: Optional[Alternatives] = None
    servers: Sequence[ServerDefinition] = ()
    retry_config: Optional[RetryConfig] = None
    retry_codes: Sequence[str] = ()
    timeout_ms: Optional[int] = None
    # A streamed response is handed back unread.
    stream: bool = False
    # The operation's ID, for the hooks.
    operation_id: str = ""


class SDKContext:
    """What an SDK and all its sub-SDKs share: options, servers, credentials, the
    HTTP client, the token cache and the hooks."""

    def __init__(
        self,
        servers: Sequence[ServerDefinition],
        security: Any,
        security_inputs: Callable[[Any], Alternatives],
        server_url: Optional[str] = None,
        server_idx: Optional[int] = None,
        server_variables: Optional[Mapping[str, str]] = None,
        retry_config: Optional[RetryConfig] = None,
        timeout_ms: Optional[int] = None,
        client: Optional[httpx.Client] = None,
        user_agent: Optional[str] = None,
        globals: Optional[Dict[str, Any]] = None,
    ) -> None:
        self.servers = list(servers)
        self.security = security
        self.security_inputs = security_inputs
        self.server_url = server_url
        self.server_idx = server_idx
        self.server_variables = dict(server_variables or {})
        self.retry_config = retry_config
        self.timeout_ms = timeout_ms
        self.client = client if client is not None else httpx.Client(follow_redirects=True)
        self.user_agent = user_agent
        self.globals: Dict[str, Any] = dict(globals or {})
        self.tokens = TokenCache()
        self.hooks = SDKHooks()


def match_response(response: httpx.Response, codes: Sequence[str], content_type: str = "") -> bool:
    """Whether the response has one of the status codes and, when given, the content
    type ("application/json", "text/*", "*/*")."""
    if not any(match_status_code(response.status_code, c) for c in codes):
        return False
    if content_type == "" or content_type == "*/*":
        return True
    got = str(response.headers.get("content-type", "")).split(";")[0].strip().lower()
    want = content_type.split(";")[0].strip().lower()
    if want.endswith("/*"):
        return got.startswith(want[:-1])
    if got == "":
        return True
    return got == want or (want.endswith("json") and got.endswith("json"))


def read_json(response: httpx.Response) -> Any:
    """The body of a response as parsed JSON (decimal numbers exact)."""
    return parse_json(response.read())


def read_text(response: httpx.Response) -> str:
    response.read()
    return response.text


def read_bytes(response: httpx.Response) -> bytes:
    return response.read()


class ClientSDK:
    """The base of the SDK class and of every sub-SDK class."""

    def __init__(self, context: SDKContext) -> None:
        self._context = context

    def _security(self) -> Any:
        s = self._context.security
        return s() if callable(s) else s

    def _base_url(self, spec: RequestSpec, options: Optional[RequestOptions]) -> str:
        if options is not None and options.server_url:
            return check_absolute(options.server_url)
        ctx = self._context
        if ctx.server_url:
            return check_absolute(ctx.server_url)
        if spec.servers:
            url = select_server_url(spec.servers, 0, None)
            if url is not None:
                return check_absolute(url)
        url = select_server_url(ctx.servers, ctx.server_idx, ctx.server_variables)
        if url is None:
            raise ValueError("no server URL: set server_url in the SDK options")
        return check_absolute(url)

    def _request(self, spec: RequestSpec, options: Optional[RequestOptions] = None) -> httpx.Response:
        """Sends one operation's request and returns its response, whatever its status.
        Raises NetworkError or RequestTimeoutError when no response arrives."""
        ctx = self._context
        if spec.url is not None:
            url = spec.url
            split = urlsplit(url)
            base = f"{split.scheme}://{split.netloc}"
        else:
            base = self._base_url(spec, options).rstrip("/")
            path = spec.path if spec.path == "" or spec.path.startswith("/") else "/" + spec.path
            url = base + path + ("?" + spec.query if spec.query else "")
        hook_ctx = HookContext(spec.operation_id, base)
        headers: Dict[str, str] = {}
        if ctx.user_agent:
            headers["User-Agent"] = ctx.user_agent
        if spec.accept:
            headers["Accept"] = spec.accept
        if spec.content_type and spec.files is None and spec.data is None:
            headers["Content-Type"] = spec.content_type
        for k, v in spec.headers.items():
            if v is not None:
                headers[k] = v
        cookies = list(spec.cookies)
        alternatives = spec.security
        if alternatives is None:
            security = self._security()
            alternatives = [] if security is None or isinstance(security, Unset) else ctx.security_inputs(security)
        state = resolve_security(alternatives)
        if state is not None:
            headers.update(state.headers)
            if state.query:
                extra = "&".join(f"{percent_encode(k)}={percent_encode(v)}" for k, v in state.query)
                url += ("&" if "?" in url else "?") + extra
            cookies.extend(f"{percent_encode(k)}={percent_encode(v)}" for k, v in state.cookies)
            for grant in state.oauth2:
                headers["Authorization"] = "Bearer " + ctx.tokens.token(grant, ctx.client)
        if cookies:
            headers["Cookie"] = "; ".join(cookies)
        if options is not None and options.headers:
            headers.update(options.headers)

        timeout_ms = next(
            (t for t in (options.timeout_ms if options else None, spec.timeout_ms, ctx.timeout_ms) if t is not None), 0
        )
        config = next(
            (c for c in (options.retries if options else None, spec.retry_config, ctx.retry_config) if c is not None),
            NO_RETRIES,
        )
        codes = options.retry_codes if options is not None and options.retry_codes is not None else spec.retry_codes
        # A streamed upload can be read once only: it is never retried.
        if spec.content is not None and not isinstance(spec.content, (bytes, bytearray)):
            config = NO_RETRIES
        timeout = httpx.Timeout(timeout_ms / 1000) if timeout_ms and timeout_ms > 0 else httpx.Timeout(None)
        # A multipart body is encoded here, once: httpx would send one without files
        # as a urlencoded form.
        content = spec.content
        if spec.data is not None or spec.files is not None:
            content, headers["Content-Type"] = multipart_body(spec.data or {}, spec.files or [])

        def attempt() -> httpx.Response:
            request = ctx.client.build_request(
                spec.method,
                url,
                headers=headers,
                content=content,
                timeout=timeout,
            )
            request = ctx.hooks.before_request(hook_ctx, request)
            failure: Optional[Exception] = None
            try:
                sent: Optional[httpx.Response] = ctx.client.send(request, stream=True)
            except httpx.TimeoutException as err:
                failure = RequestTimeoutError(int(timeout_ms or 0))
                failure.__cause__ = err
                sent = None
            except httpx.TransportError as err:
                failure = NetworkError(f"request failed: {err}")
                failure.__cause__ = err
                sent = None
            if sent is not None and sent.status_code < 400:
                response: Optional[httpx.Response] = ctx.hooks.after_success(hook_ctx, sent)
                error: Optional[Exception] = None
            else:
                # An error status or no response: the error hooks may replace either.
                response, error = ctx.hooks.after_error(hook_ctx, sent, failure)
            # A response a hook replaced is never read: release its connection.
            if sent is not None and response is not sent:
                sent.close()
            if error is not None:
                raise error
            if response is None:
                raise NetworkError("no response")
            return response

        response = retry(attempt, config, list(codes))
        if response.status_code == 401 and state is not None:
            for grant in state.oauth2:
                ctx.tokens.invalidate(grant)
        if not spec.stream:
            try:
                response.read()
            finally:
                response.close()
        return response


def resolve_url(base: str, ref: str) -> Optional[str]:
    """A next-page URL resolved against the page's own URL; None when it leaves the
    page's origin (credentials are never sent elsewhere)."""
    target = urljoin(base, ref)
    a, b = urlsplit(base), urlsplit(target)
    if (a.scheme, a.netloc) != (b.scheme, b.netloc):
        return None
    return target
