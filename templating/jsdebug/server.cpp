/*
 * Serves debug sessions for a script runtime, over a given reader and writer or over one loopback
 * TCP connection. The loop in Run handles requests and sends the messages, while ReadLoop, the run
 * function and a stopped script pass things to it from other threads through slots guarded by mu.
 * The script waits in Hook, and requests that need its context are run there through Inspect. The
 * run function starts at configurationDone, not at launch. ListenTCP puts one such session behind
 * an accept thread, and AttachTCP does so with a run function that just waits until the session is
 * closed.
 */
#include "templating/jsdebug/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "support/js/js.h"
#include "support/url/url.h"
#include "templating/jsdebug/debugger.h"

namespace templating::jsdebug {

namespace js = support::js;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::size_t kReadBuffer = 4096;
constexpr std::size_t kLogCapacity = 16;
// How long an accepted connection may stay silent before it is dropped and the accept loop goes on
// listening.
constexpr int kFirstByteTimeoutMs = 5000;

// Cuts at either kind of slash, whatever the platform, because the client may send Windows paths:
// "C:\app\main.js" gives "main.js".
std::string SourceBase(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsAbsolute(std::string_view path) {
  if (path.starts_with('/') || path.starts_with('\\')) return true;
  // A drive letter needs a separator after it: "C:/x" is absolute, "C:x" is not.
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path[2] == '/' || path[2] == '\\');
}

// Members of a decoded message, read only when they have the expected JSON type.
std::string Str(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return {};
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
long long Int(const nlohmann::json& j, const char* key, long long fallback = 0) {
  if (!j.is_object()) return fallback;
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return fallback;
  if (it->is_number_float()) {
    double d = it->get<double>();
    // The range is checked before the cast, since casting a double that does not fit is undefined.
    // Fractions are cut off, so 2.9 gives 2; NaN and infinities give the fallback.
    return std::isfinite(d) && std::fabs(d) < 9e15 ? static_cast<long long>(d) : fallback;
  }
  // The parser stores non-negative integers as unsigned, so ordinary line numbers and ids come
  // through here. 2147483647 passes, 2147483648 gives the fallback.
  if (it->is_number_unsigned()) {
    auto u = it->get<unsigned long long>();
    return u > static_cast<unsigned long long>(INT32_MAX) ? fallback : static_cast<long long>(u);
  }
  return it->get<long long>();
}
// The result points into j and is valid only as long as j is. A member of any JSON type is
// returned, so callers still have to check the type.
const nlohmann::json* Member(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

const char* StopReason(DebugEventKind event) {
  switch (event) {
    case DebugEventKind::Breakpoint:
    case DebugEventKind::DebuggerStatement: return "breakpoint";
    case DebugEventKind::Step: return "step";
    case DebugEventKind::Pause: return "pause";
    case DebugEventKind::Exception: return "exception";
  }
  return "pause";
}

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

std::string normalizeSourcePath(std::string_view path) {
  // Only text with "://" is treated as a URL and reduced to its path. A URL that does not parse or
  // has no path comes back unchanged, so breakpoints still get some name to be filed under.
  if (path.find("://") == std::string_view::npos) return std::string(path);
  auto u = support::url::Parse(path);
  if (!u || u->Path.empty()) return std::string(path);
  return u->Path;
}

// ---- variable references ----

namespace server_detail {

// Holds the variables as they were when the scopes were requested, and the two indexes SetVariable
// needs to find the live scope again.
struct ScopeEntry {
  std::size_t frameIndex = 0;
  std::size_t scopeIndex = 0;
  DebugScope scope;
};
// Holds just the value; its properties are read from the stopped script when the client expands
// it.
struct ObjectEntry {
  DebugValue object;
};
using RefEntry = std::variant<ScopeEntry, ObjectEntry>;

// Gives out the numbers the client sends back as variablesReference. They start at 1 because the
// protocol uses 0 for a value that cannot be expanded. Only the loop's thread uses this class, so
// it has no lock. Clear runs at each stop and restarts the numbering, so a number is meaningful
// only within the stop that produced it.
class RefManager {
 public:
  long long AddScope(ScopeEntry e) { return Add(std::move(e)); }
  long long AddObject(ObjectEntry e) { return Add(std::move(e)); }
  // Null for an unknown number, 0 included. The pointer is good until Clear.
  const RefEntry* Get(long long ref) const {
    auto it = refs_.find(ref);
    return it == refs_.end() ? nullptr : &it->second;
  }
  void Clear() {
    refs_.clear();
    nextRef_ = 0;
  }

 private:
  long long Add(RefEntry e) {
    refs_.emplace(++nextRef_, std::move(e));
    return nextRef_;
  }
  long long nextRef_ = 0;
  std::map<long long, RefEntry> refs_;
};

struct StopInfo {
  DebugEventKind event;
  DebugPosition pos;
};
struct LogEntry {
  std::string message;
  DebugPosition pos;
};
// Carries either a body or an error. An error is the last thing the reader hands over.
struct Incoming {
  std::string body;
  support::Error err;
};

}  // namespace server_detail

using namespace server_detail;

// ---- the server ----

struct Server::Impl {
  Impl(js::Runtime& r, std::shared_ptr<BufferedReader> in, WriteFunc w, RunFunc run)
      : rt(r), reader(std::move(in)), writer(std::move(w)), runFunc(std::move(run)) {}

  // Held by reference, so the runtime must outlive the server.
  js::Runtime& rt;
  std::shared_ptr<Debugger> debugger;
  std::shared_ptr<BufferedReader> reader;
  WriteFunc writer;
  // May be empty; the run thread then reports success at once.
  RunFunc runFunc;

  std::mutex sendMu;
  long long seq = 0;
  RefManager refs;

  // The hand-overs between the loop, the reader, the run function and the script's thread.
  std::mutex mu;
  std::condition_variable loopCv;    // the loop waits for something to handle
  std::condition_variable scriptCv;  // the stopped script waits for an action or an inspection
  std::condition_variable readerCv;  // the reader waits for its slot
  std::optional<StopInfo> stopped;   // capacity 1
  std::deque<LogEntry> logs;         // capacity kLogCapacity
  std::optional<Incoming> incoming;  // capacity 1
  // Set once the run function has ended. A present but empty error means it ended well, hence the
  // optional around an error type.
  std::optional<support::Error> done;
  bool disconnected = false;  // the disconnect signal
  // Tells the reader that nobody will empty its slot any more.
  bool loopEnded = false;
  bool inHook = false;  // the script waits in the stop hook
  std::optional<DebugAction> resume;
  // Refers to locals of the waiting Inspect call, so it must not stay set after that call returns.
  std::function<void(DebugContext&)> inspectFn;
  bool inspectDone = false;

  // The loop's own state.
  bool configured = false, stopOnEntry = false, paused = false, terminated = false, vmDone = false;
  bool runStarted = false;
  // Maps a file name to the absolute path the client last set breakpoints with. StackTrace uses it
  // to turn the script's relative names back into paths the client can open. Of two files with the
  // same name, the later one wins.
  std::map<std::string, std::string> sourcePathMap;

  std::thread readerThread, runThread;

  support::Error Run(const std::shared_ptr<Impl>& self);
  DebugAction Hook(DebugContext& ctx, DebugEventKind event, const DebugPosition& pos);
  void Log(const std::string& message, const DebugPosition& pos);
  void ReadLoop();
  void RaiseDisconnect();
  // Runs fn on the stopped script's thread; false when the script is not waiting in the hook.
  bool Inspect(const std::function<void(DebugContext&)>& fn);

  void Send(Json msg);
  void Respond(const nlohmann::json& req, Json body = Json::object());
  void Fail(const nlohmann::json& req, const std::string& message);
  void Event(const char* event, std::optional<Json> body = std::nullopt);
  Json Variable(const std::string& name, const DebugValue& value);
  // True when the message ends the session.
  bool Handle(const nlohmann::json& msg);

  void Initialize(const nlohmann::json& req);
  void Launch(const nlohmann::json& req);
  void SetBreakpoints(const nlohmann::json& req);
  void SetExceptionBreakpoints(const nlohmann::json& req);
  void ConfigurationDone(const nlohmann::json& req);
  void Threads(const nlohmann::json& req);
  void StackTrace(const nlohmann::json& req);
  void Scopes(const nlohmann::json& req);
  void Variables(const nlohmann::json& req);
  void Evaluate(const nlohmann::json& req);
  void SetVariable(const nlohmann::json& req);
  void Resume(const nlohmann::json& req, DebugAction action, bool allThreads);
};

void Server::Impl::Send(Json msg) {
  // Numbering and writing happen under one lock, so sequence numbers go out in rising order.
  std::lock_guard lock(sendMu);
  // Replaces the 0 the callers put in first. The ordered JSON type keeps a key where it was
  // inserted, so "seq" stays at the front.
  msg["seq"] = ++seq;
  // Script strings may hold invalid UTF-8. The replace handler substitutes such bytes, where the
  // default one would throw.
  std::string body = msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  (void)writer(FrameMessage(body));  // a broken connection shows on the reading side
}

void Server::Impl::Respond(const nlohmann::json& req, Json body) {
  Json msg;
  msg["seq"] = 0;
  msg["type"] = "response";
  msg["request_seq"] = Int(req, "seq");
  msg["success"] = true;
  msg["command"] = Str(req, "command");
  // A null body counts as empty too, so Resume can pass an untouched Json and the member is left
  // out.
  if (!body.empty()) msg["body"] = std::move(body);
  Send(std::move(msg));
}

// Refuses one request and leaves the session running; the client matches the answer by
// request_seq.
void Server::Impl::Fail(const nlohmann::json& req, const std::string& message) {
  Json msg;
  msg["seq"] = 0;
  msg["type"] = "response";
  msg["request_seq"] = Int(req, "seq");
  msg["success"] = false;
  msg["command"] = Str(req, "command");
  msg["message"] = message;
  msg["body"] = Json::object();
  Send(std::move(msg));
}

void Server::Impl::Event(const char* event, std::optional<Json> body) {
  Json msg;
  msg["seq"] = 0;
  msg["type"] = "event";
  msg["event"] = event;
  if (body) msg["body"] = std::move(*body);
  Send(std::move(msg));
}

Json Server::Impl::Variable(const std::string& name, const DebugValue& value) {
  Json v;
  v["name"] = name;
  long long ref = 0;
  std::string text, type;
  bool typed = true;
  if (value.IsObject()) {
    // Each call registers the object anew, so an object listed twice gets two references. They
    // pile up until the next stop clears them.
    ref = refs.AddObject(ObjectEntry{value});
    if (value.class_name == "Array") {
      type = "array";
      text = "Array";
    } else if (value.class_name == "Function" || value.callable) {
      type = text = "function";
    } else {
      type = "object";
      text = value.class_name.empty() ? "Object" : value.class_name;
    }
  } else {
    const js::HostValue& p = value.Primitive();
    using K = js::HostValue::Kind;
    switch (p.kind()) {
      case K::Undefined: text = type = "undefined"; break;
      case K::Null: text = type = "null"; break;
      case K::Int64:
        text = p.ToString();
        type = "int64";
        break;
      case K::Float64: {
        double d = p.AsNumber();
        // NaN and the infinities are spelled out here and typed "number"; finite values are typed
        // "float64".
        if (std::isnan(d)) {
          text = "NaN";
          type = "number";
        } else if (std::isinf(d)) {
          text = d > 0 ? "Infinity" : "-Infinity";
          type = "number";
        } else {
          text = p.ToString();
          type = "float64";
        }
        break;
      }
      case K::String:
        text = p.AsString();
        type = "string";
        break;
      case K::Bool:
        text = p.AsBool() ? "true" : "false";
        type = "bool";
        break;
      case K::BigInt:
        text = p.AsBigInt()->decimal;
        type = "ptr";
        break;
      default:
        text = p.ToString();
        // Kinds without a type name of their own are sent with no "type" member.
        typed = false;
        break;
    }
  }
  v["value"] = text;
  if (typed) v["type"] = type;
  v["variablesReference"] = ref;
  return v;
}

// The flag is never taken back. It frees a script blocked in Hook or Log and makes later calls of
// both return without waiting.
void Server::Impl::RaiseDisconnect() {
  std::lock_guard lock(mu);
  disconnected = true;
  scriptCv.notify_all();
  loopCv.notify_all();
}

// Runs on the script's thread and holds it there for as long as the script is stopped. It
// publishes the stop, then serves inspections one after another until Resume sets an action or the
// session is disconnected.
DebugAction Server::Impl::Hook(DebugContext& ctx, DebugEventKind event, const DebugPosition& pos) {
  std::unique_lock lock(mu);
  // The slot holds one stop, so this waits until the loop has taken the previous one.
  scriptCv.wait(lock, [&] { return disconnected || !stopped; });
  if (disconnected) return DebugAction::Continue;
  stopped = StopInfo{event, pos};
  inHook = true;
  loopCv.notify_all();
  for (;;) {
    scriptCv.wait(lock, [&] { return disconnected || resume.has_value() || inspectFn != nullptr; });
    // A waiting inspection is served before an action or a disconnect is looked at, because
    // Inspect is blocked on its answer.
    if (inspectFn) {
      auto fn = std::move(inspectFn);
      inspectFn = nullptr;
      // The lock is released while fn runs. The reader can then still hand over a message, and if
      // fn leads back into Log or Hook on this thread, mu is not locked twice.
      lock.unlock();
      fn(ctx);
      lock.lock();
      inspectDone = true;
      loopCv.notify_all();
      continue;
    }
    // Cleared under the lock before returning, so Inspect and Resume see at once that no script is
    // waiting any more.
    inHook = false;
    loopCv.notify_all();
    if (resume) {
      DebugAction action = *resume;
      resume.reset();
      return action;
    }
    // Reached on disconnect with no action set: the script is let go rather than left hanging.
    return DebugAction::Continue;
  }
}

void Server::Impl::Log(const std::string& message, const DebugPosition& pos) {
  std::unique_lock lock(mu);
  // A full queue blocks the script: with 16 entries waiting, the next message waits until the loop
  // has taken one. After a disconnect messages are dropped.
  scriptCv.wait(lock, [&] { return disconnected || logs.size() < kLogCapacity; });
  if (disconnected) return;
  logs.push_back(LogEntry{message, pos});
  loopCv.notify_all();
}

// Called on the loop's thread; blocks until the stopped script has run fn. Callers pass results
// out through captured variables, which they may read once this returns true.
bool Server::Impl::Inspect(const std::function<void(DebugContext&)>& fn) {
  std::unique_lock lock(mu);
  if (!inHook || disconnected) return false;
  bool ran = false;
  inspectFn = [&fn, &ran](DebugContext& ctx) {
    // Set before the call, so a throwing fn still counts as run. Callers therefore give their
    // results a starting value that reads as failure, as Evaluate does with "evaluation failed".
    ran = true;
    try {
      fn(ctx);
    } catch (...) {  // the request fails with the answer it has; the script stays stopped
    }
  };
  inspectDone = false;
  scriptCv.notify_all();
  // Also ends when the script leaves the hook or the session is disconnected; otherwise the loop
  // could wait for a script that has gone.
  loopCv.wait(lock, [&] { return inspectDone || !inHook || disconnected; });
  // Not taken up by the script: removed, because it refers to locals of this call.
  if (!inspectDone) inspectFn = nullptr;
  return ran && inspectDone;
}

void Server::Impl::ReadLoop() {
  for (;;) {
    Incoming in;
    // Reads without holding mu, since this may block for as long as the client is silent.
    auto body = ReadMessage(*reader);
    if (body) {
      in.body = std::move(*body);
    } else {
      in.err = body.error();
    }
    std::unique_lock lock(mu);
    // One message at a time fits the slot, so the reader gets at most one message ahead of the
    // loop and a fast client is held back.
    readerCv.wait(lock, [&] { return loopEnded || !incoming; });
    if (loopEnded) return;
    // Noted before the move, which may leave in.err empty.
    bool failed = static_cast<bool>(in.err);
    incoming = std::move(in);
    loopCv.notify_all();
    // After an error the stream cannot be trusted to be at a message start, so reading ends here.
    if (failed) return;
  }
}

support::Error Server::Impl::Run(const std::shared_ptr<Impl>& self) {
  // The server owns the debugger and the debugger owns these hooks, so a strong pointer would form
  // a cycle and keep both alive. If the server is gone when a hook is called, the script simply
  // continues.
  std::weak_ptr<Impl> weak = self;
  debugger = std::make_shared<Debugger>([weak](DebugContext& ctx, DebugEventKind ev, const DebugPosition& pos) {
    auto s = weak.lock();
    return s ? s->Hook(ctx, ev, pos) : DebugAction::Continue;
  });
  debugger->SetLogHook([weak](const std::string& message, const DebugPosition& pos) {
    if (auto s = weak.lock()) s->Log(message, pos);
  });
  SetDebugger(rt, debugger);
  // Started after the debugger is set, so the handlers always find one.
  readerThread = std::thread([this] { ReadLoop(); });

  support::Error result;
  for (;;) {
    std::unique_lock lock(mu);
    loopCv.wait(lock, [&] { return !logs.empty() || stopped.has_value() || incoming.has_value() || done.has_value(); });
    // The order of these checks is the order the client sees. Log lines written before a stop
    // arrive ahead of "stopped", and queued logs, stops and a waiting request are dealt with
    // before "terminated".
    if (!logs.empty()) {
      LogEntry entry = std::move(logs.front());
      logs.pop_front();
      scriptCv.notify_all();
      // Unlocked before sending, because the writer may block on a slow client and the script must
      // still be able to queue logs.
      lock.unlock();
      Json source;
      source["path"] = entry.pos.file;
      Json body;
      body["category"] = "console";
      body["output"] = entry.message + "\n";
      body["source"] = std::move(source);
      body["line"] = entry.pos.line;
      Event("output", std::move(body));
      continue;
    }
    if (stopped) {
      StopInfo info = *stopped;
      stopped.reset();
      scriptCv.notify_all();
      lock.unlock();
      // References from the previous stop must not resolve now: their frames may be gone.
      refs.Clear();
      Json body;
      body["reason"] = StopReason(info.event);
      body["threadId"] = 1;
      body["allThreadsStopped"] = true;
      Event("stopped", std::move(body));
      paused = true;
      continue;
    }
    if (incoming) {
      Incoming in = std::move(*incoming);
      incoming.reset();
      readerCv.notify_all();
      lock.unlock();
      if (in.err) {
        // Wrapped with %w so that ServeConnection can still recognise ErrEOF inside it.
        result = support::Errorf("debugger: read: %w", in.err);
        break;
      }
      nlohmann::json msg = nlohmann::json::parse(in.body, nullptr, false);
      // A body that is not a JSON object ends the session, while an unknown or badly timed request
      // just gets a failure answer.
      if (msg.is_discarded() || !msg.is_object()) {
        result = support::New(msg.is_discarded() ? "debugger: decode message: not valid JSON"
                                                 : "debugger: decode message: not a JSON object");
        break;
      }
      if (Handle(msg)) break;
      continue;
    }
    // The run function has ended, but the loop goes on so that the client can still disconnect.
    // Handle refuses its other requests from now on.
    done.reset();
    lock.unlock();
    Event("terminated");
    paused = false;
    terminated = true;
    vmDone = true;
  }
  if (result) RaiseDisconnect();  // a stopped script resumes; later stops and logs do not wait
  {
    std::unique_lock lock(mu);
    // Stops the reader at its next hand-over. One still blocked in a read is not woken by this;
    // the transport has to end that read.
    loopEnded = true;
    readerCv.notify_all();
    if (configured && !vmDone) loopCv.wait(lock, [&] { return done.has_value() || disconnected; });
  }
  SetDebugger(rt, nullptr);
  return result;
}

// Runs on the loop's thread. Messages other than requests are ignored. Disconnect is handled
// before the terminated check, so it still works after the program has ended.
bool Server::Impl::Handle(const nlohmann::json& msg) {
  if (Str(msg, "type") != "request") return false;
  const std::string command = Str(msg, "command");
  if (command == "disconnect") {
    // The interruption is in place before a stopped script is released, so the script cannot
    // run on past it.
    rt.Interrupt("debugger disconnected");
    paused = false;
    RaiseDisconnect();
    Respond(msg);
    return true;
  }
  if (terminated) {
    Fail(msg, "Program has terminated");
    return false;
  }
  using Handler = void (Impl::*)(const nlohmann::json&);
  struct Entry {
    Handler handler;
    bool needsPause;
  };
  // A null handler marks a command dealt with in the chain below. "variables" does not need a
  // pause here because the contents of a scope are answered from stored values; for objects
  // Variables checks the pause itself.
  static const std::map<std::string, Entry, std::less<>> kTable = {
      {"initialize", {&Impl::Initialize, false}},
      {"launch", {&Impl::Launch, false}},
      {"attach", {nullptr, false}},
      {"setBreakpoints", {&Impl::SetBreakpoints, false}},
      {"setExceptionBreakpoints", {&Impl::SetExceptionBreakpoints, false}},
      {"configurationDone", {&Impl::ConfigurationDone, false}},
      {"threads", {&Impl::Threads, false}},
      {"stackTrace", {&Impl::StackTrace, true}},
      {"scopes", {&Impl::Scopes, true}},
      {"variables", {&Impl::Variables, false}},
      {"evaluate", {&Impl::Evaluate, true}},
      {"setVariable", {&Impl::SetVariable, true}},
      {"continue", {nullptr, true}},
      {"next", {nullptr, true}},
      {"stepIn", {nullptr, true}},
      {"stepOut", {nullptr, true}},
      {"pause", {nullptr, false}},
      {"terminate", {nullptr, false}},
  };
  auto it = kTable.find(command);
  if (it == kTable.end()) {
    Fail(msg, "Unsupported request: " + command);
    return false;
  }
  // paused is the loop's view: it becomes true once "stopped" has been sent, not at the moment the
  // script enters Hook.
  if (it->second.needsPause && !paused) {
    Fail(msg, "VM is not paused");
    return false;
  }
  if (it->second.handler != nullptr) {
    (this->*(it->second.handler))(msg);
  } else if (command == "attach") {
    Respond(msg);
  } else if (command == "continue") {
    Resume(msg, DebugAction::Continue, true);
  } else if (command == "next") {
    Resume(msg, DebugAction::StepOver, false);
  } else if (command == "stepIn") {
    Resume(msg, DebugAction::StepIn, false);
  } else if (command == "stepOut") {
    Resume(msg, DebugAction::StepOut, false);
  } else if (command == "pause") {
    // The answer only confirms the request; the stop itself is reported later through Hook and a
    // "stopped" event.
    debugger->RequestPause();
    Respond(msg);
  } else if (command == "terminate") {
    // Unlike disconnect this keeps the session open, and the client gets "terminated" once the run
    // function returns.
    rt.Interrupt("terminated by debugger");
    Respond(msg);
  }
  return false;
}

void Server::Impl::Initialize(const nlohmann::json& req) {
  Json caps;
  caps["supportsConfigurationDoneRequest"] = true;
  caps["supportsConditionalBreakpoints"] = true;
  caps["supportsHitConditionalBreakpoints"] = true;
  caps["supportsEvaluateForHovers"] = true;
  caps["supportsSetVariable"] = true;
  caps["supportsLogPoints"] = true;
  caps["supportsTerminateRequest"] = true;
  Json all;
  all["filter"] = "all";
  all["label"] = "All Exceptions";
  all["description"] = "Break on all exceptions";
  Json uncaught;
  uncaught["filter"] = "uncaught";
  uncaught["label"] = "Uncaught Exceptions";
  uncaught["description"] = "Break on uncaught exceptions";
  uncaught["default"] = true;
  caps["exceptionBreakpointFilters"] = Json::array({std::move(all), std::move(uncaught)});
  Respond(req, std::move(caps));
  // Sent after the answer; in the protocol this event invites the client to send its breakpoints
  // and then configurationDone.
  Event("initialized");
}

void Server::Impl::Launch(const nlohmann::json& req) {
  if (const auto* args = Member(req, "arguments"); args && args->is_object()) {
    auto it = args->find("stopOnEntry");
    // Only remembered here; ConfigurationDone acts on it when it starts the run.
    stopOnEntry = it != args->end() && it->is_boolean() && it->get<bool>();
  }
  Respond(req);
}

void Server::Impl::SetBreakpoints(const nlohmann::json& req) {
  const nlohmann::json* args = Member(req, "arguments");
  static const nlohmann::json kNull;
  // A null value stands in for missing arguments, so the lookups below find nothing instead of
  // following a null pointer.
  const nlohmann::json& a = args ? *args : kNull;
  const nlohmann::json* source = Member(a, "source");
  std::string path = normalizeSourcePath(source ? Str(*source, "path") : std::string());
  // Sources without a path are filed under their name.
  if (path.empty() && source) path = Str(*source, "name");
  if (IsAbsolute(path)) sourcePathMap[SourceBase(path)] = path;
  // The protocol sends the full list for a file each time, so the old ones go first. An empty list
  // thereby removes all breakpoints of that file.
  debugger->ClearBreakpoints(path);
  Json list = Json::array();
  if (const auto* bps = Member(a, "breakpoints"); bps && bps->is_array()) {
    for (const auto& b : *bps) {
      std::vector<BreakpointOption> options;
      // Empty strings add no option, so a field the client leaves blank is the same as one left
      // out.
      if (auto c = Str(b, "condition"); !c.empty()) options.push_back(WithCondition(c));
      if (auto h = Str(b, "hitCondition"); !h.empty()) options.push_back(WithHitCondition(h));
      if (auto l = Str(b, "logMessage"); !l.empty()) options.push_back(WithLogMessage(l));
      int line = static_cast<int>(Int(b, "line"));
      Breakpoint bp = debugger->SetBreakpoint(path, line, 0, std::move(options));
      Json src;
      src["name"] = SourceBase(path);
      src["path"] = path;
      Json entry;
      entry["id"] = bp.ID;
      entry["verified"] = true;
      entry["source"] = std::move(src);
      entry["line"] = line;
      list.push_back(std::move(entry));
    }
  }
  Json body;
  body["breakpoints"] = std::move(list);
  Respond(req, std::move(body));
}

void Server::Impl::SetExceptionBreakpoints(const nlohmann::json& req) {
  std::vector<std::string> filters;
  if (const auto* args = Member(req, "arguments")) {
    if (const auto* f = Member(*args, "filters"); f && f->is_array()) {
      for (const auto& v : *f) {
        if (v.is_string()) filters.push_back(v.get<std::string>());
      }
    }
  }
  // Called even with an empty list, so that a client which unticks every filter clears the earlier
  // choice.
  debugger->SetExceptionBreakpoints(filters);
  Respond(req);
}

void Server::Impl::ConfigurationDone(const nlohmann::json& req) {
  configured = true;
  Respond(req);
  // Asked for before the run thread starts, so the request is already in place when the script
  // begins.
  if (stopOnEntry) debugger->RequestPause();
  // A repeated configurationDone is answered but does not start a second run.
  if (runStarted) return;
  runStarted = true;
  // Capturing this is fine because the server's destructor joins the thread before the state goes
  // away.
  runThread = std::thread([this] {
    support::Error err;
    // An exception leaving a thread's function would end the whole process, so each one becomes an
    // error value.
    try {
      err = runFunc ? runFunc() : support::Error();
    } catch (const std::exception& e) {
      err = support::Errorf("debugger: run function failed: %s", e.what());
    } catch (...) {
      err = support::New("debugger: run function failed");
    }
    std::lock_guard lock(mu);
    done = err;
    loopCv.notify_all();
  });
}

void Server::Impl::Threads(const nlohmann::json& req) {
  Json thread;
  // The same fixed id the "stopped" event carries; the script is presented as a single thread.
  thread["id"] = 1;
  thread["name"] = "main";
  Json body;
  body["threads"] = Json::array({std::move(thread)});
  Respond(req, std::move(body));
}

void Server::Impl::StackTrace(const nlohmann::json& req) {
  std::vector<js::DebugFrame> frames;
  // The frames are copied on the script's thread; the JSON is built afterwards on the loop's.
  if (!Inspect([&](DebugContext& ctx) { frames = ctx.CallStack(); })) {
    Fail(req, "VM is not paused");
    return;
  }
  Json list = Json::array();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto& f = frames[i];
    std::string name = f.function.empty() ? "<anonymous>" : f.function;
    std::string path = f.position.file;
    if (!IsAbsolute(path)) {
      // After a breakpoint request for "/app/src/main.js", a frame from "main.js" is shown with
      // that full path. Files no such request named keep their own.
      if (auto it = sourcePathMap.find(SourceBase(path)); it != sourcePathMap.end()) path = it->second;
    }
    Json src;
    src["name"] = SourceBase(path);
    src["path"] = path;
    Json frame;
    // Ids are the frame index plus one, so 0 can mean that no frame was given. Scopes and Evaluate
    // subtract the one again.
    frame["id"] = static_cast<long long>(i + 1);
    frame["name"] = name;
    frame["source"] = std::move(src);
    frame["line"] = f.position.line;
    frame["column"] = f.position.column;
    list.push_back(std::move(frame));
  }
  Json body;
  body["stackFrames"] = std::move(list);
  body["totalFrames"] = static_cast<long long>(frames.size());
  Respond(req, std::move(body));
}

void Server::Impl::Scopes(const nlohmann::json& req) {
  const nlohmann::json* args = Member(req, "arguments");
  long long frameId = args ? Int(*args, "frameId") : 0;
  std::vector<DebugScope> scopes;
  std::size_t frame = frameId >= 1 ? static_cast<std::size_t>(frameId - 1) : 0;
  // A frame id below 1 never reaches the script and is answered with an empty list.
  if (frameId >= 1 && !Inspect([&](DebugContext& ctx) { scopes = ctx.Scopes(frame); })) {
    Fail(req, "VM is not paused");
    return;
  }
  Json list = Json::array();
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    bool expensive = scopes[i].Type == "global";
    // The name is copied because the scope is moved into the reference table on the next line.
    std::string name = scopes[i].Name;
    long long ref = refs.AddScope(ScopeEntry{frame, i, std::move(scopes[i])});
    Json s;
    s["name"] = name;
    s["variablesReference"] = ref;
    s["expensive"] = expensive;
    list.push_back(std::move(s));
  }
  Json body;
  body["scopes"] = std::move(list);
  Respond(req, std::move(body));
}

void Server::Impl::Variables(const nlohmann::json& req) {
  const nlohmann::json* args = Member(req, "arguments");
  const RefEntry* entry = refs.Get(args ? Int(*args, "variablesReference") : 0);
  if (entry == nullptr) {
    Fail(req, "Invalid variable reference");
    return;
  }
  Json list = Json::array();
  if (const auto* scope = std::get_if<ScopeEntry>(entry)) {
    std::vector<DebugVariable> vars = scope->scope.Variables;  // the entry may move as references are added
    for (const auto& v : vars) list.push_back(Variable(v.Name, v.Value));
  } else {
    // Properties are read live, so unlike the scope case this needs a stopped script.
    if (!paused) {
      Fail(req, "VM is not paused");
      return;
    }
    // A copy, since the lambda uses it on the script's thread.
    DebugValue object = std::get<ObjectEntry>(*entry).object;
    std::vector<js::DebugBinding> props;
    if (!Inspect([&](DebugContext& ctx) { props = ctx.Properties(object); })) {
      Fail(req, "VM is not paused");
      return;
    }
    for (const auto& p : props) list.push_back(Variable(p.name, p.value));
  }
  Json body;
  body["variables"] = std::move(list);
  Respond(req, std::move(body));
}

void Server::Impl::Evaluate(const nlohmann::json& req) {
  const nlohmann::json* args = Member(req, "arguments");
  long long frameId = args ? Int(*args, "frameId") : 0;
  // Without a frame id the expression is evaluated in frame 0.
  std::size_t frame = frameId > 0 ? static_cast<std::size_t>(frameId - 1) : 0;
  std::string expression = args ? Str(*args, "expression") : std::string();
  support::Result<DebugValue> value = std::unexpected(support::New("evaluation failed"));
  std::string text;
  if (!Inspect([&](DebugContext& ctx) {
        value = ctx.Eval(frame, expression);
        // The text is made inside the hook because it needs the context, which is in reach only
        // there.
        if (value) text = ctx.Text(*value);
      })) {
    Fail(req, "VM is not paused");
    return;
  }
  if (!value) {
    Fail(req, value.error().Message());
    return;
  }
  Json body;
  body["result"] = text;
  body["variablesReference"] = value->IsObject() ? refs.AddObject(ObjectEntry{*value}) : 0;
  Respond(req, std::move(body));
}

void Server::Impl::SetVariable(const nlohmann::json& req) {
  const nlohmann::json* args = Member(req, "arguments");
  const RefEntry* entry = refs.Get(args ? Int(*args, "variablesReference") : 0);
  if (entry == nullptr) {
    Fail(req, "Invalid variable reference");
    return;
  }
  std::string name = args ? Str(*args, "name") : std::string();
  std::string expression = args ? Str(*args, "value") : std::string();
  // Copied so that the script's thread works on its own entry and not on the loop's table.
  RefEntry target = *entry;
  support::Error err;
  std::optional<DebugValue> result;
  std::string text;
  bool ran = Inspect([&](DebugContext& ctx) {
    const auto* scope = std::get_if<ScopeEntry>(&target);
    // The new value is itself an expression, so "a + 1" works. For a scope it is evaluated in the
    // frame the scope belongs to, for an object in frame 0.
    auto v = ctx.Eval(scope ? scope->frameIndex : 0, expression);
    if (!v) {
      err = v.error();
      return;
    }
    if (scope) {
      err = ctx.SetVariable(scope->frameIndex, scope->scopeIndex, name, *v);
    } else {
      err = ctx.SetProperty(std::get<ObjectEntry>(target).object, name, *v);
    }
    if (err) return;
    result = *v;
    text = ctx.Text(*v);
  });
  if (!ran) {
    Fail(req, "VM is not paused");
    return;
  }
  // A missing result without an error means the inspection threw part way.
  if (err || !result) {
    Fail(req, err ? err.Message() : "assignment failed");
    return;
  }
  Json body;
  body["value"] = text;
  body["variablesReference"] = result->IsObject() ? refs.AddObject(ObjectEntry{*result}) : 0;
  Respond(req, std::move(body));
}

void Server::Impl::Resume(const nlohmann::json& req, DebugAction action, bool allThreads) {
  Json body;
  if (allThreads) body["allThreadsContinued"] = true;
  Respond(req, std::move(body));
  // Requests that need a pause are refused from here until the next stop has been reported.
  paused = false;
  std::lock_guard lock(mu);
  // With no script waiting the action is dropped; kept, it would release the next stop at once.
  if (inHook) {
    resume = action;
    scriptCv.notify_all();
  }
}

Server::Server(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() {
  {
    std::lock_guard lock(impl_->mu);
    // Both flags are set before the joins, so a reader waiting for its slot and a script held in
    // Hook or Log are let go. A blocked read and a run function still at work must end by
    // themselves, and the joins wait for them.
    impl_->loopEnded = true;
    impl_->disconnected = true;
    impl_->readerCv.notify_all();
    impl_->scriptCv.notify_all();
  }
  if (impl_->readerThread.joinable()) impl_->readerThread.join();
  if (impl_->runThread.joinable()) impl_->runThread.join();
}

support::Error Server::Run() { return impl_->Run(impl_); }

std::unique_ptr<Server> NewServer(js::Runtime& rt, std::shared_ptr<BufferedReader> reader, WriteFunc writer, RunFunc run) {
  // A missing or small reader is wrapped in one of 4096 bytes. Reading through the old reader
  // keeps what it has already buffered, and a null one acts as a stream at its end.
  if (!reader || reader->BufferSize() < kReadBuffer) {
    auto inner = std::move(reader);
    reader = std::make_shared<BufferedReader>(
        [inner](char* p, std::size_t n) -> support::Result<std::size_t> {
          if (!inner) return std::size_t{0};
          return inner->Read(p, n);
        },
        kReadBuffer);
  }
  return std::unique_ptr<Server>(
      new Server(std::make_shared<Server::Impl>(rt, std::move(reader), std::move(writer), std::move(run))));
}

// ---- TCP ----

struct TCPSession::State {
  int listenFd = -1;
  std::mutex mu;
  std::condition_variable cv;
  std::optional<support::Error> result;
  int wakeFds[2] = {-1, -1};  // closing the listener wakes the accept task
  std::thread acceptThread;

  void Finish(support::Error err) {
    std::lock_guard lock(mu);
    // The first result stands, and it stays in place so that every waiter gets the same answer.
    if (!result) result = std::move(err);
    cv.notify_all();
  }
};

namespace {

// "127.0.0.1:PORT" (or "localhost:PORT"); any other host is refused.
support::Result<sockaddr_in> LoopbackAddress(std::string_view address) {
  // Port 0 is accepted and lets the system choose one, which ListenTCP reads back. "localhost" is
  // not looked up; it means the same fixed address.
  auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected(support::New("missing port"));
  std::string_view host = address.substr(0, colon), port = address.substr(colon + 1);
  if (host != "127.0.0.1" && host != "localhost") {
    return std::unexpected(support::Errorf("the debugger listens on 127.0.0.1 only, not %q", host));
  }
  unsigned n = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), n);
  // Parsing as unsigned refuses "-1", and the whole text must be used up, so "80x" fails as well.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || n > 65535) {
    return std::unexpected(support::Errorf("invalid port %q", port));
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(n));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Waits for the first byte of a fresh connection; false when none came in time.
bool FirstByte(int fd, int timeoutMs, int wakeFd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  for (;;) {
    int r = ::poll(fds, 2, timeoutMs);
    // An interrupted wait starts again with the full timeout.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || (fds[1].revents & POLLIN)) return false;
    char c;
    // Peeking leaves the byte for the session's reader. A count of 0 means the client has already
    // closed.
    ssize_t n = ::recv(fd, &c, 1, MSG_PEEK);
    return n == 1;
  }
}

void ServeConnection(js::Runtime& rt, int fd, const RunFunc& run, TCPSession::State& state) {
  auto reader = std::make_shared<BufferedReader>(
      [fd](char* p, std::size_t n) -> support::Result<std::size_t> {
        for (;;) {
          ssize_t r = ::recv(fd, p, n, 0);
          // 0 passes through as the end of the stream, which is what BufferedReader expects.
          if (r >= 0) return static_cast<std::size_t>(r);
          if (errno == EINTR) continue;
          return std::unexpected(support::New(ErrnoText(errno)));
        }
      },
      kReadBuffer);
  WriteFunc writer = [fd](std::string_view bytes) -> support::Error {
    while (!bytes.empty()) {
      // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed
      // connection an error here instead of a signal that could end the process.
      ssize_t r = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (r < 0) {
        if (errno == EINTR) continue;
        return support::New(ErrnoText(errno));
      }
      bytes.remove_prefix(static_cast<std::size_t>(r));
    }
    return {};
  };
  auto server = NewServer(rt, reader, writer, run);
  support::Error err = server->Run();
  // A client that just hangs up is an ordinary end and is not printed.
  if (err && !support::Is(err, ErrEOF)) std::fprintf(stderr, "%s\n", err.Message().c_str());
  // Must come before the server is destroyed. The destructor joins the run thread, and in an
  // attach session that thread waits for a flag its watcher raises only once this result is known.
  state.Finish(err);
  ::shutdown(fd, SHUT_RDWR);  // ends the reader's blocked read
  // Joins the reader, which the shutdown has released. The caller closes fd after this, so no
  // thread can read from a reused descriptor.
  server.reset();
}

}  // namespace

