// The request variants of an operation: one per body shape, each with the operation's
// parameters and, normally, a wrapper class whose fields are the visible parameters and the
// body side by side; the body alone is the request when nothing else is. Field names that
// collide inside a wrapper are settled here.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/register/register.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/pkg/generate/ast_builder.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "support/format.h"

namespace generator::generate {

namespace requests_detail {

// The frame type shared by three steps: the stack given to body handling, the wrapper's own stack,
// and the loop in handleRequests that marks such frames as used when a lone body's type becomes
// "request".
const ast::ContextType kRequestResponseFrame{"requestResponse"};

// The most collision passes of one field; a document can only pass it on purpose.
constexpr int kMaxCollisionPasses = 1000;

// The wrapper's context holds this one frame and no operation frame. The wrapper's name already
// contains the variant's operation name, so the context need not repeat it.
std::shared_ptr<ast::ContextStack> RequestFrameStack() {
  auto out = std::make_shared<ast::ContextStack>();
  ast::Append(*out, kRequestResponseFrame, "request");
  return out;
}

// The target option as a boolean; absent is false, another kind is an error.
support::Result<bool> BoolOption(const configuration::Config& cfg, std::string_view key) {
  // Text such as "yes" is an error and does not count as true; an absent key passes as false
  // before the kind is looked at.
  auto value = cfg.GetLanguageConfigValue(key);
  if (!value) return false;
  if (auto b = configuration::BoolOf(*value)) return *b;
  return std::unexpected(support::Errorf("%s must be a boolean", std::string(key)));
}

// An absent option and one that is not text both come back as an empty string; `present` tells the
// two apart when the caller passes it.
std::string TextOption(const configuration::Config& cfg, std::string_view key, bool* present = nullptr) {
  auto value = cfg.GetLanguageConfigValue(key);
  if (present) *present = value.has_value();
  if (!value) return {};
  const std::string* text = configuration::TextOf(*value);
  return text ? *text : std::string();
}

// The suffix a parameter field takes when its name collides.
std::string_view ParamSuffix(const ast::FieldDef* f) {
  // Tolerates a null field and a field without annotations. Header parameters, like fields that
  // are no parameters, get an empty suffix, so addField has to part them by number.
  const ast::ParamAnnotation* p = f && f->Annotations ? ast::GetParam(*f->Annotations) : nullptr;
  if (!p) return "";
  if (p->ParamType == "pathParam") return "PathParameter";
  if (p->ParamType == "queryParam") return "QueryParameter";
  return "";
}

// Describes a type for the collision error. Line and column are added when the type has a location
// node, and a null type still yields printable text.
std::string Where(const ast::TypeDef* t) {
  if (!t) return "<nil>";
  support::yaml::NodePtr node = t->GetLocationNode();
  if (!node) return support::Sprintf("{Type:%s Name:%s}", t->Type.str(), t->Name);
  return support::Sprintf("{Type:%s Name:%s Line:%d Column:%d}", t->Type.str(), t->Name, node->Line, node->Column);
}

// Gives the type and every type reachable from it, that carries an operation frame, the
// variant's operation name, registered again under it.
void RenameVariantTypes(const support::Context& ctx, register_::Register& reg, ast::TypeDef* root,
                        std::string_view name) {
  // A type can be reached by more than one path, or through itself, so the set makes sure that it
  // is registered again at most once.
  std::unordered_set<const ast::TypeDef*> done;
  root->Walk([&](ast::TypeDefWalkState&, ast::TypeDef* t) {
    if (!t || !done.insert(t).second) return true;
    if (t->ContextStack && ast::HasFrameOfType(*t->ContextStack, ast::contexttypes::Operation.str())) {
      // The order matters: the type leaves the register while its stack still carries the old
      // operation name, and goes back in once the new name is set.
      reg.UnregisterType(t);
      ast::UpdateOperation(*t->ContextStack, name);
      reg.RegisterType(ctx, t, true);
    }
    return true;
  });
}

}  // namespace requests_detail

// Works shape by shape: settle the variant's name, handle the parameters under it, collect the
// visible fields, register a wrapper, then let flattenRequest name the body and resolve
// collisions. If that leaves the wrapper empty and there is a body, the body takes the wrapper's
// place. The first error ends the whole call, and variants built before it are dropped.
support::Result<std::vector<request>> Builder::handleRequests(const support::Context& ctx,
                                                              const std::shared_ptr<ast::ContextStack>& stack,
                                                              const requestInputs& in) {
  using namespace requests_detail;
  // A copy, so that the frame appended next reaches neither the caller's stack nor the variant
  // stacks, which are copied from `stack` again inside the loop.
  auto bodyStack = stack ? std::make_shared<ast::ContextStack>(*stack) : std::make_shared<ast::ContextStack>();
  ast::Append(*bodyStack, kRequestResponseFrame, "request");
  auto bodies = handleRequestBody(ctx, bodyStack, in);
  if (!bodies) return std::unexpected(bodies.error());
  // An operation without a body still needs one pass for its parameters, so an empty shape stands
  // in and `body` is null in the loop.
  if (bodies->empty()) bodies->push_back({ast::SerializationMethod(), requestBody{}});
  const std::size_t n = bodies->size();

  const configuration::Config& cfg = config();
  const bool keepOrder = cfg.MaintainOpenAPIOrder();
  // Governs three things below: whether the json variant keeps the plain operation name, whether
  // an unused wrapper leaves the register, and whether a lone body's type is renamed.
  const bool nameFix = fixes().NameResolutionFeb2025;
  auto preserve = BoolOption(cfg, "preserveModelFieldNames");
  if (!preserve) return std::unexpected(preserve.error());

  std::vector<request> out;
  for (auto& [method, shape] : *bodies) {
    ast::FieldDef* body = shape.field;

    // The variant's operation name.
    auto variantStack = stack ? std::make_shared<ast::ContextStack>(*stack) : std::make_shared<ast::ContextStack>();
    std::string name;
    bool hasOperation = false;
    // The first operation frame decides the name. Without one the name stays empty and the wrapper
    // is called "_request".
    for (const ast::ContextFrame& f : *variantStack) {
      if (f.Type == ast::contexttypes::Operation) {
        name = f.Identifier;
        hasOperation = true;
        break;
      }
    }
    if (hasOperation) {
      // Suffixes are needed only to tell variants apart. With json and multipart bodies,
      // createThing becomes createThing_json and createThing_multipart; with the name fix the json
      // variant stays createThing. A single body gets no suffix.
      if (n > 1 && body && body->SerializationMethod) {
        const std::string& m = body->SerializationMethod->str();
        if (!(nameFix && m == "json")) name = support::Sprintf("%s_%s", name, m);
      }
      // Has to come before handleParameters, which receives this stack and so works under the
      // variant's name.
      ast::UpdateOperation(*variantStack, name);
    }
    // The body's types were built before the variant's name was known, so their operation frames
    // are brought in line here.
    if (body && body->Type) RenameVariantTypes(ctx, *sub().Register, body->Type, name);

    handleParametersParams params{
        .ContextStack = variantStack,
        .PathItemParameters = in.PathItemParameters,
        .OperationParameters = in.Operation ? in.Operation->Parameters
                                            : std::vector<std::shared_ptr<oas::ReferencedParameter>>{},
        .GlobalNameOverrides = in.GlobalNameOverrides,
        .Scope = ast::Scope(in.Location),
        .Globals = in.Globals,
        .OperationID = in.OperationID,
        .DocInfo = in.DocInfo,
    };
    auto handled = handleParameters(ctx, params);
    if (!handled) return std::unexpected(handled.error());

    // With nothing to send, the operation has no request at all. Servers or retries alone are
    // enough to go on, and then give a wrapper without fields.
    if (!handled->Params && handled->GlobalFields.empty() && !body && !in.HasServers && !in.HasRetries) {
      return std::vector<request>{};
    }

    auto requestParams = std::make_shared<ast::RequestParams>();
    ast::Fields fields;
    // Hidden parameters stay in the request's parameter lists but do not become wrapper fields. A
    // body beside nothing but hidden parameters therefore still counts as alone.
    auto take = [&](const std::vector<ast::Param>& from, std::vector<ast::Param>& to) {
      to = from;
      for (const ast::Param& p : from)
        if (!p.Hidden) fields.push_back(p.Field);
    };
    if (handled->Params) {
      take(handled->Params->PathParams, requestParams->PathParams);
      take(handled->Params->QueryParams, requestParams->QueryParams);
      take(handled->Params->HeaderParams, requestParams->HeaderParams);
    }
    if (body) {
      auto added = ast::MustAddFieldWithOptions(fields, body, {.MaintainOriginalOrder = keepOrder, .Sanitize = !*preserve});
      if (!added) return std::unexpected(added.error());
      fields = std::move(*added);
    }
    // Leaves Params null rather than pointing at empty lists, so a reader can test the pointer.
    if (ast::IsEmpty(requestParams.get())) requestParams.reset();

    // An empty field list gives false, so a wrapper without fields starts out optional unless the
    // option below makes it required.
    bool required = std::any_of(fields.begin(), fields.end(), [](const ast::FieldDef* f) { return !f->Optional; });
    const bool methodArguments = isSupported(ctx, "methodArguments");
    const std::string methodArgumentsOption = methodArguments ? TextOption(cfg, "methodArguments") : std::string();
    // Where the feature is supported, an unset option has the same effect as
    // "require-security-and-request": the request is required even if all its fields are optional.
    if (methodArguments && (methodArgumentsOption.empty() || methodArgumentsOption == "require-security-and-request")) {
      required = true;
    }

    ast::TypeDef* wrapper = arena().New<ast::TypeDef>();
    wrapper->Name = name + "_request";
    wrapper->Type = ast::datatypes::Class;
    wrapper->Scope = ast::Scope(in.Location);
    wrapper->ContextStack = RequestFrameStack();
    wrapper->Extensions = std::make_shared<ast::TypeDefExtensions>();
    wrapper->Extensions->All.emplace();
    // The register's answer replaces the local pointer, and the fields set further down go to that
    // type. Keeping the old pointer could fill a type other than the registered one.
    wrapper = sub().Register->RegisterType(ctx, wrapper, true);

    ast::FieldDef* wrapperField = arena().New<ast::FieldDef>();
    wrapperField->Name = "request";
    wrapperField->Type = wrapper;
    wrapperField->Annotations = std::make_shared<ast::Annotations>();
    wrapperField->Annotations->push_back(ast::MakeAnnotation(ast::RequestWrapperAnnotation{}));
    wrapperField->Annotations->push_back(ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
    wrapperField->Optional = !required;

    auto req = std::make_shared<ast::Request>();
    req->Params = requestParams;
    req->Field = wrapperField;
    req->RequestBody = body;
    req->MatchedContentTypes = shape.matchedContentTypes;
    req->Examples = shape.examples;

    // The body may be a reference, so it is resolved before its required flag is read. The flag is
    // copied only if a body shape exists and the document states it.
    auto resolvedBody = resolution::Resolve(ctx, in.RequestBody.get(), in.DocInfo);
    if (!resolvedBody) return std::unexpected(resolvedBody.error());
    if (body && *resolvedBody && (*resolvedBody)->Required) req->IsRequestBodyRequired = *(*resolvedBody)->Required;

    auto flattened = flattenRequest(fields);
    if (!flattened) return std::unexpected(flattened.error());
    wrapper->Fields = std::make_shared<ast::Fields>(std::move(*flattened));

    // flattenRequest returns an empty list when the body is the sole field. Testing `body` as well
    // keeps the empty wrapper of an operation that has just servers or retries.
    if (wrapper->FieldList().empty() && body) {
      if (nameFix) sub().Register->UnregisterType(wrapper);
      // From here the wrapper field is out of use, and with it the optionality worked out above:
      // the body's own Optional flag counts. Field and RequestBody now point to the same object.
      req->Field = body;
      req->IsRequestBody = true;
      body->Name = "request";
      body->OriginalName.clear();
      // Only a type that still has the default name is renamed; one named after a component keeps
      // its name. As in RenameVariantTypes, it is out of the register while its name and frames
      // change.
      if (ast::TypeDef* t = body->Type; nameFix && t && t->Name == "RequestBody") {
        sub().Register->UnregisterType(t);
        t->Name = "request";
        if (t->ContextStack) {
          for (ast::ContextFrame& f : *t->ContextStack)
            if (f.Type == kRequestResponseFrame) f.Used = true;
          if (ast::ContextFrame* last = ast::FindLastFrameOfType(*t->ContextStack, ast::contexttypes::RequestBody.str())) {
            last->IdentifierForNaming = "body";
          }
          for (ast::ContextFrame& f : *t->ContextStack)
            if (f.Type == ast::contexttypes::RequestBody) f.Used = false;
        }
        sub().Register->RegisterType(ctx, t, true);
      }
    }

    if (methodArguments && methodArgumentsOption == "infer-optional-args") {
      record(ctx, "methodArguments");
      const ast::TypeDef* t = req->Field->Type;
      if (t && (t->Type == ast::datatypes::Class || t->Type == ast::datatypes::Error) && !req->IsRequestBody) {
        const ast::Fields& list = t->FieldList();
        // Works on the flattened fields, and an empty list passes. A lone body is excluded above,
        // since its properties say nothing about whether the body itself may be left out.
        if (std::all_of(list.begin(), list.end(), [](const ast::FieldDef* f) { return f->Optional; })) {
          req->Field->Optional = true;
        }
      }
    }

    out.push_back(request{.UsesUserAgentHeader = handled->UsesUserAgentHeader,
                          .Request = std::move(req),
                          .GlobalParams = std::move(handled->GlobalFields),
                          .SerializationMethod = body ? body->SerializationMethod : std::nullopt});
  }
  return out;
}

// Gives the body its final name and puts the fields one by one through addField. An empty result
// for a sole body tells handleRequests to drop the wrapper.
support::Result<ast::Fields> Builder::flattenRequest(const ast::Fields& fields) {
  ast::Fields out;
  for (ast::FieldDef* f : fields) {
    if (f && f->HasAnnotation("request")) {
      if (fields.size() == 1) return ast::Fields{};
      // The configured name wins, then the name of a component type such as Pet, then
      // "RequestBody". This must happen before addField, which compares names to find collisions.
      const std::string& configured = config().Generation.RequestBodyFieldName;
      if (!configured.empty()) f->Name = configured;
      else if (f->Type && f->Type->IsComponent && !f->Type->Name.empty()) f->Name = f->Type->Name;
      else f->Name = "RequestBody";
    }
    auto added = addField(out, f);
    if (!added) return std::unexpected(added.error());
    out = std::move(*added);
  }
  if (fixes().ParameterOrderingFeb2024) {
    // Fields with a parameter index come first, by index; the others, such as the body, follow in
    // the order they had. Query parameters zeta then alpha with a body give zeta, alpha,
    // RequestBody.
    std::stable_sort(out.begin(), out.end(), [](const ast::FieldDef* a, const ast::FieldDef* b) {
      if (!a->ParameterIndex || !b->ParameterIndex) return a->ParameterIndex.has_value() && !b->ParameterIndex;
      return *a->ParameterIndex < *b->ParameterIndex;
    });
  }
  return out;
}

// Returns a new list, but the fields are shared pointers into the same objects: a collision can
// rename a field that is already in the caller's list, and that change stays.
support::Result<ast::Fields> Builder::addField(const ast::Fields& fields, ast::FieldDef* field) {
  using namespace requests_detail;
  if (!field) return std::unexpected(support::New("field is nil"));
  if (field->Name.empty()) return std::unexpected(support::New("field name is empty"));
  auto preserve = BoolOption(config(), "preserveModelFieldNames");
  if (!preserve) return std::unexpected(preserve.error());
  const bool sanitize = !*preserve;

  for (int pass = 0;; ++pass) {
    // A new name can collide with yet another field, so the search starts over after each renaming
    // until nothing matches.
    auto [found, index] = ast::FieldExists(fields, field, sanitize);
    if (!found) break;
    ast::FieldDef* existing = fields[static_cast<std::size_t>(index)];
    if (pass == kMaxCollisionPasses) {
      return std::unexpected(support::Errorf(
          "\n 2 request fields have the same name.\n The collision is happening between %s and %s", Where(field->Type),
          Where(existing->Type)));
    }
    // A query parameter "limit" already in the list becomes limitQueryParameter, while a new plain
    // field "limit" becomes limit1. A path "id" and a query "id" become idPathParameter and
    // idQueryParameter.
    if (existing->HasAnnotation("param")) existing->Name += ParamSuffix(existing);
    if (field->HasAnnotation("param")) field->Name += ParamSuffix(field);
    else field->Name = ast::IncrementName(field->Name);
    // Suffixes do not part two parameters of the same location, nor two headers, whose suffix is
    // empty. The new field then takes a number: a second header "limit" becomes limit1. The
    // comparison uses the same sanitizing choice as the search above.
    const bool same = sanitize ? ast::SanitizedFieldName(existing->Name) == ast::SanitizedFieldName(field->Name)
                               : existing->Name == field->Name;
    if (same) field->Name = ast::IncrementName(field->Name);
  }
  auto added = ast::AddFieldWithOptions(fields, field,
                                        {.MaintainOriginalOrder = config().MaintainOpenAPIOrder(), .Sanitize = sanitize});
  if (!added) return std::unexpected(added.error());
  return added;
}

}  // namespace generator::generate
