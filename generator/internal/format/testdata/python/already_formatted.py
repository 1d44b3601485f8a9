"""A module that is already in the formatter's layout."""

from typing import Optional


def get_server_url(index: Optional[int] = None) -> str:
    servers = ["https://petstore.example.com/v1", "http://localhost:4010"]
    return servers[index or 0]
