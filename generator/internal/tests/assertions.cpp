/*
 * Turns a step's success criteria into assertions in two passes. The first sorts the criteria into
 * one status condition, one content type condition and a list of body conditions. The second
 * builds the status assertion, then resolves the body conditions against the response that matches
 * the status code and content type. Body conditions wait for the second pass because criteria may
 * come in any order. A problem with one criterion doesn't stop the reading of the others, so a
 * result can hold both assertions and reasons.
 */
#include "generator/internal/tests/assertions.h"

#include <fmt/format.h>

#include <algorithm>

#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/tests/extensions.h"
#include "openapi/jsonpointer/jsonpointer.h"
#include "support/yaml/yaml.h"

namespace generator::tests {

namespace criterion = ::openapi::arazzo::criterion;
namespace rf = support::reflect;
using NodePtr = support::yaml::NodePtr;

namespace {

// A condition with the node its findings point at.
struct located {
  criterion::Condition cond;
  // Kept with the condition because later failures are blamed on it: an unknown status code points
  // at the status criterion, an unknown content type at the content type criterion.
  NodePtr node;
};

// Strips all leading and trailing double quotes, not just one pair, so a quoted "application/json"
// equals the plain text. Text made of quotes alone becomes empty.
std::string trimQuotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return std::string(s);
}

// Falls back to the object's own node when the key isn't in the document, so a finding still has a
// place to point at.
template <class M>
NodePtr propertyOrRoot(const M& m, std::string_view name) {
  if (auto n = m.GetPropertyNode(name)) return n;
  return m.GetRootNode();
}

// The node the parsed YAML text stands for (the document's content).
NodePtr contentOf(NodePtr node) {
  // An empty document gives null, which the caller reports as an empty value.
  if (node && node->Kind == support::yaml::Kind::Document) return node->Content.empty() ? nullptr : node->Content[0];
  return node;
}

// Sends one message to both the log and the reason list. It holds references, so it must not
// outlive the context or the result it was built from.
struct collector {
  const support::Context& ctx;
  std::vector<std::string>& reasons;
  void reason(std::string message, std::string_view cause, const NodePtr& node) {
    // Logging comes first because the next line moves the message away.
    warn(ctx, message, cause, node);
    reasons.push_back(std::move(message));
  }
};

}  // namespace

// A failure is logged here already, so callers add the returned reason to their list directly;
// going through collector would log it twice. The step index and operation play no part in the
// choice.
AssertionTypeResult getAssertionType(const support::Context& ctx, const criterion::Condition& cond, const NodePtr& node,
                                     const ::openapi::arazzo::Workflow& wf, const ::openapi::arazzo::Step& step,
                                     std::int64_t /*stepIdx*/, const ast::Operation& /*op*/) {
  const std::string op = cond.Operator.str();
  if (op == "!=") return {ast::assertiontypes::NotEqual, {}};
  if (op == "==") return {ast::assertiontypes::Equal, {}};
  std::string message = fmt::format("workflow step {}.{} contains unsupported operator {} for response body assertion",
                                    wf.WorkflowID, step.StepID, op);
  warn(ctx, message, "unsupported operator for response body assertion", node);
  return {std::nullopt, std::move(message)};
}

