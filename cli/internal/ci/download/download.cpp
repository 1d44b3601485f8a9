/*
 * Fetches one URL into a file, so that the output path changes just when the whole download has
 * succeeded. DownloadFile checks the URL and credentials first, then streams the body through a
 * sink into a PartFile, looks at the client's error and the status, and commits last. A return
 * before the commit leaves the cleanup to PartFile's destructor. For a URL that parses, DisplayURL
 * gives the form that messages show, without user information or query values.
 */
#include "cli/internal/ci/download/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/download/download.h"
#include "support/format.h"
#include "support/http/http.h"
#include "support/url/url.h"

namespace cli::ci::download {

namespace http = support::http;

namespace {

support::Error Errno(std::string_view what, const std::string& path) {
  return support::New(support::Sprintf("%s %s: %s", what, path, std::string(std::strerror(errno))));
}

// The body's destination: a temporary file beside the output, created on the first chunk.
class PartFile {
 public:
  explicit PartFile(std::string output) : output_(std::move(output)), part_(output_ + ".download") {}
  ~PartFile() {
    Close();
    // Without a commit the temporary file goes, whichever step failed; if none was created, the
    // failed unlink is ignored.
    if (!done_) ::unlink(part_.c_str());
  }
  support::Error Open() {
    if (fd_ >= 0) return {};
    fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return Errno("open", part_);
    return {};
  }
  support::Error Write(std::string_view chunk) {
    while (!chunk.empty()) {
      const ssize_t n = ::write(fd_, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Errno("write", part_);
      // A write may take fewer bytes than asked: 3 of 10 leaves 7 for the next round.
      chunk.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }
  support::Error Commit() {
    if (support::Error err = Open()) return err;  // an empty body is an empty file
    // The descriptor is given up before close, so the destructor cannot close the same number
    // again if close fails.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return Errno("close", part_);
    // Both names are in the same folder, so the rename replaces an earlier output in one step, and
    // that output stays as it was until here.
    if (::rename(part_.c_str(), output_.c_str()) != 0) return Errno("rename", part_);
    done_ = true;
    return {};
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }
  // The order matters: `part_` is built from `output_`, after the parameter has been moved from.
  std::string output_, part_;
  int fd_ = -1;
  bool done_ = false;
};

}  // namespace

std::string DisplayURL(std::string_view url) {
  auto parsed = support::url::Parse(url);
  if (!parsed) return std::string(url.substr(0, url.find('?')));
  parsed->HasUserInfo = false;
  parsed->UserInfo.clear();
  return http::RedactQueryValues(parsed->String());
}

support::Error DownloadFile(const std::string& url, const std::string& outputPath, const std::string& headerName,
                            const std::string& token, const Settings& settings) {
  auto parsed = support::url::Parse(url);
  if (!parsed) return support::Errorf("failed to create request: %w", support::New(DisplayURL(url) + ": not a URL"));
  if (parsed->Scheme != "http" && parsed->Scheme != "https") {
    return support::Errorf("failed to create request: %w",
                           support::New(support::Sprintf("unsupported protocol scheme %q", parsed->Scheme)));
  }
  http::Request req{.Method = "GET", .URL = url};
  if (!headerName.empty()) {
    if (token.empty()) return support::New("token required for header");
    const std::string name = core::download::CanonicalHeaderKey(headerName);
    req.Header.Set(name, token);
    // Marks the header as a credential so that the client does not send it on to another origin
    // after a redirect.
    req.CredentialHeaders.push_back(name);
  }
  PartFile file(outputPath);
  support::Error sinkErr;
  req.MaxSinkBytes = settings.MaxBytes;
  req.BodySink = [&](std::string_view chunk) -> support::Error {
    if (support::Error err = file.Open()) {
      sinkErr = support::Errorf("failed to create file for download: %w", err);
      return sinkErr;
    }
    if (support::Error err = file.Write(chunk)) {
      sinkErr = support::Errorf("failed to copy file to location: %w", err);
      return sinkErr;
    }
    return {};
  };

  http::Client client(http::ClientOptions{.CABundlePEM = settings.CABundlePEM});
  auto res = client.Do(req);
  // Tested before `res`, so that a local file error keeps its own text and is not reported as a
  // failed transfer.
  if (sinkErr) return sinkErr;
  if (!res) {
    if (support::Is(res.error(), http::ErrBodyTooLarge)) {
      return support::Errorf("failed to copy file to location: %w",
                             support::New(support::Sprintf("the download is larger than %d bytes", settings.MaxBytes)));
    }
    if (const auto* transport = support::As<http::TransportError>(res.error())) {
      return support::Errorf("failed to download file: %w",
                             support::New(support::Sprintf("Get %q: %s", DisplayURL(url), transport->Reason)));
    }
    return support::Errorf("failed to download file: %w", res.error());
  }
  if (res->StatusCode == 204 || res->StatusCode == 404) return support::New("file not found");
  if (res->StatusCode == 401) {
    return support::New(
        "unauthorized, please ensure auth_header and auth_token inputs are set correctly and a valid token has been "
        "provided");
  }
  // Integer division: 206 gives 2 and passes, 302 gives 3 and fails. The temporary file has not
  // been renamed yet, so the body of a refused answer does not reach the output path.
  if (res->StatusCode / 100 != 2) return support::Errorf("failed to download file: %s", res->Status);
  if (support::Error err = file.Commit()) return support::Errorf("failed to create file for download: %w", err);
  return {};
}

}  // namespace cli::ci::download
