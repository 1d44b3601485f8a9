/*
 * Runs `FindUnusedComponents` on small YAML documents and compares the result, order and pass
 * numbers included, with an exact list. The `Unused` helper parses the text and writes every
 * result as a `kind/name@pass` string. The documents cover uses from outside the components,
 * chains and rings, usage marks and security requirements, the spellings of a reference, and
 * inputs without components.
 */
#include "openapi/openapi/unused_components.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/yaml/yaml.h"

namespace openapi::openapi {
namespace {

// "kind/name@pass" of every unused component, in the walk's order.
std::vector<std::string> Unused(const std::string& yaml, const UnusedComponentsOptions& options = {}) {
  auto tree = support::yaml::Parse(yaml);
  EXPECT_TRUE(tree) << yaml;
  // A text that does not parse is recorded as a failure, and the empty list avoids reading a
  // missing tree.
  if (!tree) return {};
  std::vector<std::string> out;
  for (const UnusedComponent& c : FindUnusedComponents(*tree, options)) {
    // `Entry` must be the position of the key node in `KindMap`, since callers use the pair to
    // locate the entry in the tree.
    EXPECT_EQ(c.KindMap->Content[c.Entry]->Value, c.Name);
    out.push_back(c.Kind + "/" + c.Name + "@" + std::to_string(c.Pass));
  }
  return out;
}

using List = std::vector<std::string>;

TEST(FindUnusedComponents, UsesFromEverywhereOutsideTheComponentsCount) {
  const std::string doc = R"(openapi: 3.1.0
paths:
  /a:
    get:
      responses:
        '200': {$ref: '#/components/responses/Ok'}
x-webhooks:
  ping:
    post:
      requestBody: {$ref: '#/components/requestBodies/Ping'}
webhooks:
  pong: {$ref: '#/components/pathItems/Pong'}
x-note: {$ref: '#/components/schemas/InExtension'}
components:
  x-extra: {$ref: '#/components/schemas/InComponentsExtension'}
  schemas:
    Unused: {type: string}
    InExtension: {type: string}
    InComponentsExtension: {type: string}
    ByPing: {type: string}
    ByExample: {type: string}
  responses:
    Ok:
      description: ok
      content: {application/json: {examples: {e: {$ref: '#/components/examples/E'}}}}
  requestBodies:
    Ping: {content: {application/json: {schema: {$ref: '#/components/schemas/ByPing'}}}}
  examples:
    E: {value: {$ref: '#/components/schemas/ByExample'}}
  pathItems:
    Pong: {}
    Lone: {}
)";
  // `Ok` names `E`, and the value of `E` names `ByExample`, so a reference inside example data
  // counts as a use. `InComponentsExtension` is held by `x-extra`, which sits under `components`
  // but outside the kind maps. `Lone` has pass 2 because path items are numbered after the last
  // dropping pass, here pass 1.
  EXPECT_EQ(Unused(doc), (List{"schemas/Unused@1", "pathItems/Lone@2"}));
}

TEST(FindUnusedComponents, ChainsGoInLaterPassesAndRingsStay) {
  const std::string doc = R"(paths: {}
components:
  schemas:
    A: {type: string}
    B: {properties: {a: {$ref: '#/components/schemas/A'}}}
    C: {properties: {b: {$ref: '#/components/schemas/B'}}}
    Self: {properties: {me: {$ref: '#/components/schemas/Self'}}}
    RingA: {properties: {b: {$ref: '#/components/schemas/RingB'}}}
    RingB: {properties: {a: {$ref: '#/components/schemas/RingA'}}}
    OnlyByResponse: {type: integer}
  responses:
    R: {description: r, content: {application/json: {schema: {$ref: '#/components/schemas/OnlyByResponse'}}}}
)";
  // `C` and `R` have no holder and go first, schemas ahead of responses. That frees `B` and
  // `OnlyByResponse` for pass 2, listed in map order, and `A` for pass 3. `Self` and the two ring
  // members each keep a holder and do not appear.
  EXPECT_EQ(Unused(doc), (List{"schemas/C@1", "responses/R@1", "schemas/B@2", "schemas/OnlyByResponse@2",
                               "schemas/A@3"}));
}

