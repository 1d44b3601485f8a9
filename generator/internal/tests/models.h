// The records of test generation: the objects of the `x-vantorel-test-server` and
// `x-vantorel-test-security` extensions of a tests document, bound to the model layer (each a
// node-level core record and a high-level record filled from it), and the tests gathered from an
// operation's recorded examples, kept per operation id in an ordered map.
//
//   TestServer server;
//   auto findings = openapi::extensions::UnmarshalExtensionModel(ctx, wf->Extensions.get(),
//                                                                "x-vantorel-test-server", &server);
//   server.BaseURL;                                  // "" when `baseUrl` is absent
//   server.GetPropertyLine("BaseURL");               // -1 then; asked by field name, not by key
//
//   auto byOp = NewTestsMap();                       // operation id -> list of `test`
//   AppendTests(*byOp, "createPet", {t});            // ids keep the order they were first met in
//
// Ownership: YAML nodes are shared with the document they were read from. Thread-safety: none;
// one task builds and reads these records.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/node.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace generator::tests {

using NodePtr = support::yaml::NodePtr;

// Node-level twin of `TestServer` (model name "testServer").
struct TestServerCore : ::openapi::marshaller::CoreModel {
  ::openapi::marshaller::Node<std::string> BaseURL;
};
VANTOREL_DECLARE(TestServerCore);

// Node-level twin of `TestSecurity` (model name "testSecurity"); `value` is any YAML value.
struct TestSecurityCore : ::openapi::marshaller::CoreModel {
  ::openapi::marshaller::Node<NodePtr> Value;
};
VANTOREL_DECLARE(TestSecurityCore);

// The server a test runs against (`baseUrl`).
struct TestServer : ::openapi::marshaller::Model<TestServerCore> {
  std::string BaseURL;
};
VANTOREL_DECLARE(TestServer);

// The credentials a test uses: usually a mapping from security scheme names to credentials.
struct TestSecurity : ::openapi::marshaller::Model<TestSecurityCore> {
  NodePtr Value;
};
VANTOREL_DECLARE(TestSecurity);

// Name to value node, in document order.
using NodeMap = ::openapi::sequencedmap::Map<std::string, NodePtr>;

// The parameter values of one test, by parameter location.
struct parameters {
  std::shared_ptr<NodeMap> Path{};
  std::shared_ptr<NodeMap> Query{};
  std::shared_ptr<NodeMap> Header{};
};
VANTOREL_DECLARE(parameters);

// One test made from one recorded example of an operation.
struct test {
  std::string Name{};
  std::shared_ptr<tests::parameters> Parameters{};  // none without parameter values
  std::shared_ptr<NodeMap> RequestBody{};           // media type -> body; none without a body
  // Status code text -> a mapping of one media type (double-quoted) to the body example, or
  // the boolean true when the response has no body example.
  std::shared_ptr<NodeMap> Responses{};
  std::string InternalID{};
};
VANTOREL_DECLARE(test);

// Operation id -> the tests of that operation, in the order generated.
using TestsMap = ::openapi::sequencedmap::Map<std::string, std::vector<test>>;

// A fresh, initialised, empty map.
std::shared_ptr<TestsMap> NewTestsMap();
// Appends `more` to the list under `id`; a new id goes last, a present one keeps its place.
void AppendTests(TestsMap& m, const std::string& id, const std::vector<test>& more);

// Registers the records with the model layer; idempotent (also run at start-up).
void RegisterTypes();

}  // namespace generator::tests

namespace openapi::sequencedmap {
extern template class Map<std::string, std::vector<generator::tests::test>>;
}  // namespace openapi::sequencedmap
