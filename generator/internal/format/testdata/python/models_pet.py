"""Code generated for the Petstore API. DO NOT EDIT."""
from __future__ import annotations
from dataclasses import dataclass, field
from enum import Enum
from typing import Any, Dict, List, Optional, Union
import dataclasses_json
from petstore import utils


class PetStatus(str, Enum):
    r"""pet status in the store"""
    AVAILABLE = 'available'
    PENDING = 'pending'
    SOLD = 'sold'

@dataclass
class Category:
    id: Optional[int] = dataclasses.field(default=None, metadata={'dataclasses_json': { 'letter_case': utils.get_field_name('id'), 'exclude': lambda f: f is None }})
    name: Optional[str] = dataclasses.field(default=None, metadata={'dataclasses_json': { 'letter_case': utils.get_field_name('name'), 'exclude': lambda f: f is None }})

@dataclass
class Pet:
    name: str = field(metadata={'dataclasses_json': { 'letter_case': utils.get_field_name('name') }})
    photo_urls: List[str] = field(metadata={'dataclasses_json': { 'letter_case': utils.get_field_name('photoUrls') }})
    category: Optional[Category] = field(default=None)
    tags: Optional[List[Dict[str,Any]]] = field(default=None)
    status: Optional[PetStatus] = None
    def to_dict(self) -> Dict[str, Any]:
        return {k:v for k,v in {'name':self.name,'photoUrls':self.photo_urls,'category':self.category,'tags':self.tags,'status':self.status}.items() if v is not None}
    def with_status(self, status : Union[PetStatus,str]) -> 'Pet':
        return Pet(name = self.name, photo_urls = self.photo_urls, category = self.category, tags = self.tags, status = PetStatus(status))
