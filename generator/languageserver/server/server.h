// The OpenAPI language server's state and handlers: the protocol server with its method table
// (`Server`), the open documents (`Document`), diagnostics from the generator's validation,
// hover documentation and rename.
//
// `LanguageServer` is what the transport (package `languageserver`) serves. Its handlers run on
// the connection's reader task one after another, in arrival order, and own `documents`.
// Diagnostic runs are queued to one worker thread of the server and run one at a time, in the
// order of the notifications that started them. Every run carries the revision of the document
// it validates; a run whose revision is no longer the document's current one (a later change
// arrived, or the document was closed) is skipped and publishes nothing, so a burst of changes
// costs at most the run in progress and the last one, and older findings never replace newer ones.
//
// Positions: YAML nodes count lines and columns from 1 in characters; the protocol counts from
// 0 in UTF-16 code units. Every range sent (diagnostics, hover, rename) is converted from the
// document's text and lies inside it (positions.h).
//
//   LanguageServer ls("1.2.3", &fs);
//   ls.Server.ServeStream(stream);     // until "exit" or the end of input
//
// Thread-safety: see above; `Validate` may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "generator/languageserver/server/jsonrpc.h"
#include "generator/languageserver/server/positions.h"
#include "generator/pkg/oas/oas.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace support::fs {
class FS;
}  // namespace support::fs
namespace openapi::openapi {
struct OpenAPI;
class Index;
}  // namespace openapi::openapi

namespace generator::languageserver::server {

// The optional logger of the protocol server.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Debug(std::string_view message) = 0;
  virtual void Info(std::string_view message) = 0;
  virtual void Warning(std::string_view message) = 0;
  virtual void Error(std::string_view message) = 0;
};

// What a handler gets: the method, its raw params, its context (cancelled at "shutdown" and
// "exit" and when the connection ends) and the services that send notifications and requests
// to the client. `Call` waits for the client's answer and gives its result's JSON text; a
// failure (connection closed, cancelled, an error answer) is logged and yields none.
struct HandlerContext {
  std::string Method;
  std::optional<std::string> Params;
  std::function<void(std::string_view method, const std::string& paramsJSON)> Notify;
  std::function<std::optional<std::string>(std::string_view method, const std::string& paramsJSON)> Call;
  support::Context Ctx;
};

// What the method table answers for one message.
struct HandlerResult {
  std::string ResultJSON = "null";
  bool Known = true;
  bool ParamsValid = true;
  std::string ParamsError;
  support::Error Err;
};

using Handler = std::function<HandlerResult(const HandlerContext&)>;

// The method table: one handler per method and the initialized flag.
struct MethodTable {
  std::map<std::string, Handler, std::less<>> Handlers;
  bool Initialized = false;
  std::string Trace = "off";
  HandlerResult Call(const HandlerContext& ctx);
};

// The protocol server.
class Server {
 public:
  MethodTable Handler;
  std::shared_ptr<Logger> Log;  // none: nothing is logged

  // Serves the stream until "exit", the end of input or a framing error.
  support::Error ServeStream(const std::shared_ptr<jsonrpc::Stream>& stream);
  // The dispatcher of one message on a connection.
  jsonrpc::Reply handle(const std::shared_ptr<jsonrpc::Conn>& conn, const jsonrpc::Request& request);

 private:
  void Infof(std::string_view message) const;
  // Cancels the handlers' context and starts a new one (at "shutdown", "exit" and the end).
  void renewContext();
  support::Context ctx_;
  support::CancelFunc cancel_;
};

struct Diagnostic {
  server::Range Range;
  int Severity = 1;
  std::string Code;
  std::string CodeHref;
  std::string Source = "vantorel";
  std::string Message;
};

struct Document {
  std::string URI;
  std::string Content;
  std::shared_ptr<::openapi::openapi::OpenAPI> ParsedDoc;
  // Built over `ParsedDoc`, which it points into: declared after it so that it goes first.
  std::shared_ptr<::openapi::openapi::Index> Index;
  std::vector<support::Error> ParseErrors;
  std::shared_ptr<oas::DynamicReservedChecker> ReservedChecker;
  std::int64_t Version = 0;    // the client's
  std::uint64_t Revision = 0;  // ours: grows with every open and change of any document
  // The revision `ParsedDoc`, `Index` and `ParseErrors` were made from: the parse runs when a
  // handler first needs the model after a change, not on every keystroke.
  std::uint64_t ParsedRevision = 0;
};

struct ContentChange {
  std::optional<server::Range> Range;
  std::string Text;
};

struct TextDocumentPositionParams {
  std::string URI;
  Position Pos;
};

struct Hover {
  std::string Markdown;
  server::Range Range;
};

struct TextEdit {
  server::Range Range;
  std::string NewText;
};

struct WorkspaceEdit {
  std::map<std::string, std::vector<TextEdit>> Changes;
};

struct PrepareRenameResult {
  server::Range Range;
  std::string Placeholder;
};

// A node of the YAML tree and the path of keys (and "[i]" for sequence elements) to it.
struct FoundNode {
  support::yaml::NodePtr Node;
  std::vector<std::string> Path;
  bool IsKey = false;  // the key of a mapping pair (not its value)
  // The collections from the root down to the node's own collection (the mapping that holds a
  // key or value, the sequence that holds an element), outermost first.
  std::vector<const support::yaml::Node*> Parents;
};

// The node under an LSP position of the text (`lines` indexes the text the tree was parsed
// from), depth first, the first match winning; a collection matches only at its first column.
std::optional<FoundNode> findNodeAtPosition(const support::yaml::NodePtr& node, const LineIndex& lines, Position pos,
                                            const std::vector<std::string>& path);
