// The start-up table of the walk's matcher: each of the 22 object types to its callback.
#include "openapi/swagger/matcher.h"

#include <any>
#include <mutex>
#include <unordered_map>

namespace openapi::swagger {

namespace {

// Maps object types to handlers that pick the matching callback out of a Matcher. Fill adds the
// handlers once, and GetMatchHandler runs it before searching, so lookups work during static
// initialization too. The table is built at first use, and nothing changes it after Fill.
std::unordered_map<std::type_index, std::any>& Table() {
  static std::unordered_map<std::type_index, std::any> table;
  return table;
}

template <class T>
void Add(MatchFunc<T> Matcher::*member) {
  // The lambda must convert to a plain function pointer, so it cannot capture `member` and reads
  // this static instead. The static is set once per T, so no two Matcher fields added here may
  // share a callback type.
  static MatchFunc<T> Matcher::*slot = member;
  static const matchHandler<T> handler{[](const Matcher& m) { return m.*slot; }};
  Table()[std::type_index(typeid(T))] = &handler;
}

void Fill() {
  static std::once_flag once;
  std::call_once(once, [] {
    Add(&Matcher::Swagger);
    Add(&Matcher::Info);
    Add(&Matcher::Contact);
    Add(&Matcher::License);
    Add(&Matcher::ExternalDocs);
    Add(&Matcher::Tag);
    Add(&Matcher::Paths);
    Add(&Matcher::PathItem);
    Add(&Matcher::Operation);
    Add(&Matcher::ReferencedParameter);
    Add(&Matcher::Parameter);
    Add(&Matcher::Schema);
    Add(&Matcher::Discriminator);
    Add(&Matcher::XML);
    Add(&Matcher::Responses);
    Add(&Matcher::ReferencedResponse);
    Add(&Matcher::Response);
    Add(&Matcher::Header);
    Add(&Matcher::Items);
    Add(&Matcher::SecurityRequirement);
    Add(&Matcher::SecurityScheme);
    Add(&Matcher::Extensions);
  });
}

[[maybe_unused]] const bool kFilled = (Fill(), true);

}  // namespace

template <class T>
const matchHandler<T>* GetMatchHandler() {
  Fill();
  auto it = Table().find(std::type_index(typeid(T)));
  if (it == Table().end()) return nullptr;
  // The cast must name exactly the stored pointer type, const included, or it yields null.
  const auto* h = std::any_cast<const matchHandler<T>*>(&it->second);
  return h ? *h : nullptr;
}

// The template's body is visible only in this file, so using a type not listed here fails at link
// time instead of returning null.
#define VS_INSTANCE(T) template const matchHandler<T>* GetMatchHandler<T>();
VS_INSTANCE(Swagger)
VS_INSTANCE(Info)
VS_INSTANCE(Contact)
VS_INSTANCE(License)
VS_INSTANCE(ExternalDocumentation)
VS_INSTANCE(Tag)
VS_INSTANCE(Paths)
VS_INSTANCE(PathItem)
VS_INSTANCE(Operation)
VS_INSTANCE(ReferencedParameter)
VS_INSTANCE(Parameter)
VS_INSTANCE(jsonschema::oas3::JSONSchema<jsonschema::oas3::Concrete>)
VS_INSTANCE(jsonschema::oas3::Discriminator)
VS_INSTANCE(jsonschema::oas3::XML)
VS_INSTANCE(Responses)
VS_INSTANCE(ReferencedResponse)
VS_INSTANCE(Response)
VS_INSTANCE(Header)
VS_INSTANCE(Items)
VS_INSTANCE(SecurityRequirement)
VS_INSTANCE(SecurityScheme)
VS_INSTANCE(extensions::Extensions)
#undef VS_INSTANCE

}  // namespace openapi::swagger
