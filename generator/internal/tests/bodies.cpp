/*
 * Turns a workflow step's request body into an example on the operation's request. The payload
 * takes one of three routes: a whole expression is resolved, a scalar is used as it is or parsed
 * as JSON, and a mapping or sequence is walked to pull expressions out of it. Expressions found in
 * the tree become replacements with a path, while the rest of the tree stays as the example's
 * value. Problems are added to the caller's messages, and a step with a problem in its body adds
 * no example.
 */
#include "generator/internal/tests/bodies.h"

#include <fmt/format.h>

#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/contenttypes/contenttypes.h"
#include "generator/internal/tests/expressions.h"
#include "generator/internal/tests/extensions.h"
#include "openapi/expression/expression.h"
#include "openapi/jsonpointer/jsonpointer.h"
#include "support/yaml/yaml.h"

namespace generator::tests {

namespace arazzo = ::openapi::arazzo;
namespace rf = support::reflect;
namespace yaml = support::yaml;
using NodePtr = yaml::NodePtr;

namespace {

// Goes by the tag, not the look of the text: a quoted "5" is a string, a bare 5 is not.
bool isStr(const yaml::Node& n) { return n.Tag.str() == "!!str"; }

// Value and reference exclude each other. When there is a reference, the value is dropped and the
// example carries the reference alone.
std::shared_ptr<ast::Example> valueExample(std::string name, NodePtr value,
                                           std::shared_ptr<ast::ExampleReference> reference) {
  auto e = ast::NewExample(std::move(name), "", reference ? nullptr : std::move(value));
  e->Reference = std::move(reference);
  return e;
}

// Holds references to the caller's arguments, so it must not outlive the call that creates it. The
// methods are const and hand results back through WalkResult.
struct walker {
  const support::Context& ctx;
  const arazzo::Arazzo* doc;
  const arazzo::Workflow& wf;
  const std::string& label;
  const std::string& fieldName;
  const std::vector<rf::AnyValue>& steps;

  // A replacement for an expression scalar; none (and no message) for any other scalar.
  std::pair<std::shared_ptr<ast::ExampleReplacement>, std::string> scalar(const std::string& path,
                                                                         const NodePtr& node) const {
    if (!isStr(*node)) return {};
    ::openapi::expression::Expression expr(node->Value);
    if (!expr.IsExpression()) return {};
    // Type hint, inputs, root and arena keep their defaults here, unlike the scope built for a
    // payload that is one whole expression.
    ExpressionScope scope;
    scope.label = label + " with expression in requestBody";
    scope.node = node;
    scope.document = doc;
    scope.workflow = &wf;
    scope.steps = &steps;
    auto got = resolveExpression(ctx, expr, scope);
    if (!got.message.empty()) return {nullptr, got.message};
    auto r = std::make_shared<ast::ExampleReplacement>();
    r->Path = path;
    r->Value = valueExample("", got.value, got.reference);
    return {r, ""};
  }

  // Handles one value of a mapping or sequence. A scalar that resolves sets remove, so the parent
  // leaves it out of the tree; one that fails to resolve stays in place and adds a message.
  void child(const std::string& path, NodePtr& slot, WalkResult& out, bool& remove) const {
    if (slot && slot->Kind == yaml::Kind::Scalar) {
      auto [r, message] = scalar(path, slot);
      if (!message.empty()) out.messages.push_back(std::move(message));
      if (r) {
        out.replacements.push_back(std::move(r));
        remove = true;
      }
      return;
    }
    WalkResult nested = walk(path, slot);
    // An alias gives no node, so the slot keeps what it had and the message alone reports the
    // problem.
    if (nested.node) slot = nested.node;
    for (auto& r : nested.replacements) out.replacements.push_back(std::move(r));
    for (auto& m : nested.messages) out.messages.push_back(std::move(m));
  }

