/*
 * Splits a process's output in two: duplicates of the output and error descriptors are taken
 * first, then the originals are pointed at a sink. NewServerOnFds does this and hands the
 * descriptors to a WrappedLanguageServer, whose Run gives the saved output to a Stdio stream and
 * serves on it. The destructor ends the language server before it puts the error stream back. The
 * descriptors are shared state of the whole process, so the order of flush, duplicate, divert and
 * restore matters throughout.
 */
#include "generator/languageserver/languageserver.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

namespace generator::languageserver {

namespace {

// Reads errno at the time of the call, so it must run before any other call that could change
// errno.
support::Error Errno(const char* what) { return support::Errorf("%s: %s", std::string(what), std::string(std::strerror(errno))); }

}  // namespace

Stdio::Stdio(int in, int out) : fds_(server::jsonrpc::FdStream(in, out, true)) {}
Stdio::~Stdio() = default;
support::Result<std::size_t> Stdio::Read(char* p, std::size_t n) { return fds_->Read(p, n); }
support::Error Stdio::Write(std::string_view bytes) { return fds_->Write(bytes); }
support::Error Stdio::Close() { return fds_->Close(); }

std::unique_ptr<server::LanguageServer> NewVantorelServer(const std::string& version, support::fs::FS* fs,
                                                          oas::SchemaManagerConfig schemas) {
  return std::make_unique<server::LanguageServer>(version, fs, std::move(schemas));
}

support::Result<std::unique_ptr<WrappedLanguageServer>> NewServerOnFds(const std::string& version, support::fs::FS* fs,
                                                                       int in, int out, int err,
                                                                       oas::SchemaManagerConfig schemas) {
  // Text still buffered from before the diversion is pushed to its real destination here; flushed
  // after the dup2 calls, it would end up in the sink.
  std::fflush(stdout);
  std::fflush(stderr);
  std::cout.flush();
  std::cerr.flush();
  // The 3 asks for the lowest free descriptor from 3 up, so the copy can't take one of the
  // standard numbers 0 to 2. Close-on-exec keeps child programs from inheriting it and holding the
  // client's stream open.
  const int savedOut = ::fcntl(out, F_DUPFD_CLOEXEC, 3);
  if (savedOut < 0) return std::unexpected(Errno("save standard output"));
  const int savedErr = ::fcntl(err, F_DUPFD_CLOEXEC, 3);
  if (savedErr < 0) {
    ::close(savedOut);
    return std::unexpected(Errno("save standard error"));
  }
  const char* logPath = std::getenv("VANTOREL_LANGUAGE_SERVER_LOG");
  // An empty variable counts as unset and selects /dev/null. A named log file is created when
  // absent, readable and writable by its owner only, and is appended to, so earlier logs survive.
  const int sink = logPath && *logPath ? ::open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)
                                       : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (sink < 0 || ::dup2(sink, out) < 0 || ::dup2(sink, err) < 0) {
    // The message is built before the close calls below, which may overwrite errno.
    support::Error e = Errno("divert the standard streams");
    if (sink >= 0) ::close(sink);
    ::close(savedOut);
    ::close(savedErr);
    return std::unexpected(e);
  }
  ::close(sink);
  // The client may go away first: a write to its closed pipe is an error, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  auto ls = NewVantorelServer(version, fs, std::move(schemas));
  // The saved duplicates come before the diverted originals here; all are plain ints, so the
  // compiler can't catch a swap. The input descriptor is passed on as it is, without a duplicate.
  return std::make_unique<WrappedLanguageServer>(std::move(ls), in, savedOut, savedErr, out, err);
}

support::Result<std::unique_ptr<WrappedLanguageServer>> NewServer(const std::string& version, void*, support::fs::FS* fs) {
  return NewServerOnFds(version, fs, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
}

WrappedLanguageServer::WrappedLanguageServer(std::unique_ptr<server::LanguageServer> ls, int in, int savedOut,
                                             int savedErr, int out, int err)
    : ls_(std::move(ls)), in_(in), savedOut_(savedOut), savedErr_(savedErr), out_(out), err_(err) {}

WrappedLanguageServer::~WrappedLanguageServer() {
  ls_.reset();  // stops the diagnostic worker before the streams come back
  restoreStreams();
}

void WrappedLanguageServer::restoreStreams() {
  if (restored_) return;
  // Set before the work, so a second call returns at once and can't close a descriptor number that
  // has since been reused.
  restored_ = true;
  // Whatever is still buffered belongs to the time of serving and must go to the sink; flushed
  // after the dup2, it would appear on the restored error stream.
  std::fflush(stdout);
  std::fflush(stderr);
  // The protocol's copy of the output was closed with the connection; the error stream's copy
  // goes back so that the command's own last words are seen.
  if (savedErr_ >= 0) {
    (void)::dup2(savedErr_, err_);
    ::close(savedErr_);
    savedErr_ = -1;
  }
}

support::Error WrappedLanguageServer::Run() {
  if (ls_->Server.Log) ls_->Server.Log->Info("reading from stdin, writing to stdout");
  const int protocolOut = savedOut_;
  // Ownership of the descriptor passes to the stream, which closes it; -1 records that this object
  // no longer holds it.
  savedOut_ = -1;
  auto stream = std::make_shared<Stdio>(in_, protocolOut);
  support::Error err = ls_->Server.ServeStream(stream);
  (void)stream->Close();
  // Since the caller is always told of success, the log is the one place where this error shows,
  // and without a logger it is dropped.
  if (err && ls_->Server.Log) ls_->Server.Log->Error(err.Message());
  return {};
}

}  // namespace generator::languageserver
