// What every platform record shares, written once: the getters, and the JSON hooks of the
// records that carry a date-time or a default.
//
// Presence. A required field is a plain value; an optional one is a `std::optional`. Lists
// are `std::optional<std::vector<T>>` throughout, so a required list tells "no list" (JSON
// null) from an empty one ([]), and an optional one is absent or present.
//
// Getters. In the record body, after the fields, `VANTOREL_PLATFORM_RECORD(T)` once and then
// one `VANTOREL_GET(Field)` per field (`VANTOREL_GET_LIST(Field)` for a required JSON list).
// Each gives `r.GetField()` (the field as stored) and `T::GetField(const T* r)`, callable with
// an absent record (null): it yields the zero value of the field's kind — empty text, false,
// 0, the zero date-time, null for optional fields and lists, a zero-valued record for a
// required nested record, and an empty list for a required JSON list.
//
//   struct Revision {
//     std::optional<std::vector<std::string>> Tags{};
//     VANTOREL_PLATFORM_RECORD(Revision);
//     VANTOREL_GET_LIST(Tags);
//   };
//   Revision::GetTags(nullptr);   // an empty list
//
// Credentials. `VANTOREL_PLATFORM_MASKED_RECORD(T, NAME, "Field Other", fields...)` declares a
// record like `VANTOREL_RECORD`, except that its printed form (%v) shows the named text or map
// fields masked, so a credential never reaches a log line or an error text through it.
//
// JSON hooks. `VANTOREL_PLATFORM_JSON_HOOKS()` in the body gives the record `MarshalJSON` and
// `UnmarshalJSON` that hand the whole record to the annotation-driven walker as a nested value
// (undeclared keys ignored); the record codec and the walker then use them wherever the record
// stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform-client/pkg/utils/utils.h"
#include "support/errors.h"
#include "support/reflect/codec.h"
#include "support/reflect/reflect.h"

namespace platform_client::utils {

template <class T>
support::Result<std::string> MarshalRecordJSON(const T& record) {
  return MarshalJSON(rf::AnyRef::Of(const_cast<T&>(record)), nullptr, false);
}

template <class T>
support::Error UnmarshalRecordJSON(std::string_view data, T& record) {
  std::string_view trimmed = data;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\n' || trimmed.front() == '\t' ||
                              trimmed.front() == '\r')) {
    trimmed.remove_prefix(1);
  }
  while (!trimmed.empty() &&
         (trimmed.back() == ' ' || trimmed.back() == '\n' || trimmed.back() == '\t' || trimmed.back() == '\r')) {
    trimmed.remove_suffix(1);
  }
  if (trimmed == "null") return {};  // leaves the record as it is
  return UnmarshalJSON(data, rf::AnyRef::Of(record), nullptr, false, false);
}

// What a printed credential shows in place of its value.
inline constexpr std::string_view kMaskedCredential = "********";

// Replaces the present, non-empty values of the named fields (space-separated) of `record` by
// the mask: a text, or every value of a map of texts.
void MaskFields(rf::AnyRef record, std::string_view names);

}  // namespace platform_client::utils

#define VANTOREL_PLATFORM_RECORD(T) using VantorelPlatformSelf_ = T

#define VANTOREL_GET(F)                                                                     \
  const decltype(F)& Get##F() const { return F; }                                            \
  static decltype(F) Get##F(const VantorelPlatformSelf_* self) { return self ? self->F : decltype(F){}; } \
  static_assert(true, "")

#define VANTOREL_GET_LIST(F)                                                               \
  const decltype(F)& Get##F() const { return F; }                                           \
  static decltype(F) Get##F(const VantorelPlatformSelf_* self) {                            \
    return self ? self->F : decltype(F)(std::in_place);                                     \
  }                                                                                         \
  static_assert(true, "")

#define VANTOREL_PLATFORM_JSON_HOOKS()                                                                          \
  using VantorelCapabilities =                                                                                  \
      ::support::reflect::Capabilities<::support::reflect::JSONEncoder, ::support::reflect::JSONDecoder>;       \
  ::support::Result<std::string> MarshalJSON() const { return ::platform_client::utils::MarshalRecordJSON(*this); } \
  ::support::Error UnmarshalJSON(std::string_view data) { return ::platform_client::utils::UnmarshalRecordJSON(data, *this); } \
  static_assert(true, "")

#define VANTOREL_PLATFORM_MASKED_RECORD(T, NAME, MASKED, ...)                                                         \
  [[gnu::noinline]] const ::support::reflect::TypeInfo& VantorelTypeOf(const T*) {                                    \
    using VantorelSelf_ [[maybe_unused]] = T;                                                                         \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                           \
    static constexpr ::support::reflect::detail::FieldDecl kFields[] = {                                              \
        ::support::reflect::detail::FieldDecl{} __VA_OPT__(, ) __VA_ARGS__};                                          \
    _Pragma("GCC diagnostic pop")                                                                                     \
    static const ::support::reflect::TypeInfo& t = ::support::reflect::detail::DescribeRecord<T>(                     \
        NAME, std::span<const ::support::reflect::detail::FieldDecl>(kFields + 1, std::size(kFields) - 1));           \
    return t;                                                                                                         \
  }                                                                                                                   \
  [[maybe_unused]] std::string VantorelTypeName(const T* p) {                                                         \
    return ::support::reflect::detail::NameOf(VantorelTypeOf(p));                                                     \
  }                                                                                                                   \
  [[maybe_unused]] ::support::FormatArg VantorelFormatArg(const T& v) {                                               \
    T masked = v;                                                                                                     \
    ::platform_client::utils::MaskFields(::support::reflect::AnyRef::Of(masked), MASKED);                             \
    return ::support::reflect::VantorelFormatArg(::support::reflect::AnyRef::Of(masked));                             \
  }                                                                                                                   \
  static_assert(true, "")
