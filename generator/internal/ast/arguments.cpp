/*
 * Turns an operation's request into the argument list of its method. NewArguments picks a
 * flattening strategy from the shape of the request, gathers the parameter and body fields it
 * needs, resolves name clashes, then sorts the result and places the security argument. Where a
 * strategy does not fit, it falls back to passing the request as one argument. Clashes travel in
 * the Warning of the returned record, not as a failed result. The order matters: the argument
 * limit is checked before any renaming, and security is placed after the sort.
 */
#include "generator/internal/ast/arguments.h"

#include <algorithm>
#include <unordered_set>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/walk.h"
#include "support/format.h"

namespace generator::ast {

bool Arguments::IsFieldInBody(const FieldDef* f) const {
  return std::find(BodyFields.begin(), BodyFields.end(), f) != BodyFields.end();
}
bool Arguments::IsFieldInParams(const FieldDef* f) const {
  return std::find(ParamFields.begin(), ParamFields.end(), f) != ParamFields.end();
}
support::Error Arguments::Match(const Matchers& m) { return m.Arguments ? m.Arguments(this) : support::Error(); }

namespace {
// Required security goes first and optional security goes last, even behind an
// additional-properties field. Null security leaves the list as it is.
Fields PlaceSecurity(Fields list, FieldDef* security) {
  if (security == nullptr) return list;
  if (security->Optional) list.push_back(security);
  else list.insert(list.begin(), security);
  return list;
}

std::string QuotedList(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += support::Sprintf("%q", names[i]);
  }
  return out;
}

// Constant fields are dropped unless the option is explicitly false; unset and true behave the
// same. Null entries are dropped too.
bool Keep(const FieldDef* f, std::optional<bool> constAlwaysOptional) {
  return f != nullptr && (!f->Const || (constAlwaysOptional.has_value() && !*constAlwaysOptional));
}
}  // namespace

