"""Hooks: the SDK user's own code around every request attempt. A before-request hook may
change or replace the request; an after-success hook sees every response below 400 and may
replace it; an after-error hook sees every response of 400 or more, and every failure to get a
response, and gives back the response to go on with or the error to raise. Hooks run in the
order they were registered, on every attempt (so a retried request passes them again).
Register them in the package's `_hooks/registration.py`, which regeneration never touches."""

from __future__ import annotations

from dataclasses import dataclass
from typing import List, Optional, Protocol, Tuple

import httpx


@dataclass
class HookContext:
    """What a hook learns about the call: the operation's ID and the base URL it goes to."""

    operation_id: str
    base_url: str


class BeforeRequestHook(Protocol):
    def before_request(self, hook_ctx: HookContext, request: httpx.Request) -> httpx.Request: ...


class AfterSuccessHook(Protocol):
    def after_success(self, hook_ctx: HookContext, response: httpx.Response) -> httpx.Response: ...


class AfterErrorHook(Protocol):
    def after_error(
        self, hook_ctx: HookContext, response: Optional[httpx.Response], error: Optional[Exception]
    ) -> Tuple[Optional[httpx.Response], Optional[Exception]]: ...


class SDKHooks:
    """The hooks of one SDK and its sub-SDKs."""

    def __init__(self) -> None:
        self.before_request_hooks: List[BeforeRequestHook] = []
        self.after_success_hooks: List[AfterSuccessHook] = []
        self.after_error_hooks: List[AfterErrorHook] = []

    def register_before_request_hook(self, hook: BeforeRequestHook) -> None:
        self.before_request_hooks.append(hook)

    def register_after_success_hook(self, hook: AfterSuccessHook) -> None:
        self.after_success_hooks.append(hook)

    def register_after_error_hook(self, hook: AfterErrorHook) -> None:
        self.after_error_hooks.append(hook)

    def before_request(self, hook_ctx: HookContext, request: httpx.Request) -> httpx.Request:
        for hook in self.before_request_hooks:
            request = hook.before_request(hook_ctx, request)
        return request

    def after_success(self, hook_ctx: HookContext, response: httpx.Response) -> httpx.Response:
        for hook in self.after_success_hooks:
            response = hook.after_success(hook_ctx, response)
        return response

    def after_error(
        self, hook_ctx: HookContext, response: Optional[httpx.Response], error: Optional[Exception]
    ) -> Tuple[Optional[httpx.Response], Optional[Exception]]:
        for hook in self.after_error_hooks:
            response, error = hook.after_error(hook_ctx, response, error)
        return response, error
