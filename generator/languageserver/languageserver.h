// The language server on the process's standard streams.
//
// `NewServer` keeps a duplicate of standard output for the protocol and points the process's
// standard output and standard error at /dev/null (or, when the environment variable
// `VANTOREL_LANGUAGE_SERVER_LOG` names a file, appends them there), so that whatever other code
// prints while the server runs (console messages, the generator's logs) can neither reach the
// client between protocol messages nor block on a stream nobody reads. `Run` serves the
// protocol on standard input and the saved output until "exit" or the end of input, then
// puts the process's streams back.
//
//   auto ls = languageserver::NewServer("1.2.3", nullptr, fs);
//   if (!ls) return ls.error();
//   return (*ls)->Run();
//
// Thread-safety: one server per process; `Run` blocks its caller.
#pragma once

#include <memory>
#include <string>

#include "generator/languageserver/server/jsonrpc.h"
#include "generator/languageserver/server/server.h"
#include "support/errors.h"

namespace support::fs {
class FS;
}  // namespace support::fs

namespace generator::languageserver {

// The stream the protocol uses: reads the input descriptor, writes the saved output; closing
// closes both and joins the two errors.
class Stdio final : public server::jsonrpc::Stream {
 public:
  Stdio(int in, int out);
  ~Stdio() override;
  support::Result<std::size_t> Read(char* p, std::size_t n) override;
  support::Error Write(std::string_view bytes) override;
  support::Error Close() override;

 private:
  std::shared_ptr<server::jsonrpc::Stream> fds_;
};

class WrappedLanguageServer {
 public:
  WrappedLanguageServer(std::unique_ptr<server::LanguageServer> ls, int in, int savedOut, int savedErr, int out, int err);
  ~WrappedLanguageServer();
  WrappedLanguageServer(const WrappedLanguageServer&) = delete;
  WrappedLanguageServer& operator=(const WrappedLanguageServer&) = delete;

  // Serves until the connection closes; always returns no error (the framing error that ended
  // a connection, if any, goes to the attached logger).
  support::Error Run();
  server::LanguageServer& Server() { return *ls_; }

 private:
  void restoreStreams();
  std::unique_ptr<server::LanguageServer> ls_;
  int in_, savedOut_, savedErr_, out_, err_;
  bool restored_ = false;
};

// Diverts the standard streams and builds the server (the logger argument is not used).
support::Result<std::unique_ptr<WrappedLanguageServer>> NewServer(const std::string& version, void* logger,
                                                                  support::fs::FS* fs);
// The same over other descriptors: `in` is read, a duplicate of `out` carries the protocol,
// and `out` and `err` are diverted (tests use pipes).
support::Result<std::unique_ptr<WrappedLanguageServer>> NewServerOnFds(const std::string& version, support::fs::FS* fs,
                                                                       int in, int out, int err,
                                                                       oas::SchemaManagerConfig schemas = oas::DefaultSchemaManagerConfig());

// The language server with its method table and no logger.
std::unique_ptr<server::LanguageServer> NewVantorelServer(const std::string& version, support::fs::FS* fs,
                                                          oas::SchemaManagerConfig schemas = oas::DefaultSchemaManagerConfig());

}  // namespace generator::languageserver
