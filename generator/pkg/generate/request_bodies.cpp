// The body shapes of one request body: every content entry classified by its content type,
// its schema converted into a body field, entries of one serialization method merged, and one
// shape under the preferred method when every shape has the same type.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/contenttypes/contenttypes.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/openapi/schema.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/schemas/schemas.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "support/mime/media_type.h"

namespace generator::generate {

namespace request_bodies_detail {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace errs = generator::errors;

// The content-type key as a media type: type and subtype in lower case without parameters;
// empty when the type and subtype do not parse (a bad parameter alone does not matter).
std::string MediaTypeOf(std::string_view key) {
  // Cut before parsing, so "application/json; charset" with its incomplete parameter still gives
  // "application/json". Without a semicolon, find returns npos and the whole key is taken.
  std::string_view head = key.substr(0, key.find(';'));
  auto parsed = support::mime::ParseMediaType(head);
  return parsed ? parsed->Type : std::string();
}

// The media type two entries of a method are compared against; empty for "raw".
std::string_view CanonicalMediaType(std::string_view method) {
  if (method == "json") return "application/json";
  if (method == "form") return "application/x-www-form-urlencoded";
  if (method == "string") return "text/plain";
  if (method == "multipart") return "multipart/form-data";
  return "";
}

// The pointer leads into the list itself and may dangle once Set appends a new method, so look the
// shape up again after a Set. Null when the method has no shape yet.
requestBody* Find(requestBodies& shapes, std::string_view method) {
  for (auto& [m, shape] : shapes)
    if (m.str() == method) return &shape;
  return nullptr;
}

// `Set` of an insertion-ordered map: a present method keeps its place.
void Set(requestBodies& shapes, std::string_view method, requestBody shape) {
  if (requestBody* present = Find(shapes, method)) {
    *present = std::move(shape);
    return;
  }
  shapes.emplace_back(ast::SerializationMethod(std::string(method)), std::move(shape));
}

// The field of one content entry as the request's body field: its own annotations, then the
// request annotation and the casing mark.
void MakeBodyField(ast::FieldDef& field, const std::string& method, const std::string& mediaType, bool required) {
  // The media type put into the request annotation is what FieldMediaType reads back when a later
  // entry of the same method competes for the shape.
  field.Name = "Request";
  field.Optional = !required;
  field.SerializationMethod = ast::SerializationMethod(method);
  if (!field.Annotations) field.Annotations = std::make_shared<ast::Annotations>();
  field.Annotations->push_back(ast::MakeAnnotation(ast::RequestAnnotation{.MediaType = mediaType}));
  field.Annotations->push_back(ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
}

support::Error Unsupported(std::string message, support::yaml::NodePtr node) {
  return errs::MakeError(errs::UnsupportedError{.Message = std::move(message), .Node = std::move(node)});
}

// The media type a shape's field was made for (its request annotation's), or empty.
std::string FieldMediaType(const ast::FieldDef* field) {
  // A field without annotations, or without a request annotation, gives the empty text, which the
  // merge of entries takes as leave to replace the shape.
  if (!field || !field->Annotations) return {};
  const support::reflect::AnyValue* a = ast::Get(*field->Annotations, "request");
  const ast::RequestAnnotation* r = a ? ast::AnnotationAs<ast::RequestAnnotation>(*a) : nullptr;
  return r ? r->MediaType : std::string();
}

bool IsObjectLike(const ast::TypeDef* t) { return t && t->IsObjectType(); }

}  // namespace request_bodies_detail

// Runs the `entry` lambda over the content entries in the configured order, collecting at most one
// shape per serialization method in `shapes`, then looks at whether the shapes can be reduced to
// one. A missing body or one without content gives an empty list, not an error. The first entry
// that fails ends the loop, and its error is returned without the shapes made so far.
support::Result<requestBodies> Builder::handleRequestBody(const support::Context& ctx,
                                                          const std::shared_ptr<ast::ContextStack>& stack,
                                                          const requestInputs& in) {
  using namespace request_bodies_detail;
  auto resolvedBody = resolution::Resolve(ctx, in.RequestBody.get(), in.DocInfo);
  if (!resolvedBody) return std::unexpected(resolvedBody.error());
  const std::shared_ptr<oas::RequestBody> body = *resolvedBody;
  if (!body || !body->Content || body->Content->Len() == 0) return requestBodies{};

  ensureConverter();
  const std::int64_t entries = body->Content->Len();
  const bool required = body->GetRequired();
  const support::yaml::NodePtr bodyRoot = body->GetRootNode();

  // The body's component reference names the schema when the body has a single entry.
  std::string parentRef;
  std::string parentDescription;
  // With several entries, a single component name would have to stand for several schemas, so it
  // is passed on for one entry alone. The description beside the reference goes before the one in
  // the body it points to.
  if (in.RequestBody->IsReference() && entries == 1) {
    parentRef = in.RequestBody->GetReference();
    parentDescription = in.RequestBody->GetDescription();
    if (parentDescription.empty()) parentDescription = body->GetDescription();
  }

  requestBodies shapes;
  support::Error failed;
  // Handles one content entry: settles its method from the content type and the schema, converts
  // the schema, and stores or merges the shape. An empty error means go on to the next entry,
  // which is also the result for an ignored one.
  auto entry = [&](const std::string& key, const std::shared_ptr<oas::MediaType>& media) -> support::Error {
    auto ignored = sub().Extensions->Ignore(media ? media->Extensions.get() : nullptr);
    if (!ignored) return ignored.error();
    // An ignored entry still counts in `entries`: a body with one ignored and one used entry gets
    // no parentRef, and the used entry's context still names its media type.
    if (*ignored) {
      record(ctx, "ignores");
      return {};
    }
    const std::string mediaType = MediaTypeOf(key);

    // Each entry works on its own copy, so the frames appended for one media type do not pile up
    // on the caller's stack or show in the next entry.
    auto entryStack = stack ? std::make_shared<ast::ContextStack>(*stack) : std::make_shared<ast::ContextStack>();
    if (entries > 1) ast::AppendRequestMediaType(*entryStack, mediaType, fixes());
    ast::AppendRequestBody(*entryStack, fixes());

    // The fallback for whatever the chain below does not classify, including the XML, CSV and YAML
    // bodies it only warns about.
    std::string method = "raw";
    JSONSchemaValue* schema = media ? media->Schema.get() : nullptr;
    JSONSchemaValue* resolved = nullptr;
    if (schema) {
      auto r = resolution::Resolve(ctx, schema, in.DocInfo);
      if (!r) return r.error();
      resolved = *r;
    }

    ast::TypeDef* plain = nullptr;
    if (schema) {
      // A string schema can convert to a type other than "string", so it is converted once here,
      // without a serialization method, just to see the resulting type. The choice of method
      // depends on it, and the real conversion further down needs the method.
      if (resolved && openapi::GetResolvedType(*resolved).Type == "string") {
        schemas::Params probe;
        probe.ContextStack = entryStack;
        probe.Schema = schema;
        probe.Scope = ast::Scope(in.Location);
        probe.ParentComponentRef = parentRef;
        probe.ParentComponentDescription = parentDescription;
        probe.DocInfo = in.DocInfo;
        auto converted = schemas->HandleSchema(ctx, std::move(probe));
        if (!converted) return converted.error();
        plain = (*converted)->Type;
      }
      // The body is a component but its schema is written inline: the schema is wrapped in a
      // reference to the body's component, so that conversion sees that reference. A schema that
      // is a reference already keeps its own.
      if (!schema->IsReference() && !parentRef.empty()) {
        oas3::JSONSchemaRef named = oas3::NewReferencedScheme(ctx, ::openapi::references::Reference(parentRef),
                                                              oas3::ConcreteView(resolved));
        // `schema` is a raw pointer into the wrapper, which would be destroyed at the end of this
        // block if the builder did not hold on to it.
        keepAlive.push_back(named);
        schema = named.get();
      }
    }
    const bool plainString = plain && plain->Type.str() == "string";

    // Logs and lets the entry go on with method "raw"; the body is still generated. The warning
    // points at the entry's key where that node can be found, otherwise at the body.
    auto warn = [&](std::string_view what) {
      const auto* core = body->GetCore();
      support::yaml::NodePtr node = core ? core->Content.GetMapKeyNodeOrRoot(key, bodyRoot) : bodyRoot;
      logging::LogWarning(ctx, "unsupported",
                          Unsupported(std::string(what) + " request bodies are not currently supported. Handling as bytes",
                                      node ? node : bodyRoot));
    };
    // The order matters. JSON comes first and ignores plainString, so a JSON body with a string
    // schema stays "json". The form, multipart, XML and CSV branches step aside for a plain
    // string, which becomes "string" without a warning. An XML body with an object schema warns
    // and stays "raw".
    if (contenttypes::IsJSON(key)) method = "json";
    else if (contenttypes::IsMultipart(key) && !plainString) method = "multipart";
    else if (contenttypes::IsURLEncoded(key) && !plainString) method = "form";
    else if (contenttypes::IsXML(key) && !plainString) warn("xml");
    else if (contenttypes::IsCSV(key) && !plainString) warn("csv");
    else if (plainString) method = "string";
    else if (contenttypes::IsYAML(key)) warn("yaml");

    // Encoding is accepted for the methods "form" and "multipart" alone. For the others a
    // non-empty encoding fails the whole request body rather than being dropped; an empty one
    // passes.
    if ((method == "json" || method == "string" || method == "raw") && media && media->Encoding &&
        media->Encoding->Len() > 0) {
      support::yaml::NodePtr node = media->GetPropertyNode("Encoding");
      return Unsupported(
          "request body with encoding not currently supported for non application/x-www-form-urlencoded content types",
          node ? node : media->GetRootNode());
    }

    ast::FieldDef* field = nullptr;
    // A schema was found, so `media` is not null from here to the end of this block.
    if (schema) {
      schemas::Params params;
      params.ContextStack = entryStack;
      params.SerializationMethod = method;
      params.Schema = schema;
      params.Encoding = media->Encoding;
      params.Scope = ast::Scope(in.Location);
      params.IsRequest = true;
      params.Depth = 1;
      params.ParentComponentRef = parentRef;
      params.ParentComponentDescription = parentDescription;
      params.DocInfo = in.DocInfo;
      // Computed from the params, so it comes after the other fields are filled in and before they
      // are moved into the call.
      params.TypeDefCache = typeCacheFor(params);
      auto converted = schemas->HandleSchema(ctx, std::move(params));
      if (!converted) return converted.error();
      field = *converted;
      if (ast::TypeDef* t = field->Type) {
        // Types in the shared scope are not marked as inline, and the operation frame in their
        // context is left as it is.
        const bool inlineType = t->Scope != ast::scopes::Shared;
        t->IsInlineRequestBody = inlineType;
        if (inlineType && t->ContextStack) {
          if (ast::ContextFrame* f = ast::FindLastFrameOfType(*t->ContextStack, ast::contexttypes::Operation.str())) {
            f->MustUse = true;
          }
        }
      }
    }

    // An entry without a schema comes here as well and keeps its method: a JSON entry with no
    // schema becomes a byte body stored under "json".
    if (!field || method == "raw") {
      std::string streamType = "bytes";
      if (isSupported(ctx, "uploadStreams")) {
        // Recorded here, where the stream type is really used, and not merely because the target
        // supports it.
        record(ctx, "uploadStreams");
        streamType = "request-stream";
      }
      ast::TypeDef* type = nullptr;
      if (field && field->Type) {
        // The converted type may be in use elsewhere, so the data type is changed on a copy.
        type = arena().New<ast::TypeDef>(*field->Type);
      } else {
        type = arena().New<ast::TypeDef>();
        type->Extensions = std::make_shared<ast::TypeDefExtensions>();
        type->Extensions->All.emplace();
      }
      type->Type = ast::DataType(streamType);
      ast::FieldDef* raw = arena().New<ast::FieldDef>();
      raw->Type = type;
      MakeBodyField(*raw, method, mediaType, required);
      // Set replaces what the method had, content types included, so of several raw entries the
      // last one stays.
      Set(shapes, method, requestBody{.field = raw, .contentType = key, .matchedContentTypes = {key}, .examples = {}});
    } else {
      ast::TypeDef* t = field->Type;
      if (method == "form") {
        auto typeNode = [&]() { return resolved ? openapi::GetTypePropertyNode(*resolved) : bodyRoot; };
        // A null type fails this check too, which is why `t` can be used without a test below.
        // Maps count as object types and are narrowed down next.
        if (!IsObjectLike(t)) {
          return Unsupported("application/x-www-form-urlencoded request body not currently supported for non object types",
                             typeNode());
        }
        if (t->Type.str() == "map") {
          const ast::TypeDef* item = t->ItemType;
          const std::string itemType = item ? item->Type.str() : std::string();
          // Form values have to be simple: a map of strings passes, while a map of arrays or of
          // objects is refused.
          if (item && (IsObjectLike(item) || itemType == "set" || itemType == "array" || itemType == "bytes" ||
                       itemType == "request-stream" || itemType == "response-stream" || itemType == "event-stream")) {
            return Unsupported(
                "application/x-www-form-urlencoded request body not currently supported for complex map types",
                typeNode());
          }
        }
      }
      MakeBodyField(*field, method, mediaType, required);

      requestBody* present = Find(shapes, method);
      // The canonical media type keeps its place; otherwise the later entry wins. Say
      // "application/problem+json" was stored under "json" and "application/json" follows: the
      // stored type does not start with "application/json", so it is replaced. In the opposite
      // order the first shape stays and just gains the second key.
      bool replace = true;
      if (present) {
        const std::string presentType = FieldMediaType(present->field);
        const std::string_view canonical = CanonicalMediaType(method);
        replace = presentType.empty() || canonical.empty() || !presentType.starts_with(canonical);
      }

      std::shared_ptr<ast::Examples> examples = std::make_shared<ast::Examples>();
      // The single `Example` is used only when there are no named examples; it then gets an empty
      // name and description.
      if (!media->Examples || media->Examples->Len() == 0) {
        if (media->Example) examples->push_back(ast::NewExample("", "", media->Example));
      } else {
        support::Error exampleErr;
        // The callback can only say whether to go on, so an error is kept in exampleErr and false
        // ends the iteration; the error is returned after the loop.
        media->Examples->All()([&](const std::string& name, const std::shared_ptr<oas::ReferencedExample>& ref) {
          auto example = resolution::Resolve(ctx, ref.get(), in.DocInfo);
          if (!example) {
            exampleErr = example.error();
            return false;
          }
          const oas::Example* e = example->get();
          examples->push_back(ast::NewExample(name, e ? e->GetDescription() : std::string(),
                                              e ? resolveExampleValue(e) : support::yaml::NodePtr()));
          return true;
        });
        if (exampleErr) return exampleErr;
      }

      // Copied before Set overwrites the present shape, so the earlier keys survive a replacement:
      // a stored list of one key becomes that key followed by this one.
      std::vector<std::string> matched = present ? present->matchedContentTypes : std::vector<std::string>{};
      matched.push_back(key);
      if (replace) {
        Set(shapes, method,
            requestBody{.field = field, .contentType = key, .matchedContentTypes = std::move(matched),
                        .examples = std::move(examples)});
      } else {
        // `present` is not null here, since `replace` turns false only when a shape was found.
        // This entry's field and examples are not used.
        present->matchedContentTypes = std::move(matched);
      }
    }

    const std::string description = body->GetDescription();
    // Looked up afresh because Set may have moved the shapes. The body's description fills empty
    // comments and does not overwrite one the schema brought along. A shared type is skipped,
    // since the text describes this request and the type can appear elsewhere.
    if (requestBody* shape = Find(shapes, method); shape && shape->field && !description.empty()) {
      ast::FieldDef* f = shape->field;
      if (!f->Comments) f->Comments = std::make_shared<ast::Comment>();
      if (f->Comments->Description.empty()) f->Comments->Description = description;
      if (ast::TypeDef* t = f->Type; t && t->Scope != ast::scopes::Shared) {
        if (!t->Comments) t->Comments = std::make_shared<ast::Comment>();
        if (t->Comments->Description.empty()) t->Comments->Description = description;
      }
    }
    return {};
  };

  // The order decides more than the order of the shapes: it settles which of two competing entries
  // wins and how the matched content types are listed.
  body->Content->AllOrdered(config().GetSequencedMapIterationOrder())(
      [&](const std::string& key, const std::shared_ptr<oas::MediaType>& media) {
        failed = entry(key, media);
        return !failed;
      });
  if (failed) return std::unexpected(failed);
  // Reached when every entry was ignored; front() below needs at least one shape.
  if (shapes.empty()) return shapes;

  // One type for every shape: one shape under the preferred method, with every shape's content
  // types and examples.
  const ast::TypeDef* first = shapes.front().second.field ? shapes.front().second.field->Type : nullptr;
  bool same = true;
  for (const auto& [method, shape] : shapes) {
    const ast::TypeDef* t = shape.field ? shape.field->Type : nullptr;
    if (t == first) continue;
    if (!t || !first || t->IsEqual(first, {ast::SkipAnnotations()})) {
      same = false;
      break;
    }
  }
  if (!same) return shapes;
  std::vector<std::string> matched;
  auto examples = std::make_shared<ast::Examples>();
  for (const auto& [method, shape] : shapes) {
    matched.insert(matched.end(), shape.matchedContentTypes.begin(), shape.matchedContentTypes.end());
    // Shapes made in the raw branch carry no examples object, hence the test for null.
    if (shape.examples) examples->insert(examples->end(), shape.examples->begin(), shape.examples->end());
  }
  // The list holds every method `entry` can assign, so with a non-empty `shapes` one of them is
  // found. With shapes for "form" and "json", "json" is taken whatever their order in the
  // document.
  for (std::string_view preferred : {"json", "multipart", "form", "string", "raw"}) {
    if (requestBody* shape = Find(shapes, preferred)) {
      // The field and contentType stay those of the preferred shape, while the gathered content
      // types and examples of all shapes replace its own.
      requestBody out = *shape;
      out.matchedContentTypes = std::move(matched);
      out.examples = std::move(examples);
      return requestBodies{{ast::SerializationMethod(std::string(preferred)), std::move(out)}};
    }
  }
  return shapes;
}

}  // namespace generator::generate
