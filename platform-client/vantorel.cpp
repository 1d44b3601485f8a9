/*
 * Builds the client and carries an operation from its table row to a decoded result. New applies
 * the options to one configuration, lets the SDKInit hook adjust it, and then creates the groups
 * from it. RunOperation works on a copy of that configuration: it prepares the request, sends it
 * through the hooks with or without retries, and decodes the answer as the row declares. Two
 * stream wrappers support it, one guarding a streamed upload against being resent, the other
 * keeping the request's context alive for a streamed answer.
 */
#include "platform-client/vantorel.h"

#include <algorithm>
#include <atomic>

#include "platform-client/pkg/models/sdkerrors/sdkerrors.h"

namespace platform_client {

namespace rf = support::reflect;

// The map is built on the first call, which avoids depending on the order in which globals of
// different files are initialised, as long as no initialiser calls this.
const std::map<std::string, std::string>& ServerList() {
  static const std::map<std::string, std::string> servers{{"prod", kProductionServerURL}};
  return servers;
}

// An explicit ServerURL wins over a server name. An empty name is set to "prod" in the object
// itself, which is why the method is not const. An unknown name gives an empty URL and no error.
std::pair<std::string, std::map<std::string, std::string>> sdkConfiguration::GetServerDetails() {
  if (!ServerURL.empty()) return {ServerURL, {}};
  if (Server.empty()) Server = "prod";
  auto it = ServerList().find(Server);
  return {it == ServerList().end() ? std::string() : it->second, {}};
}

bool KeyMayTravelTo(std::string_view url) {
  if (url.starts_with("https://")) return true;
  return url.starts_with("http://") && support::http::IsLoopbackURL(url);
}

// The option keeps its own copy and assigns from it without moving, so one option can be applied
// to several clients.
SDKOption WithServerURL(std::string serverURL) {
  return [u = std::move(serverURL)](Vantorel& v) { v.sdkConfiguration.ServerURL = u; };
}
SDKOption WithClient(std::shared_ptr<HTTPClient> client) {
  return [c = std::move(client)](Vantorel& v) { v.sdkConfiguration.Client = c; };
}
SDKOption WithSecurity(shared::Security security) {
  return [s = std::move(security)](Vantorel& v) { v.sdkConfiguration.Security = utils::AsSecuritySource(s); };
}
SDKOption WithWorkspaceID(std::string workspaceID) {
  return [id = std::move(workspaceID)](Vantorel& v) { v.sdkConfiguration.Globals.WorkspaceID = id; };
}

// Options run in order, so of two that set the same field the later one wins, and empty ones are
// skipped. The steps after the loop depend on what the options have set.
Vantorel New(std::span<const SDKOption> options) {
  Vantorel v;
  sdkConfiguration& c = v.sdkConfiguration;
  c.Hooks = std::make_shared<hooks::Hooks>();
  // Composed before the options run, so an option can still replace it.
  c.UserAgent = "vantorel-sdk/" + c.Language + " " + c.SDKVersion + " " + c.GenVersion + " " + c.OpenAPIDocVersion +
                " " + kModulePath;
  for (const SDKOption& o : options) {
    if (o) o(v);
  }
  // The hook below is handed the client, so a default must be in place by then.
  if (!c.Client) c.Client = utils::NewDefaultHTTPClient(kDefaultExchangeTimeout);
  std::string url = c.GetServerDetails().first;
  auto [newURL, client] = c.Hooks->SDKInit(url, c.Client);
  c.Client = client;
  // The URL is stored only if the hook changed it. Otherwise ServerURL stays empty when only a
  // server name was chosen, and that name goes on deciding.
  if (newURL != url) c.ServerURL = newURL;
  // The groups come last, so the configuration they are given already has the hook's URL and
  // client.
  v.Artifacts = std::make_shared<platform_client::Artifacts>(c);
  v.Auth = std::make_shared<platform_client::Auth>(c);
  v.CodeSamples = std::make_shared<platform_client::CodeSamples>(c);
  v.Github = std::make_shared<platform_client::Github>(c);
  v.Organizations = std::make_shared<platform_client::Organizations>(c);
  v.PublishingTokens = std::make_shared<platform_client::PublishingTokens>(c);
  v.Reports = std::make_shared<platform_client::Reports>(c);
  v.SchemaStore = std::make_shared<platform_client::SchemaStore>(c);
  v.ShortURLs = std::make_shared<platform_client::ShortURLs>(c);
  v.Subscriptions = std::make_shared<platform_client::Subscriptions>(c);
  v.Suggest = std::make_shared<platform_client::Suggest>(c);
  v.Workspaces = std::make_shared<platform_client::Workspaces>(c);
  v.Events = std::make_shared<platform_client::Events>(c);
  return v;
}

namespace {

// Matches a declared status against a received one. With "4XX" only the first digit counts: 404 /
// 100 is 4, and '4' - '0' is 4. Without an X in second place the text must be equal, so "200"
// meets 200 alone.
bool StatusMeets(const std::string& declared, int status) {
  if (declared.size() == 3 && (declared[1] == 'X' || declared[1] == 'x')) return status / 100 == declared[0] - '0';
  return declared == std::to_string(status);
}

support::Error SendError(const support::Error& cause) { return support::Errorf("error sending request: %w", cause); }

// A streamed request body that remembers whether a send has begun reading it: such a body
// cannot be sent again, since part of it is gone.
class OnceBody final : public support::http::BodyReader {
 public:
  explicit OnceBody(std::shared_ptr<support::http::BodyReader> inner) : inner_(std::move(inner)) {}
  support::Result<std::size_t> Read(char* out, std::size_t size) override {
    // Set before the read, so even a read that fails or returns nothing counts as started.
    started_.store(true);
    return inner_->Read(out, size);
  }
  void Close() override { inner_->Close(); }
  bool Started() const { return started_.load(); }

