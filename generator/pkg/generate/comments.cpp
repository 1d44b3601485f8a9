// The documentation comments of the document, of operations and of tags.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "generator/internal/ast/examples.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/naming.h"
#include "generator/internal/schemas/annotations.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/generate/ast_builder.h"
#include "openapi/jsonschema/oas3/external_documentation.h"
#include "openapi/openapi/info.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/tag.h"
#include "support/format.h"

namespace generator::generate {

namespace comments_detail {

// The external docs of a comment: present when the object has a URL.
std::shared_ptr<ast::ExternalDocs> ExternalDocsOf(const ::openapi::jsonschema::oas3::ExternalDocumentation* docs) {
  // Null docs and a description without a URL both end here, so callers can pass the raw pointer,
  // and a non-null result carries a non-empty URL.
  if (!docs || docs->URL.empty()) return nullptr;
  auto out = std::make_shared<ast::ExternalDocs>();
  out->URL = docs->URL;
  out->Description = docs->Description.value_or("");
  return out;
}

}  // namespace comments_detail

// Builds the comment of the whole document and hangs it on the main SDK. The title has no field of
// its own: it is put before the summary, or before the description when there is no summary, and
// never before both.
support::Result<std::shared_ptr<ast::Comment>> Builder::handleDocumentComments(const support::Context& ctx,
                                                                               const oas::OpenAPI& doc,
                                                                               ast::AST& tree) {
  const oas::Info& info = doc.Info;
  std::string summary = info.Summary.value_or("");
  std::string description = info.Description.value_or("");
  // A description without a URL counts as docs here although ExternalDocsOf drops it, so such a
  // document gets a comment whose ExternalDocs is null.
  bool docsEmpty = !doc.ExternalDocs || (doc.ExternalDocs->URL.empty() && doc.ExternalDocs->Description.value_or("").empty());
  // Success with a null comment, which is distinct from an error. The docs extension isn't read on
  // this path and MainSDK->Comments is left as it was.
  if (info.Title.empty() && description.empty() && summary.empty() && docsEmpty) return nullptr;

  auto comment = std::make_shared<ast::Comment>();
  // Remembers that the summary took the title, so that "Pets API" with both texts gives "Pets API:
  // Pet store" and a description without the prefix.
  bool titleUsed = false;
  if (!summary.empty()) {
    if (!info.Title.empty()) {
      comment->Summary = support::Sprintf("%s: %s", info.Title, summary);
      titleUsed = true;
    } else {
      comment->Summary = summary;
    }
  }
  if (!description.empty()) {
    comment->Description = !info.Title.empty() && !titleUsed ? support::Sprintf("%s: %s", info.Title, description)
                                                             : description;
  }
  comment->ExternalDocs = comments_detail::ExternalDocsOf(doc.ExternalDocs.get());
  auto extended = handleDocsExtension(ctx, doc.Extensions.get());
  if (!extended) return std::unexpected(extended.error());
  comment->ExtendedComments = *extended;
  // The SDK and the caller share one object, so a later change through either pointer shows in
  // both.
  if (tree.MainSDK) tree.MainSDK->Comments = comment;
  return comment;
}

// Builds the comment of one operation on top of whatever the deprecation handling returns. A lone
// description becomes the summary, so Description is filled only next to a summary.
support::Result<std::shared_ptr<ast::Comment>> Builder::handleOperationComments(const support::Context& ctx,
                                                                                const oas::Operation& op) {
  std::string summary = op.GetSummary();
  std::string description = op.GetDescription();
  // An externalDocs object is enough to pass, even one with an empty URL.
  if (summary.empty() && description.empty() && !op.ExternalDocs && !op.GetDeprecated()) return nullptr;
  // This has to come first because its result, when not null, is the very object the texts are
  // written into. A fresh comment is made only when it returns null.
  auto deprecated = schemas::HandleDeprecated(ctx, nullptr, op.GetDeprecated(), op.Extensions.get(), g.subsystem.get());
  if (!deprecated) return std::unexpected(deprecated.error());
  std::shared_ptr<ast::Comment> comment = *deprecated ? *deprecated : std::make_shared<ast::Comment>();
  // Written only when there is text, so a summary already set by the deprecation handling isn't
  // wiped by an empty one.
  if (!summary.empty()) comment->Summary = summary;
  // With both texts empty, as for an operation that is only deprecated, neither field is touched.
  if (!description.empty() || !summary.empty()) {
    if (!summary.empty()) {
      comment->Description = description;
    } else {
      comment->Summary = description;
    }
  }
  comment->ExternalDocs = comments_detail::ExternalDocsOf(op.ExternalDocs.get());
  auto extended = handleDocsExtension(ctx, op.Extensions.get());
  if (!extended) return std::unexpected(extended.error());
  comment->ExtendedComments = *extended;
  return comment;
}

// Unlike an operation's, a tag's description stays in Description even when there is no summary.
support::Result<std::shared_ptr<ast::Comment>> Builder::handleTagComments(const support::Context& ctx,
                                                                          const oas::Tag* tag) {
  if (!tag) return nullptr;
  // Tests whether the members are present, not whether they hold text, so a tag with only URL-less
  // external docs still gets a comment.
  if (!tag->Description && !tag->ExternalDocs && !tag->Summary) return nullptr;
  auto comment = std::make_shared<ast::Comment>();
  comment->Summary = tag->GetSummary();
  comment->Description = tag->GetDescription();
  comment->ExternalDocs = comments_detail::ExternalDocsOf(tag->ExternalDocs.get());
  auto extended = handleDocsExtension(ctx, tag->Extensions.get());
  if (!extended) return std::unexpected(extended.error());
  comment->ExtendedComments = *extended;
  return comment;
}

// Turns the per-key texts of the docs extension into AST comments. No extensions and no entries
// both give an empty optional, so an optional with a value comes from at least one entry; a
// malformed extension comes back as an error, which the three callers pass on.
support::Result<std::optional<std::map<std::string, std::shared_ptr<ast::ExtendedComment>>>>
Builder::handleDocsExtension(const support::Context& ctx, const extensions::ExtensionMap* ext) {
  using Out = std::optional<std::map<std::string, std::shared_ptr<ast::ExtendedComment>>>;
  if (!ext) return Out{};
  auto docs = sub().Extensions->GetCustomDocs(ext);
  if (!docs) return std::unexpected(docs.error());
  if (docs->empty()) return Out{};
  // Placed after the empty check so that the feature counts as used only when there are entries.
  record(ctx, "docs");
  std::map<std::string, std::shared_ptr<ast::ExtendedComment>> out;
  for (const auto& [key, entry] : *docs) {
    auto c = std::make_shared<ast::ExtendedComment>();
    c->Summary = entry.Summary;
    c->Description = entry.Description;
    out.emplace(key, std::move(c));
  }
  return Out(std::move(out));
}

}  // namespace generator::generate
