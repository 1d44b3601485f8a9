// Forward declarations of the node-level twins of the OpenAPI objects and the names of the
// containers that hold them, so that the twins can refer to each other (a header's content
// holds media types whose encodings hold headers again).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/marshaller/node.h"
#include "openapi/sequencedmap/sequencedmap.h"

namespace openapi::openapi::core {

template <class T>
struct Reference;

struct Callback;
struct Components;
struct Contact;
struct Encoding;
struct Example;
struct Header;
struct Info;
struct License;
struct Link;
struct MediaType;
struct OAuthFlow;
struct OAuthFlows;
struct OpenAPI;
struct Operation;
struct Parameter;
struct PathItem;
struct Paths;
struct RequestBody;
struct Response;
struct Responses;
struct SecurityRequirement;
struct SecurityScheme;
struct Server;
struct ServerVariable;
struct Tag;

// A position that holds either a `$ref` or the inline object of kind T.
template <class T>
using RefPtr = std::shared_ptr<Reference<T>>;
// Name to reference: the component maps and the maps of examples, headers, links, callbacks.
template <class T>
using RefMap = sequencedmap::Map<std::string, RefPtr<T>>;

using ExampleMap = RefMap<Example>;
using HeaderMap = RefMap<Header>;
using ParameterMap = RefMap<Parameter>;
using RequestBodyMap = RefMap<RequestBody>;
using ResponseMap = RefMap<Response>;
using LinkMap = RefMap<Link>;
using CallbackMap = RefMap<Callback>;
using PathItemMap = RefMap<PathItem>;
using SecuritySchemeMap = RefMap<SecurityScheme>;

using ParameterList = std::vector<RefPtr<Parameter>>;
using MediaTypeMap = sequencedmap::Map<std::string, std::shared_ptr<MediaType>>;
using EncodingMap = sequencedmap::Map<std::string, std::shared_ptr<Encoding>>;
using ServerVariableMap = sequencedmap::Map<std::string, std::shared_ptr<ServerVariable>>;
using OperationMap = sequencedmap::Map<std::string, std::shared_ptr<Operation>>;
using AdditionalOperationMap = sequencedmap::Map<std::string, marshaller::Node<std::shared_ptr<Operation>>>;
// A security requirement: scheme name to its list of scope names.
using ScopeList = std::vector<marshaller::Node<std::string>>;
using ScopeListMap = sequencedmap::Map<std::string, marshaller::Node<ScopeList>>;

}  // namespace openapi::openapi::core
