// The walk's matcher over a Swagger document: one optional callback per object type, and the
// start-up table that hands out the callback for a type (`GetSpecific`).
#pragma once

#include <functional>
#include <typeindex>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/swagger/swagger.h"

namespace openapi::swagger {

template <class T>
using MatchFunc = std::function<support::Error(T*)>;

struct Matcher {
  MatchFunc<swagger::Swagger> Swagger;
  MatchFunc<swagger::Info> Info;
  MatchFunc<swagger::Contact> Contact;
  MatchFunc<swagger::License> License;
  MatchFunc<ExternalDocumentation> ExternalDocs;
  MatchFunc<swagger::Tag> Tag;
  MatchFunc<swagger::Paths> Paths;
  MatchFunc<swagger::PathItem> PathItem;
  MatchFunc<swagger::Operation> Operation;
  MatchFunc<swagger::ReferencedParameter> ReferencedParameter;
  MatchFunc<swagger::Parameter> Parameter;
  MatchFunc<jsonschema::oas3::JSONSchema<jsonschema::oas3::Concrete>> Schema;
  MatchFunc<jsonschema::oas3::Discriminator> Discriminator;
  MatchFunc<jsonschema::oas3::XML> XML;
  MatchFunc<swagger::Responses> Responses;
  MatchFunc<swagger::ReferencedResponse> ReferencedResponse;
  MatchFunc<swagger::Response> Response;
  MatchFunc<swagger::Header> Header;
  MatchFunc<swagger::Items> Items;
  MatchFunc<swagger::SecurityRequirement> SecurityRequirement;
  MatchFunc<swagger::SecurityScheme> SecurityScheme;
  MatchFunc<extensions::Extensions> Extensions;
  std::function<support::Error(void* object, std::type_index type)> Any;
};

// The callback of `m` for objects of type T (empty for a type the matcher has none for).
template <class T>
struct matchHandler {
  MatchFunc<T> (*GetSpecific)(const Matcher& m);
};

// The table entry of T, or null for a type without one.
template <class T>
const matchHandler<T>* GetMatchHandler();

}  // namespace openapi::swagger
