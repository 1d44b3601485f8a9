// The client over libcurl's easy interface: one handle per exchange.
#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

#include "support/http/http.h"

namespace support::http {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};

// What the callbacks fill in while the exchange runs.
struct Exchange {
  CURL* handle = nullptr;
  const Request* request = nullptr;
  Response response{};
  Error sinkError{};
  bool streaming = false;
  bool decided = false;  // whether `streaming` was settled for the final response
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or an interim 1xx answer): forget the last one's.
    ex->response.Header = Headers();
    ex->decided = false;
    return size * count;
  }
  if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    ex->response.Header.Add(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view chunk(data, size * count);
  if (!ex->decided) {
    long code = 0;
    curl_easy_getinfo(ex->handle, CURLINFO_RESPONSE_CODE, &code);
    ex->streaming = ex->request->BodySink && code >= 200 && code < 300;
    ex->decided = true;
  }
  if (!ex->streaming) {
    ex->response.Body.append(chunk);
    return chunk.size();
  }
  if (Error err = ex->request->BodySink(chunk)) {
    ex->sinkError = err;
    return CURL_WRITEFUNC_ERROR;
  }
  return chunk.size();
}

Error Transport(const Request& req, std::string reason, bool timedOut) {
  TransportError t{.Method = req.Method, .URL = req.URL, .Reason = std::move(reason), .TimedOut = timedOut};
  return Typed(std::move(t));
}

}  // namespace

Result<Response> Client::Do(const Request& req) const {
  GlobalInit();
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return std::unexpected(Transport(req, "cannot create a transfer", false));
  CURL* h = handle.get();
  Exchange ex{.handle = h, .request = &req};
  char errbuf[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(h, CURLOPT_URL, req.URL.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  const char* protocols = opts_.HTTPSOnly ? "https" : "http,https";
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(opts_.MaxRedirects));
  // Credentials and "Authorization" stay with the origin of the first request.
  curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!opts_.CABundlePEM.empty()) {
    curl_blob blob{.data = const_cast<char*>(opts_.CABundlePEM.data()),
                   .len = opts_.CABundlePEM.size(),
                   .flags = CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  if (opts_.Timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(opts_.Timeout.count()));
  if (!opts_.UserAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, opts_.UserAgent.c_str());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);

  if (req.Method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (req.Method != "GET" || !req.Body.empty()) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.Method.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.Body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.Body.size()));
  }

  curl_slist* raw = nullptr;
  auto append = [&](const std::string& line) {
    if (curl_slist* next = curl_slist_append(raw, line.c_str())) raw = next;
  };
  for (const auto& [name, value] : req.Header.Fields()) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  // libcurl adds "Expect: 100-continue" to larger bodies; servers need not support it.
  if (!req.Header.Has("Expect")) append("Expect:");
  std::unique_ptr<curl_slist, ListDeleter> list(raw);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, raw);

  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    if (ex.sinkError) return std::unexpected(ex.sinkError);
    std::string reason = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    return std::unexpected(Transport(req, std::move(reason), rc == CURLE_OPERATION_TIMEDOUT));
  }
  long code = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  ex.response.StatusCode = static_cast<int>(code);
  ex.response.Status = StatusLine(ex.response.StatusCode);
  char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  ex.response.URL = effective != nullptr ? effective : req.URL;
  return std::move(ex.response);
}

}  // namespace support::http
