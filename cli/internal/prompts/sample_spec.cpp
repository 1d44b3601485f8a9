/*
 * Supplies one fixed OpenAPI document as text compiled into the program, so getting it needs no
 * file or network access and cannot fail at run time. The document is self-contained: its `$ref`
 * entries point into its own `components` section, where schemas and the shared error responses
 * are defined once and reused by the operations. A caller receives a read-only view of the whole
 * text. Nothing here parses or checks the YAML, so a mistake in it compiles without complaint and
 * shows up only when something reads the document.
 */
#include "cli/internal/prompts/quickstart.h"

namespace cli::prompts {

// The guided set-up's sample document: a pet store API in OpenAPI 3.1.
std::string_view SampleOpenAPISpec() {
  // Everything between the parentheses is literal: backslashes are not escapes, indentation is
  // YAML structure, and a C++ comment placed inside would become part of the document. The text
  // starts right after the opening parenthesis, so there is no blank first line, and it ends with
  // a newline. The custom delimiter lets the text hold quotes and parentheses; at 15 characters it
  // is just under the language limit of 16. When editing, keep each `$ref` target defined, each
  // operationId unique, and the `api_key` name the same under `security` and `securitySchemes`.
  // The top-level `security` applies to every operation, since none overrides it.
  static constexpr std::string_view kSpec = R"VANTOREL_SAMPLE(openapi: 3.1.0
info:
  title: Petstore API
  description: |-
    A sample pet store API to try SDK generation with. Edit it freely: it is yours now.

    Learn more about generating SDKs: [Vantorel documentation](https://vantorel.dev/docs)
  version: 1.0.0
  contact:
    email: support@vantorel.dev
  license:
    name: Apache 2.0
    url: https://www.apache.org/licenses/LICENSE-2.0.html
servers:
  - url: https://{environment}.petstore.example.com/v1
    variables:
      environment:
        default: prod
        enum:
          - prod
          - staging
          - dev
security:
  - api_key: []
tags:
  - name: pet
    description: Everything about your pets
  - name: store
    description: Access to the pet store orders
  - name: user
    description: Operations about users
paths:
  /pet:
    post:
      tags:
        - pet
      summary: Add a new pet to the store
      operationId: addPet
      requestBody:
        required: true
        content:
          application/json:
            schema:
              $ref: '#/components/schemas/Pet'
      responses:
        '200':
          description: Successful operation
          content:
            application/json:
              schema:
                $ref: '#/components/schemas/Pet'
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
    put:
      tags:
        - pet
      summary: Update an existing pet
      operationId: updatePet
      requestBody:
        required: true
        content:
          application/json:
            schema:
              $ref: '#/components/schemas/Pet'
      responses:
        '200':
          description: Successful operation
          content:
            application/json:
              schema:
                $ref: '#/components/schemas/Pet'
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
        '404':
          $ref: '#/components/responses/NotFound'
  /pet/findByStatus:
    get:
      tags:
        - pet
      summary: Finds pets by status
      operationId: findPetsByStatus
      parameters:
        - name: status
          in: query
          description: Status values to filter by
          required: false
          schema:
            type: string
            enum:
              - available
              - pending
              - sold
            default: available
      responses:
        '200':
          description: Successful operation
          content:
            application/json:
              schema:
                type: array
                items:
                  $ref: '#/components/schemas/Pet'
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
  /pet/findByTags:
    get:
      tags:
        - pet
      summary: Finds pets by tags
      operationId: findPetsByTags
      parameters:
        - name: tags
          in: query
          description: Tags to filter by
          required: false
          schema:
            type: array
            items:
              type: string
      responses:
        '200':
          description: Successful operation
          content:
            application/json:
              schema:
                type: array
                items:
                  $ref: '#/components/schemas/Pet'
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
  /pet/{petId}:
    get:
      tags:
        - pet
      summary: Find a pet by ID
      operationId: getPetById
      parameters:
        - name: petId
          in: path
          description: ID of the pet to return
          required: true
          schema:
            type: integer
            format: int64
      responses:
        '200':
          description: Successful operation
          content:
            application/json:
              schema:
                $ref: '#/components/schemas/Pet'
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
        '404':
          $ref: '#/components/responses/NotFound'
    delete:
      tags:
        - pet
      summary: Delete a pet
      operationId: deletePet
      parameters:
        - name: petId
          in: path
          description: ID of the pet to delete
          required: true
          schema:
            type: integer
            format: int64
      responses:
        '200':
          description: Pet deleted
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
        '404':
          $ref: '#/components/responses/NotFound'
  /pet/{petId}/uploadImage:
    post:
      tags:
        - pet
      summary: Upload an image of a pet
      operationId: uploadFile
      parameters:
        - name: petId
          in: path
          description: ID of the pet to update
          required: true
          schema:
            type: integer
            format: int64
        - name: additionalMetadata
          in: query
          description: Additional metadata
          required: false
          schema:
            type: string
      requestBody:
        required: true
        content:
          application/octet-stream:
            schema:
              type: string
              format: binary
      responses:
        '200':
          description: Successful operation
          content:
            application/json:
              schema:
                $ref: '#/components/schemas/ApiResponse'
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
        '404':
          $ref: '#/components/responses/NotFound'
  /store/inventory:
    get:
      tags:
        - store
      summary: Returns pet inventories by status
      operationId: getInventory
      responses:
        '200':
          description: Successful operation
          content:
            application/json:
              schema:
                type: object
                additionalProperties:
                  type: integer
                  format: int32
        '401':
          $ref: '#/components/responses/Unauthorized'
  /store/order:
    post:
      tags:
        - store
      summary: Place an order for a pet
      operationId: placeOrder
      requestBody:
        required: true
        content:
          application/json:
            schema:
              $ref: '#/components/schemas/Order'
      responses:
        '200':
          description: Successful operation
          content:
            application/json:
              schema:
                $ref: '#/components/schemas/Order'
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
  /store/order/{orderId}:
    get:
      tags:
        - store
      summary: Find a purchase order by ID
      operationId: getOrderById
      parameters:
        - name: orderId
          in: path
          description: ID of the order to fetch
          required: true
          schema:
            type: integer
            format: int64
      responses:
        '200':
          description: Successful operation
          content:
            application/json:
              schema:
                $ref: '#/components/schemas/Order'
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
        '404':
          $ref: '#/components/responses/NotFound'
    delete:
      tags:
        - store
      summary: Delete a purchase order by ID
      operationId: deleteOrder
      parameters:
        - name: orderId
          in: path
          description: ID of the order to delete
          required: true
          schema:
            type: integer
            format: int64
      responses:
        '200':
          description: Order deleted
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
        '404':
          $ref: '#/components/responses/NotFound'
  /user:
    post:
      tags:
        - user
      summary: Create a user
      operationId: createUser
      requestBody:
        required: true
        content:
          application/json:
            schema:
              $ref: '#/components/schemas/User'
      responses:
        '200':
          description: Successful operation
          content:
            application/json:
              schema:
                $ref: '#/components/schemas/User'
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
  /user/createWithList:
    post:
      tags:
        - user
      summary: Create several users from a list
      operationId: createUsersWithListInput
      requestBody:
        required: true
        content:
          application/json:
            schema:
              type: array
              items:
                $ref: '#/components/schemas/User'
      responses:
        '200':
          description: Successful operation
          content:
            application/json:
              schema:
                $ref: '#/components/schemas/User'
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
  /user/login:
    get:
      tags:
        - user
      summary: Log a user into the system
      operationId: loginUser
      parameters:
        - name: username
          in: query
          description: The user name for login
          required: false
          schema:
            type: string
        - name: password
          in: query
          description: The password for login
          required: false
          schema:
            type: string
            format: password
      responses:
        '200':
          description: Successful operation
          content:
            application/json:
              schema:
                type: string
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
  /user/logout:
    get:
      tags:
        - user
      summary: Log out the current user session
      operationId: logoutUser
      responses:
        '200':
          description: Successful operation
        '401':
          $ref: '#/components/responses/Unauthorized'
  /user/{username}:
    get:
      tags:
        - user
      summary: Get a user by user name
      operationId: getUserByName
      parameters:
        - name: username
          in: path
          description: The name of the user to fetch
          required: true
          schema:
            type: string
      responses:
        '200':
          description: Successful operation
          content:
            application/json:
              schema:
                $ref: '#/components/schemas/User'
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
        '404':
          $ref: '#/components/responses/NotFound'
    put:
      tags:
        - user
      summary: Update a user
      operationId: updateUser
      parameters:
        - name: username
          in: path
          description: The name of the user to update
          required: true
          schema:
            type: string
      requestBody:
        required: true
        content:
          application/json:
            schema:
              $ref: '#/components/schemas/User'
      responses:
        '200':
          description: Successful operation
          content:
            application/json:
              schema:
                $ref: '#/components/schemas/User'
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
        '404':
          $ref: '#/components/responses/NotFound'
    delete:
      tags:
        - user
      summary: Delete a user
      operationId: deleteUser
      parameters:
        - name: username
          in: path
          description: The name of the user to delete
          required: true
          schema:
            type: string
      responses:
        '200':
          description: User deleted
        '400':
          $ref: '#/components/responses/BadRequest'
        '401':
          $ref: '#/components/responses/Unauthorized'
        '404':
          $ref: '#/components/responses/NotFound'
components:
  schemas:
    Order:
      type: object
      properties:
        id:
          type: integer
          format: int64
          examples:
            - 10
        petId:
          type: integer
          format: int64
          examples:
            - 198772
        quantity:
          type: integer
          format: int32
          examples:
            - 7
        shipDate:
          type: string
          format: date-time
        status:
          type: string
          description: Order Status
          enum:
            - placed
            - approved
            - delivered
          examples:
            - approved
        complete:
          type: boolean
    Category:
      type: object
      properties:
        id:
          type: integer
          format: int64
          examples:
            - 1
        name:
          type: string
          examples:
            - Dogs
    User:
      type: object
      properties:
        id:
          type: integer
          format: int64
          examples:
            - 10
        username:
          type: string
          examples:
            - theUser
        firstName:
          type: string
          examples:
            - John
        lastName:
          type: string
          examples:
            - James
        email:
          type: string
          format: email
          examples:
            - john@example.com
        password:
          type: string
          format: password
        phone:
          type: string
          examples:
            - '12345'
        userStatus:
          type: integer
          description: User Status
          format: int32
          examples:
            - 1
    Tag:
      type: object
      properties:
        id:
          type: integer
          format: int64
        name:
          type: string
    Pet:
      type: object
      required:
        - name
        - photoUrls
      properties:
        id:
          type: integer
          format: int64
          examples:
            - 10
        name:
          type: string
          examples:
            - doggie
        category:
          $ref: '#/components/schemas/Category'
        photoUrls:
          type: array
          items:
            type: string
        tags:
          type: array
          items:
            $ref: '#/components/schemas/Tag'
        status:
          type: string
          description: pet status in the store
          enum:
            - available
            - pending
            - sold
    ApiResponse:
      type: object
      properties:
        code:
          type: integer
          format: int32
        type:
          type: string
        message:
          type: string
    InvalidInput:
      type: object
      required:
        - status_code
        - error
      properties:
        status_code:
          type: integer
          format: int64
          examples:
            - 400
        error:
          type: string
          examples:
            - Bad request
    NotFound:
      type: object
      required:
        - status_code
        - error
      properties:
        status_code:
          type: integer
          format: int64
          examples:
            - 404
        error:
          type: string
          examples:
            - Not Found
    Unauthorized:
      type: object
      required:
        - status_code
        - error
      properties:
        status_code:
          type: integer
          format: int64
          examples:
            - 401
        error:
          type: string
          examples:
            - Unauthorized request
  responses:
    BadRequest:
      description: Invalid input
      content:
        application/json:
          schema:
            $ref: '#/components/schemas/InvalidInput'
    Unauthorized:
      description: Unauthorized
      content:
        application/json:
          schema:
            $ref: '#/components/schemas/Unauthorized'
    NotFound:
      description: Not found
      content:
        application/json:
          schema:
            $ref: '#/components/schemas/NotFound'
  securitySchemes:
    api_key:
      type: apiKey
      name: api_key
      in: header
)VANTOREL_SAMPLE";
  // Only a pointer and a length are copied here, not the text. The view stays valid for the whole
  // run because the literal has static storage; a caller that wants to change the document must
  // first copy it into its own string.
  return kSpec;
}

}  // namespace cli::prompts
