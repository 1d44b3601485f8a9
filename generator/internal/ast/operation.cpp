#include "generator/internal/ast/operation.h"

#include <algorithm>
#include <unordered_set>

#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/naming.h"
#include "generator/internal/ast/walk.h"
#include "support/format.h"

namespace generator::ast {

support::Error OperationExtensions::Match(const Matchers& m) {
  return m.OperationExtensions ? m.OperationExtensions(this) : support::Error();
}
support::Error Param::Match(const Matchers& m) { return m.Param ? m.Param(this) : support::Error(); }
support::Error RequestParams::Match(const Matchers& m) {
  return m.RequestParams ? m.RequestParams(this) : support::Error();
}
support::Error Request::Match(const Matchers& m) { return m.Request ? m.Request(this) : support::Error(); }
support::Error ResponseBodyContent::Match(const Matchers& m) {
  return m.ResponseBodyContent ? m.ResponseBodyContent(this) : support::Error();
}
support::Error SubResponse::Match(const Matchers& m) { return m.SubResponse ? m.SubResponse(this) : support::Error(); }
support::Error Response::Match(const Matchers& m) { return m.Response ? m.Response(this) : support::Error(); }
support::Error Operation::Match(const Matchers& m) { return m.Operation ? m.Operation(this) : support::Error(); }

bool Param::HasMatchConfigUsePriorState() const {
  return Field && Field->Type && Field->Type->Extensions && Field->Type->Extensions->MatchConfig &&
         Field->Type->Extensions->MatchConfig->UsePriorState;
}

bool IsEmpty(const RequestParams* p) {
  return p == nullptr || (p->QueryParams.empty() && p->PathParams.empty() && p->HeaderParams.empty());
}

bool HasVisibleParams(const RequestParams* p) {
  if (p == nullptr) return false;
  for (const auto* list : {&p->QueryParams, &p->PathParams, &p->HeaderParams})
    for (const Param& param : *list)
      if (!param.Hidden) return true;
  return false;
}

bool Request::ContainsTruncated() const { return Field && Field->Type && Field->Type->ContainsTruncated(); }
TypeDef* Request::FindEntityTypeDef(std::string_view entity) const {
  return Field && Field->Type ? Field->Type->FindEntityTypeDef(entity) : nullptr;
}
bool Response::ContainsTruncated() const { return Type && Type->ContainsTruncated(); }
TypeDef* Response::FindEntityTypeDef(std::string_view entity) const {
  return Type ? Type->FindEntityTypeDef(entity) : nullptr;
}

FieldDef* Response::TerraformBodyFieldDef(std::string_view entity) const {
  if (Type) {
    for (FieldDef* f : Type->FieldList())
      if (f && f->FindEntityFieldDef(entity)) return f;
  }
  const SubResponse* success = FirstSuccessCodeSubResponse();
  if (success == nullptr) return nullptr;
  for (const auto& c : success->Content)
    if (c.SerializationMethod == "json") return c.Content;
  return success->Content.empty() ? nullptr : success->Content.front().Content;
}

std::vector<std::string> Response::GetErrorStatusCodes() const {
  std::vector<std::string> out;
  for (const auto& s : Responses)
    if (s.Error) out.insert(out.end(), s.Code.begin(), s.Code.end());
  std::sort(out.begin(), out.end());
  return out;
}

const SubResponse* Response::FirstSuccessCodeSubResponse() const {
  for (const auto& s : Responses)
    for (const auto& c : s.Code)
      if (!c.empty() && c[0] == '2') return &s;
  return nullptr;
}

SubResponse* FindByCode(SubResponses& list, std::string_view code) {
  for (auto& s : list)
    if (std::find(s.Code.begin(), s.Code.end(), code) != s.Code.end()) return &s;
  return nullptr;
}

bool ResponseBodyContent::IsEqual(const ResponseBodyContent* a, const ResponseBodyContent* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  if (a->SerializationMethod != b->SerializationMethod || a->ContentType != b->ContentType ||
      a->UsageExample != b->UsageExample)
    return false;
  if (a->Content == nullptr || b->Content == nullptr) return a->Content == b->Content;
  return a->Content->IsEqual(b->Content);
}

ResponseBodyContent ResponseBodyContent::Clone(Arena& arena) const {
  ResponseBodyContent c = *this;
  c.Content = Content ? Content->Clone(arena) : nullptr;
  c.Examples = CloneExamples(Examples);
  return c;
}

bool SubResponse::IsEqualExceptExactCode(const SubResponse* a, const SubResponse* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->Headers != b->Headers || a->Content.size() != b->Content.size() || a->Error != b->Error) return false;
  const char ca = a->Code.empty() || a->Code[0].empty() ? '\0' : a->Code[0][0];
  const char cb = b->Code.empty() || b->Code[0].empty() ? '\0' : b->Code[0][0];
  if (ca != cb) return false;
  for (std::size_t i = 0; i < a->Content.size(); ++i)
    if (!ResponseBodyContent::IsEqual(&a->Content[i], &b->Content[i])) return false;
  return true;
}

std::string Operation::GetID() const {
  if (Extensions && !Extensions->MethodNameOverride.empty()) return Extensions->MethodNameOverride + SerializationMethodSuffix;
  return ID;
}

std::uint64_t Operation::GetExampleSeed() const {
  if (exampleSeed != 0) return exampleSeed;
  std::uint32_t h = 2166136261u;
  for (unsigned char c : OriginalID) {
    h ^= c;
    h *= 16777619u;
  }
  exampleSeed = h;
  return exampleSeed;
}

std::string Operation::GetSerializationMethod() const {
  return BaseOperation::SerializationMethod ? BaseOperation::SerializationMethod->str() : std::string();
}

std::vector<std::string> Operation::GetAcceptTypes() const {
  std::vector<std::string> success, errors;
  for (const auto& s : Response.Responses)
    for (const auto& c : s.Content) (s.Error ? errors : success).push_back(c.ContentType);
  std::vector<std::string> types = !success.empty() ? success : !errors.empty() ? errors : std::vector<std::string>{"*/*"};
  std::vector<std::string> unique;
  std::unordered_set<std::string> seen;
  for (auto& t : types)
    if (seen.insert(t).second) unique.push_back(t);
  SortAcceptTypes(unique);
  const std::size_t n = unique.size();
  if (n == 1) return unique;
  for (std::size_t k = 0; k < n; ++k) {
    std::string weight;
    if (k == 0) weight = "1";
    else if (k == n - 1) weight = "0";
    else weight = support::Sprintf(n <= 9 ? "%.1f" : "%.2f", 1.0 - static_cast<double>(k) * (1.0 / static_cast<double>(n)));
    unique[k] += ";q=" + weight;
  }
  return unique;
}

bool Operation::ContainsTruncated() const {
  if (Request && Request->Field && Request->Field->Type && Request->Field->Type->ContainsTruncated()) return true;
  return Response.Type && Response.Type->ContainsTruncated();
}

}  // namespace generator::ast
