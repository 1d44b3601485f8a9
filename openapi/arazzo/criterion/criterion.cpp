// The criterion records, the simple-condition parser and the package's registrations.
#include "openapi/arazzo/criterion/criterion.h"

#include <mutex>
#include <vector>

#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/syncer.h"

namespace openapi::arazzo::criterion {

// Connects the high-level criterion types to their core twins and parses simple conditions.
// Populate copies a core union into the high-level one, Criterion::Sync writes changes back
// through SyncModel, and newCondition splits the condition text whenever GetCondition asks for it,
// without caching. Registration runs at static initialisation and pulls in the core package first.
VANTOREL_RECORD(CriterionExpressionType, "criterion.CriterionExpressionType",
                VANTOREL_BASE(marshaller::Model<core::CriterionExpressionType>, ""), VANTOREL_FIELD(Type, ""),
                VANTOREL_FIELD(Version, ""));
VANTOREL_RECORD(CriterionTypeUnion, "criterion.CriterionTypeUnion", VANTOREL_FIELD(Type, ""),
                VANTOREL_FIELD(ExpressionType, ""), VANTOREL_FIELD(core, ""));
VANTOREL_RECORD(Criterion, "criterion.Criterion", VANTOREL_BASE(marshaller::Model<core::Criterion>, ""),
                VANTOREL_FIELD(Context, ""), VANTOREL_FIELD(Condition, ""), VANTOREL_FIELD(Type, ""),
                VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(Condition, "criterion.Condition", VANTOREL_FIELD(rawCondition, ""), VANTOREL_FIELD(Expression, ""),
                VANTOREL_FIELD(Operator, ""), VANTOREL_FIELD(Value, ""));

std::string CriterionTypeUnion::GetType() const {
  // Plain text takes precedence over the expression type. Text that is present but empty is
  // returned as an empty string, so "simple" appears only when both members are unset.
  if (Type) return std::string(*Type);
  if (ExpressionType) return std::string(ExpressionType->Type);
  return "simple";
}

std::string CriterionTypeUnion::GetVersion() const {
  return ExpressionType ? std::string(ExpressionType->Version) : std::string();
}

bool CriterionTypeUnion::IsTypeProvided() const {
  return (ExpressionType && ExpressionType->IsTypeProvided()) || (Type && !Type->empty());
}

// Accepts the core union either directly or behind a shared pointer; a null pointer or another
// type gives an error before anything here has changed.
support::Error CriterionTypeUnion::Populate(support::reflect::AnyRef source) {
  const auto* c = source.As<core::CriterionTypeUnion>();
  if (!c) {
    const auto* p = source.As<std::shared_ptr<core::CriterionTypeUnion>>();
    c = p ? p->get() : nullptr;
  }
  if (!c) return support::Errorf("expected core.CriterionTypeUnion, got %s", source.Valid() ? source.Type().Name() : "<nil>");
  core = std::make_shared<core::CriterionTypeUnion>(*c);
  // Both members are cleared first, so populating a second time from a core of the other shape
  // leaves nothing behind from the first.
  Type.reset();
  ExpressionType.reset();
  if (c->Type) Type = CriterionType(*c->Type);
  if (c->ExpressionType) {
    ExpressionType = std::make_shared<CriterionExpressionType>();
    if (support::Error err = marshaller::PopulateWithContext(support::reflect::AnyRef::Of(*c->ExpressionType),
                                                  support::reflect::AnyRef::Of(*ExpressionType), nullptr))
      return err;
  }
  return {};
}

// Distinguishes three outcomes: a parsed condition, no condition for text outside the simple form,
// and an error for text that starts with `$` but has fewer than three parts.
support::Result<std::optional<Condition>> newCondition(std::string_view text) {
  if (text.empty() || text.front() != '$') return std::optional<Condition>();
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Splits at every single space, so two spaces in a row produce an empty part: `$a  == 1` gives
  // four parts and ends as no condition.
  for (;;) {
    std::size_t sp = text.find(' ', start);
    parts.emplace_back(text.substr(start, sp == std::string_view::npos ? std::string_view::npos : sp - start));
    if (sp == std::string_view::npos) break;
    start = sp + 1;
  }
  if (parts.size() < 3)
    return std::unexpected(support::Errorf("condition must at least be in the format [expression] [operator] [value]"));
  // Comes after the count, so `$a&&$b`, a single part, is an error, while `$a == 1 && $b == 2` is
  // no condition. The search covers the whole text, including a quoted value.
  if (text.find_first_of("&|") != std::string_view::npos) return std::optional<Condition>();
  for (char q : {'\'', '"'}) {
    // Rejoins a quoted value that the split broke up: `$a == 'x y'` gives `'x` and `y'`, which
    // become `'x y'` again. Both ends need the same quote character.
    if (parts.size() >= 4 && !parts[2].empty() && parts[2].front() == q && !parts.back().empty() &&
        parts.back().back() == q) {
      std::string joined = parts[2];
      for (std::size_t i = 3; i < parts.size(); ++i) joined += " " + parts[i];
      parts.resize(3);
      parts[2] = std::move(joined);
    }
  }
  // More than three parts here means that the extra words were not enclosed in quotes.
  if (parts.size() > 3) return std::optional<Condition>();
  Condition c;
  c.rawCondition = std::string(text);
  c.Expression = expression::Expression(parts[0]);
  c.Operator = criterion::Operator(parts[1]);
  c.Value = parts[2];
  return std::optional<Condition>(std::move(c));
}

support::Error Criterion::Sync(const support::Context& ctx) { return SyncModel(ctx, *this); }

void RegisterTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Called explicitly because this file's initialiser may run before the core package's own; the
    // core types are then registered ahead of the types built on them.
    core::RegisterCoreTypes();
    marshaller::RegisterType<Criterion>();
    marshaller::RegisterType<CriterionExpressionType>();
    marshaller::RegisterType<CriterionTypeUnion>();
  });
}

namespace {
[[maybe_unused]] const bool kRegistered = (RegisterTypes(), true);
}  // namespace

}  // namespace openapi::arazzo::criterion
