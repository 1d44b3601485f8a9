// libFuzzer target for JSON pointers: the first line of the input is a pointer, the rest a
// document. Any pointer must parse or fail with a validation error, and resolving it in the
// document's YAML tree, its high-level test models and their core layer must give a target or an
// error, never crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/testdata/models.h"
#include "openapi/marshaller/testdata/models_impl.h"
#include "openapi/marshaller/testdata/models_maps.h"
#include "support/yaml/yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace jp = openapi::jsonpointer;
  namespace m = openapi::marshaller;
  namespace tm = openapi::marshaller::testmodels;
  namespace rf = support::reflect;
  tm::Register();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line = input.find('\n');
  const jp::JSONPointer pointer(input.substr(0, line));
  const std::string_view document = line == std::string_view::npos ? std::string_view() : input.substr(line + 1);

  const support::Error invalid = pointer.Validate();
  if (invalid && !support::Is(invalid, jp::ErrValidation)) __builtin_trap();
  const auto check = [&](rf::AnyRef source) {
    auto target = jp::GetTarget(source, pointer);
    // An invalid pointer fails as such wherever it is resolved; a valid one never does.
    if (!target && support::Is(target.error(), jp::ErrValidation) != static_cast<bool>(invalid)) __builtin_trap();
    if (target && invalid) __builtin_trap();
  };
  if (auto tree = support::yaml::Parse(document)) check(rf::AnyRef::Of(*tree));
  tm::Document doc;
  if (m::UnmarshalBytes(support::Context(), document, rf::AnyRef::Of(doc))) {
    check(rf::AnyRef::Of(doc));
    check(rf::AnyRef::Of(*doc.GetCore()));
  }
  return 0;
}
