// One media type of one response status: which schema describes the body, how it travels on
// the wire, which field carries it, and the content record it joins.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/contenttypes/contenttypes.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/schemas.h"
#include "generator/internal/naming/discriminators.h"
#include "generator/internal/openapi/schema.h"
#include "generator/internal/namer/namer.h"
#include "generator/internal/register/register.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/schemas/schemas.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/response.h"
#include "support/format.h"
#include "support/mime/media_type.h"

namespace generator::generate {

namespace response_media_types_detail {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace cts = ast::contexttypes;

// The error-body renaming in handleResponseMediaType compares frame types with this value to find
// the frames whose words the new name may use.
inline const ast::ContextType kRequestResponse{"requestResponse"};

// The media type without parameters, lower-cased; empty when it does not parse.
std::string ParsedMediaType(std::string_view contentType) {
  // Parameters must go because the result becomes part of a field name: "Text/Plain;
  // charset=utf-8" gives "text/plain". With an unparsable type the middle part is empty, as in
  // "200__res".
  auto parsed = support::mime::ParseMediaType(contentType);
  return parsed ? parsed->Type : std::string();
}

// Fills only Right, the side of the value that takes a single SchemaType.
std::shared_ptr<oas3::TypeValue> SingleType(const char* type) {
  auto value = std::make_shared<oas3::TypeValue>();
  value->Right = std::make_shared<oas3::SchemaType>(type);
  return value;
}

// Builds a schema that constrains nothing but the type, enough for the plain string and integer
// members of the event envelope.
oas3::JSONSchemaRef TypedSchema(const char* type) {
  auto schema = std::make_shared<oas3::Schema>();
  schema->Type = SingleType(type);
  return oas3::NewJSONSchemaFromSchema(std::move(schema));
}

// The arena makes the TypeDef, so callers pass the raw pointer on and do not delete it. Only the
// data type and the extensions are set; wrappers add their ItemType or AssociatedTypes afterwards.
ast::TypeDef* NewType(ast::Arena& arena, const ast::DataType& type) {
  ast::TypeDef* t = arena.New<ast::TypeDef>();
  t->Type = type;
  t->EnsureExtensions();
  return t;
}

// A missing comment and one with an empty description count the same, so either can be filled from
// the response's description.
bool HasDescription(const std::shared_ptr<ast::Comment>& c) { return c && !c->Description.empty(); }

// Replaces whatever description is there, so callers that must keep an existing one ask
// HasDescription first. A comment object that already exists is reused, which leaves its other
// parts as they are.
void SetDescription(std::shared_ptr<ast::Comment>& comments, const std::string& description) {
  if (!comments) comments = std::make_shared<ast::Comment>();
  comments->Description = description;
}

// Searches linearly, since the records are a list kept in order of registration. The pointer leads
// into that list and must not be held across an insert or erase; the callers copy the record at
// once and write it back with Set.
responseContent* Find(contentRecords& records, std::string_view key) {
  for (auto& [k, v] : records)
    if (k == key) return &v;
  return nullptr;
}

// Tells whether a name is already taken, which the renaming must know before it gives that name to
// a field.
bool Has(const contentRecords& records, std::string_view key) {
  for (const auto& entry : records)
    if (entry.first == key) return true;
  return false;
}

// Stores the record under the key: a present key keeps its place, a new one goes last.
void Set(contentRecords& records, const std::string& key, responseContent record) {
  for (auto& [k, v] : records) {
    if (k == key) {
      v = std::move(record);
      return;
    }
  }
  records.emplace_back(key, std::move(record));
}

// A key that is not there changes nothing. The loop has to end right after the erase, because the
// iterator is no longer valid then.
void Erase(contentRecords& records, std::string_view key) {
  for (auto it = records.begin(); it != records.end(); ++it) {
    if (it->first == key) {
      records.erase(it);
      return;
    }
  }
}

void SetMethod(responseContent& record, const std::string& status, const std::string& contentType,
               const ast::SerializationMethod& method) {
  // Creates the status entry on first use. Within a status each content type appears once: a
  // repeated one gets the new method in its old place, a new one goes to the end, so the order of
  // registration is kept.
  auto& list = record.statusToContentType[status];
  for (auto& [ct, m] : list) {
    if (ct == contentType) {
      m = method;
      return;
    }
  }
  list.emplace_back(contentType, method);
}

// The examples of the media type that starts a record: its `examples` map in map order, else
// its single `example`, else none.
support::Result<std::shared_ptr<ast::Examples>> MediaTypeExamples(const support::Context& ctx,
                                                                  const oas::MediaType& mediaType,
                                                                  const document::DocumentInfo* info) {
  // An `examples` map that is present but empty counts as absent, so the single `example` still
  // gets its turn.
  if (mediaType.Examples && mediaType.Examples->Len() > 0) {
    auto out = std::make_shared<ast::Examples>();
    // The callback can only say whether to go on, so a failed resolution is kept in err, the walk
    // is stopped with false, and the error is returned after it. Examples gathered up to then are
    // dropped.
    support::Error err;
    mediaType.Examples->All()([&](const std::string& name, const std::shared_ptr<oas::ReferencedExample>& ref) {
      auto example = resolution::Resolve(ctx, ref.get(), info);
      if (!example) {
        err = example.error();
        return false;
      }
      const oas::Example* resolved = example->get();
      // A reference may resolve to null; the example then keeps its name and gets an empty
      // description.
      out->push_back(ast::NewExample(name, resolved ? resolved->GetDescription() : std::string(),
                                     resolveExampleValue(resolved)));
      return true;
    });
    if (err) return std::unexpected(err);
    return out;
  }
  if (mediaType.Example) {
    auto out = std::make_shared<ast::Examples>();
    // A single example has neither name nor description in the document, hence the two empty
    // strings.
    out->push_back(ast::NewExample("", "", mediaType.Example));
    return out;
  }
  // A null list inside a successful result means there are no examples, which callers can tell
  // from a failure.
  return std::shared_ptr<ast::Examples>();
}

// The maps for statuses and usage examples start empty; the caller adds its own status and content
// type before storing the record. The field stays a plain pointer, so a later rename through one
// copy of the record shows in the others.
responseContent NewRecord(ast::FieldDef* field, const std::shared_ptr<oas::MediaType>& mediaType,
                          std::shared_ptr<ast::Examples> examples) {
  responseContent record;
  record.responseField = field;
  record.mediaType = mediaType;
  record.examples = std::move(examples);
  return record;
}

// The object schema {data, event, id, retry} of one server-sent event whose data the item
// schema describes.
oas3::JSONSchemaRef buildSSEEnvelopeSchema(const oas3::JSONSchemaRef& itemSchema) {
  // Lets the ordinary schema conversion produce the event type, with the item schema as the type
  // of `data`. No property is listed as required, as an event need not carry all four.
  auto envelope = std::make_shared<oas3::Schema>();
  envelope->Type = SingleType("object");
  auto properties = std::make_shared<oas3::JSONSchemaMap>();
  properties->Init();
  properties->Set("data", itemSchema);
  properties->Set("event", TypedSchema("string"));
  properties->Set("id", TypedSchema("string"));
  properties->Set("retry", TypedSchema("integer"));
  envelope->Properties = std::move(properties);
  return oas3::NewJSONSchemaFromSchema(std::move(envelope));
}

}  // namespace response_media_types_detail

namespace rmt = response_media_types_detail;

// Finds words that tell two types with the same field name apart, by comparing the words of their
// context stacks. For "getThing" with status 404 against "getThing" with status 500 the pair is
// "NotFound" and "InternalServerError". Either part may be empty when no word sets its type apart.
std::pair<std::string, std::string> Builder::findResponseFieldDiscriminators(const ast::TypeDef* existing,
                                                                             const ast::TypeDef* added) {
  auto words = [](const ast::TypeDef* t) {
    std::vector<std::string> out;
    // A type without a context stack offers no words; its side of the comparison is an empty list.
    if (!t || !t->ContextStack) return out;
    for (const ast::ContextFrame& f : *t->ContextStack) {
      const std::string& w = f.DisplayName();
      if (!w.empty()) out.push_back(w);
    }
    return out;
  };
  // The results come back in the order of the lists passed in: index 0 belongs to the existing
  // type, index 1 to the added one.
  auto best = naming::FindBestDiscriminators({words(existing), words(added)});
  auto join = [](const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& w : list) out += w;
    return out;
  };
  // The result may hold fewer than two lists, so each index is checked and a missing one becomes
  // an empty string.
  return {!best.empty() ? join(best[0]) : std::string(), best.size() > 1 ? join(best[1]) : std::string()};
}