TCPSession::~TCPSession() {
  (void)Close();
  // Close wakes an accept task that is still waiting for a client, but not a session being served;
  // the join then lasts until that session ends.
  if (state_ && state_->acceptThread.joinable()) state_->acceptThread.join();
  if (state_) {
    // Closed after the join, because the accept thread polls this pipe.
    for (int& fd : state_->wakeFds) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }
}

support::Error TCPSession::Wait() {
  std::unique_lock lock(state_->mu);
  state_->cv.wait(lock, [&] { return state_->result.has_value(); });
  return *state_->result;
}

support::Error TCPSession::Wait(const support::Context& ctx) {
  std::unique_lock lock(state_->mu);
  while (!state_->result) {
    if (ctx.Done()) return ctx.Err();
    // The context does not signal cv, so the wait is cut into slices of 50 ms and the context is
    // checked between them.
    state_->cv.wait_for(lock, std::chrono::milliseconds(50));
  }
  return *state_->result;
}

bool TCPSession::Ended() const {
  std::lock_guard lock(state_->mu);
  return state_->result.has_value();
}

support::Error TCPSession::Close() {
  if (!state_) return {};
  std::lock_guard lock(state_->mu);
  // The byte is never read, so the pipe stays readable and both FirstByte and the accept loop
  // notice it. Calling this again does no harm.
  if (state_->wakeFds[1] >= 0) {
    char c = 0;
    (void)!::write(state_->wakeFds[1], &c, 1);
  }
  return {};
}

