"""Following the pages of a paged operation."""

from __future__ import annotations

from typing import Any, Callable, Iterator, Optional, TypeVar
from urllib.parse import urlsplit

from .errors import SDKValidationError
from .sdks import resolve_url

P = TypeVar("P")


def paginate(first: Callable[[], P], next_of: Callable[[P], Optional[Callable[[], P]]]) -> Iterator[P]:
    """The pages of a paged call: `first` fetches the first page, `next_of` tells from
    a page how to fetch the next one (None: it was the last)."""
    fetch: Optional[Callable[[], P]] = first
    while fetch is not None:
        page = fetch()
        yield page
        fetch = next_of(page)


def value_at_path(value: Any, dotted: str) -> Any:
    """The value at a dotted path ("data.items") in a JSON value; None when a step is
    missing. An empty path gives the value itself."""
    if dotted == "":
        return value
    current = value
    for step in dotted.split("."):
        if isinstance(current, dict):
            current = current.get(step)
        elif isinstance(current, list) and step.isdigit() and int(step) < len(current):
            current = current[int(step)]
        else:
            return None
    return current


def next_offset(current: int, limit: Optional[int], results: Any, kind: str, num_pages: Any = None) -> Optional[int]:
    """The offset (or page number, for kind "page") of the next page; None when this
    page was the last: no results, fewer than the limit, or the last of num_pages."""
    count = len(results) if isinstance(results, list) else 0
    if count == 0:
        return None
    if limit is not None and limit > 0 and count < limit:
        return None
    if kind == "page":
        if isinstance(num_pages, int) and not isinstance(num_pages, bool) and current >= num_pages:
            return None
        return current + 1
    return current + count


def next_cursor(page: Any, dotted: str) -> Optional[Any]:
    """The cursor of the next page; None when the page has none."""
    value = value_at_path(page, dotted)
    if value is None or value == "":
        return None
    return value


class PageLocation:
    """Where the request of a page goes (`url`; None: the operation's own URL) and the
    URL it was sent to (`sent`, set by the request)."""

    def __init__(self, url: Optional[str] = None) -> None:
        self.url = url
        self.sent: Optional[str] = None


def next_url(page: Any, dotted: str, current: str) -> Optional[str]:
    """The URL of the next page at the dotted path of the page's JSON, resolved against the
    current page's URL; None when the page names none. The next page is fetched with the
    client's credentials, so a URL on another origin (scheme, host and port) is refused with
    SDKValidationError rather than followed."""
    value = value_at_path(page, dotted)
    if not isinstance(value, str) or value == "":
        return None
    try:
        target = resolve_url(current, value)
    except ValueError as err:
        raise SDKValidationError(f"the next page URL is not a URL: {err}", value, "$." + dotted) from err
    if target is None:
        origin = urlsplit(current)
        raise SDKValidationError(
            f"the next page URL {value!r} is on another origin than {origin.scheme}://{origin.netloc}: not followed",
            value,
            "$." + dotted,
        )
    return target