support::Result<std::shared_ptr<Arguments>> NewArguments(Operation& op, FieldDef* security, bool paramsFirst,
                                                         std::int64_t maxMethodParams, bool flatteningEnabled,
                                                         std::optional<bool> constFieldsAlwaysOptional) {
  auto out = std::make_shared<Arguments>();
  Request* req = op.Request.get();
  if (req == nullptr) {
    out->Flattening = "none";
    out->Sorted = PlaceSecurity({}, security);
    return out;
  }
  // The unflattened form: the request field alone, plus security. BodyField is still set, so
  // IsBodyField can recognise the body record.
  auto defaults = [&] {
    auto d = std::make_shared<Arguments>();
    d->Flattening = "none";
    d->Sorted = PlaceSecurity(req->Field ? Fields{req->Field} : Fields{}, security);
    d->BodyField = req->RequestBody;
    return d;
  };
  // Only a class with at least one field can be spread into arguments. A string body, for example,
  // stays a single argument.
  const bool flattenableBody = req->RequestBody && req->RequestBody->Type &&
                               req->RequestBody->Type->Type == datatypes::Class &&
                               !req->RequestBody->Type->FieldList().empty();
  const bool visibleParams = HasVisibleParams(req->Params.get());
  std::string strategy;
  // When the request is itself the body, "all" is ruled out and the choice falls through to
  // "body".
  if (visibleParams && flattenableBody && flatteningEnabled && !req->IsRequestBody) strategy = "all";
  else if (flattenableBody && flatteningEnabled) strategy = "body";
  else if (visibleParams) strategy = "params";
  else return defaults();

  Fields params, body, combined;
  FieldDef* bodyField = nullptr;
  auto collectParams = [&] {
    if (req->Field && req->Field->Type && req->Field->Type->Type == datatypes::Class) {
      for (FieldDef* f : req->Field->Type->FieldList())
        if (f && f->HasAnnotation("param") && Keep(f, constFieldsAlwaysOptional)) params.push_back(f);
    }
  };
  // The body's type is dereferenced unchecked, so this may run only under "all" or "body", which
  // both require flattenableBody.
  auto collectBody = [&] {
    for (FieldDef* f : req->RequestBody->Type->FieldList())
      if (Keep(f, constFieldsAlwaysOptional)) body.push_back(f);
  };
  if (strategy == "all") {
    collectParams();
    collectBody();
    const Fields& first = paramsFirst ? params : body;
    const Fields& second = paramsFirst ? body : params;
    combined = first;
    combined.insert(combined.end(), second.begin(), second.end());
    bodyField = req->RequestBody;
  } else if (strategy == "body") {
    // bodyField stays null here, so IsBodyField matches no field under this strategy.
    collectBody();
    combined = body;
  } else {
    collectParams();
    bodyField = req->RequestBody;
    if (paramsFirst) {
      combined = params;
      if (req->RequestBody) combined.push_back(req->RequestBody);
    } else {
      if (req->RequestBody) combined.push_back(req->RequestBody);
      combined.insert(combined.end(), params.begin(), params.end());
    }
  }
  // The limit applies only with flattening off. An unflattened body counts as one argument and
  // security is not counted: three parameters and a body make 4, which exceeds a limit of 3.
  // Returning before the renaming below leaves the request's names untouched.
  if (strategy == "params" && !flatteningEnabled && static_cast<std::int64_t>(combined.size()) > maxMethodParams) {
    return defaults();
  }

  // Name conflicts, compared in sanitised form: body fields first, then parameters.
  std::unordered_set<std::string> seen;
  std::string securityName;
  // Reserving the security name first makes any argument field of that name count as a conflict.
  if (op.Security) {
    securityName = SanitizedFieldName(op.Security->Name);
    seen.insert(securityName);
  }
  std::vector<std::string> conflicts;
  // Takes the first free suffix: "id" becomes "id_param", or "id_1" if that is taken. A suffix the
  // name already ends with is skipped, and if none is free the name stays.
  auto rename = [&](FieldDef* f) {
    for (const char* suffix : {"_param", "_1", "_2", "_3", "_4", "_5"}) {
      const std::string candidate = f->Name + suffix;
      if (f->Name.ends_with(suffix) || seen.contains(candidate)) continue;
      f->Name = candidate;
      seen.insert(candidate);
      return;
    }
  };
  // A clashing parameter is renamed, while a body field is renamed only when it clashes with
  // security. Each conflict is listed once, by its original name.
  auto visit = [&](FieldDef* f, bool isParam) {
    const std::string name = SanitizedFieldName(f->Name);
    if (seen.contains(name)) {
      if (std::find(conflicts.begin(), conflicts.end(), f->OriginalName) == conflicts.end()) {
        conflicts.push_back(f->OriginalName);
      }
      if (isParam || (!securityName.empty() && name == securityName)) rename(f);
    }
    seen.insert(name);
  };
  for (FieldDef* f : body) visit(f, false);
  for (FieldDef* f : params) visit(f, true);
  ErrorValue warning;
  if (!conflicts.empty()) {
    warning.Err = support::Errorf(
        "operation '%s' has conflicting names in the parameters and requestBody: %s: use x-vantorel-name-override to "
        "re-alias one of them",
        op.ID, QuotedList(conflicts));
  }
  // Catches parameters and body fields whose names still match after renaming. Such lists cannot
  // share one signature, so the unflattened form is returned with its own warning.
  if (!params.empty() && !body.empty()) {
    std::unordered_set<std::string> paramNames;
    for (FieldDef* p : params) paramNames.insert(SanitizedFieldName(p->Name));
    std::vector<std::string> clashing;
    for (FieldDef* b : body)
      if (paramNames.contains(SanitizedFieldName(b->Name))) clashing.push_back(b->Name);
    if (!clashing.empty()) {
      auto d = defaults();
      d->Warning.Err = support::Errorf(
          "operation '%s' with flattened parameters and request body contains conflicting field names: %s: use "
          "x-vantorel-name-override on parameter or request fields to re-alias one of them",
          op.ID, QuotedList(clashing));
      return d;
    }
  }
  // Required fields come first, then optional ones, then additional properties. The stable sort
  // keeps the paramsFirst order within each rank.
  auto rank = [](const FieldDef* f) { return f->IsAdditionalProperties ? 2 : f->Optional ? 1 : 0; };
  std::stable_sort(combined.begin(), combined.end(), [&](const FieldDef* a, const FieldDef* b) { return rank(a) < rank(b); });
  out->Flattening = strategy;
  out->Sorted = PlaceSecurity(std::move(combined), security);
  out->ParamFields = std::move(params);
  out->BodyFields = std::move(body);
  out->BodyField = bodyField;
  out->Warning = warning;
  return out;
}

}  // namespace generator::ast
