/*
 * Supplies the helpers that the security code shares: cached scheme name overrides, the order
 * documents are walked in, type registration that turns clashes into document errors, and Unicode
 * case conversion. Callers pass one bundle of dependencies through, and its optional memo carries
 * the overrides from one call to the next. The case functions return a usable string even for
 * malformed UTF-8.
 */
#include "generator/internal/security/internal.h"

#include <cstdlib>
#include <utility>

#include <utf8proc.h>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/register/register.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/openapi/security_requirement.h"

namespace generator::security {

std::shared_ptr<securityMemo> NewSecurityMemo() { return std::make_shared<securityMemo>(); }

support::Result<SchemeNameOverrides> SchemeOverrides(const securityDeps& deps, const SecuritySchemes* schemes) {
  const extensions::Extensions* reader = deps.Subsystem ? deps.Subsystem->Extensions.get() : nullptr;
  securityMemo* memo = deps.Memo.get();
  // The cached value counts only for the same reader and the same schemes object, both compared by
  // address.
  if (memo && memo->overrides && memo->overridesReader == reader && memo->overridesSchemes == schemes)
    return *memo->overrides;
  auto built = BuildSchemeNameOverrides(reader, schemes);
  // A failure is not stored, so the next call builds again and reports it again.
  if (built && memo) {
    memo->overridesReader = reader;
    memo->overridesSchemes = schemes;
    memo->overrides = *built;
  }
  return built;
}

std::shared_ptr<ast::TypeDefExtensions> NewTypeDefExtensions() {
  auto e = std::make_shared<ast::TypeDefExtensions>();
  // Makes the set of extensions present though empty, which differs from one that was never filled
  // in.
  e->All.emplace();
  return e;
}

bool MaintainOrder(const securityDeps& deps) {
  return deps.Subsystem && deps.Subsystem->Config && deps.Subsystem->Config->MaintainOpenAPIOrder();
}

int IterationOrder(const securityDeps& deps) { return MaintainOrder(deps) ? 0 : 2; }

// Needs a subsystem with a register, unlike the order lookup above, which accepts missing parts.
ast::Arena& ArenaOf(const securityDeps& deps) { return *deps.Subsystem->Register->Arena; }

support::Result<ast::TypeDef*> Register(const support::Context& ctx, const securityDeps& deps, ast::TypeDef* def,
                                        const support::yaml::NodePtr& node) {
  try {
    // Registration reports a clash by throwing. Only that error type is caught, and the others
    // pass through.
    return deps.Subsystem->Register->RegisterType(ctx, def, true);
  } catch (const support::Error& err) {
    // A clash with an earlier, different registration (two schemes whose names case alike,
    // say) is a fault of the document: report it where it shows instead of ending the run.
    return std::unexpected(Invalid("security type " + def->Name + " conflicts with an earlier definition", node, err));
  }
}

support::Error Invalid(std::string message, support::yaml::NodePtr node, support::Error cause) {
  return errors::MakeError(errors::ValidationError{
      .Message = std::move(message), .Node = std::move(node), .Cause = std::move(cause), .Severity = errors::SeverityError});
}

// A requirement with a null map gives no keys, just like an empty one.
std::vector<std::string> KeysOf(const SecurityRequirement& requirement) {
  std::vector<std::string> keys;
  if (requirement.Map) requirement.Map->Keys()([&](const std::string& k) {
      keys.push_back(k);
      return true;
    });
  return keys;
}

namespace {

// Changes only A to Z and copies other bytes as they are, so it also works on text that is not
// valid UTF-8.
std::string ASCIILower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string ToLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // One malformed sequence discards the partial result and converts the whole original by the
    // ASCII rule instead.
    if (n <= 0) return ASCIILower(s);
    utf8proc_uint8_t buf[4];
    const utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(m));
    p += n;
    left -= n;
  }
  return out;
}

std::string UpperFirst(std::string_view s) {
  utf8proc_int32_t cp = 0;
  const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                              static_cast<utf8proc_ssize_t>(s.size()), &cp);
  // Empty and malformed input comes back unchanged.
  if (n <= 0) return std::string(s);
  utf8proc_uint8_t buf[4];
  const utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_toupper(cp), buf);
  std::string out(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(m));
  // The rest starts after the bytes that were read, not those written, since the two forms of a
  // letter can differ in length.
  out.append(s.substr(static_cast<std::size_t>(n)));
  return out;
}

// Folding is meant for comparing and can lengthen the text: ß becomes ss, while ToLower leaves it
// alone.
std::string CaseFold(std::string_view s) {
  utf8proc_uint8_t* folded = nullptr;
  const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                          static_cast<utf8proc_ssize_t>(s.size()), &folded, UTF8PROC_CASEFOLD);
  if (n < 0) return ASCIILower(s);
  std::string out(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(n));
  // The library allocates the result with malloc, so it has to be released with free once it is
  // copied.
  std::free(folded);
  return out;
}

}  // namespace generator::security
