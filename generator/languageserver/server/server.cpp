/*
 * Turns each JSON-RPC message into a call of a registered handler and its result into a reply.
 * ServeStream builds the connection and runs its loop. For every request, handle assembles a
 * HandlerContext, looks the method up through MethodTable::Call and maps the HandlerResult flags
 * to an error code or a result. The handlers at the end decode params, delegate to LanguageServer
 * and encode the answer. The table's Initialized flag and the current context ctx_ carry over from
 * one message to the next.
 */
#include "generator/languageserver/server/server.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "generator/languageserver/server/wire.h"

namespace generator::languageserver::server {

namespace {

using json = nlohmann::json;

}  // namespace

HandlerResult MethodTable::Call(const HandlerContext& ctx) {
  auto it = Handlers.find(ctx.Method);
  // Looked up before the Initialized check, so an unregistered method is reported as unknown even
  // before "initialize".
  if (it == Handlers.end()) return HandlerResult{.ResultJSON = "null", .Known = false, .ParamsValid = false, .ParamsError = {}, .Err = {}};
  if (!Initialized && ctx.Method != "initialize") {
    return HandlerResult{.ResultJSON = "null", .Known = true, .ParamsValid = true, .ParamsError = {},
                         .Err = support::New("server not initialized")};
  }
  // Cleared before the handler runs, so after "shutdown" every registered method but "initialize"
  // is refused, a second "shutdown" included.
  if (ctx.Method == "shutdown") Initialized = false;
  HandlerResult r = it->second(ctx);
  // An "initialize" with bad params or an error does not set the flag, so on a fresh table the
  // next registered request still gets "server not initialized".
  if (ctx.Method == "initialize" && r.Known && r.ParamsValid && !r.Err) Initialized = true;
  return r;
}

void Server::Infof(std::string_view message) const {
  if (Log) Log->Info(message);
}

jsonrpc::Reply Server::handle(const std::shared_ptr<jsonrpc::Conn>& conn, const jsonrpc::Request& request) {
  if (Log) {
    Log->Info("JSONRPC Handler: Handling request method=" + request.Method);
    if (request.Params) Log->Info("JSONRPC Request Params: " + *request.Params);
  }
  // Must precede the construction of ctx: the handler then gets the fresh context, while work
  // started under the old one sees its cancellation.
  if (request.Method == "shutdown" || request.Method == "exit") renewContext();
  HandlerContext ctx{.Method = request.Method, .Params = request.Params, .Notify = {}, .Call = {}, .Ctx = ctx_};
  std::shared_ptr<Logger> log = Log;
  // Diagnostic runs keep the services after the request: they hold the connection, which
  // refuses writes once closed.
  ctx.Notify = [conn, log](std::string_view method, const std::string& params) {
    if (auto err = conn->Notify(method, params); err && log) log->Error(err.Message());
  };
  // The context is captured by value, so a later renewContext cancels this call instead of moving
  // it to the new context.
  ctx.Call = [conn, log, c = ctx_](std::string_view method, const std::string& params) -> std::optional<std::string> {
    auto answer = conn->Call(c, method, params);
    if (!answer) {
      if (log) log->Error(answer.error().Message());
      return std::nullopt;
    }
    // The client did answer, but with an error. Callers get nullopt just as for a failed call; the
    // log alone tells the two apart.
    if (answer->IsError) {
      if (log) log->Error("request " + std::string(method) + " failed: " + answer->ErrorJSON);
      return std::nullopt;
    }
    return std::move(answer->ResultJSON);
  };
  // The table's result is dropped, so the connection closes whether or not "exit" is registered or
  // the server is initialized.
  if (request.Method == "exit") {
    (void)Handler.Call(ctx);
    support::Error err = conn->Close();
    if (err) return jsonrpc::Reply{.ResultJSON = "null", .IsError = true, .Code = jsonrpc::kInvalidRequest, .Message = err.Message()};
    return jsonrpc::Reply{};
  }
  HandlerResult r = Handler.Call(ctx);
  // The order of these checks matters: an unknown method also carries ParamsValid = false and
  // would otherwise be answered with kInvalidParams.
  if (!r.Known) {
    return jsonrpc::Reply{.ResultJSON = "null", .IsError = true, .Code = jsonrpc::kMethodNotFound,
                          .Message = "method not supported: " + request.Method};
  }
  if (!r.ParamsValid) {
    return jsonrpc::Reply{.ResultJSON = "null", .IsError = true, .Code = jsonrpc::kInvalidParams, .Message = r.ParamsError};
  }
  if (r.Err) return jsonrpc::Reply{.ResultJSON = "null", .IsError = true, .Code = jsonrpc::kInvalidRequest, .Message = r.Err.Message()};
  // An empty result text is not valid JSON, so it goes out as "null".
  return jsonrpc::Reply{.ResultJSON = r.ResultJSON.empty() ? "null" : r.ResultJSON, .IsError = false, .Code = 0, .Message = {}};
}

void Server::renewContext() {
  // Cancel first: the assignment below overwrites cancel_, the handle to the old context.
  cancel_();
  std::tie(ctx_, cancel_) = support::WithCancel(support::Background());
}

support::Error Server::ServeStream(const std::shared_ptr<jsonrpc::Stream>& stream) {
  Infof("🚀 JSONRPC: Starting to serve from stream");
  Infof("JSONRPC: Creating new connection with stream");
  auto conn = std::make_shared<jsonrpc::Conn>(stream);
  // Gives the first request a live context; an earlier ServeStream leaves ctx_ cancelled when it
  // ends.
  renewContext();
  std::shared_ptr<Logger> log = Log;
  conn->SetErrorHook([log](const support::Error& err) {
    if (log) log->Error(err.Message());
  });
  // A handler waiting for an answer stops waiting when the client asks to shut down or exit.
  conn->SetKeptHook([this](std::string_view method) {
    // Needed besides the renewal in handle, which a message reaches after the running handler
    // returns; a handler blocked in ctx.Call would hold it up.
    if (method == "shutdown" || method == "exit") renewContext();
  });
  Infof("JSONRPC: Connection established");
  Infof("⏳ JSONRPC: Waiting for disconnect notification");
  // The lambda borrows conn by reference, but handle copies the shared_ptr into Notify and Call,
  // so those may outlive this function.
  support::Error err = conn->Serve([&](const jsonrpc::Request& r) { return handle(conn, r); });
  (void)conn->Close();
  cancel_();
  Infof("👋 JSONRPC: Disconnect notification received, stream closed");
  return err;
}

// ---- the method table of the language server

namespace {

HandlerResult BadParams(const support::Error& err) {
  return HandlerResult{.ResultJSON = "null", .Known = true, .ParamsValid = false, .ParamsError = err.Message(), .Err = {}};
}

HandlerResult Ok(std::string result = "null") {
  return HandlerResult{.ResultJSON = std::move(result), .Known = true, .ParamsValid = true, .ParamsError = {}, .Err = {}};
}

// For well-formed params whose operation failed: handle answers with kInvalidRequest, where
// BadParams leads to kInvalidParams.
HandlerResult Failed(support::Error err) {
  return HandlerResult{.ResultJSON = "null", .Known = true, .ParamsValid = true, .ParamsError = {}, .Err = std::move(err)};
}

}  // namespace

// Most handlers capture this, so the table must not be used after the LanguageServer is gone.
void LanguageServer::registerHandlers() {
  auto& h = Server.Handler.Handlers;
  h["initialize"] = [this](const HandlerContext& ctx) {
    auto params = wire::ParseParams(ctx.Params, true);
    if (!params) return BadParams(params.error());
    // A missing or non-string "trace" is ignored and the old value stays, whereas "$/setTrace"
    // rejects it.
    if (auto t = params->find("trace"); t != params->end() && t->is_string()) Server.Handler.Trace = t->get<std::string>();
    // nlohmann reads a list of string-keyed pairs as an object, hence the doubled braces around
    // "prepareProvider"; json::object() is spelled out because a bare {} would become null.
    json result = {
        {"capabilities",
         {{"textDocumentSync", 2},
          {"completionProvider", json::object()},
          {"hoverProvider", true},
          {"renameProvider", {{"prepareProvider", true}}}}},
        {"serverInfo", {{"name", "vantorel"}, {"version", version_}}},
    };
    return Ok(wire::Dump(result));
  };
  h["initialized"] = [](const HandlerContext&) { return Ok(); };
  h["shutdown"] = [this](const HandlerContext&) {
    // Holds back the reply until the diagnostic queue is drained.
    WaitForDiagnostics();
    return Ok();
  };
  h["$/setTrace"] = [this](const HandlerContext& ctx) {
    auto params = wire::ParseParams(ctx.Params, false);
    if (!params) return BadParams(params.error());
    auto v = params->find("value");
    if (v == params->end() || !v->is_string()) return BadParams(support::New("invalid params: value must be a string"));
    Server.Handler.Trace = v->get<std::string>();
    return Ok();
  };
  h["textDocument/didOpen"] = [this](const HandlerContext& ctx) {
    auto p = wire::DecodeDidOpen(ctx.Params);
    if (!p) return BadParams(p.error());
    // ctx goes along so that findings can be sent through Notify; the reply itself is just "null".
    Open(p->URI, p->Version, std::move(p->Text), ctx);
    return Ok();
  };
  h["textDocument/didChange"] = [this](const HandlerContext& ctx) {
    auto p = wire::DecodeDidChange(ctx.Params);
    if (!p) return BadParams(p.error());
    Change(p->URI, p->Version, p->Changes, ctx);
    return Ok();
  };
  h["textDocument/didClose"] = [this](const HandlerContext& ctx) {
    auto p = wire::DecodeDocumentURI(ctx.Params);
    if (!p) return BadParams(p.error());
    Close(*p);
    return Ok();
  };
  h["textDocument/completion"] = [](const HandlerContext&) { return Ok(); };
  h["textDocument/hover"] = [this](const HandlerContext& ctx) {
    auto p = wire::DecodePosition(ctx.Params);
    if (!p) return BadParams(p.error());
    auto hover = HandleHover(*p);
    return Ok(hover ? wire::EncodeHover(*hover) : "null");
  };
  h["textDocument/prepareRename"] = [this](const HandlerContext& ctx) {
    auto p = wire::DecodePosition(ctx.Params);
    if (!p) return BadParams(p.error());
    (void)Parsed(p->URI);
    // Parsed has to run first: this method is const and cannot bring the model up to date itself.
    auto r = HandlePrepareRename(*p);
    if (!r) return Failed(r.error());
    // Two levels of outcome: an error becomes a failed reply, while success with an empty optional
    // answers "null".
    return Ok(*r ? wire::EncodePrepareRename(**r) : "null");
  };
  h["textDocument/rename"] = [this](const HandlerContext& ctx) {
    auto p = wire::DecodeRename(ctx.Params);
    if (!p) return BadParams(p.error());
    (void)Parsed(p->Position.URI);
    auto r = HandleRename(p->Position, p->NewName);
    if (!r) return Failed(r.error());
    return Ok(*r ? wire::EncodeWorkspaceEdit(**r) : "null");
  };
}

}  // namespace generator::languageserver::server
