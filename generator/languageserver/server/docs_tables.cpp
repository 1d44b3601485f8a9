// The two documentation tables that hover shows: the product's own extensions and the standard
// OpenAPI keys. Both are YAML documents read afresh on every hover (they are small).
#include <string_view>

#include "generator/languageserver/server/server.h"

namespace generator::languageserver::server {

namespace {

// One YAML mapping from extension key to entry, each with a name, a description and, for some, an
// example. Names are quoted because they contain a colon followed by a space, which a plain YAML
// value can't hold; an unquoted description must avoid that too. An example is a literal block:
// YAML strips the indentation of its first line, here four spaces, so the fence lands in column 0
// and a path written with six spaces keeps two. The raw string ends only at its own delimiter, so
// quotes, backslashes and ordinary parentheses need no escaping. Keys must stay unique.
constexpr std::string_view kExtensionDocs = R"yaml(x-vantorel-name-override:
  name: "Vantorel Extension: Name Override"
  description: Gives the generated SDK a different name for an operation, schema or parameter than the one taken from the document, for instance a friendlier method name.
  example: |
    ```yaml
    paths:
      /pets:
        get:
          operationId: listPets
          x-vantorel-name-override: list
    ```
x-vantorel-group:
  name: "Vantorel Extension: Group"
  description: Places an operation in a namespace of the SDK, so that related methods are reached through one sub-client (dots nest the groups).
  example: |
    ```yaml
    paths:
      /pets:
        get:
          x-vantorel-group: pets.store
    ```
x-vantorel-ignore:
  name: "Vantorel Extension: Ignore"
  description: Leaves the operation, schema, property or parameter it is set on out of the generated SDK altogether.
  example: |
    ```yaml
    paths:
      /internal/health:
        get:
          x-vantorel-ignore: true
    ```
x-vantorel-include:
  name: "Vantorel Extension: Include"
  description: Keeps an item in the generated SDK that would otherwise be left out, such as an operation marked internal.
  example: |
    ```yaml
    paths:
      /admin/users:
        get:
          x-vantorel-include: true
    ```
x-vantorel-enums:
  name: "Vantorel Extension: Enums"
  description: Names the members of an enumeration in the generated code, one name per value, in the order of the enum's values.
  example: |
    ```yaml
    status:
      type: string
      enum: [a, p]
      x-vantorel-enums: [Available, Pending]
    ```
x-vantorel-enum-format:
  name: "Vantorel Extension: Enum Format"
  description: Chooses how an enumeration is written in the generated code, as a language enum type or as a union of literal values.
  example: |
    ```yaml
    status:
      type: string
      enum: [available, pending]
      x-vantorel-enum-format: union
    ```
x-vantorel-retries:
  name: "Vantorel Extension: Retries"
  description: Sets how the SDK retries failed requests, with the strategy, the back-off timing, the status codes to retry and whether connection errors count.
  example: |
    ```yaml
    x-vantorel-retries:
      strategy: backoff
      backoff:
        initialInterval: 500
        maxInterval: 60000
        maxElapsedTime: 3600000
        exponent: 1.5
      statusCodes: ["5XX", 429]
      retryConnectionErrors: true
    ```
x-vantorel-pagination:
  name: "Vantorel Extension: Pagination"
  description: Describes how an operation pages through its results (by offset, cursor or link), so that the SDK can hand out an iterator over all pages.
  example: |
    ```yaml
    x-vantorel-pagination:
      type: cursor
      inputs:
        - name: cursor
          in: parameters
          type: cursor
      outputs:
        nextCursor: $.next
    ```
x-vantorel-usage-example:
  name: "Vantorel Extension: Usage Example"
  description: Picks the operation whose example leads the usage section of the SDK's README, optionally with a title, a description and a position.
  example: |
    ```yaml
    paths:
      /pets:
        post:
          x-vantorel-usage-example:
            title: Create a pet
            position: 1
    ```
x-vantorel-example:
  name: "Vantorel Extension: Example"
  description: Supplies the value that generated usage snippets and tests use for a parameter or security scheme, in place of a made-up one.
  example: |
    ```yaml
    components:
      securitySchemes:
        apiKey:
          type: apiKey
          in: header
          name: X-API-Key
          x-vantorel-example: YOUR_API_KEY
    ```
x-vantorel-docs:
  name: "Vantorel Extension: Docs"
  description: Adds documentation that applies to one target language only, such as a language-specific description of an operation.
  example: |
    ```yaml
    x-vantorel-docs:
      typescript:
        description: Returns a promise that resolves to the pet.
    ```
x-vantorel-globals:
  name: "Vantorel Extension: Globals"
  description: Declares parameters that are set once on the SDK client and sent with every operation that takes them
x-vantorel-globals-hidden:
  name: "Vantorel Extension: Globals Hidden"
  description: Keeps a global parameter out of the generated method signatures, so that it is only ever taken from the client's settings
x-vantorel-errors:
  name: "Vantorel Extension: Errors"
  description: Chooses which response status codes the SDK raises as errors, globally or for one operation, and can turn the default error handling off
x-vantorel-error-message:
  name: "Vantorel Extension: Error Message"
  description: Marks the property of an error response whose value becomes the message of the error the SDK raises
x-vantorel-server-id:
  name: "Vantorel Extension: Server ID"
  description: Gives a server entry a name by which SDK users can pick it instead of by its position in the list
x-vantorel-deprecation-message:
  name: "Vantorel Extension: Deprecation Message"
  description: The text the generated code shows when a deprecated operation, schema or parameter is used
x-vantorel-deprecation-replacement:
  name: "Vantorel Extension: Deprecation Replacement"
  description: Names the operation that takes the place of a deprecated one, so that the generated deprecation notice points to it
x-vantorel-type-override:
  name: "Vantorel Extension: Type Override"
  description: Replaces the type generated for a schema, for example to keep a value as free-form data
x-vantorel-max-method-params:
  name: "Vantorel Extension: Max Method Params"
  description: Sets how many parameters a generated method takes one by one before they are gathered into a single request object
x-vantorel-param-encoding-override:
  name: "Vantorel Extension: Parameter Encoding Override"
  description: Overrides how a parameter is serialised into the request, for values the standard styles cannot express
x-vantorel-param-name:
  name: "Vantorel Extension: Parameter Name Override"
  description: Gives a parameter a different name in the generated code than the one it has on the wire.
  example: |
    ```yaml
    parameters:
      - name: X-Request-ID
        in: header
        x-vantorel-param-name: requestId
    ```
x-vantorel-conflicts-with:
  name: "Vantorel Extension: Conflicts With"
  description: Lists Terraform provider attributes that may not be set together with this one
x-vantorel-entity:
  name: "Vantorel Extension: Entity"
  description: Names the Terraform resource or data source that a schema is turned into by the Terraform provider
x-vantorel-entity-operation:
  name: "Vantorel Extension: Entity Operation"
  description: Binds an operation to a Terraform entity and to the step it performs there (create, read, update or delete)
x-vantorel-entity-version:
  name: "Vantorel Extension: Entity Version"
  description: The schema version of a Terraform resource, raised when its state must be upgraded
x-vantorel-param-force-new:
  name: "Vantorel Extension: Parameter Force New"
  description: Makes the Terraform provider replace the resource whenever this attribute changes, instead of updating it in place
x-vantorel-param-computed:
  name: "Vantorel Extension: Parameter Computed"
  description: Tells the Terraform provider whether the API may work out this attribute's value by itself
x-vantorel-param-optional:
  name: "Vantorel Extension: Parameter Optional"
  description: Makes an attribute optional in the Terraform provider even where the document requires it
x-vantorel-param-readonly:
  name: "Vantorel Extension: Parameter Read Only"
  description: Makes an attribute read-only in the Terraform provider, so that users cannot set it
x-vantorel-param-sensitive:
  name: "Vantorel Extension: Parameter Sensitive"
  description: Marks an attribute as sensitive, so that the Terraform provider hides its value in plans and output
x-vantorel-param-suppress-computed-diff:
  name: "Vantorel Extension: Parameter Suppress Computed Diff"
  description: Stops the Terraform provider from showing a difference for a computed attribute whose value the API changed
x-vantorel-plan-modifiers:
  name: "Vantorel Extension: Plan Modifiers"
  description: Adds custom plan modifiers to a Terraform provider attribute
x-vantorel-plan-validators:
  name: "Vantorel Extension: Plan Validators"
  description: Adds custom validators to a Terraform provider attribute, checked while Terraform plans
x-vantorel-required-with:
  name: "Vantorel Extension: Required With"
  description: Lists Terraform provider attributes that must be set whenever this one is
x-vantorel-soft-delete-property:
  name: "Vantorel Extension: Soft Delete Property"
  description: Names the property that shows that a resource was deleted softly, so that the Terraform provider treats it as gone
x-vantorel-terraform-alias-to:
  name: "Vantorel Extension: Terraform Alias To"
  description: Makes this Terraform provider attribute stand for another one under a different name
x-vantorel-terraform-custom-type:
  name: "Vantorel Extension: Terraform Custom Type"
  description: Uses a custom Terraform type for an attribute in place of the one the provider would derive
x-vantorel-terraform-ignore:
  name: "Vantorel Extension: Terraform Ignore"
  description: Leaves the item out of the Terraform provider while keeping it in the SDKs
x-vantorel-terraform-plan-only:
  name: "Vantorel Extension: Terraform Plan Only"
  description: Keeps an attribute in the Terraform plan only, without reading its value back from the API
x-vantorel-wrapped-attribute:
  name: "Vantorel Extension: Wrapped Attribute"
  description: Wraps a value in a named attribute of the Terraform provider, for request or response bodies that are not objects
x-vantorel-xor-with:
  name: "Vantorel Extension: XOR With"
  description: Lists Terraform provider attributes of which exactly one, this one included, must be set
x-vantorel-match:
  name: "Vantorel Extension: Match"
  description: Pairs a request parameter with a response property of another name, so that the Terraform provider treats them as one attribute
)yaml";

// The mapping is flat: "info.title" is one key with a dot in it, a sibling of "title", not a
// nested entry. Words such as type, required and default occur both as documented keys in column 0
// and as indented fields of an entry, so indentation alone tells them apart. The default for
// servers is quoted because a leading bracket would start a YAML list, and "false" is quoted to
// stay text rather than a boolean. An example such as 3.0.3 needs no quotes, as it isn't a number.
// Lists such as validValues are single comma-separated strings. The leading # lines are part of
// the string, and YAML skips them.
constexpr std::string_view kPropertyDocs = R"yaml(# Documentation of the standard OpenAPI keys shown on hover.
# A key is either a plain OpenAPI key or "parent.key" for a key that means something of its own
# under one parent. The texts summarise the OpenAPI Specification in our own words.
openapi:
  name: OpenAPI Version
  description: The version of the OpenAPI Specification this document follows, which tells tools how to read it
  type: String
  required: true
  example: 3.0.3
info:
  name: API Information
  description: Facts about the API itself, such as its title, version, description, contact and licence
  type: Object
  required: true
info.title:
  name: API Title
  description: The name of the API as people should read it
  type: String
  required: true
  example: My API
title:
  name: Title
  description: A short name for the object it belongs to
  type: String
info.version:
  name: API Version
  description: The version of the API described, which is not the version of the OpenAPI Specification
  type: String
  required: true
  example: 1.0.0
version:
  name: Version
  description: The version of the object it belongs to
  type: String
description:
  name: Description
  description: A longer explanation of the object, in which CommonMark formatting may be used
  type: String
paths:
  name: Paths
  description: The endpoints of the API, each with the operations it offers
  type: Object
  required: true
  details: Every key is a path relative to a server URL, starting with a slash; parts in curly braces are path parameters.
components:
  name: Components
  description: Reusable objects that other parts of the document refer to with $ref
  type: Object
  details: Holds named schemas, responses, parameters, examples, request bodies, headers, security schemes, links and callbacks.
servers:
  name: Servers
  description: The base URLs at which the API can be reached
  type: Array
  default: '[{"url": "/"}]'
security:
  name: Security Requirements
  description: The security schemes that requests must satisfy, with the scopes each needs
  type: Array
  details: Any one entry of the list is enough; the schemes inside one entry are all needed together. An empty entry makes security optional.
tags:
  name: Tags
  description: Tags that group operations, with a description for each
  type: Array
  details: Operations name their tags in their own tags list; documentation tools show the groups in this order.
type:
  name: Schema Type
  description: The kind of value the schema accepts
  type: String
  validValues: string, number, integer, boolean, array, object, null
format:
  name: Format
  description: A finer description of the value's form, on top of its type
  type: String
  examples: date-time, email, uuid, int64
properties:
  name: Properties
  description: The properties of an object, each described by a schema of its own
  type: Object
  details: Keys are the property names; whether a property must be present is said by the schema's required list.
required:
  name: Required Properties
  description: The names of the properties that an object must have
  type: Array of Strings
  details: Each name should also appear under properties.
items:
  name: Array Items
  description: The schema that every element of an array must follow
  type: Schema Object
  details: Needed whenever the type is array.
enum:
  name: Enumeration
  description: The complete list of values the schema allows
  type: Array
  details: A value is valid only when it equals one of the entries.
example:
  name: Example Value
  description: A sample value that shows what valid data looks like
  type: Any
  details: Only for illustration; it is not used to check data.
default:
  name: Default Value
  description: The value a consumer should assume when none is given
  type: Any
  details: Should itself be valid against the schema.
responses:
  name: Responses
  description: The possible responses of an operation, keyed by HTTP status code
  type: Object
  required: true
  details: Keys are status codes such as 200 or 404, ranges such as 4XX, or default for every other code.
parameters:
  name: Parameters
  description: The parameters an operation takes in its path, query, headers or cookies
  type: Array
  details: A parameter is identified by its name together with its location (in); path parameters must be required.
requestBody:
  name: Request Body
  description: The body an operation accepts, with a schema for each media type
  type: Object
  details: Keys of its content are media types such as application/json.
operationId:
  name: Operation ID
  description: A name for the operation that is unique across the whole document
  type: String
  details: Code generators use it for method names, so it should be a valid identifier.
summary:
  name: Summary
  description: A one-line account of what the operation does
  type: String
  details: Shown as the heading of the operation in documentation.
deprecated:
  name: Deprecated
  description: Whether the item is being phased out and should no longer be used
  type: Boolean
  default: "false"
get:
  name: HTTP GET Operation
  description: The operation that reads the resource at this path
  type: Operation Object
post:
  name: HTTP POST Operation
  description: The operation that creates a resource or submits data at this path
  type: Operation Object
put:
  name: HTTP PUT Operation
  description: The operation that replaces the resource at this path
  type: Operation Object
delete:
  name: HTTP DELETE Operation
  description: The operation that removes the resource at this path
  type: Operation Object
options:
  name: HTTP OPTIONS Operation
  description: The operation that reports the communication options of this path
  type: Operation Object
head:
  name: HTTP HEAD Operation
  description: The operation that returns the headers a GET of this path would give, without the body
  type: Operation Object
patch:
  name: HTTP PATCH Operation
  description: The operation that changes part of the resource at this path
  type: Operation Object
trace:
  name: HTTP TRACE Operation
  description: The operation that echoes the request back along the way to this path, for diagnosis
  type: Operation Object
)yaml";

}  // namespace

// Gives out the raw YAML text, unparsed, from a constant that is otherwise private to this source
// file. The view refers to a string literal, so it stays valid for the whole run and costs no
// copy. Nothing here checks the text: a YAML mistake in the table still compiles and shows up only
// when a caller parses it.
std::string_view ExtensionDocumentationYAML() { return kExtensionDocs; }
// Works like the function above, with the same lifetime and the same absence of checks. The text
// is one flat mapping, so a caller that wants the meaning a key has under a certain parent must
// look up the joined form: for title inside info that is "info.title", described as the name of
// the API, whereas plain "title" gives the general text. Only info.title and info.version have
// such a joined entry.
std::string_view PropertyDocumentationYAML() { return kPropertyDocs; }

}  // namespace generator::languageserver::server
