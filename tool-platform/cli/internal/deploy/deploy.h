// The deploy configuration (`mirl.deploy.json`, or the same keys in YAML or TOML by the file's
// extension): the sources a push sends to the tool platform, each an OpenAPI document or a
// function archive in a local file or behind an http or https address.
//
//   auto cfg = deploy::NewConfig(*file, "/srv/app/mirl.deploy.json");   // checked, locations resolved
//   for (const auto& s : cfg->Sources) {
//     auto up = deploy::Upload(ctx, assets, {.APIKey = key, .ProjectSlug = "web",
//                                            .SourceReader = deploy::NewSourceReader(s)});
//   }
//
// Reading a source: a local file is streamed from disk with its size declared; the upload fails
// if the file changes size while it is sent. An address (scheme http or https, in any letter
// case) is fetched through the process's retrying client (at most 4 attempts, waits of 1, 2
// and 4 s or what a 429/503 answer's Retry-After asks, 30 s for the whole read) and held in
// memory, at most 10 MiB.
//
// Thread-safety: values and pure functions; the retrying client may be shared by threads.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/fs/fs.h"
#include "support/http/http.h"
#include "support/http/retry.h"
#include "tool-platform/cli/internal/api/assets.h"

namespace tool_platform::cli::deploy {

using SourceType = std::string;
inline constexpr std::string_view SourceTypeOpenAPIv3 = "openapiv3";
inline constexpr std::string_view SourceTypeFunction = "function";
inline constexpr std::array<std::string_view, 2> kAllowedSourceTypes{SourceTypeOpenAPIv3, SourceTypeFunction};
inline constexpr std::array<std::string_view, 1> kSchemaVersions{"1.0.0"};
inline constexpr std::array<std::string_view, 2> kURLSchemes{"http", "https"};
inline constexpr std::int64_t kMaxRemoteSourceBytes = 10485760;
inline constexpr auto kRemoteReadTimeout = std::chrono::seconds(30);
// The largest configuration file read.
inline constexpr std::int64_t kMaxConfigBytes = std::int64_t{16} << 20;

struct Source {
  SourceType Type{};
  std::string Location{};
  std::string Name{};
  std::string Slug{};
  std::string Runtime{};  // required for functions; left out of a written file when empty

  support::Error Validate() const;
};

struct Config {
  std::string SchemaVersion{};
  std::string Type{};
  std::vector<Source> Sources{};

  support::Error Validate() const;
};

// Reads the whole stream and parses it by the path's extension (".json", ".yaml", ".yml",
// ".toml", any letter case), checks it and resolves relative locations against the path's
// folder.
support::Result<Config> NewConfig(support::fs::File& file, std::string_view path);
// The same from the file's bytes.
support::Result<Config> ParseConfig(std::string_view content, std::string_view path);
// The first JSON value of a text as a configuration, unchecked (text after it is ignored).
support::Result<Config> DecodeFirstJSONValue(std::string_view text);
// The written form: two-space indented JSON, <, > and & escaped, "runtime" left out when
// empty, a line end after the closing brace.
support::Result<std::string> EncodeConfigJSON(const Config& cfg);
// The lower-cased text from the last dot of the path's last element ("" without a dot).
std::string Extension(std::string_view path);
// True when the location parses as a URL whose scheme is http or https (any letter case).
bool IsURL(std::string_view location);

// The retrying HTTP client of remote sources. Its log lines go to `Log` (standard error with
// the local date and time in front, by default).
struct RetryOptions {
  int MaxRetries = 3;
  std::chrono::nanoseconds MinWait = std::chrono::seconds(1);
  std::chrono::nanoseconds MaxWait = std::chrono::seconds(5);
  std::chrono::milliseconds AttemptTimeout = std::chrono::seconds(30);
  support::http::RetryClock Clock{};
  std::function<void(std::string_view line)> Log{};
};
class RetryHTTPClient {
 public:
  explicit RetryHTTPClient(RetryOptions options = {});
  // Sends until an answer that is not retried or the attempts are used up; the answer's body
  // is handed on as a stream.
  support::Result<support::http::Response> Do(const support::Context& ctx, support::http::Request request) const;

 private:
  RetryOptions opts_;
  support::http::Client client_;
};
// The process's client, made on first use.
const RetryHTTPClient& SharedRetryHTTPClient();

struct Content {
  std::shared_ptr<support::http::BodyReader> Stream{};
  std::int64_t Length = 0;
};

class SourceReader {
 public:
  SourceReader() = default;
  explicit SourceReader(Source source, const RetryHTTPClient* client = nullptr)
      : source_(std::move(source)), client_(client) {}
  support::Result<Content> Read(const support::Context& ctx) const;
  std::string GetContentType() const;
  const deploy::Source& GetSource() const { return source_; }

 private:
  Source source_;
  const RetryHTTPClient* client_ = nullptr;
};
SourceReader NewSourceReader(Source source);

struct UploadRequest {
  std::string APIKey{};
  std::string ProjectSlug{};
  deploy::SourceReader SourceReader{};
};
struct UploadResponse {
  std::string AssetID{};
  std::string Name{};
  std::string Slug{};
  std::string Runtime{};
};
support::Result<UploadResponse> Upload(const support::Context& ctx, const api::AssetsClient& assets,
                                       const UploadRequest& request);

// A stream over an open file descriptor of `size` bytes that fails when the file ends early or
// holds more than that. It owns and closes the descriptor.
std::shared_ptr<support::http::BodyReader> NewFixedSizeFileReader(int fd, std::int64_t size, std::string path);

}  // namespace tool_platform::cli::deploy
