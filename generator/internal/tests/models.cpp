/*
 * Describes the test records to the reflection layer, registers the extension models and
 * implements the ordered map of tests. Each extension has a core record and a high-level record
 * whose descriptions use the same document key. Registration runs once, either from the
 * initializer at the end or from an earlier explicit call.
 */
#include "generator/internal/tests/models.h"

#include <mutex>

#include "openapi/marshaller/factory.h"
#include "openapi/sequencedmap/map_impl.h"

namespace generator::tests {

namespace marshaller = ::openapi::marshaller;

// The tag gives the document key, `baseUrl`, while property lookups on the model use the field
// name, BaseURL.
VANTOREL_RECORD(TestServerCore, "tests.TestServerCore", VANTOREL_BASE(marshaller::CoreModel, "model:testServer"),
                VANTOREL_FIELD(BaseURL, "key:baseUrl"));
VANTOREL_RECORD(TestSecurityCore, "tests.TestSecurityCore", VANTOREL_BASE(marshaller::CoreModel, "model:testSecurity"),
                VANTOREL_FIELD(Value, "key:value"));
VANTOREL_RECORD(TestServer, "tests.TestServer", VANTOREL_BASE(marshaller::Model<TestServerCore>, ""),
                VANTOREL_FIELD(BaseURL, "key:baseUrl"));
VANTOREL_RECORD(TestSecurity, "tests.TestSecurity", VANTOREL_BASE(marshaller::Model<TestSecurityCore>, ""),
                VANTOREL_FIELD(Value, "key:value"));
VANTOREL_RECORD(parameters, "tests.parameters", VANTOREL_FIELD(Path, "yaml:path,omitempty json:path,omitempty"),
                VANTOREL_FIELD(Query, "yaml:query,omitempty json:query,omitempty"),
                VANTOREL_FIELD(Header, "yaml:header,omitempty json:header,omitempty"));
VANTOREL_RECORD(test, "tests.test", VANTOREL_FIELD(Name, "yaml:name json:name"),
                VANTOREL_FIELD(Parameters, "yaml:parameters,omitempty json:parameters,omitempty"),
                VANTOREL_FIELD(RequestBody, "yaml:requestBody,omitempty json:requestBody,omitempty"),
                VANTOREL_FIELD(Responses, "yaml:responses,omitempty json:responses,omitempty"),
                VANTOREL_FIELD(InternalID, "yaml:internalId,omitempty json:internalId,omitempty"));

std::shared_ptr<TestsMap> NewTestsMap() { return ::openapi::sequencedmap::New<std::string, std::vector<test>>(); }

// An unknown id yields an empty list, so new and present ids take the same path: [1] plus [3, 4]
// becomes [1, 3, 4]. An empty `more` still enters the id.
void AppendTests(TestsMap& m, const std::string& id, const std::vector<test>& more) {
  auto [list, found] = m.Get(id);
  (void)found;
  list.insert(list.end(), more.begin(), more.end());
  m.Set(id, std::move(list));
}

void RegisterTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    marshaller::RegisterType<TestServerCore>();
    marshaller::RegisterType<TestSecurityCore>();
    marshaller::RegisterType<TestServer>();
    marshaller::RegisterType<TestSecurity>();
  });
}

namespace {
// The comma expression exists for its call, which runs during static initialization; nothing reads
// the value.
[[maybe_unused]] const bool kRegistered = (RegisterTypes(), true);
}  // namespace

}  // namespace generator::tests

namespace openapi::sequencedmap {
// The definition behind the header's extern template declaration; units that include the header
// rely on it at link time.
template class Map<std::string, std::vector<generator::tests::test>>;
}  // namespace openapi::sequencedmap