OpAssertions getOpAssertions(const support::Context& ctx, const ::openapi::arazzo::Workflow& wf,
                             const ::openapi::arazzo::Step& step, std::int64_t stepIdx, const ast::Operation& op) {
  OpAssertions out;
  collector c{ctx, out.reasons};
  const std::string& wid = wf.WorkflowID;
  const std::string& sid = step.StepID;
  const NodePtr stepNode = propertyOrRoot(step, "SuccessCriteria");
  if (step.SuccessCriteria.empty()) {
    c.reason(fmt::format("workflow step {}.{} does not contain success criteria", wid, sid), "success criteria not found",
             stepNode);
    return out;
  }

  // The first status and the first content type win. With $statusCode == 200 followed by
  // $statusCode == 500, the 200 stays and the 500 is logged without becoming a reason.
  std::optional<located> status, contentType;
  std::vector<located> bodies;
  for (const auto& crit : step.SuccessCriteria) {
    if (!crit) continue;
    const NodePtr node = propertyOrRoot(*crit, "Condition");
    const std::string kind = crit->Type.GetType();
    // A criterion without a type key also arrives here as simple, so plain condition lines pass
    // this check.
    if (kind != "simple") {
      c.reason(fmt::format("workflow step {}.{} contains unsupported criterion type {}", wid, sid, kind),
               "criterion type not currently supported", propertyOrRoot(*crit, "Type"));
      continue;
    }
    std::optional<criterion::Condition> cond;
    // A parse error and a parse that finds no condition are treated alike: both leave cond empty
    // and lead to the context form below.
    if (auto parsed = crit->GetCondition(); parsed && *parsed) cond = **parsed;
    if (!cond) {
      // With a context, the condition text is the expected value. Context $statusCode with
      // condition "200" is rebuilt as $statusCode == 200, so the sorting below has one form to
      // handle.
      if (crit->Context) {
        const auto ctxType = crit->Context->GetParts().Type.str();
        if (ctxType != "response" && ctxType != "statusCode") {
          c.reason(fmt::format("workflow step {}.{} contains unsupported context runtime expression type {}", wid, sid,
                               ctxType),
                   "context runtime expression type not currently supported", propertyOrRoot(*crit, "Context"));
          continue;
        }
        criterion::Condition built;
        built.rawCondition = crit->Condition;
        built.Expression = *crit->Context;
        built.Operator = criterion::Operator("==");
        built.Value = crit->Condition;
        cond = std::move(built);
      } else {
        c.reason(fmt::format("workflow step {}.{} contains criterion {} with invalid condition", wid, sid, kind),
                 "condition not found", node);
        continue;
      }
    }
    const auto parts = cond->Expression.GetParts();
    const std::string type = parts.Type.str();
    if (type == "response") {
      if (parts.Reference == "body") {
        bodies.push_back({*cond, node});
      } else if (parts.Reference == "header") {
        if (parts.Parts.size() == 1) {
          // Lowercased so that Content-Type and content-type are both recognised; the reason for
          // another header shows the lowercased name too.
          const std::string header = lowerASCII(parts.Parts[0]);
          if (header == "content-type") {
            if (!contentType) {
              contentType = located{*cond, node};
            } else {
              warn(ctx, "multiple content type expressions found, skipping condition " + crit->Condition,
                   "multiple content type expressions found", node);
            }
          } else {
            c.reason(fmt::format("workflow step {}.{} contains unsupported header token {}", wid, sid, header),
                     "header token not currently supported", node);
          }
        } else {
          std::string joined;
          // Puts the dotted name back together for the message: the two parts Content and Type
          // read Content.Type again.
          for (std::size_t i = 0; i < parts.Parts.size(); ++i) joined += (i ? "." : "") + parts.Parts[i];
          c.reason(fmt::format("workflow step {}.{} contains invalid token {} for header", wid, sid, joined),
                   "invalid token for header", node);
        }
      } else {
        c.reason(fmt::format("workflow step {}.{} contains unsupported response target {}", wid, sid, parts.Reference),
                 "response target not currently supported", node);
      }
    } else if (type == "statusCode") {
      // A != condition doesn't name one status code, and the body assertions need exactly one to
      // look up their response.
      if (cond->Operator.str() == "==") {
        if (!status) {
          status = located{*cond, node};
        } else {
          warn(ctx, "multiple status code expressions found, skipping condition " + crit->Condition,
               "multiple status code expressions found", node);
        }
      } else {
        c.reason(fmt::format("workflow step {}.{} contains unsupported operator {} for status code expression", wid, sid,
                             cond->Operator.str()),
                 "unsupported operator for status code expression", node);
      }
    } else {
      c.reason(fmt::format("workflow step {}.{} contains unsupported expression type {}", wid, sid, type),
               "expression type not currently supported", node);
    }
  }

  if (status) {
    auto t = getAssertionType(ctx, status->cond, stepNode, wf, step, stepIdx, op);
    if (t.type) {
      auto a = std::make_shared<ast::Assertion>();
      a->Type = *t.type;
      a->TargetType = ast::assertiontargets::StatusCode;
      // The assertion owns a copy of the response object instead of pointing into op.
      a->Target = rf::AnyValue(std::make_shared<ast::Response>(op.Response));
      a->Value = rf::AnyValue(status->cond.Value);
      out.assertions.push_back(std::move(a));
    } else {
      out.reasons.push_back(t.reason);
    }
  }
  // Set before the early return below, so the expected content type is passed on even when there
  // are no body conditions.
  if (contentType) out.contentType = trimQuotes(contentType->cond.Value);

  if (bodies.empty()) return out;
  // Both missing parts are tested before returning, so a step with just a body condition gets two
  // reasons.
  if (!status) {
    c.reason(fmt::format("workflow step {}.{} does not contain $statusCode successCriteria and required for response "
                         "body assertion",
                         wid, sid),
             "response body assertion without status code", stepNode);
  }
  if (!contentType) {
    c.reason(fmt::format("workflow step {}.{} does not contain $contentType successCriteria and required for response "
                         "body assertion",
                         wid, sid),
             "response body assertion without content type", stepNode);
  }
  if (!status || !contentType) return out;

  const std::string code = status->cond.Value;
  for (const auto& body : bodies) {
    const ast::SubResponse* sub = nullptr;
    // Codes are compared as text and the first response listing the code wins. A miss isn't
    // reported until the operator has been judged, so $response.body > 1 with an undocumented 404
    // gives one reason, about the operator.
    for (const auto& s : op.Response.Responses) {
      if (std::find(s.Code.begin(), s.Code.end(), code) != s.Code.end()) {
        sub = &s;
        break;
      }
    }
    auto t = getAssertionType(ctx, body.cond, body.node, wf, step, stepIdx, op);
    if (!t.type) {
      out.reasons.push_back(t.reason);
      continue;
    }
    if (!sub) {
      c.reason(fmt::format("workflow step {}.{} referencing operation {} does not contain response with status code {}",
                           wid, sid, op.ID, code),
               "response not found with status code", status->node);
      continue;
    }
    const std::string ct = trimQuotes(contentType->cond.Value);
    const ast::ResponseBodyContent* content = nullptr;
    // The match is exact: "application/json; charset=utf-8" would not find an entry for
    // application/json.
    for (const auto& rc : sub->Content) {
      if (rc.ContentType == ct) {
        content = &rc;
        break;
      }
    }
    if (!content) {
      c.reason(fmt::format("workflow step {}.{} referencing operation {} does not contain response body with content "
                           "type {}",
                           wid, sid, op.ID, ct),
               "content type not found for response", contentType->node);
      continue;
    }
    const std::string& valueText = body.cond.Value;
    // Comparing != with "" or null needs no expected value, so the assertion gets a null Value and
    // its readers must allow for that. With == the same texts are parsed like other values.
    const bool notEmpty = *t.type == ast::assertiontypes::NotEqual && (valueText == "\"\"" || valueText == "null");
    rf::AnyValue target(content->Content);
    const auto pointer = body.cond.Expression.GetJSONPointer();
    if (!pointer.str().empty()) {
      // Content is tested before it is dereferenced; a response without a body takes the same
      // error path as a pointer that leads nowhere.
      support::Result<rf::AnyValue> reached =
          content->Content ? ::openapi::jsonpointer::GetTarget(rf::AnyRef::Of(*content->Content), pointer)
                           : support::Result<rf::AnyValue>(std::unexpected(support::New("the response has no body")));
      if (!reached) {
        c.reason(fmt::format("workflow step {}.{} contains unresolvable json-pointer {} for response body: {}", wid, sid,
                             pointer.str(), reached.error().Message()),
                 "json-pointer not currently supported on response body", body.node);
        continue;
      }
      target = *reached;
      // A pointer that ends on the additional properties field is checked against the type of the
      // map's values, not the map. For /counts on a map of integers, the target becomes the
      // integer type.
      if (auto* const* field = target.As<ast::FieldDef*>(); field && *field && (*field)->IsAdditionalProperties) {
        target = rf::AnyValue((*field)->Type ? (*field)->Type->ItemType : nullptr);
      }
    }
    std::shared_ptr<ast::Example> expected;
    if (!notEmpty) {
      // The text is read as YAML, which also accepts JSON such as {"name": "rex"}, so one parser
      // covers objects, numbers and bare words.
      auto parsed = support::yaml::Parse(valueText);
      NodePtr node = parsed ? contentOf(*parsed) : nullptr;
      if (!parsed || !node) {
        const std::string err = parsed ? "empty value" : parsed.error().Message();
        c.reason(fmt::format("workflow step {}.{} referencing operation {} failed to unmarshal json {} with error [{}] "
                             "for response body assertion",
                             wid, sid, op.ID, valueText, err),
                 "failed to unmarshal json response body condition", body.node);
        continue;
      }
      // The name joins workflow and step index, as in w[0] for the first step of workflow w.
      expected = ast::NewExample(fmt::format("{}[{}]", wid, stepIdx), "", std::move(node));
    }
    auto bodyAssertion = std::make_shared<ast::ResponseBodyAssertion>();
    bodyAssertion->Path = pointer.str();
    bodyAssertion->Value = std::move(expected);
    bodyAssertion->Content = std::make_shared<ast::ResponseBodyContent>(*content);
    auto a = std::make_shared<ast::Assertion>();
    a->Type = *t.type;
    a->TargetType = ast::assertiontargets::ResponseBody;
    a->Target = std::move(target);
    a->Value = rf::AnyValue(bodyAssertion);
    out.assertions.push_back(std::move(a));
  }
  return out;
}

}  // namespace generator::tests