support::Result<std::shared_ptr<TCPSession>> ListenTCP(js::Runtime& rt, std::string_view address, RunFunc run) {
  auto fail = [&](support::Error cause) {
    return std::unexpected(support::Errorf("debugger: listen on %s: %w", address, cause));
  };
  auto addr = LoopbackAddress(address);
  if (!addr) return fail(addr.error());
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(support::New(ErrnoText(errno)));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) != 0 || ::listen(fd, 4) != 0) {
    // Saved first, because close may change errno.
    int e = errno;
    ::close(fd);
    return fail(support::New(ErrnoText(e)));
  }
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  auto session = std::shared_ptr<TCPSession>(new TCPSession());
  session->state_ = std::make_shared<TCPSession::State>();
  // The thread shares the state and not the session; holding the session would keep its
  // destructor, which does the join, from running.
  auto state = session->state_;
  state->listenFd = fd;
  if (::pipe2(state->wakeFds, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(fd);
    return fail(support::New(ErrnoText(e)));
  }
  // Built from the bound port, so callers that asked for port 0 learn the real one.
  session->Addr = "127.0.0.1:" + std::to_string(ntohs(bound.sin_port));
  js::Runtime* runtime = &rt;
  state->acceptThread = std::thread([state, runtime, run = std::move(run)] {
    for (;;) {
      pollfd fds[2] = {{state->listenFd, POLLIN, 0}, {state->wakeFds[0], POLLIN, 0}};
      int r = ::poll(fds, 2, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        state->Finish(support::Errorf("debugger: accept: %w", support::New(ErrnoText(errno))));
        break;
      }
      // Looked at before accepting, so closing wins over a connection that is already queued.
      if (fds[1].revents & POLLIN) {
        state->Finish(support::Errorf("debugger: accept: %w", support::New("listener closed")));
        break;
      }
      int conn = ::accept4(state->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) {
        // These concern a single attempt, so the listener carries on.
        if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
        state->Finish(support::Errorf("debugger: accept: %w", support::New(ErrnoText(errno))));
        break;
      }
      if (!FirstByte(conn, kFirstByteTimeoutMs, state->wakeFds[0])) {
        ::close(conn);
        continue;
      }
      ::close(state->listenFd);  // one client per session: later connections are refused
      // Marks it closed, so the end of the thread does not close the same number again.
      state->listenFd = -1;
      ServeConnection(*runtime, conn, run, *state);
      ::close(conn);
      break;
    }
    if (state->listenFd >= 0) ::close(state->listenFd);
    state->listenFd = -1;
  });
  return session;
}