  WalkResult walk(const std::string& path, const NodePtr& node) const {
    WalkResult out;
    if (!node) return out;
    switch (node->Kind) {
      case yaml::Kind::Mapping: {
        std::vector<NodePtr> kept;
        kept.reserve(node->Content.size());
        // Content holds keys and values in turn, so the loop moves by two and the bound guards
        // against a key without a value.
        for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2) {
          NodePtr value = node->Content[i + 1];
          bool remove = false;
          child(path + "/" + ::openapi::jsonpointer::detail::Unescape(node->Content[i]->Value), value, out, remove);
          if (!remove) {
            kept.push_back(node->Content[i]);
            kept.push_back(value);
          }
        }
        // The node itself is changed, so others that share this payload tree also see it without
        // the removed entries.
        node->Content = std::move(kept);
        out.node = node;
        return out;
      }
      case yaml::Kind::Sequence: {
        std::vector<NodePtr> kept;
        kept.reserve(node->Content.size());
        for (std::size_t i = 0; i < node->Content.size(); ++i) {
          NodePtr item = node->Content[i];
          bool remove = false;
          // The path uses the item's original index, not its place after removal. In [a, $x, b,
          // $y], with both expressions resolved, the replacements get /1 and /3 while the kept
          // list is [a, b].
          child(fmt::format("{}/{}", path, i), item, out, remove);
          if (!remove) kept.push_back(item);
        }
        node->Content = std::move(kept);
        out.node = node;
        return out;
      }
      case yaml::Kind::Alias: {
        std::string message = fmt::format("{} has unsupported {} alias node", label, fieldName);
        warn(ctx, message, fmt::format("unsupported {} alias node", fieldName), node);
        out.messages.push_back(std::move(message));
        return out;
      }
      case yaml::Kind::Document:
        if (!node->Content.empty()) return walk(path, node->Content[0]);
        return out;
      // A bare scalar gives no node here. child and handleStepRequestBody both deal with scalars
      // before they start a walk.
      default:
        return out;
    }
  }
};

}  // namespace

WalkResult handleNode(const support::Context& ctx, const std::string& path, const NodePtr& node,
                      const NodePtr& /*root*/, const arazzo::Arazzo* doc, const arazzo::Workflow& wf,
                      const std::string& label, const std::string& fieldName, const std::vector<rf::AnyValue>& steps) {
  walker w{ctx, doc, wf, label, fieldName, steps};
  return w.walk(path, node);
}

