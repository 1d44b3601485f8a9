"""Code generated for the Petstore API. DO NOT EDIT."""
import asyncio
import httpx
from typing import Any, Callable, Dict, List, Mapping, Optional, Tuple, TypeVar
from .models import errors, operations, shared
from .utils import retries, serializers
T = TypeVar('T')

class BaseSDK(object):
    def __init__(self, server_url:str, client:Optional[httpx.Client]=None, async_client:Optional[httpx.AsyncClient]=None, timeout_ms:Optional[int]=None, retry_config:Optional[retries.RetryConfig]=None):
        self.server_url=server_url
        self.client=client or httpx.Client()
        self.async_client=async_client or httpx.AsyncClient()
        self.timeout_ms=timeout_ms;self.retry_config=retry_config

    def _build_request(self, method, path, base_url, url_variables, request, request_body_required, request_has_path_params, request_has_query_params, user_agent_header, accept_header_value, security=None, timeout_ms=None, get_serialized_body=None, url_override=None) -> httpx.Request:
        headers: Dict[str,str] = {"user-agent": user_agent_header, "Accept": accept_header_value}
        if security is not None: headers.update(security)
        body = get_serialized_body() if get_serialized_body is not None else None
        return self.client.build_request(method, url_override or base_url.rstrip('/') + path.format(**(url_variables or {})), headers=headers, content=body, timeout=(timeout_ms or self.timeout_ms or 60000)/1000)

class Pets(BaseSDK):
    def list_pets(self, *, limit: Optional[int] = None, server_url: Optional[str] = None, timeout_ms: Optional[int] = None) -> operations.ListPetsResponse:
        r"""List all pets

        Returns a page of pets, at most `limit` of them.
        """
        req = self._build_request(method="GET", path="/pets", base_url=server_url or self.server_url, url_variables=None, request=operations.ListPetsRequest(limit=limit), request_body_required=False, request_has_path_params=False, request_has_query_params=True, user_agent_header="petstore-python/0.1.0", accept_header_value="application/json", timeout_ms=timeout_ms)
        http_res = self.client.send(req)
        if http_res.status_code == 200:
            return operations.ListPetsResponse(result=serializers.unmarshal_json(http_res.text, List[shared.Pet]), headers={k:v for k,v in http_res.headers.items()})
        if http_res.status_code >= 400 and http_res.status_code < 500 or http_res.status_code >= 500:
            raise errors.SDKError('API error occurred', http_res.status_code, http_res.text, http_res)
        raise errors.SDKError('Unexpected response received', http_res.status_code, http_res.text, http_res)

    async def list_pets_async(self, *, limit: Optional[int] = None, server_url: Optional[str] = None) -> operations.ListPetsResponse:
        async with self.async_client as client:
            http_res = await client.get((server_url or self.server_url) + '/pets', params={'limit':limit} if limit is not None else {})
            await asyncio.sleep(0)
            return operations.ListPetsResponse(result=serializers.unmarshal_json(http_res.text, List[shared.Pet]))

    def each_page(self, fetch: Callable[[int], Tuple[List[T], bool]], start:int=0):
        page=start
        while True:
            items, more = fetch(page)
            for item in items: yield item
            if not more: break
            page+=1