// ---- attach ----

struct AttachSession::Signals {
  std::mutex mu;
  std::condition_variable cv;
  // Raised when the run function starts, which means a client has sent configurationDone.
  bool ready = false;
  bool closed = false;
  void Raise(bool AttachSession::Signals::*flag) {
    std::lock_guard lock(mu);
    this->*flag = true;
    cv.notify_all();
  }
};

AttachSession::~AttachSession() {
  // Raised first so that the waiting run function returns; the server's destructor on the accept
  // thread joins it.
  if (signals_) signals_->Raise(&Signals::closed);
  if (session_) (void)session_->Close();
  session_.reset();  // joins the accept task
}

support::Error AttachSession::Ready(const support::Context& ctx) {
  std::unique_lock lock(signals_->mu);
  for (;;) {
    // Readiness is checked before the context and the end of the session, so a client that
    // configured and left still counts.
    if (signals_->ready) return {};
    if (ctx.Done()) return support::Errorf("debugger: waiting for a client: %w", ctx.Err());
    if (session_->Ended()) {
      lock.unlock();
      support::Error err = session_->Wait();
      // A session that ended without an error before configuring is still a failure for the
      // caller.
      return err ? err : support::New("debugger: client left before configuring");
    }
    signals_->cv.wait_for(lock, std::chrono::milliseconds(50));
  }
}