// Adds one status and content type to the record that belongs to the field's name. It works on a
// copy and stores it as the last step, so when the sentinel extension fails this content type is
// not registered. The field may come back with a longer name, and callers must not rely on the
// name they passed in.
support::Error Builder::registerContentType(const support::Context& ctx, contentRecords& records, ast::FieldDef* field,
                                            std::string_view statusKey, std::string_view contentType,
                                            const ast::SerializationMethod& method, bool usageExample,
                                            const std::shared_ptr<oas::MediaType>& mediaType,
                                            const document::DocumentInfo* info) {
  const std::string status(statusKey);
  const std::string ct(contentType);
  responseContent rec;
  std::size_t rounds = 0;
  // Each round either stores the field or gives it (and perhaps the record it clashed with) a
  // longer name; the numbered names always end the search, so the rounds are bounded by the
  // records' count.
  for (;;) {
    if (responseContent* existing = rmt::Find(records, field->Name)) {
      rec = *existing;
    } else {
      // Examples are read only when a record is started, so those of the first media type stand
      // for the whole record and later ones are not merged in. A null media type gives a record
      // without examples.
      auto examples = mediaType ? rmt::MediaTypeExamples(ctx, *mediaType, info)
                                : support::Result<std::shared_ptr<ast::Examples>>(std::shared_ptr<ast::Examples>());
      if (!examples) return examples.error();
      rec = rmt::NewRecord(field, mediaType, std::move(*examples));
    }
    rec.statusToContentType.try_emplace(status);
    rec.usageExample.try_emplace(status);
    const bool equal = rec.responseField->Type && field->Type ? !rec.responseField->Type->IsEqual(field->Type)
                                                              : rec.responseField->Type == field->Type;
    if (equal) break;
    auto [forExisting, forAdded] = findResponseFieldDiscriminators(rec.responseField->Type, field->Type);
    const std::string renamed = rec.responseField->Name + forExisting;
    // Equal discriminators would rename both fields alike and meet again, and a chain of
    // clashes could go on renaming; numbers end both.
    if ((!forExisting.empty() || !forAdded.empty()) && forExisting != forAdded && !rmt::Has(records, renamed) &&
        ++rounds <= records.size() + 1) {
      // A record's key must equal its field's name. The old name is therefore saved before the
      // field changes, the entry under it is erased, and the record is appended under the new
      // name, which moves it to the end of the order.
      const std::string oldKey = rec.responseField->Name;
      rec.responseField->Name = renamed;
      rmt::Erase(records, oldKey);
      records.emplace_back(renamed, rec);
      field->Name += forAdded;
      continue;
    }
    // Counting starts at 2 and skips taken names: with "res2" already among the records, a field
    // "res" becomes "res3". The name found is free, so the next round starts a new record.
    int n = 2;
    while (rmt::Has(records, field->Name + std::to_string(n))) ++n;
    field->Name += std::to_string(n);
  }
  rmt::SetMethod(rec, status, ct, method);
  rec.usageExample[status][ct] = usageExample;
  if (mediaType) {
    // The sentinel belongs to the record as a whole, not to one content type: a later media type
    // with a sentinel replaces an earlier one, and a media type without the extension leaves it
    // alone.
    auto sentinel = sub().Extensions->HandleSSESentinelExtension(mediaType->Extensions.get());
    if (!sentinel) return sentinel.error();
    if (*sentinel) {
      record(ctx, "serverEventsSentinels");
      rec.sseSentinel = (*sentinel)->DataValue;
    }
  }
  rmt::Set(records, field->Name, std::move(rec));
  return {};
}