// `top` is named by the root's requirement list and `op` by an operation's, which is recognised by
// its `responses` key. `ToMarked` and `RefToMarked` have no holder and no mark of their own; they
// stay through the mark of the component they refer to.
TEST(FindUnusedComponents, MarksSecurityRequirementsAndKeptKinds) {
  const std::string doc = R"(security: [{top: []}]
paths:
  /a:
    get:
      security: [{op: []}]
      responses: {'200': {description: ok}}
components:
  schemas:
    Marked: {type: object, x-used: true, properties: {b: {$ref: '#/components/schemas/ByMarked'}}}
    Included: {type: string, x-vantorel-include: true}
    QuotedMark: {type: string, x-used: 'true'}
    FalseMark: {type: string, x-include: false}
    ToMarked: {$ref: '#/components/schemas/Marked'}
    ByMarked: {type: string}
    HeldByLink: {type: string}
    ByCallback: {type: string}
  parameters:
    RefToMarked: {$ref: '#/components/parameters/MarkedParam'}
    MarkedParam: {name: p, in: query, x-used: true}
  securitySchemes:
    top: {type: http, scheme: bearer}
    op: {type: http, scheme: bearer}
    nobody: {type: http, scheme: bearer}
  links:
    L: {operationId: x, x-keep: {$ref: '#/components/schemas/HeldByLink'}}
  callbacks:
    CB: {'{$url}': {post: {requestBody: {content: {a/b: {schema: {$ref: '#/components/schemas/ByCallback'}}}}}}}
)";
  // Links and callbacks are never dropped, so what they name stays used; they themselves are
  // unused when nothing names them, as is a scheme no requirement names.
  // A component that is a `$ref` carries the marks of what it names.
  EXPECT_EQ(Unused(doc), (List{"schemas/QuotedMark@1", "schemas/FalseMark@1", "links/L@2", "callbacks/CB@2",
                               "securitySchemes/nobody@2"}));
}

// `a~1b` must reach the key `a/b`, `with%20space` the key `with space`, and `Deep/schema` the
// whole of `Deep`. The `$ref` with a mapping as its value names nothing, so the parameter called
// `scalar` is unused.
TEST(FindUnusedComponents, ReferencesReadAsTheirDocumentReadsThem) {
  const std::string doc = R"(paths:
  /a:
    get:
      parameters:
        - {$ref: 'api.yaml#/components/parameters/ByLocation'}
        - {$ref: 'https://example.com/api#/components/parameters/BySelf'}
        - {$ref: 'other.yaml#/components/parameters/Remote'}
        - {$ref: '#/components/parameters/a~1b'}
        - {$ref: '#/components/parameters/with%20space'}
        - {$ref: '#/components/parameters/Deep/schema'}
        - {$ref: {not: scalar}}
      responses: {'200': {description: ok}}
components:
  parameters:
    ByLocation: {name: a, in: query}
    BySelf: {name: b, in: query}
    Remote: {name: c, in: query}
    a/b: {name: d, in: query}
    with space: {name: e, in: query}
    Deep: {name: f, in: query, schema: {type: string}}
    scalar: {name: g, in: query}
)";
  // `Remote` stays unused because `other.yaml` matches neither the location nor the self name,
  // even though the pointer after it fits a component.
  EXPECT_EQ(Unused(doc, {.Location = "api.yaml", .Self = "https://example.com/api"}),
            (List{"parameters/Remote@1", "parameters/scalar@1"}));
  // Without knowing its own name, the document's references by name are not its own.
  EXPECT_EQ(Unused(doc), (List{"parameters/ByLocation@1", "parameters/BySelf@1", "parameters/Remote@1",
                               "parameters/scalar@1"}));
}

// Three ways to have no entries: no `components` key, an empty kind map, and a root that is a
// sequence and so has no keys to look up. Each must give an empty list without an error.
TEST(FindUnusedComponents, NothingWithoutComponents) {
  EXPECT_TRUE(Unused("openapi: 3.1.0\npaths: {}\n").empty());
  EXPECT_TRUE(Unused("openapi: 3.1.0\ncomponents: {schemas: {}}\n").empty());
  EXPECT_TRUE(Unused("[1, 2]\n").empty());
}

}  // namespace
}  // namespace openapi::openapi