// Takes the messages found so far by value and returns them with its own added. The example is
// appended at the very end, so an early return leaves the request's examples as they were.
std::vector<std::string> handleStepRequestBody(const support::Context& ctx, const arazzo::Arazzo* doc,
                                               const arazzo::Workflow& wf, const arazzo::Step& step,
                                               std::int64_t stepIdx, ast::Operation& op,
                                               const std::vector<rf::AnyValue>& steps, std::vector<std::string> messages,
                                               ast::FieldDef* inputs, bool root, ast::Arena* arena) {
  if (!step.RequestBody) return messages;
  const arazzo::RequestBody& body = *step.RequestBody;
  const std::string wid = wf.WorkflowID, sid = step.StepID;
  const std::string opID = step.OperationID ? step.OperationID->str() : std::string();
  const NodePtr bodyNode = keyOrRoot(step, "RequestBody");
  auto report = [&](std::string message, std::string_view cause, const NodePtr& node) {
    warn(ctx, message, cause, node);
    messages.push_back(std::move(message));
  };
  // A body needs a request body field to be resolved against.
  if (!op.Request || !op.Request->RequestBody) {
    report(fmt::format("workflow step {}.{} referencing operation {} has invalid request body", wid, sid, opID),
           "invalid request body", bodyNode);
    return messages;
  }
  ast::Request& request = *op.Request;
  // The step's own content type overrides the first matched one. It is used below to decide
  // whether string payloads are parsed as JSON.
  std::string contentType = request.MatchedContentTypes.empty() ? std::string() : request.MatchedContentTypes.front();
  if (body.ContentType) contentType = *body.ContentType;

  auto read = ::openapi::expression::GetValueOrExpressionValue(body.Payload);
  if (!read) {
    report(fmt::format("workflow step {}.{} referencing operation {} has invalid request body payload: {}", wid, sid,
                       opID, read.error().Message()),
           "invalid request body payload", bodyNode);
    return messages;
  }
  ast::TypeDef* bodyType = request.RequestBody->Type;
  NodePtr value;
  std::shared_ptr<ast::ExampleReference> reference;
  std::vector<std::shared_ptr<ast::ExampleReplacement>> replacements;
  const std::string exprLabel = fmt::format("workflow step {}.{} with expression in requestBody", wid, sid);

  if (read->Expression) {
    ExpressionScope scope;
    scope.typeHint = bodyType;
    scope.label = exprLabel;
    scope.node = keyOrRoot(body, "Payload");
    scope.document = doc;
    scope.workflow = &wf;
    scope.steps = &steps;
    scope.inputs = inputs;
    scope.root = root;
    scope.arena = arena;
    auto got = resolveExpression(ctx, *read->Expression, scope);
    if (!got.message.empty()) {
      messages.push_back(std::move(got.message));
      return messages;
    }
    // Set instead of returning at once, so all faulty replacements are reported in one run before
    // the step is given up.
    bool failed = false;
    for (const auto& rep : body.Replacements) {
      if (!rep) continue;
      const NodePtr at = rep->GetRootNode();
      auto v = ::openapi::expression::GetValueOrExpressionValue(rep->Value);
      if (!v) {
        report(fmt::format("workflow step {}.{} referencing operation {} has invalid request body replacement value: {}",
                           wid, sid, opID, v.error().Message()),
               "invalid request body replacement value", at);
        failed = true;
        continue;
      }
      ast::TypeDef* hint = nullptr;
      std::string targetError;
      // The target must resolve within the body type, which also tells what type the new value
      // should have. Without a body type there is nothing to dereference, so that case is caught
      // first.
      if (!bodyType) {
        targetError = "the request body has no type";
      } else if (auto t = ::openapi::jsonpointer::GetTarget(rf::AnyRef::Of(*bodyType), rep->Target); !t) {
        targetError = t.error().Message();
      } else if (auto* const* f = t->As<ast::FieldDef*>(); f && *f) {
        hint = (*f)->Type;
      } else if (auto* const* td = t->As<ast::TypeDef*>(); td && *td) {
        hint = *td;
      } else {
        targetError = "target is neither a field nor a type definition";
      }
      if (!targetError.empty()) {
        report(fmt::format("workflow step {}.{} referencing operation {} has invalid request body replacement target: {}",
                           wid, sid, opID, targetError),
               "invalid request body replacement target", at);
        failed = true;
        continue;
      }
      std::shared_ptr<ast::Example> example;
      if (v->Expression) {
        // Starts from the payload's scope to keep the same label, inputs, steps and arena, and
        // changes just the type hint and the node that findings point at.
        ExpressionScope rs = scope;
        rs.typeHint = hint;
        rs.node = at;
        auto r = resolveExpression(ctx, *v->Expression, rs);
        if (!r.message.empty()) {
          messages.push_back(std::move(r.message));
          failed = true;
          continue;
        }
        example = valueExample("", r.value, r.reference);
      } else {
        example = valueExample("", v->Value, nullptr);
      }
      auto replacement = std::make_shared<ast::ExampleReplacement>();
      replacement->Path = rep->Target.str();
      replacement->Value = std::move(example);
      replacements.push_back(std::move(replacement));
    }
    if (failed) return messages;
    value = got.value;
    reference = got.reference;
  } else if (read->Value && read->Value->Kind == yaml::Kind::Scalar) {
    const NodePtr& s = read->Value;
    const std::string& text = s->Value;
    // String payloads are parsed when the content type is JSON and the text starts like an object,
    // list or quoted string, or is true or false. {"name": "rex"} becomes a mapping; hello and a
    // quoted "5" stay strings.
    const bool looksJSON = !text.empty() && (text[0] == '{' || text[0] == '[' || text[0] == '"');
    if (contenttypes::IsJSON(contentType) && isStr(*s) && (looksJSON || text == "true" || text == "false")) {
      // A failed parse leaves value null, so the check further down reports an invalid request
      // body.
      if (auto parsed = yaml::Parse(text)) value = *parsed;
    } else {
      value = s;
    }
  } else if (read->Value) {
    // The label goes on to the walker, which adds its own words about the expression when it
    // resolves a scalar.
    auto walked = handleNode(ctx, "", read->Value, read->Value, doc, wf,
                             fmt::format("workflow step {}.{} referencing operation {}", wid, sid, opID), "requestBody",
                             steps);
    if (!walked.messages.empty()) {
      for (auto& m : walked.messages) messages.push_back(std::move(m));
      return messages;
    }
    // The tree without its expressions. Its replacements hold the paths at which their values
    // belong.
    value = walked.node;
    replacements = std::move(walked.replacements);
  }
  // A reference alone is enough, since an expression may resolve to one without giving a value.
  if (!value && !reference) {
    report(fmt::format("workflow step {}.{} referencing operation {} has invalid request body", wid, sid, opID),
           "invalid request body", bodyNode);
    return messages;
  }
  // Named after workflow and step index, w[0] for the first step of w, the same form the response
  // body assertions use.
  auto example = valueExample(fmt::format("{}[{}]", wid, stepIdx), value, reference);
  example->Replacements = std::move(replacements);
  // The returned list is stored back, so examples that were already on the request have to come
  // through AppendExample.
  request.Examples = ast::AppendExample(request.Examples, example);
  return messages;
}

}  // namespace generator::tests