support::Error AttachSession::Close() {
  // Lets the run function return, after which a connected client is told "terminated". The wait
  // below lasts until that session is over.
  signals_->Raise(&Signals::closed);
  // A session no client has come to would wait for one for ever: stop listening.
  (void)session_->Close();
  return session_->Wait();
}

support::Result<std::unique_ptr<AttachSession>> AttachTCP(js::Runtime& rt, std::string_view address) {
  auto signals = std::make_shared<AttachSession::Signals>();
  // This run function runs no script. It reports that the client is ready and then holds the
  // session open, while the program uses the runtime itself.
  auto session = ListenTCP(rt, address, [signals]() -> support::Error {
    signals->Raise(&AttachSession::Signals::ready);
    std::unique_lock lock(signals->mu);
    signals->cv.wait(lock, [&] { return signals->closed; });
    return {};
  });
  if (!session) return std::unexpected(session.error());
  auto attach = std::unique_ptr<AttachSession>(new AttachSession());
  attach->Addr = (*session)->Addr;
  attach->session_ = std::move(*session);
  attach->signals_ = signals;
  // The watcher: once the session has ended the run function is released.
  std::thread([session = attach->session_, signals] {
    (void)session->Wait();
    // Without this a client that disconnects first would leave the run function waiting, and the
    // server's destructor with it, until someone closed the session.
    signals->Raise(&AttachSession::Signals::closed);
  }).detach();
  return attach;
}

}  // namespace templating::jsdebug