 private:
  std::shared_ptr<support::http::BodyReader> inner_;
  // Atomic, because the client may read the body on another thread than the one asking Started.
  std::atomic<bool> started_{false};
};

// An answer body handed to the caller unread, with the context its request is bound to:
// closing or dropping the stream releases that context.
class HeldStream final : public support::http::BodyReader {
 public:
  HeldStream(std::shared_ptr<support::http::BodyReader> inner, support::CancelFunc release)
      : inner_(std::move(inner)), release_(std::move(release)) {}
  // Repeats what Close does, so after an explicit Close both the inner Close and the release run a
  // second time and have to tolerate that.
  ~HeldStream() override {
    if (inner_) inner_->Close();
    release_();
  }
  support::Result<std::size_t> Read(char* out, std::size_t size) override {
    // An answer without a body reads as zero bytes.
    return inner_ ? inner_->Read(out, size) : support::Result<std::size_t>(0);
  }
  void Close() override {
    if (inner_) inner_->Close();
    release_();
  }

 private:
  std::shared_ptr<support::http::BodyReader> inner_;
  support::CancelFunc release_;
};

}  // namespace

// The numbered steps run in this order, and a failure in one returns before the next. The request
// and globals are only referenced, so they must outlive the call. target(i) gives the place to
// decode the answer declared at index i, and is called only for a JSON model.
support::Result<CallResult> RunOperation(const sdkConfiguration& cfg, const support::Context& callerCtx,
                                         const OperationDescriptor& op, rf::AnyRef request, rf::AnyRef globals,
                                         const std::function<rf::AnyRef(std::size_t)>& target,
                                         std::span<const operations::Option> options) {
  // 2. options
  operations::Options o;
  static constexpr std::string_view kSupported[] = {operations::SupportedOptionRetries,
                                                    operations::SupportedOptionTimeout};
  for (const auto& opt : options) {
    // An option may refuse itself by checking the list of supported ones; the first refusal ends
    // the call before anything is built.
    if (support::Error err = opt(o, kSupported)) return std::unexpected(support::Errorf("error applying option: %w", err));
  }
  // 3. base URL
  sdkConfiguration config = cfg;
  // A URL given for this call wins over the configuration. GetServerDetails may write the server
  // name, which needs the copy because cfg is const.
  std::string baseURL = o.ServerURL ? *o.ServerURL : config.GetServerDetails().first;
  // 4. URL
  support::Result<std::string> url = op.PathTemplate.find('{') != std::string::npos
                                         ? utils::GenerateURL(callerCtx, baseURL, op.PathTemplate, request, globals)
                                         : utils::JoinURLPath(baseURL, op.PathTemplate);
  if (!url) return std::unexpected(support::Errorf("error generating URL: %w", url.error()));
  // 5. hook context
  hooks::HookContext hookCtx{.BaseURL = baseURL,
                             .Context = callerCtx,
                             .OperationID = op.OperationID,
                             .OAuth2Scopes = {},
                             .SecuritySource = op.Secured && config.Security ? &*config.Security : nullptr};
  // 6. body
  utils::SerializedBody body;
  if (op.HasBody) {
    auto b = utils::SerializeRequestBody(callerCtx, request, false, op.BodyOptional, op.BodyField, op.BodyMethod, op.BodyTag);
    if (!b) return std::unexpected(b.error());
    body = std::move(*b);
  }
  // 7. deadline. An operation that may hand its answer over as a stream binds the request to
  // a context of its own, which the time-out cancels only until the call returns; a stream
  // handed over keeps that context alive until it is closed or dropped.
  support::Context ctx = callerCtx;
  // Without a stream or a time-out this stays default-constructed, as timeoutCancel does, and
  // Release still calls both; it relies on such a call doing nothing.
  support::CancelFunc cancel;
  std::optional<std::chrono::milliseconds> timeout = o.Timeout ? o.Timeout : config.Timeout;
  // Decided from the declared answers, because the context has to be chosen before it is known
  // which answer will come.
  const bool streams = std::ranges::any_of(op.Responses, [](const DeclaredResponse& r) {
    return std::ranges::any_of(r.Contents, [](const DeclaredContent& c) { return c.Decode == Decoding::Stream; });
  });
  support::Context timeoutCtx;
  support::CancelFunc timeoutCancel;
  support::Registration timeoutWatch;
  if (streams) {
    std::tie(ctx, cancel) = support::WithCancel(callerCtx);
    if (timeout) {
      std::tie(timeoutCtx, timeoutCancel) = support::WithTimeout(callerCtx, *timeout);
      // When the time-out ends, its error becomes the reason for cancelling the request. The
      // lambda holds copies, so it does not depend on this stack frame.
      timeoutWatch = support::AfterFunc(timeoutCtx, [c = cancel, t = timeoutCtx] { c(t.Err()); });
    }
  } else if (timeout) {
    std::tie(ctx, cancel) = support::WithTimeout(callerCtx, *timeout);
  }
  bool handedOver = false;  // the request's context now belongs to a stream
  // Holds references, not copies, so at whichever return the function ends it sees the current
  // value of handedOver. It is declared after the objects it refers to and is therefore destroyed
  // before them.
  struct Release {
    support::CancelFunc& c;
    support::CancelFunc& t;
    support::Registration& w;
    bool& keep;
    ~Release() {
      // The watch must stop first: cancelling the time-out's context would otherwise trigger it
      // and cancel the request's context, even one now owned by a stream.
      w.Stop();
      t();
      if (!keep) c();
    }
  } release{cancel, timeoutCancel, timeoutWatch, handedOver};
  // 8. request
  utils::Request req;
  req.Context = ctx;
  req.Method = op.Method;
  req.URL = utils::EscapeURLPath(*url);
  req.Body = body.Bytes;
  // The wrapper is shared between the request and the retry code, which asks it whether an earlier
  // attempt has read from the stream.
  std::shared_ptr<OnceBody> streamed = body.Stream ? std::make_shared<OnceBody>(body.Stream) : nullptr;
  req.BodyStream = streamed;
  req.ContentLength = body.Length;
  // 9. headers
  req.Header.Set("Accept", op.Accept);
  req.Header.Set("User-Agent", config.UserAgent);
  if (!body.ContentType.empty()) req.Header.Set("Content-Type", body.ContentType);
  // 10. query and header parameters
  if (op.HasQuery) {
    if (support::Error err = utils::PopulateQueryParams(ctx, req, request, globals)) {
      return std::unexpected(support::Errorf("error populating query params: %w", err));
    }
  }
  // Header parameters get an empty reference in place of the globals, unlike the URL and the
  // query.
  if (op.HasHeaders) utils::PopulateHeaders(ctx, req, request, rf::AnyRef());
  // 11. security; a credential goes nowhere but to https or a loopback address
  if (op.Secured && config.Security) {
    if (support::Error err = utils::PopulateSecurity(ctx, req, &*config.Security)) return std::unexpected(err);
    // Looks at the headers actually set, so a request to which security added none of these may
    // still go to a plain http address.
    const bool carriesCredential = req.Header.Has("X-Api-Key") || req.Header.Has("Authorization") ||
                                   req.Header.Has("X-Workspace-Identifier");
    if (carriesCredential && !KeyMayTravelTo(req.URL)) {
      return std::unexpected(support::Errorf(
          "refusing to send the API key to %s: only an https address or a loopback address may receive it", baseURL));
    }
  }
  // 12. extra headers
  if (o.SetHeaders) {
    // Set replaces, so a caller's header wins over the Accept, User-Agent or Content-Type set
    // above.
    for (const auto& [k, v] : *o.SetHeaders) req.Header.Set(k, v);
  }
  // 13. retry configuration
  std::optional<retry::Config> retryConfig = o.Retries ? o.Retries : (config.RetryConfig ? config.RetryConfig : op.BuiltInRetry);
  static const hooks::Hooks kNoHooks;
  const hooks::Hooks& hooks = config.Hooks ? *config.Hooks : kNoHooks;
  // New has already set a client; this covers a configuration that came without one. It fills the
  // local copy only, so the next call makes its own.
  if (!config.Client) config.Client = utils::NewDefaultHTTPClient(kDefaultExchangeTimeout);
  HTTPClient& client = *config.Client;

  // Used on the path without retries. It reads req by reference when called, and turns a null
  // response into an error so that callers can dereference the result.
  auto sendOnce = [&]() -> support::Result<utils::ResponsePtr> {
    auto res = client.Do(req);
    if (!res) return std::unexpected(SendError(res.error()));
    if (!*res) return std::unexpected(support::New("error sending request: no response"));
    return *res;
  };

  utils::ResponsePtr httpRes;
  if (retryConfig) {
    // 14. with retries
    std::string lastOutcome;
    auto result = utils::Retry(ctx, *retryConfig, op.RetryCodes, [&]() -> support::Result<utils::ResponsePtr> {
      // Checked before the hooks run. After a 503 to a half-read upload, the second attempt stops
      // here with "cannot retry after status 503", and marking the error permanent ends the
      // retrying.
      if (streamed && streamed->Started()) {
        return std::unexpected(retry::Permanent(support::Errorf(
            "error sending request: cannot retry after %s: the request body is a stream the earlier attempt has "
            "already read",
            lastOutcome)));
      }
      // Each attempt is prepared from req and the outcome is not stored back there, unlike on the
      // path without retries.
      auto [prepared, hookErr] = hooks.BeforeRequest(hookCtx, req);
      if (hookErr) {
        // A hook may classify its own error; one that is not classified is made permanent, so it
        // is not retried.
        if (support::As<retry::PermanentError>(hookErr) || support::As<retry::TemporaryError>(hookErr)) {
          return std::unexpected(hookErr);
        }
        return std::unexpected(retry::Permanent(hookErr));
      }
      auto res = client.Do(prepared);
      if (!res || !*res) {
        support::Error err = !res ? SendError(res.error()) : support::New("error sending request: no response");
        lastOutcome = err.Message();
        // The hook can replace the error with another or with a response. Having no answer is not
        // marked permanent here, which leaves the decision to Retry.
        auto [r, e] = hooks.AfterError(hookCtx, nullptr, err);
        if (e) return std::unexpected(e);
        if (r) lastOutcome = "status " + std::to_string(r->StatusCode);
        return r;
      }
      lastOutcome = "status " + std::to_string((*res)->StatusCode);
      return *res;
    });
    if (!result) return std::unexpected(result.error());
    // Whatever status Retry hands back goes through AfterSuccess here; the other path sends 4XX
    // and 5XX to AfterError.
    auto [r, e] = hooks.AfterSuccess(hookCtx, *result);
    if (e) return std::unexpected(e);
    httpRes = r;
  } else {
    // 15. without retries
    auto [prepared, hookErr] = hooks.BeforeRequest(hookCtx, req);
    if (hookErr) return std::unexpected(hookErr);
    // sendOnce captured req by reference, so the prepared request must be stored there to be the
    // one sent.
    req = std::move(prepared);
    auto res = sendOnce();
    if (!res) {
      auto [r, e] = hooks.AfterError(hookCtx, nullptr, res.error());
      if (e) return std::unexpected(e);
      if (!r) return std::unexpected(res.error());
      httpRes = r;
    } else if (utils::MatchStatusCodes({"4XX", "5XX"}, (*res)->StatusCode)) {
      auto [r, e] = hooks.AfterError(hookCtx, *res, support::Error());
      if (e) return std::unexpected(e);
      // If the hook returns nothing, the original error answer is kept and decoded below like any
      // other.
      httpRes = r ? r : *res;
    } else {
      auto [r, e] = hooks.AfterSuccess(hookCtx, *res);
      if (e) return std::unexpected(e);
      httpRes = r;
    }
  }
  if (!httpRes) {
    // A hook left neither a response nor an error.
    return std::unexpected(support::New("error sending request: no response"));
  }

  // 16. the response record
  CallResult out;
  out.StatusCode = httpRes->StatusCode;
  out.ContentType = httpRes->Header.Get("Content-Type");
  out.RawResponse = httpRes;
  // 17. decoding
  auto sdkError = [&](std::string message) -> support::Error {
    // A body that cannot be read gives the read error in place of the SDKError.
    auto raw = utils::ConsumeRawBody(*httpRes);
    if (!raw) return raw.error();
    return sdkerrors::NewSDKError(std::move(message), httpRes->StatusCode, *raw, httpRes);
  };
  // The first entry whose status matches decides, and later ones are not tried. An exact "404"
  // must therefore stand before "4XX" in the table.
  for (std::size_t i = 0; i < op.Responses.size(); ++i) {
    const DeclaredResponse& declared = op.Responses[i];
    if (!StatusMeets(declared.Status, httpRes->StatusCode)) continue;
    out.Matched = static_cast<int>(i);
    if (declared.Contents.empty()) {
      // A status declared without content is an error if it begins with 4 or 5. Otherwise, as with
      // a 204, the record is complete without reading the body.
      bool error = declared.Status[0] == '4' || declared.Status[0] == '5';
      if (error) return std::unexpected(sdkError(declared.Message));
      return out;
    }
    for (const DeclaredContent& content : declared.Contents) {
      // Tried in table order; if no type matches, the loop ends in the "unknown content-type
      // received" error.
      if (!utils::MatchContentType(out.ContentType, content.ContentType)) continue;
      out.Decoded = content.Decode;
      switch (content.Decode) {
        case Decoding::None: return out;
        case Decoding::Stream:
          // Stop the time-out first: past this point only the caller's context and the
          // stream's own end bound the reading.
          timeoutWatch.Stop();
          // The time-out may have fired just before it was stopped. The context is then already
          // cancelled, and the stream would be dead on arrival, so the cause is returned instead.
          if (ctx.Done()) return std::unexpected(SendError(ctx.Cause()));
          out.Stream = std::make_shared<HeldStream>(httpRes->Body, cancel);
          // From here the stream owns the cancel function; without this flag Release would cancel
          // the context on return and cut the reading short.
          handedOver = true;
          return out;
        case Decoding::Text: {
          auto raw = utils::ConsumeRawBody(*httpRes);
          if (!raw) return std::unexpected(raw.error());
          out.Text = *raw;
          return out;
        }
        case Decoding::JSONModel: {
          auto raw = utils::ConsumeRawBody(*httpRes);
          if (!raw) return std::unexpected(raw.error());
          auto reader = support::http::StringReader(*raw);
          // The index picks the destination, so an operation can declare different records for
          // different statuses.
          if (support::Error err = utils::UnmarshalJsonFromResponseBody(*reader, target(i), nullptr)) {
            return std::unexpected(err);
          }
          return out;
        }
        case Decoding::ErrorModel: {
          auto raw = utils::ConsumeRawBody(*httpRes);
          if (!raw) return std::unexpected(raw.error());
          sdkerrors::Error record;
          auto reader = support::http::StringReader(*raw);
          if (support::Error err = utils::UnmarshalJsonFromResponseBody(*reader, rf::AnyRef::Of(record), nullptr)) {
            return std::unexpected(err);
          }
          // Decoding worked, but the record describes a failure, so it is returned as the error
          // and not as a result.
          return std::unexpected(sdkerrors::AsError(std::move(record)));
        }
        case Decoding::SDKErrorMessage: return std::unexpected(sdkError(content.Message));
      }
    }
    return std::unexpected(sdkError(support::Sprintf("unknown content-type received: %s", out.ContentType)));
  }
  // Reached only when no declared status matches the one received.
  return std::unexpected(sdkError("unknown status code returned"));
}

}  // namespace platform_client
