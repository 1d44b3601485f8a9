// libFuzzer target for reference texts and their resolution over an in-memory file system.
// The input is split at lines "--- <name>": the first part is an OpenAPI document at
// "specs/api.yaml", every further part a file of that name under "specs/". Every component
// (wrapper or schema) is resolved, and every schema inlined with small bounds: each call must
// end with a result or an error, never crash, hang or read out of bounds. Nothing is fetched:
// URLs go to a client that answers 404.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "openapi/jsonschema/oas3/inline.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/references/resolution.h"
#include "openapi/system/system.h"

namespace {

class Offline final : public openapi::system::Client {
 public:
  support::Result<openapi::system::Response> Do(const openapi::system::Request&) override {
    return openapi::system::Response{404, {}, ""};
  }
};

template <class M>
void ResolveAll(const std::shared_ptr<M>& map, const openapi::references::ResolveOptions& opts) {
  if (!map) return;
  map->All()([&](const std::string&, const auto& ref) {
    if (ref) {
      (void)ref->Resolve({}, opts);
      (void)ref->GetObject();
      (void)ref->MustGetObject();
    }
    return true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace oa = openapi::openapi;
  namespace oas3 = openapi::jsonschema::oas3;
  namespace rf = support::reflect;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  auto fs = std::make_shared<openapi::system::MemoryFS>();
  std::string_view doc = input;
  for (std::size_t at = input.find("\n--- "); at != std::string_view::npos;) {
    if (doc.data() == input.data()) doc = input.substr(0, at);
    const std::size_t name_start = at + 5;
    const std::size_t name_end = input.find('\n', name_start);
    const std::string name(input.substr(name_start, name_end == std::string_view::npos ? std::string_view::npos
                                                                                        : name_end - name_start));
    const std::size_t body_start = name_end == std::string_view::npos ? input.size() : name_end + 1;
    const std::size_t next = input.find("\n--- ", body_start);
    fs->Add("specs/" + name, std::string(input.substr(body_start, next == std::string_view::npos
                                                                       ? std::string_view::npos
                                                                       : next - body_start)));
    at = next;
  }

  // Reference texts on their own.
  for (const char* base : {"", "specs/api.yaml", "https://x.test/a/b.yaml", R"(C:\a\b.yaml)"})
    (void)openapi::references::ResolveAbsoluteReference(openapi::references::Reference(std::string(doc.substr(0, 256))),
                                                        base);

  auto loaded = oa::UnmarshalBytes({}, doc);
  if (!loaded || !loaded->first || !loaded->first->Components) return 0;
  const auto& root = loaded->first;
  const auto& c = *root->Components;
  openapi::references::ResolveOptions opts{.RootDocument = rf::AnyValue(root.get()),
                                           .TargetLocation = "specs/api.yaml",
                                           .VirtualFS = fs,
                                           .HTTPClient = std::make_shared<Offline>()};
  ResolveAll(c.Parameters, opts);
  ResolveAll(c.Responses, opts);
  ResolveAll(c.Examples, opts);
  ResolveAll(c.RequestBodies, opts);
  ResolveAll(c.Headers, opts);
  ResolveAll(c.SecuritySchemes, opts);
  ResolveAll(c.Links, opts);
  ResolveAll(c.Callbacks, opts);
  ResolveAll(c.PathItems, opts);
  if (c.Schemas) {
    c.Schemas->All()([&](const std::string&, const oas3::JSONSchemaRef& s) {
      if (!s) return true;
      (void)s->Resolve({}, opts);
      (void)s->GetResolvedSchema();
      (void)s->GetReferenceChain();
      (void)oas3::Inline({}, s, {.ResolveOptions = opts, .MaxCycles = 20000, .MaxSchemas = 2000});
      return true;
    });
  }
  return 0;
}