// Works in a fixed order: choose the schema, decide the serialization method, build the field,
// fill in descriptions, wrap the type, register. Each step needs the one before, as the conversion
// takes the method as input and the wrappers take the converted type. Results go into records and
// renames. hasContent is only ever set to true here, so the caller resets it for each status.
support::Error Builder::handleResponseMediaType(
    const support::Context& ctx, std::string_view statusKey, std::string_view contentType,
    const std::shared_ptr<oas::MediaType>& mediaType, const oas::Response& resolved, const oas::ReferencedResponse& ref,
    const std::shared_ptr<ast::ContextStack>& stack, const ast::Scope& scope, const document::DocumentInfo* info,
    contentRecords& records, std::map<std::string, std::string>& renames,
    const std::function<bool(std::string_view)>& isErrorStatus, bool& hasContent) {
  namespace cts = ast::contexttypes;
  namespace ctypes = contenttypes;
  // A media type that describes no body is skipped before hasContent is set, and so is an ignored
  // one below; neither makes the status count as having content.
  if (!mediaType || (!mediaType->Schema && !mediaType->ItemSchema)) return {};
  const extensions::Extensions& ext = *sub().Extensions;
  auto ignored = ext.Ignore(mediaType->Extensions.get());
  if (!ignored) return ignored.error();
  if (*ignored) {
    record(ctx, "ignores");
    return {};
  }
  auto usage = ext.IsUsageExample(mediaType->Extensions.get());
  if (!usage) return usage.error();
  const bool usageExample = *usage;
  if (usageExample) record(ctx, "examples");

  const std::string status(statusKey);
  const std::string ct(contentType);
  const std::string parsed = rmt::ParsedMediaType(ct);
  // Set before a schema is chosen, so a media type whose item schema cannot be used, such as
  // application/json with `itemSchema` alone, still counts as content although it adds no record.
  hasContent = true;

  const bool jsonl = ctypes::IsJsonL(ct) || ctypes::IsJsonSeq(ct);
  const bool sse = ctypes::IsEventStream(ct);
  JSONSchemaValue* schema = mediaType->Schema.get();
  // The item schema takes precedence for JSON lines, while for server-sent events it is used only
  // when there is no `schema`. Without an item schema, `schema` itself describes the single line
  // or event.
  if (mediaType->ItemSchema) {
    if (jsonl) {
      schema = mediaType->ItemSchema.get();
    } else if (sse && !mediaType->Schema) {
      auto envelope = rmt::buildSSEEnvelopeSchema(mediaType->ItemSchema);
      // schema is a raw pointer and the local reference ends with this block, so the builder has
      // to hold the envelope while types converted from it are in use.
      keepAlive.push_back(envelope);
      schema = envelope.get();
    }
  }
  if (!schema) return {};
  auto resolvedSchema = resolution::Resolve(ctx, schema, info);
  if (!resolvedSchema) return resolvedSchema.error();

  // The caller passes the same stack for several media types, so the frames of this one go onto a
  // clone. Appending to the original would carry this status and media type into the names of the
  // next body.
  auto frames = ast::Clone(stack);
  if (!frames) frames = std::make_shared<ast::ContextStack>();
  // The predicate may be left empty, in which case no status is treated as an error.
  const bool errorStatus = isErrorStatus && isErrorStatus(status);
  if (errorStatus) ast::AppendWithHumanized(*frames, cts::ResponseError, status, "");
  ast::AppendResponseStatusCode(*frames, status, fixes());
  ast::AppendResponseMediaType(*frames, parsed, fixes());
  ast::AppendResponseBody(*frames, fixes());

  std::string parentRef, parentDescription;
  // The reference may name the body only when the response has exactly one media type. With two,
  // both bodies would take their name from the same reference.
  if (ref.IsReference() && resolved.Content && resolved.Content->Len() == 1) {
    parentRef = ref.GetReference();
    parentDescription = resolved.Description;
  }

  // The converter has to exist before `schemas` is used below.
  ensureConverter();
  const std::string resolvedType =
      *resolvedSchema ? openapi::GetResolvedType(**resolvedSchema).Type : std::string("any");
  std::optional<ast::DataType> kind;
  // A string schema may turn into text, bytes, a stream or another type depending on its format,
  // and the method depends on which. It is therefore converted once just to learn the kind; the
  // field of this pass is not kept.
  if (resolvedType == "string") {
    schemas::Params p;
    p.ContextStack = frames;
    p.Schema = schema;
    p.Scope = scope;
    p.ParentComponentRef = parentRef;
    p.ParentComponentDescription = parentDescription;
    p.DocInfo = info;
    auto pre = schemas->HandleSchema(ctx, p);
    if (!pre) return pre.error();
    if (*pre && (*pre)->Type) kind = (*pre)->Type->Type;
  }

  // Errors and warnings should point at the content type's key in the document; the response's
  // root node is used when that key cannot be had.
  support::yaml::NodePtr location = resolved.GetRootNode();
  if (const auto* core = resolved.GetCore()) location = core->Content.GetMapKeyNodeOrRoot(ct, resolved.GetRootNode());
  auto unsupported = [&](std::string message) {
    return errors::MakeError(errors::UnsupportedError{.Message = std::move(message), .Node = location});
  };

  std::optional<std::string> method;
  // The schema's kind goes before the content type: binary data is raw under application/json too.
  // A JSON string is left undecided here, because its quotes and escapes need the JSON method.
  if (kind) {
    if (*kind == ast::datatypes::Bytes || *kind == ast::datatypes::ResponseStream) method = "raw";
    else if (*kind == ast::datatypes::String && !ctypes::IsJSON(ct)) method = "string";
  }
  support::Error pendingWarning;
  // Reached when the kind settled nothing. Text/plain becomes a string even for an object schema,
  // and a content type that no branch knows falls through to raw bytes.
  if (!method) {
    if (ctypes::IsTextPlain(ct)) {
      method = "string";
    } else if (ctypes::IsJSON(ct)) {
      method = "json";
    } else if (sse) {
      if (!isSupported(ctx, "serverEvents")) return unsupported("server sent events are not currently supported");
      record(ctx, "serverEvents");
      method = "eventstream";
    } else if (jsonl) {
      if (!isSupported(ctx, "jsonlResponses"))
        return unsupported("JSONL/JSON Sequence responses are not currently supported");
      record(ctx, "jsonlResponses");
      method = "jsonl";
    } else {
      method = "raw";
      // The warning is held back until the type is known. It is logged only where the body is
      // replaced by bytes, so a schema that itself converts to bytes or a stream raises none.
      if (ctypes::IsXML(ct)) pendingWarning = unsupported("xml responses are not currently supported. Handling as bytes");
      else if (ctypes::IsCSV(ct)) pendingWarning = unsupported("csv responses are not currently supported. Handling as bytes");
      else if (ctypes::IsYAML(ct)) pendingWarning = unsupported("yaml responses are not currently supported. Handling as bytes");
    }
  }

  ast::FieldDef* field = nullptr;
  if (*method == "string") {
    auto name = namer->GetFieldName(ctx, schema, "res", parentRef);
    if (!name) return name.error();
    // Status and media type keep inline bodies with the same plain name apart while records are
    // collected: status 200, text/plain and "res" give "200_text/plain_res". The renames map leads
    // back to "res".
    const std::string provisional = support::Sprintf("%s_%s_%s", status, parsed, *name);
    renames[provisional] = *name;
    field = arena().New<ast::FieldDef>();
    field->Name = provisional;
    field->Type = rmt::NewType(arena(), ast::datatypes::String);
  } else {
    schemas::Params p;
    p.ContextStack = frames;
    p.SerializationMethod = *method;
    p.Schema = schema;
    p.Scope = scope;
    p.Depth = 1;
    p.ParentComponentRef = parentRef;
    p.ParentComponentDescription = parentDescription;
    p.DocInfo = info;
    // The cache is chosen from the parameters, so this comes after all the others are set.
    p.TypeDefCache = typeCacheFor(p);
    auto converted = schemas->HandleSchema(ctx, p);
    if (!converted) return converted.error();
    field = *converted;
    if (!field || !field->Type)
      return support::Errorf("the body of status %s, content type %s, converted to no type", status, ct);
    ast::TypeDef* type = field->Type;
    type->IsInlineResponseBody = type->Scope != ast::scopes::Shared;
    if (fixes().NameResolutionFeb2025 && type->IsInlineResponseBody && errorStatus && type->Name == "ResponseBody") {
      sub().Register->UnregisterType(type);
      type->Name.clear();
      if (type->ContextStack) {
        for (ast::ContextFrame& f : *type->ContextStack)
          if (f.Type == rmt::kRequestResponse || f.Type == cts::ResponseBody) f.Used = true;
      }
      (void)sub().Register->RegisterType(ctx, type, false);
    }
    // The operation's word must go into the name of a type that is not shared, because other
    // operations can have a body with the same remaining words.
    if (type->Scope != ast::scopes::Shared && type->ContextStack) {
      if (ast::ContextFrame* op = ast::FindLastFrameOfType(*type->ContextStack, cts::Operation)) op->MustUse = true;
    }
    // Components and bodies named by a referenced response keep their bare name, so that the same
    // body under another status looks up the same record. Other bodies get the provisional name.
    if (!type->IsComponent && parentRef.empty()) {
      const std::string provisional = support::Sprintf("%s_%s_%s", status, parsed, field->Name);
      renames[provisional] = field->Name;
      field->Name = provisional;
    }
  }
  // A response arrives with one status and one content type, so a field for any particular body
  // may be unset.
  field->Optional = true;

  // The description at the reference goes before that of the response it points to. It fills gaps
  // only, and a shared type is left alone because the text would show up wherever else that type
  // is used.
  const std::string description = !ref.GetDescription().empty() ? ref.GetDescription() : resolved.Description;
  if (!description.empty()) {
    if (!rmt::HasDescription(field->Comments)) rmt::SetDescription(field->Comments, description);
    if (!rmt::HasDescription(field->Type->Comments) && field->Type->Scope != ast::scopes::Shared)
      rmt::SetDescription(field->Type->Comments, description);
  }

  const ast::SerializationMethod serialization(*method);
  if (*method == "eventstream") {
    // The flag goes on the converted event type, before the wrapper takes its place in the field.
    field->Type->EventStreamEnvelope = true;
    ast::TypeDef* wrapper = rmt::NewType(arena(), ast::datatypes::EventStream);
    wrapper->ItemType = field->Type;
    wrapper->EventStreamSentinel = ext.HandleSSESentinelExtensionString(mediaType->Extensions.get());
    field->Type = wrapper;
    return registerContentType(ctx, records, field, status, ct, serialization, usageExample, mediaType, info);
  }
  if (*method == "jsonl") {
    ast::TypeDef* wrapper = rmt::NewType(arena(), ast::datatypes::JSONL);
    wrapper->ItemType = field->Type;
    field->Type = wrapper;
    return registerContentType(ctx, records, field, status, ct, serialization, usageExample, mediaType, info);
  }
  if (*method == "raw" && field->Type->Type != ast::datatypes::Bytes &&
      field->Type->Type != ast::datatypes::ResponseStream) {
    // Any other body travels as bytes; every such body of the operation shares one field.
    if (pendingWarning) logging::LogWarning(ctx, "unsupported", pendingWarning);
    // This path bypasses registerContentType: the type is bytes whatever the schema says, so there
    // is nothing to tell apart by name.
    responseContent body;
    if (responseContent* existing = rmt::Find(records, "Body")) {
      body = *existing;
    } else {
      auto examples = rmt::MediaTypeExamples(ctx, *mediaType, info);
      if (!examples) return examples.error();
      ast::FieldDef* bytesField = arena().New<ast::FieldDef>();
      bytesField->Name = "Body";
      bytesField->Optional = true;
      bytesField->Type = rmt::NewType(arena(), ast::datatypes::Bytes);
      // The converted type is kept as an associated type of the bytes field. This happens when the
      // record is made, so the types of later bodies that join it are not added.
      bytesField->Type->AssociatedTypes = std::make_shared<ast::TypeDefs>(ast::TypeDefs{field->Type});
      body = rmt::NewRecord(bytesField, mediaType, std::move(*examples));
    }
    rmt::SetMethod(body, status, ct, serialization);
    body.usageExample[status][ct] = usageExample;
    rmt::Set(records, "Body", std::move(body));
    return {};
  }
  return registerContentType(ctx, records, field, status, ct, serialization, usageExample, mediaType, info);
}

}  // namespace generator::generate
