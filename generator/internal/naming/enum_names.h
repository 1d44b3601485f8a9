// Enum value names and reserved words of Go-style generated code.
//
// In Go-style SDKs every enum member becomes a package-level constant named after the enum
// followed by the member, so enum constants share one namespace with type names. The name
// resolver asks `goEnumNamer` for the constants an enum will produce (for the targets "go",
// "terraform" and "mockserver") so that a type named like one of them is renamed.
//
//   naming::goEnumNamer namer{casing::Casing()};
//   namer.EnumNames(status);   // {"statusactive", "statuspending"}
//
// Member names (`x-vantorel-enums`) are used as given, without deduplication; otherwise the
// names come from the values, and values whose names coincide ("a" and "A") get the suffix
// "Upper", "Lower" or "Mixed" from their own letter case.
//
// `goReservedNames` are the Go keywords and basic type names no generated Go type may take.
//
// Thread-safety: pure functions over their inputs; the namer is immutable.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "generator/internal/casing/casing.h"

namespace generator::naming {

// The resolver's view of an enum value namer.
class EnumNamer {
 public:
  virtual ~EnumNamer() = default;
  // The lower-cased constant names of the enum's members, in member order; empty without an
  // `Enum`.
  virtual std::vector<std::string> EnumNames(const ast::TypeDef* type) const = 0;
};

class goEnumNamer : public EnumNamer {
 public:
  explicit goEnumNamer(casing::Casing caser = casing::Casing()) : caser(std::move(caser)) {}
  std::vector<std::string> EnumNames(const ast::TypeDef* type) const override;

  // The steps for enums without member names.
  std::string baseName(std::string_view value) const;
  std::vector<std::string> namesFromValues(const std::string& base, const std::vector<std::string>& values) const;

 private:
  casing::Casing caser;
};

// "Upper" when the value equals its upper-case form (so also a value without letters), else
// "Lower" when it equals its lower-case form, else "Mixed".
std::string casingSuffix(std::string_view value);

// The 31 Go keywords and basic type names.
const std::set<std::string, std::less<>>& goReservedNames();

}  // namespace generator::naming