// The same search with the parents recorded (`FoundNode::Parents`, `IsKey`).
std::optional<FoundNode> findNodeAtPosition(const support::yaml::NodePtr& node, const LineIndex& lines, Position pos,
                                            const std::vector<std::string>& path,
                                            std::vector<const support::yaml::Node*>& parents, bool isKey);

// Where the text of a scalar node lies in its source: the whole token (quotes included) and
// the value inside the quotes (the same for a plain scalar), as byte offsets, on the node's line.
struct ScalarSpan {
  std::size_t Begin = 0, End = 0;
  std::size_t InnerBegin = 0, InnerEnd = 0;
  char Quote = 0;  // '"', '\'' or 0
};
ScalarSpan SpanOf(const support::yaml::Node& node, const LineIndex& lines);

// Documentation of a key (hover.cpp).
std::string getEnhancedDocumentation(const support::yaml::Node& node, const std::vector<std::string>& path);
support::Result<std::string> getVantorelExtensionDoc(std::string_view key, const std::vector<std::string>& path);
std::string getOpenAPIPropertyDoc(std::string_view key, const std::vector<std::string>& path);
support::Result<std::string> getOpenAPIPropertyDocFromYAML(std::string_view key, const std::vector<std::string>& path);
// The two embedded tables (YAML texts).
std::string_view ExtensionDocumentationYAML();
std::string_view PropertyDocumentationYAML();

// Rename helpers (rename.cpp).
bool isRenameableContext(const std::vector<std::string>& path);
bool isInlinePathParameter(const std::vector<std::string>& path);
std::string extractComponentNameFromRef(std::string_view ref);
std::string extractNameFromUserInput(std::string_view input);

// Parses a document's text: the model (or none), its index (or none) and the errors.
// Open and change mark the document for a parse; `LanguageServer::Parsed` runs it.
struct ParsedDocument {
  std::shared_ptr<::openapi::openapi::OpenAPI> Doc;
  std::shared_ptr<::openapi::openapi::Index> Index;
  std::vector<support::Error> Errors;
};
ParsedDocument parseOpenAPIDocument(std::string_view text, std::string_view uri);

// The generator's validation of a document as the server runs it by default: the generator's
// `Validate` for its default target, or the generation validator alone where this build's
// generator cannot set that target up (as the lint command does).
support::Result<std::vector<support::Error>> GeneratorValidate(support::fs::FS* fs, const support::Context& ctx,
                                                               std::string_view bytes);

// Applies content changes in order (ranges clamped into the text; an end before its start is
// an empty range at the start).
std::string ApplyChanges(std::string text, const std::vector<ContentChange>& changes);

class LanguageServer {
 public:
  // The generator's validation of a document: its findings (generator errors) or an error.
  using ValidateFunc =
      std::function<support::Result<std::vector<support::Error>>(const support::Context&, std::string_view bytes)>;

  LanguageServer(std::string version, support::fs::FS* fs, oas::SchemaManagerConfig schemas = oas::DefaultSchemaManagerConfig());
  ~LanguageServer();
  LanguageServer(const LanguageServer&) = delete;
  LanguageServer& operator=(const LanguageServer&) = delete;

  ::generator::languageserver::server::Server Server;

  // ---- documents (documents.cpp)
  void Open(const std::string& uri, std::int64_t version, std::string text, const HandlerContext& ctx);
  void Change(const std::string& uri, std::int64_t version, const std::vector<ContentChange>& changes,
              const HandlerContext& ctx);
  void Close(const std::string& uri);
  const Document* Find(const std::string& uri) const;
  // The document with its model and index brought up to date with its text (none when the URI
  // is not open).
  const Document* Parsed(const std::string& uri);
  std::vector<Diagnostic> Validate(const support::Context& ctx, std::string_view bytes);
  // Waits until no diagnostic run is queued or running (tests and shutdown).
  void WaitForDiagnostics();
  // Replaces the generator's validation (tests, benchmarks).
  void SetValidateFunc(ValidateFunc f) { validate_ = std::move(f); }
  // Whether runs check that they are current (the default); tests switch it off to see the
  // difference.
  void SetSkipStaleRuns(bool skip) { skipStale_ = skip; }

  // ---- hover and rename
  std::optional<Hover> HandleHover(const TextDocumentPositionParams& params) const;
  support::Result<std::optional<PrepareRenameResult>> HandlePrepareRename(const TextDocumentPositionParams& params) const;
  support::Result<std::optional<WorkspaceEdit>> HandleRename(const TextDocumentPositionParams& params,
                                                              const std::string& newName) const;
  bool isRenameableSymbol(const support::yaml::Node* node, const std::vector<std::string>& path,
                          const Document* doc) const;

  const std::string& VersionText() const { return version_; }
  oas::SchemaManager& Schemas() { return *schemaManager; }

 private:
  struct Run {
    std::string URI;
    std::string Text;
    std::uint64_t Revision = 0;
    std::function<void(std::string_view, const std::string&)> Notify;
  };
  void registerHandlers();
  void startDiagnostic(const Document& doc, const HandlerContext& ctx);
  void runDiagnostic(const Run& run);
  bool isCurrent(const std::string& uri, std::uint64_t revision) const;
  void worker();

  support::fs::FS* fs;
  std::map<std::string, Document> documents;
  std::shared_ptr<oas::SchemaManager> schemaManager;
  std::string version_;
  ValidateFunc validate_;
  bool skipStale_ = true;
  std::uint64_t nextRevision_ = 0;

  // Revisions of the open documents, read by the worker.
  mutable std::mutex revisionsMu_;
  std::map<std::string, std::uint64_t> revisions_;

  std::mutex queueMu_;
  std::condition_variable queueCv_;
  std::deque<Run> queue_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace generator::languageserver::server
