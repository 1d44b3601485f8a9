// An operation's responses: one sub-response per status code (or per group of alike codes)
// with the content types it can return, and the response type of the generated method, built
// from the envelope class that holds one field per distinct body.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/schemas.h"
#include "generator/internal/register/register.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/responses.h"
#include "support/errors.h"

namespace generator::generate {

namespace responses_detail {

inline const ast::ContextType kRequestResponse{"requestResponse"};

// The extensions are created here so that callers can write through them directly, as
// handleResponses does when it stores the pagination on the envelope. Nested calls build container
// types from the inside out through item.
ast::TypeDef* NewType(ast::Arena& arena, const ast::DataType& type, ast::TypeDef* item = nullptr) {
  ast::TypeDef* t = arena.New<ast::TypeDef>();
  t->Type = type;
  t->ItemType = item;
  t->EnsureExtensions();
  return t;
}

// A null type counts as not object-like, so callers can pass a field's type unchecked. Arrays,
// maps and primitives are also excluded, which makes an error status that returns one of them be
// treated as empty.
bool IsObjectLike(const ast::TypeDef* t) {
  return t && (t->Type == ast::datatypes::Class || t->Type == ast::datatypes::Error ||
               t->Type == ast::datatypes::Union);
}

// Whether no two renames give back the same plain name.
bool PlainNamesDistinct(const std::map<std::string, std::string>& renames) {
  // With {"a_1" -> "Res", "b_1" -> "Res"} the second insert fails and the answer is false.
  // handleResponses then restores no name at all, since giving both fields back "Res" would make
  // them collide in the envelope.
  std::set<std::string> plain;
  for (const auto& entry : renames)
    if (!plain.insert(entry.second).second) return false;
  return true;
}

}  // namespace responses_detail

namespace rsd = responses_detail;

// Falls back to "envelope" when the feature is unsupported, the option is unset or its value is
// not text. A text outside the three known formats is an error instead, so a misspelt option does
// not silently become the default.
support::Result<std::string> Builder::getResponseFormat(const support::Context& ctx) {
  if (!isSupported(ctx, "responseFormat")) return std::string("envelope");
  record(ctx, "responseFormat");
  std::optional<configuration::AnyValue> value = config().GetLanguageConfigValue("responseFormat");
  const std::string* text = value ? configuration::TextOf(*value) : nullptr;
  if (!text) return std::string("envelope");
  if (*text == "flat" || *text == "envelope" || *text == "envelope-http") return *text;
  return std::unexpected(support::Errorf("invalid responseFormat: %s", *text));
}

// Works in two passes. The first walks the statuses and lets handleResponseMediaType collect one
// record per body field; the second walks those records, builds the envelope's fields and error
// types, and fills subResponses by status. Statuses without content are added after that, then
// alike entries are merged and sorted, and the envelope is given its final shape. The steps depend
// on this order, because whether a field belongs to errors is known only once all its statuses
// have been collected.
support::Result<ast::Response> Builder::handleResponses(const support::Context& ctx,
                                                        const std::shared_ptr<ast::ContextStack>& stack,
                                                        const oas::Responses* responses, const ast::Scope& scope,
                                                        const extensions::Pagination* pagination,
                                                        const std::optional<extensions::Errors>& errorsConfig,
                                                        const document::DocumentInfo* info) {
  auto& reg = *sub().Register;
  const extensions::Extensions& ext = *sub().Extensions;
  const bool keepOrder = config().MaintainOpenAPIOrder();
  const ast::FieldAddOptions addOptions{.MaintainOriginalOrder = keepOrder, .Sanitize = true};

  // 1-2. The operation's name, and the frame under which every response type is converted.
  std::string operationID;
  // The "response" frame is appended to a clone, so that the caller's stack does not keep it after
  // this call. A missing stack becomes an empty one; no operation frame is then found, operationID
  // stays empty and the envelope is named just "_response".
  auto responseStack = ast::Clone(stack);
  if (!responseStack) responseStack = std::make_shared<ast::ContextStack>();
  if (const ast::ContextFrame* op = ast::FindLastFrameOfType(*responseStack, ast::contexttypes::Operation)) {
    operationID = op->Identifier;
    if (fixes().NameResolutionFeb2025 && op->IdentifierForNaming) operationID = *op->IdentifierForNaming;
  }
  ast::Append(*responseStack, rsd::kRequestResponse, "response");

  // 3-6.
  auto format = getResponseFormat(ctx);
  if (!format) return std::unexpected(format.error());
  (void)reg.CloseTypes(nullptr);
  ast::TypeDef* httpMetadata = generateHTTPMetadataType(ctx);
  ast::TypeDef* envelope = rsd::NewType(arena(), ast::datatypes::Class);
  envelope->Name = operationID + "_response";
  envelope->Fields = std::make_shared<ast::Fields>();
  envelope->Scope = scope;
  envelope->ResponseEnvelope = true;
  // The envelope gets a stack of its own with the single response frame, not responseStack, which
  // also carries the frames of the caller.
  envelope->ContextStack = std::make_shared<ast::ContextStack>();
  ast::Append(*envelope->ContextStack, rsd::kRequestResponse, "response");
  contentRecords records;

  // 7. The statuses in iteration order, "default" among them (under its own key, kept in
  // place when the map already has one).
  oas::ResponseMap statuses = responses && responses->Map ? *responses->Map : oas::ResponseMap();
  if (responses && responses->Default) statuses.Set("default", responses->Default);

  // 8. The effective error configuration.
  std::optional<extensions::Errors> errorsOf = errorsConfig;
  // An explicit configuration wins, and the client/server option is read only when there is none.
  // The support check comes after both, so a target without the "errors" feature has no error
  // statuses whatever the source.
  if (!errorsOf) {
    auto asErrors = config().GetLanguageConfigValue("clientServerStatusCodesAsErrors");
    if (asErrors && configuration::BoolOf(*asErrors).value_or(false))
      errorsOf = extensions::Errors{.StatusCodes = {"4XX", "5XX"}, .Override = false};
  }
  if (!isSupported(ctx, "errors")) errorsOf.reset();
  // Captures errorsOf by reference, so errorsOf must outlive this function object and any later
  // change to it would change the answers. Without a configuration no code is an error.
  const std::function<bool(std::string_view)> isError = [&errorsOf](std::string_view code) {
    return errorsOf && errorsOf->IsErrorStatusCode(code);
  };

  std::set<std::string> seenCodes, headerCodes, emptyCodes, errorCodes;
  std::map<std::string, std::string> renames;
  std::map<std::string, ast::SubResponse> subResponses;
  // Where each content type of each status is written, for findings about it.
  std::map<std::pair<std::string, std::string>, support::yaml::NodePtr> locations;

  // 9. The per-status step.
  support::Error failed;
  // The callback can only say whether to go on, so an error is parked in failed and false ends the
  // walk; failed has to be checked right after it. A status that is null, resolves to null or is
  // ignored is left before it reaches seenCodes, and so does not count as a success in step 12.
  statuses.AllOrdered(config().GetSequencedMapIterationOrder())(
      [&](const std::string& key, const std::shared_ptr<oas::ReferencedResponse>& ref) {
        if (!ref) return true;
        auto resolved = resolution::Resolve(ctx, ref.get(), info);
        if (!resolved) {
          failed = resolved.error();
          return false;
        }
        if (!*resolved) return true;
        const oas::Response& response = **resolved;
        auto ignored = ext.Ignore(response.Extensions.get());
        if (!ignored) {
          failed = ignored.error();
          return false;
        }
        if (*ignored) {
          record(ctx, "ignores");
          return true;
        }
        // An empty key is folded into "default" before any set is touched, so that the later
        // lookups by code all use one spelling.
        const std::string code = key.empty() ? std::string("default") : key;
        if (response.Headers && response.Headers->Len() > 0) headerCodes.insert(code);
        seenCodes.insert(code);
        bool hasContent = false;
        if (response.Content) {
          const auto* core = response.GetCore();
          response.Content->AllOrdered(config().GetSequencedMapIterationOrder())(
              [&](const std::string& contentType, const std::shared_ptr<oas::MediaType>& mediaType) {
                // Stored before the media type is handled, because step 11 knows just the status
                // and the content type text when a sort reports one it cannot parse.
                locations[{code, contentType}] =
                    core ? core->Content.GetMapKeyNodeOrRoot(contentType, response.GetRootNode())
                         : response.GetRootNode();
                failed = handleResponseMediaType(ctx, code, contentType, mediaType, response, *ref, responseStack,
                                                 scope, info, records, renames, isError, hasContent);
                return !failed;
              });
          if (failed) return false;
        }
        // Having a content map is not enough: if handling its entries leaves hasContent false, the
        // status is treated like one that declares no content.
        if (!hasContent) emptyCodes.insert(code);
        return true;
      });
  if (failed) return std::unexpected(failed);

  // 10. A field used only by error statuses keeps its provisional name.
  if (errorsOf) {
    // Erasing these entries before the distinctness check also keeps them from blocking others. If
    // an error-only field and a success field share the plain name "Res", the success field can
    // still get it back.
    for (const auto& [name, rec] : records) {
      if (rec.statusToContentType.empty()) continue;
      bool allError = true;
      for (const auto& entry : rec.statusToContentType) allError = allError && isError(entry.first);
      if (allError) renames.erase(rec.responseField->Name);
    }
  }

  // 11. The per-content step. An error status whose content is no object is treated as empty;
  // when the same status also has object content (JSON beside XML, say), only the content that
  // is no object is left out, so that the typed error of the object content is kept.
  std::set<std::string> nonObjectErrorCodes;
  const bool restoreNames = rsd::PlainNamesDistinct(renames);
  for (auto& [name, rec] : records) {
    ast::FieldDef* field = rec.responseField;
    const bool objectLike = rsd::IsObjectLike(field->Type);
    bool anyError = false, allError = false;
    if (errorsOf) {
      allError = true;
      for (const auto& entry : rec.statusToContentType) {
        const bool error = isError(entry.first);
        anyError = anyError || error;
        allError = allError && error;
        if (error && !objectLike) {
          nonObjectErrorCodes.insert(entry.first);
          support::yaml::NodePtr at;
          if (rec.mediaType) at = rec.mediaType->Schema ? rec.mediaType->Schema->GetRootNode() : nullptr;
          if (!at && rec.mediaType) at = rec.mediaType->GetRootNode();
          logging::LogWarning(ctx, "unsupported",
                              errors::MakeError(errors::UnsupportedError{
                                  .Message = "Error responses with non-object content are not currently supported, "
                                             "treating as empty content",
                                  .Node = at}));
        }
      }
    }
    const bool shared = fixes().SharedErrorComponentsApr2025 || (field->Type && field->Type->Scope == ast::scopes::Operations);
    const errorTypeInputs errorInputs{.Root = true, .Metadata = shared, .HTTPMetadata = httpMetadata,
                                      .ResponseFormat = *format, .Depth = 0};
    // Stays null unless a field serves both success and error statuses. Such a field needs two
    // types: the registered one for the envelope and a clone in the errors scope for its error
    // statuses.
    ast::FieldDef* errorField = nullptr;
    if (allError) {
      if (objectLike) {
        auto made = cloneTypeToErrorsScope(ctx, field->Type, errorInputs);
        if (!made) return std::unexpected(made.error());
        field->Type = *made;
      }
    } else {
      // The name is restored before the field is added, so the envelope receives it under its
      // plain name.
      if (restoreNames)
        if (auto it = renames.find(field->Name); it != renames.end()) field->Name = it->second;
      auto next = ast::MustAddFieldWithOptions(envelope->FieldList(), field, addOptions);
      if (!next) return std::unexpected(next.error());
      envelope->Fields = std::make_shared<ast::Fields>(std::move(*next));
      if (objectLike) {
        // The order matters: the error clone is made from the type before RegisterType's result
        // replaces it. The field is cloned as well, since setting the error type on the original
        // would change the success statuses too.
        reg.CloseType(field->Type);
        if (anyError) {
          auto made = cloneTypeToErrorsScope(ctx, field->Type, errorInputs);
          if (!made) return std::unexpected(made.error());
          errorField = field->Clone(arena());
          errorField->Type = *made;
        }
        field->Type = reg.RegisterType(ctx, field->Type, false);
      }
    }
    for (const auto& [status, contentTypes] : rec.statusToContentType) {
      ast::SubResponse& subResponse = subResponses[status];
      subResponse.Code = {status};
      auto sorted = contentTypes;
      // Puts the content types of this record in alphabetical order. The later sort by media range
      // is stable, so this order survives among types of equal rank.
      std::stable_sort(sorted.begin(), sorted.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      const bool error = isError(status);
      if (error && !objectLike) {
        // The lookup above has already created an entry, which is dropped again if no earlier
        // record put content in it. The reference is dangling after the erase, so the loop must
        // move on at once.
        if (subResponse.Content.empty()) subResponses.erase(status);
        continue;
      }
      for (const auto& [contentType, method] : sorted) {
        bool usage = false;
        if (auto u = rec.usageExample.find(status); u != rec.usageExample.end())
          if (auto c = u->second.find(contentType); c != u->second.end()) usage = c->second;
        subResponse.Content.push_back(ast::ResponseBodyContent{
            .SerializationMethod = method.str(),
            .ContentType = contentType,
            .Content = error && !allError && errorField ? errorField : field,
            .UsageExample = usage,
            .Examples = rec.examples,
            .SSESentinel = rec.sseSentinel});
      }
      if (support::Error err = sortContentsByMediaRange(subResponse.Content, [&](std::string_view contentType) {
            auto it = locations.find({status, std::string(contentType)});
            return it != locations.end() ? it->second : support::yaml::NodePtr();
          }))
        return std::unexpected(err);
      if (error) {
        subResponse.Error = true;
        errorCodes.insert(status);
      }
    }
  }

  // Can be decided only after all records are done. If 400 has a plain string body in one record
  // and an object in another, its entry has content by now and is not turned into an empty one.
  for (const std::string& code : nonObjectErrorCodes) {
    auto it = subResponses.find(code);
    if (it == subResponses.end() || it->second.Content.empty()) emptyCodes.insert(code);
  }

  // 12. Without a success status, a success without content is assumed.
  bool success = false;
  // A document with just a 404 therefore gains an empty "2XX" entry. A "default" counts as success
  // only while it is not configured as an error.
  for (const std::string& code : seenCodes)
    if (code.starts_with('2') || code.starts_with('3') || (code == "default" && !isError(code))) success = true;
  if (!success) emptyCodes.insert("2XX");

  // 13-14.
  for (const std::string& code : emptyCodes) {
    ast::SubResponse empty;
    empty.Code = {code};
    empty.Error = isError(code);
    if (empty.Error) errorCodes.insert(code);
    subResponses[code] = std::move(empty);
  }
  if (errorsOf) {
    // Codes are matched as text, not by range. With "4XX" and "5XX" configured and only a 404
    // declared, errorCodes holds "404", so both ranges still get an error entry without content.
    for (const std::string& code : errorsOf->StatusCodes) {
      if (errorCodes.contains(code)) continue;
      ast::SubResponse declared;
      declared.Code = {code};
      declared.Error = true;
      subResponses[code] = std::move(declared);
    }
  }

  // 15-17.
  const bool suppressHeaders =
      *format == "envelope-http" && (sub().Target.Target == "typescript" || sub().Target.Target == "python");
  bool headersAdded = false;
  std::vector<ast::SubResponse> list;
  // The map yields the codes in text order, so merged lists come out the same on each run, such as
  // {"200", "201"}. Entries are moved into list here and must not be read from the map afterwards.
  for (auto& [code, subResponse] : subResponses) {
    const bool hasHeaders = headerCodes.contains(code);
    // The envelope gets at most one Headers field, however many statuses have headers. The flag on
    // each sub-response is set even when the field is suppressed.
    if (hasHeaders && !headersAdded && !suppressHeaders) {
      ast::FieldDef* headers = arena().New<ast::FieldDef>();
      headers->Name = "Headers";
      headers->IsResponseHeaders = true;
      // A map to arrays of strings, because one header may occur with several values.
      headers->Type = rsd::NewType(arena(), ast::datatypes::Map,
                                   rsd::NewType(arena(), ast::datatypes::Array,
                                                rsd::NewType(arena(), ast::datatypes::String)));
      auto next = ast::MustAddFieldWithOptions(envelope->FieldList(), headers, addOptions);
      if (!next) return std::unexpected(next.error());
      envelope->Fields = std::make_shared<ast::Fields>(std::move(*next));
      headersAdded = true;
    }
    subResponse.Headers = hasHeaders;
    list = addSubResponse(std::move(list), std::move(subResponse));
  }
  ast::Response response;
  response.Responses = std::move(sortSubResponses(list));

  // 18-20.
  if (pagination) envelope->Extensions->Pagination = toASTPagination(*pagination);
  // Either branch works on the merged and sorted responses and the complete envelope, so it has to
  // follow the steps above. The types are closed after it, once the response has its final shape.
  support::Error shaped = *format == "flat"
                              ? flattenResponseObject(ctx, envelope, response, headersAdded || suppressHeaders,
                                                      operationID, scope, pagination)
                              : addHTTPMetaFields(ctx, *format, httpMetadata, envelope, response);
  if (shaped) return std::unexpected(shaped);
  if (support::Error err = reg.CloseTypes(&response)) return std::unexpected(err);
  return response;
}

}  // namespace generator::generate
