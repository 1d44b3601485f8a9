/*
 * Keeps the open documents' texts and turns each change into diagnostics. Open and Change store
 * the text under a new revision and queue a Run; a single worker thread takes runs from the queue,
 * checks the `openapi` field, validates the text and publishes the findings. The worker reads just
 * the Run, not the documents map, which has no lock here; the revision table and the queue each
 * have their own mutex. Parsed builds the model and its index on demand, once per revision. An
 * index points into its model, so it has to be dropped first.
 */
#include <cstdio>
#include <string>
#include <utility>

#include "generator/internal/document/document.h"
#include "generator/internal/subsystem/services.h"
#include "generator/internal/validation/validator.h"
#include "generator/languageserver/server/server.h"
#include "generator/languageserver/server/wire.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/generator.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/openapi.h"
#include "openapi/references/resolution.h"
#include "support/yaml/yaml.h"

namespace generator::languageserver::server {

namespace {

constexpr std::string_view kValidationDocs = "https://www.vantorel.dev/docs/linting/validation";
constexpr std::string_view kLintRulesDocs = "https://www.vantorel.dev/docs/linting/rules";

// Whether the generator can set up a run for its default target: the target catalogue knows it.
bool GeneratorKnowsDefaultTarget() {
  // A missing catalogue counts as not knowing the target, which sends GeneratorValidate to
  // ValidatorOnly. The name asked for is the same "go" that ValidatorOnly passes as its target.
  auto catalogue = subsystem::DefaultCatalogue();
  return catalogue && catalogue->IsSupportedSDKTemplateName("go");
}

// The generation validator on its own, as the lint command runs it where the generator cannot
// set up its target (a build without that target's templates): the same rules and findings as
// the validation pass of a generation.
support::Result<std::vector<support::Error>> ValidatorOnly(const support::Context& ctx, std::string_view bytes) {
  // Loading gives a pair: the model, and the errors found while reading it. The second half goes
  // into ValidateDocument along with the model, so those errors are not lost. Text that does not
  // load at all ends here with an error.
  auto loaded = ::openapi::openapi::UnmarshalBytes(ctx, bytes);
  if (!loaded) return std::unexpected(loaded.error());
  auto validator = validation::NewValidator(nullptr, "vantorel-recommended", {});
  if (!validator) return std::unexpected(validator.error());
  // SchemaPath stays empty because the bytes come from memory, from an editor buffer that may
  // differ from the file on disk.
  document::DocumentInfo info{.Doc = loaded->first, .Schema = std::string(bytes), .SchemaPath = "", .IsRemote = false,
                              .Validator = *validator};
  auto result = (*validator)->ValidateDocument(ctx, info, loaded->second, "go", "go", "");
  // A false result here becomes an empty list, not an error, so the caller sees a document without
  // findings.
  if (!result) return std::vector<support::Error>{};
  return result->GetValidationErrors();
}

}  // namespace

// The generator's validation of the bytes with the language server's options.
support::Result<std::vector<support::Error>> GeneratorValidate(support::fs::FS* fs, const support::Context& ctx,
                                                               std::string_view bytes) {
  // The choice is made anew on each call. Both ways return the same kind of list, so Validate
  // handles them alike.
  if (!GeneratorKnowsDefaultTarget()) return ValidatorOnly(ctx, bytes);
  std::vector<generate::GeneratorOptions> options = {generate::WithRunLocation("cli"), generate::WithDebuggingEnabled()};
  // The file system option is added just when there is one; with a null `fs` the generator is set
  // up without it.
  if (fs) options.push_back(generate::WithFileSystem(fs));
  auto g = generate::New(std::move(options));
  if (!g) return std::unexpected(g.error());
  auto res = (*g)->Validate(ctx, bytes, "", false, "");
  // Two levels are checked: an error of the call goes to the caller, while a successful call that
  // holds no result means no findings.
  if (!res) return std::unexpected(res.error());
  if (!*res) return std::vector<support::Error>{};
  return (*res)->GetValidationErrors();
}

namespace {

// The whole first line (the protocol's "to the end of the line" made exact, so that the
// range stays inside the text).
Range FirstLine(const LineIndex& lines) { return Range{.Start = {}, .End = lines.EndOfLine(0)}; }

// A finding about the document as a whole, with no position of its own. It is shown as an error
// over the first line and links to the validation page, not to the lint rules.
Diagnostic DocumentLevel(const LineIndex& lines, std::string message) {
  return Diagnostic{.Range = FirstLine(lines), .Severity = 1, .Code = "VANTOREL_FATAL",
                    .CodeHref = std::string(kValidationDocs), .Source = "vantorel", .Message = std::move(message)};
}

// Maps a rule's severity to the protocol's numbers, where 1 is error, 2 warning and 4 hint. Any
// other text, the empty one included, counts as an error: "info" gives 1, not 3.
int SeverityOf(std::string_view s) {
  if (s == "warn") return 2;
  if (s == "hint") return 4;
  return 1;
}

// The `openapi` text of a document, as decoding it into a record with that one text field
// gives it; an error when the text is no YAML or its root is no mapping.
support::Result<std::string> OpenAPIField(std::string_view text) {
  // Three outcomes steer runDiagnostic: "openapi: 3.1.0" gives "3.1.0" and is validated, "title:
  // x" gives an empty string and is reported as no OpenAPI document, and "- a" gives an error
  // because its root is a sequence.
  auto tree = support::yaml::Parse(text);
  if (!tree) return std::unexpected(tree.error());
  const support::yaml::NodePtr& doc = *tree;
  if (!doc || doc->Content.empty()) return std::string();
  const support::yaml::Node* root = doc->Content[0].get();
  while (root && root->Kind == support::yaml::Kind::Alias) root = root->Alias().get();
  if (!root) return std::string();
  // A null root, written as nothing, "~" or "null", counts as a record without fields. Other
  // scalars fall through to the mapping check and fail there.
  if (root->Kind == support::yaml::Kind::Scalar && (root->Value.empty() || root->Value == "~" || root->Value == "null")) {
    return std::string();
  }
  if (root->Kind != support::yaml::Kind::Mapping) {
    return std::unexpected(support::Errorf("yaml: line %d: cannot unmarshal %s into a document record", root->Line,
                                           std::string(root->Kind == support::yaml::Kind::Sequence ? "!!seq" : "!!str")));
  }
  // Content holds keys and values in turn, so the step is 2 and i + 1 must be in range. The first
  // `openapi` key decides; later duplicates are not looked at.
  for (std::size_t i = 0; i + 1 < root->Content.size(); i += 2) {
    if (root->Content[i]->Value != "openapi") continue;
    const support::yaml::Node* v = root->Content[i + 1].get();
    while (v && v->Kind == support::yaml::Kind::Alias) v = v->Alias().get();
    if (!v) return std::string();
    // A mapping or sequence under the key is an error and not an empty string, so the user gets
    // the line number instead of the "Not an OpenAPI document" message.
    if (v->Kind != support::yaml::Kind::Scalar) {
      return std::unexpected(support::Errorf("yaml: line %d: cannot unmarshal a collection into the openapi text", v->Line));
    }
    return v->Value;
  }
  return std::string();
}

}  // namespace

// ---- parse

ParsedDocument parseOpenAPIDocument(std::string_view text, std::string_view uri) {
  // Errors are gathered in the result, not returned apart, so one value can hold both a usable
  // model and its problems. Doc stays null when loading fails, and Index stays null when no index
  // was built.
  ParsedDocument out;
  support::Context ctx = support::Background();
  auto loaded = ::openapi::openapi::UnmarshalBytes(ctx, text);
  if (!loaded) {
    out.Errors.push_back(loaded.error());
    return out;
  }
  out.Doc = std::move(loaded->first);
  for (support::Error& e : loaded->second) out.Errors.push_back(std::move(e));
  if (!out.Doc) return out;
  ::openapi::references::ResolveOptions ro;
  // The index works with raw pointers to the model. They survive moving out.Doc to the caller,
  // since that moves the owning pointer and not the object, but they end with the model itself.
  ro.RootDocument = support::reflect::AnyValue(out.Doc.get());
  // The document's URI is the location that references start from; without one, the current
  // directory "." stands in.
  ro.TargetLocation = uri.empty() ? std::string(".") : std::string(uri);
  ro.TargetDocument = support::reflect::AnyValue(out.Doc.get());
  // References to other documents are not followed, so parsing an editor buffer depends on its
  // text alone.
  ro.DisableExternalRefs = true;
  auto idx = ::openapi::openapi::BuildIndex(ctx, out.Doc.get(), ro);
  if (idx && *idx) {
    std::shared_ptr<::openapi::openapi::Index> index(std::move(*idx));
    // The index's errors come after the loading errors, in the fixed order validation, resolution,
    // circular references. They are read before the index is moved into the result.
    if (index->HasErrors()) {
      for (const auto& e : index->GetValidationErrors()) out.Errors.push_back(e);
      for (const auto& e : index->GetResolutionErrors()) out.Errors.push_back(e);
      for (const auto& e : index->GetCircularReferenceErrors()) out.Errors.push_back(e);
    }
    out.Index = std::move(index);
  }
  return out;
}

// Changes apply in order, each to the text the one before it left. With "abc", replacing
// characters 1 to 2 by "XY" gives "aXYc", and a following change at character 3 hits the "c".
std::string ApplyChanges(std::string text, const std::vector<ContentChange>& changes) {
  for (const ContentChange& c : changes) {
    // A change without a range carries the whole new text, so whatever earlier changes did is
    // dropped.
    if (!c.Range) {
      text = c.Text;
      continue;
    }
    // The line index is rebuilt for each ranged change, because the previous edit may have moved
    // every later offset.
    LineIndex lines(text);
    std::size_t start = lines.Offset(c.Range->Start);
    std::size_t end = lines.Offset(c.Range->End);
    if (end < start) end = start;  // a reversed range is empty at its start
    text.replace(start, end - start, c.Text);
  }
  return text;
}

// ---- the server's life

LanguageServer::LanguageServer(std::string version, support::fs::FS* files, oas::SchemaManagerConfig schemas)
    : fs(files), schemaManager(std::make_shared<oas::SchemaManager>(std::move(schemas))), version_(std::move(version)) {
  // Must be set before the worker starts, as runs reach it through Validate. The lambda reads `fs`
  // when called, so a later change of that member takes effect.
  validate_ = [this](const support::Context& ctx, std::string_view bytes) { return GeneratorValidate(fs, ctx, bytes); };
  registerHandlers();
  // The thread comes last in the constructor so that it finds every member and handler in place.
  worker_ = std::thread([this] { worker(); });
}

// Ends the worker before the members it uses are destroyed. Waiting runs are dropped, but one
// already under way finishes, since join waits for it.
LanguageServer::~LanguageServer() {
  {
    std::lock_guard lock(queueMu_);
    stopping_ = true;
    queue_.clear();
  }
  queueCv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void LanguageServer::worker() {
  for (;;) {
    Run run;
    {
      std::unique_lock lock(queueMu_);
      // The same condition variable serves the worker and WaitForDiagnostics, which is why
      // notify_all is used throughout: notify_one could wake the wrong one.
      queueCv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // The wait ends with an empty queue only when the server is stopping, so this is the
      // thread's exit.
      if (queue_.empty()) return;
      run = std::move(queue_.front());
      queue_.pop_front();
      // Set under the lock that also took the run out. Otherwise WaitForDiagnostics could see an
      // empty queue and no running work while a run was just about to start.
      running_ = true;
    }
    // An exception leaving the thread function would end the process, and running_ would never be
    // cleared for those waiting.
    try {
      runDiagnostic(run);
    } catch (...) {
      // A run that throws publishes nothing; the next change starts a fresh one.
    }
    {
      std::lock_guard lock(queueMu_);
      running_ = false;
    }
    queueCv_.notify_all();
  }
}

// Blocks until no run is queued or under way, or until the server stops. Called from the worker
// itself it would not return, as running_ is true there.
void LanguageServer::WaitForDiagnostics() {
  std::unique_lock lock(queueMu_);
  queueCv_.wait(lock, [&] { return stopping_ || (queue_.empty() && !running_); });
}

// A URI that is not in the table is not current, so runs left over from a closed document count as
// stale.
bool LanguageServer::isCurrent(const std::string& uri, std::uint64_t revision) const {
  std::lock_guard lock(revisionsMu_);
  auto it = revisions_.find(uri);
  return it != revisions_.end() && it->second == revision;
}

void LanguageServer::startDiagnostic(const Document& doc, const HandlerContext& ctx) {
  {
    std::lock_guard lock(revisionsMu_);
    // Recorded before the run is queued. The other way round, the worker could take the run first,
    // find no matching revision and drop it.
    revisions_[doc.URI] = doc.Revision;
  }
  {
    std::lock_guard lock(queueMu_);
    if (stopping_) return;
    queue_.push_back(Run{.URI = doc.URI, .Text = doc.Content, .Revision = doc.Revision, .Notify = ctx.Notify});
  }
  queueCv_.notify_all();
}

// ---- the three notifications

void LanguageServer::Open(const std::string& uri, std::int64_t version, std::string text, const HandlerContext& ctx) {
  // Opening a URI that is already open replaces its state completely. The assignment below works
  // member by member with ParsedDoc ahead of Index, hence the reset beforehand.
  Document& doc = documents[uri];
  doc.Index.reset();  // before the model it points into
  doc = Document{.URI = uri,
                 .Content = std::move(text),
                 .ParsedDoc = nullptr,
                 .Index = nullptr,
                 .ParseErrors = {},
                 .ReservedChecker = std::make_shared<oas::DynamicReservedChecker>(schemaManager.get()),
                 .Version = version,
                 .Revision = ++nextRevision_,
                 .ParsedRevision = 0};
  startDiagnostic(doc, ctx);
}

void LanguageServer::Change(const std::string& uri, std::int64_t version, const std::vector<ContentChange>& changes,
                            const HandlerContext& ctx) {
  auto it = documents.find(uri);
  // A change to a document that is not open is ignored; there is no text its ranges could refer
  // to.
  if (it == documents.end()) return;
  Document& doc = it->second;
  doc.Content = ApplyChanges(std::move(doc.Content), changes);
  if (!doc.ReservedChecker) doc.ReservedChecker = std::make_shared<oas::DynamicReservedChecker>(schemaManager.get());
  doc.Version = version;
  // Revisions come from one counter for the whole server, unlike the client's version, which may
  // start over when a document is reopened. A stale run therefore cannot match a reopened
  // document.
  doc.Revision = ++nextRevision_;
  startDiagnostic(doc, ctx);
}

// Parses only if the text has changed since the last parse; failures are kept like successes, so a
// broken text is not parsed again until it changes. The pointer leads into the documents map and
// is valid until Close removes the entry.
const Document* LanguageServer::Parsed(const std::string& uri) {
  auto it = documents.find(uri);
  if (it == documents.end()) return nullptr;
  Document& doc = it->second;
  if (doc.ParsedRevision != doc.Revision) {
    ParsedDocument parsed = parseOpenAPIDocument(doc.Content, uri);
    doc.Index.reset();  // before the model it points into
    doc.ParsedDoc = std::move(parsed.Doc);
    doc.Index = std::move(parsed.Index);
    doc.ParseErrors = std::move(parsed.Errors);
    doc.ParsedRevision = doc.Revision;
  }
  return &doc;
}

void LanguageServer::Close(const std::string& uri) {
  auto it = documents.find(uri);
  if (it == documents.end()) return;
  it->second.Index.reset();
  documents.erase(it);
  // Once the revision is gone, isCurrent is false for runs still queued, and they do not publish
  // for a closed document.
  std::lock_guard lock(revisionsMu_);
  revisions_.erase(uri);
}

const Document* LanguageServer::Find(const std::string& uri) const {
  auto it = documents.find(uri);
  return it == documents.end() ? nullptr : &it->second;
}

// ---- diagnostics

void LanguageServer::runDiagnostic(const Run& run) {
  // Checked twice when skipStale_ is set: here to save the work for a text already replaced, and
  // again before publishing, because validation may take long enough for a newer change to arrive.
  if (skipStale_ && !isCurrent(run.URI, run.Revision)) return;
  LineIndex lines(run.Text);
  std::vector<Diagnostic> diagnostics;
  auto field = OpenAPIField(run.Text);
  if (!field) {
    std::string message = "Failed to unmarshal document: " + field.error().Message() + "\n";
    std::fputs(message.c_str(), stdout);
    diagnostics.push_back(DocumentLevel(lines, std::move(message)));
  } else if (field->empty()) {
    std::fputs("Not an OpenAPI document, skipping validation\n", stdout);
    diagnostics.push_back(DocumentLevel(lines, "Not an OpenAPI document"));
  } else {
    support::Context ctx = support::WithValue(support::WithValue(support::Background(), document::kIsEmbedded, true),
                                              document::kExecutionContext, true);
    diagnostics = Validate(ctx, run.Text);
  }
  if (skipStale_ && !isCurrent(run.URI, run.Revision)) return;
  // An empty list is published too. In the protocol each notification replaces the earlier ones
  // for that URI, so this is what clears solved problems from the editor.
  if (run.Notify) run.Notify("textDocument/publishDiagnostics", wire::EncodeDiagnostics(run.URI, diagnostics));
}

// Turns the validator's errors into diagnostics with positions in `bytes`. An error from validate_
// itself yields an empty list and a line on stdout.
std::vector<Diagnostic> LanguageServer::Validate(const support::Context& ctx, std::string_view bytes) {
  std::vector<Diagnostic> out;
  auto findings = validate_(ctx, bytes);
  if (!findings) {
    std::string line = "Validation failed with error: " + findings.error().Message() + "\n";
    std::fputs(line.c_str(), stdout);
    return out;
  }
  LineIndex lines(bytes);
  for (const support::Error& finding : *findings) {
    Diagnostic d{.Range = {}, .Severity = 1, .Code = {}, .CodeHref = std::string(kLintRulesDocs), .Source = "vantorel",
                 .Message = {}};
    // -1 means no position is known; such a finding lands on the first line at the end of the
    // loop.
    int line = -1, column = -1;
    if (const auto* v = support::As<errors::ValidationError>(finding)) {
      if (v->Rule == "resolving-references") {
        std::fputs("Skipping 'resolving-references' error\n", stdout);
        continue;
      }
      line = v->GetLineNumber();
      column = v->GetColumnNumber();
      d.Severity = SeverityOf(v->Severity);
      d.Code = v->Rule;
      d.Message = v->Message;
    } else if (const auto* u = support::As<errors::UnsupportedError>(finding)) {
      line = u->GetLineNumber();
      column = u->GetColumnNumber();
      d.Code = "unsupported";
      d.Message = u->Message;
    } else {
      // The generation dry run's own error: on the first line, as the document-level findings.
      d.Code = "VANTOREL_FATAL";
      d.CodeHref = std::string(kValidationDocs);
      d.Message = finding.Message();
    }
    if (line > 0) {
      const auto l = static_cast<std::size_t>(line - 1);
      d.Range.Start = lines.PositionOfNode(line, column > 0 ? column : 1);
      d.Range.End = lines.EndOfLine(l);
      if (d.Range.End.Line != d.Range.Start.Line) d.Range.End = d.Range.Start;  // a line past the text
    } else {
      d.Range = FirstLine(lines);
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace generator::languageserver::server
