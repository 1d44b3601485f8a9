"""Retries with jittered exponential backoff."""

from __future__ import annotations

import email.utils
import random as _random
import time
from dataclasses import dataclass, field
from typing import Callable, Optional, Sequence

import httpx

from .errors import NetworkError, RequestTimeoutError


@dataclass(frozen=True)
class BackoffStrategy:
    """Timing of the backoff, all in milliseconds."""

    initial_interval: int = 500
    max_interval: int = 60000
    exponent: float = 1.5
    max_elapsed_time: int = 3600000


@dataclass(frozen=True)
class RetryConfig:
    """A retry policy: strategy "backoff" retries, "none" does not."""

    strategy: str = "backoff"
    backoff: BackoffStrategy = field(default_factory=BackoffStrategy)
    retry_connection_errors: bool = True
    # The most retries after the first attempt (None: bounded by max_elapsed_time only).
    max_retries: Optional[int] = None


NO_RETRIES = RetryConfig(strategy="none")


def match_status_code(status: int, code: str) -> bool:
    """Whether a status matches a code of the document: "503", "5XX" or "default"."""
    text = code.strip().upper()
    if text == "DEFAULT":
        return True
    if len(text) == 3 and text.endswith("XX") and text[0].isdigit():
        return status // 100 == int(text[0])
    return text.isdigit() and int(text) == status


def retry_after_ms(headers: httpx.Headers, now: Optional[float] = None) -> Optional[int]:
    """The wait a Retry-After header asks for in milliseconds (seconds or an HTTP
    date); None when absent or unreadable."""
    value = headers.get("retry-after")
    if value is None or value.strip() == "":
        return None
    text = value.strip()
    try:
        seconds = float(text)
        if seconds >= 0 and seconds == seconds:
            return int(round(seconds * 1000))
        return None
    except ValueError:
        pass
    try:
        when = email.utils.parsedate_to_datetime(text)
    except (TypeError, ValueError, IndexError):
        return None
    if when is None:
        return None
    current = time.time() if now is None else now
    return max(0, int((when.timestamp() - current) * 1000))


def backoff_ms(attempt: int, backoff: BackoffStrategy, rand: Callable[[], float] = _random.random) -> float:
    """The wait before retry number `attempt` (0 first): initial_interval times
    exponent**attempt plus up to a second of jitter, never above max_interval."""
    base = backoff.initial_interval * (backoff.exponent**attempt)
    return float(min(base + rand() * 1000, backoff.max_interval))


def retry(
    attempt: Callable[[], httpx.Response],
    config: RetryConfig,
    status_codes: Sequence[str],
    sleep: Optional[Callable[[float], None]] = None,
    now: Optional[Callable[[], float]] = None,
    rand: Optional[Callable[[], float]] = None,
) -> httpx.Response:
    """Runs `attempt` until a response whose status is not retried, and returns it.

    A retried status, or (with retry_connection_errors) a network failure or a
    timeout, waits and tries again: the response's Retry-After capped at
    max_interval, else the backoff. When the next wait would pass max_elapsed_time
    or max_retries is reached, the last response is returned (or the failure raised).
    """
    if config.strategy != "backoff":
        return attempt()
    sleep = sleep or time.sleep
    now = now or time.monotonic
    rand = rand or _random.random
    b = config.backoff
    start = now()
    retries = 0
    while True:
        response: Optional[httpx.Response] = None
        failure: Optional[Exception] = None
        try:
            response = attempt()
        except (NetworkError, RequestTimeoutError) as err:
            if not config.retry_connection_errors:
                raise
            failure = err
        if response is not None and not any(match_status_code(response.status_code, c) for c in status_codes):
            return response
        wait = backoff_ms(retries, b, rand)
        if response is not None:
            asked = retry_after_ms(response.headers)
            if asked is not None:
                wait = float(min(asked, b.max_interval))
        out_of_time = (now() - start) * 1000 + wait > b.max_elapsed_time
        out_of_retries = config.max_retries is not None and retries >= config.max_retries
        if out_of_time or out_of_retries:
            if response is not None:
                return response
            assert failure is not None
            raise failure
        if response is not None:
            response.close()
        sleep(wait / 1000)
        retries += 1
