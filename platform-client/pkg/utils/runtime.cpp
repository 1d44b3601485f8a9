// Security, retries, response matching and the default HTTP client.
#include <charconv>
#include <cmath>
#include <mutex>
#include <random>

#include "platform-client/pkg/utils/utils.h"
#include "support/datetime/datetime.h"
#include "support/text/base64.h"
#include "support/text/strings.h"

namespace platform_client::utils {

// ---- security ----
namespace {

// Gathers credentials before the request is touched, so a scheme that fails midway leaves the
// request unchanged. As these are maps, a later value under the same name replaces an earlier one.
struct Pending {
  std::map<std::string, std::string> headers;
  std::map<std::string, std::string> query;
};

// The test ignores case but needs the trailing space: "bEaReR abc" passes unchanged, while a bare
// "bearer" counts as a token and becomes "Bearer bearer".
std::string prefixBearer(const std::string& text) {
  return support::text::HasPrefixFold(text, "bearer ") ? text : "Bearer " + text;
}

// `scheme` decides where the credential goes and `field` gives the name it is sent under. A scheme
// whose value is a single text passes the same tag for both.
support::Error parseSecuritySchemeValue(Pending& p, const securityTag& scheme, const securityTag& field,
                                        rf::AnyRef value) {
  std::string text = valToString(value);
  const std::string& t = scheme.Type;
  const std::string& s = scheme.SubType;
  if (t == "apiKey" && s == "header") p.headers[field.Name] = text;
  else if (t == "apiKey" && s == "query") p.query[field.Name] = text;
  else if (t == "apiKey" && s == "cookie") p.headers["Cookie"] = field.Name + "=" + text;
  else if (t == "oauth2" && s == "client_credentials") {
  } else if (t == "oauth2" || t == "openIdConnect" || (t == "http" && s == "bearer")) {
    // oauth2 gets here only when its subtype is not client_credentials; that case and http custom
    // succeed without adding anything.
    p.headers[field.Name] = prefixBearer(text);
  } else if (t == "http" && s == "custom") {
  } else {
    // A type with no branch above, such as mutualTLS, fails the whole PopulateSecurity call.
    return support::New("not supported");
  }
  return {};
}

// Finds the two parts by their tag names, not their member names; one that is missing stays empty.
// "ann" and "pw:1" are encoded as "ann:pw:1", which works because receivers split at the first
// colon.
support::Error handleBasicAuthScheme(Pending& p, rf::AnyRef record) {
  std::string user, password;
  for (const rf::FieldInfo& f : record.Type().Fields()) {
    const auto& tag = SecurityTagOf(f);
    if (!tag) return tag.error();
    if (!*tag) continue;
    if ((*tag)->Name == "username") user = valToString(record.Field(f.Index()));
    if ((*tag)->Name == "password") password = valToString(record.Field(f.Index()));
  }
  p.headers["Authorization"] = "Basic " + support::text::EncodeBase64(user + ":" + password);
  return {};
}

// An absent value adds nothing. A single value goes out under the scheme's own tag, while a record
// is unpacked: each field keeps its own name but takes its placement from the scheme.
support::Error parseSecurityScheme(Pending& p, const securityTag& scheme, rf::AnyRef value) {
  rf::AnyRef v = Follow(value);
  if (!v.Valid()) return {};
  // Some record types count as one plain value; they are sent as text rather than unpacked.
  if (v.Kind() != rf::Kind::Record || IsPlainValue(v.Type())) return parseSecuritySchemeValue(p, scheme, scheme, v);
  if (scheme.Type == "http" && scheme.SubType == "basic") return handleBasicAuthScheme(p, v);
  if (scheme.Type == "http" && scheme.SubType == "custom") return {};
  for (const rf::FieldInfo& f : v.Type().Fields()) {
    rf::AnyRef fv = v.Field(f.Index());
    if (isNil(fv)) continue;
    const auto& tag = SecurityTagOf(f);
    if (!tag) return tag.error();
    if (!*tag || (*tag)->Name.empty()) break;
    if (support::Error err = parseSecuritySchemeValue(p, scheme, **tag, fv)) return err;
  }
  return {};
}

}  // namespace

// A null or empty source, or one that yields no value, returns before the URL is re-encoded.
// Otherwise the tagged fields are collected in declaration order and applied together at the end.
support::Error PopulateSecurity(const support::Context& ctx, Request& req, const SecuritySource* source) {
  if (source == nullptr || !*source) return {};
  auto security = (*source)(ctx);
  if (!security) return security.error();
  rf::AnyRef v = Follow(security->Ref());
  if (!v.Valid()) return {};
  Pending p;
  if (v.Kind() == rf::Kind::Record) {
    for (const rf::FieldInfo& f : v.Type().Fields()) {
      rf::AnyRef fv = v.Field(f.Index());
      if (isNil(fv)) continue;
      const auto& tag = SecurityTagOf(f);
      if (!tag) return tag.error();
      if (!*tag) continue;
      const securityTag& st = **tag;
      support::Error err;
      // An option is a nested record that groups several schemes. The inner loop stops at the
      // first error, which is returned below.
      if (st.Option) {
        rf::AnyRef opt = Follow(fv);
        if (opt.Valid() && opt.Kind() == rf::Kind::Record) {
          for (const rf::FieldInfo& inner : opt.Type().Fields()) {
            const auto& it = SecurityTagOf(inner);
            if (!it) return it.error();
            if (*it && (*it)->Scheme) {
              if ((err = parseSecurityScheme(p, **it, opt.Field(inner.Index())))) break;
            }
          }
        }
      } else if (st.Scheme && st.SubType == "basic" && Follow(fv).Kind() != rf::Kind::Record) {
        // When a basic scheme is tagged on a plain text, the username and password are sibling
        // fields of the security record, so the whole record is passed instead of this field.
        err = parseSecurityScheme(p, st, v);
      } else if (st.Scheme) {
        err = parseSecurityScheme(p, st, fv);
      }
      if (err) return err;
    }
  }
  for (const auto& [k, val] : p.headers) req.Header.Add(CanonicalHeaderKey(k), val);
  // A credential joins existing query values of the same name instead of replacing them. The
  // rewrite happens even with no query credential: "b=2&a=1%20" becomes "a=1+&b=2".
  Values query = ParseQuery(QueryOf(req.URL));
  for (const auto& [k, val] : p.query) query[k].push_back(val);
  req.URL = WithQuery(req.URL, EncodeValues(query));
  return {};
}

// ---- retries ----
namespace {

// Guards the replaceable clock and random source. Env() does not lock, so its callers must hold
// this mutex first.
std::mutex g_env_mu;
RetryEnvironment& Env() {
  static RetryEnvironment env;
  return env;
}

// An installed source runs while the lock is held, so it must not call back into anything that
// takes g_env_mu: std::mutex is not recursive.
double Uniform() {
  {
    std::lock_guard lock(g_env_mu);
    if (Env().Uniform) return Env().Uniform();
  }
  // One generator per thread, so the draw itself needs no lock.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng);
}

// Returns a copy, so a running Retry keeps the clock it started with, whereas the random source is
// looked up at each draw.
support::http::RetryClock Clock() {
  std::lock_guard lock(g_env_mu);
  return Env().Clock;
}

}  // namespace

void SetRetryEnvironmentForTest(RetryEnvironment env) {
  std::lock_guard lock(g_env_mu);
  Env() = std::move(env);
}

// `attempt` counts from 0 and the settings are milliseconds. The base is initial × (attempt +
// 1)^exponent, moved by up to 25 % either way. With 100 ms, exponent 1.5 and attempt 3 it is 100 ×
// 4^1.5 = 800 ms, so the result lies between 600 and 1000 ms, if the maximum allows.
std::chrono::nanoseconds nextInterval(const retry::BackoffStrategy& s, int attempt) {
  double interval = static_cast<double>(s.InitialInterval) * 1e6 * std::pow(static_cast<double>(attempt + 1), s.Exponent);
  // The first draw sets the size and the second the sign, so 0.8 followed by 0.2 gives -20 %.
  double jitter = Uniform() * 0.25 * interval;
  if (Uniform() < 0.5) jitter = -jitter;
  interval += jitter;
  if (interval <= 0) interval = static_cast<double>(s.InitialInterval) * 1e6;
  double max = static_cast<double>(s.MaxInterval) * 1e6;
  // The cap comes after the jitter, so the maximum holds for the final wait. It is applied to the
  // double because the power for a late attempt could exceed the int64 range and make the cast
  // undefined.
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(interval, max)));
}

// Retry-After may hold seconds or a date; the current time is needed to turn a date into a delay.
std::chrono::nanoseconds retryIntervalFromResponse(const Response* res) {
  if (res == nullptr) return std::chrono::nanoseconds(0);
  return support::http::RetryAfterDelay(res->Header.Get("Retry-After"), support::datetime::DateTime::Now());
}

// Only timeouts and failures marked temporary qualify; a refused connection with neither flag is
// final.
bool IsRetryableTransportError(const support::Error& err) {
  const auto* t = support::As<support::http::TransportError>(err);
  return t != nullptr && (t->TimedOut || t->Temporary);
}

// `operation` may run several times, so it must be repeatable. Without the "backoff" strategy and
// its settings it runs exactly once and its result is passed through.
support::Result<ResponsePtr> Retry(const support::Context& ctx, const retry::Config& config,
                                   const std::vector<std::string>& statusCodes,
                                   const std::function<support::Result<ResponsePtr>()>& operation) {
  if (config.Strategy != "backoff" || !config.Backoff) return operation();
  const retry::BackoffStrategy backoff = *config.Backoff;
  ResponsePtr last;
  support::http::RetryPolicy policy{
      .MaxElapsed = std::chrono::milliseconds(backoff.MaxElapsedTime),
      .NextInterval = [&](int n) { return nextInterval(backoff, n); },
      .Clock = Clock()};
  support::Error err = support::http::RetryLoop(ctx, policy, [&]() -> support::Error {
    // Closes the previous body only when another attempt starts, so the response finally returned
    // still has its body open.
    if (last && last->Body) last->Body->Close();
    if (ctx.Done()) return retry::Permanent(ctx.Err());
    auto res = operation();
    if (!res) {
      // An error returned as it is lets the loop try again; Permanent stops it at once.
      if (config.RetryConnectionErrors && IsRetryableTransportError(res.error())) return res.error();
      return retry::Permanent(res.error());
    }
    last = *res;
    if (!last) return support::New("no response");
    if (MatchStatusCodes(statusCodes, last->StatusCode)) {
      // Hands the server's requested wait to the loop: with "Retry-After: 3" the next wait is 3 s
      // instead of the computed interval.
      return support::Typed(retry::TemporaryError{retryIntervalFromResponse(last.get()), "request failed"});
    }
    return {};
  });
  // A TemporaryError here means the time budget ended on a retryable status. The caller then gets
  // that last response as a success and must check its status.
  if (!err || support::As<retry::TemporaryError>(err) != nullptr) {
    if (!last) return std::unexpected(err ? err : support::New("no response"));
    return last;
  }
  return std::unexpected(err);
}

// ---- responses ----

bool MatchStatusCodes(const std::vector<std::string>& codes, int statusCode) {
  // A fully numeric code must be equal; any other code that starts with a digit covers its whole
  // hundred, so "4XX" matches 400 to 499 and "X00" matches nothing.
  for (const std::string& code : codes) {
    int n = 0;
    auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), n);
    // The end check is needed because from_chars reads the 4 of "4XX" and reports success.
    if (!code.empty() && ec == std::errc() && end == code.data() + code.size()) {
      if (n == statusCode) return true;
      continue;
    }
    if (code.empty() || !std::isdigit(static_cast<unsigned char>(code[0]))) continue;
    int d = code[0] - '0';
    if (statusCode >= d * 100 && statusCode <= d * 100 + 99) return true;
  }
  return false;
}

// Exact and full-wildcard matches come before parsing, so even a malformed type can match them.
// After parsing, parameters are gone and the type is in lower case, but the pattern is compared as
// written.
bool MatchContentType(std::string_view contentType, std::string_view pattern) {
  std::string ct = contentType.empty() ? "application/octet-stream" : std::string(contentType);
  if (ct == pattern || pattern == "*" || pattern == "*/*") return true;
  auto mt = ParseMediaType(ct);
  if (!mt) return false;
  if (mt->Type == pattern) return true;
  std::size_t slash = mt->Type.find('/');
  if (slash == std::string::npos || mt->Type.find('/', slash + 1) != std::string::npos) return false;
  std::string type = mt->Type.substr(0, slash), sub = mt->Type.substr(slash + 1);
  return pattern == type + "/*" || pattern == "*/" + sub;
}

// Reads and closes the original body, then puts an in-memory one in its place so that later code
// can read it again. A response without a body gets an empty one.
support::Result<std::string> ConsumeRawBody(Response& res) {
  std::string bytes;
  if (res.Body) {
    auto all = support::http::ReadAll(*res.Body, kMaxBodyBytes);
    if (!all) return std::unexpected(support::Errorf("error reading response body: %w", all.error()));
    bytes = std::move(*all);
    res.Body->Close();
  }
  res.Body = support::http::StringReader(bytes);
  return bytes;
}

// Uses up the body without closing or restoring it, unlike ConsumeRawBody; closing stays with the
// caller.
support::Error UnmarshalJsonFromResponseBody(support::http::BodyReader& body, rf::AnyRef target,
                                             const rf::Annotations* annotations) {
  auto all = support::http::ReadAll(body, kMaxBodyBytes);
  if (!all) return support::Errorf("error reading response body: %w", all.error());
  if (support::Error err = UnmarshalJSON(*all, target, annotations, true, false)) {
    return support::Errorf("error unmarshalling json response body: %w", err);
  }
  return {};
}

// ---- the default client ----
namespace {

class DefaultClient final : public HTTPClient {
 public:
  DefaultClient(std::chrono::milliseconds timeout, std::function<void(std::string_view)> log)
      : client_(support::http::ClientOptions{.Timeout = timeout, .DebugLog = std::move(log), .UserAgent = ""}) {}
  support::Result<ResponsePtr> Do(const Request& req) override {
    support::http::Request out{.Method = req.Method, .URL = req.URL, .Header = req.Header};
    out.Ctx = req.Context;
    // A stream wins over an in-memory body and brings its length separately.
    if (req.BodyStream) {
      out.BodyStream = req.BodyStream;
      out.BodyLength = req.ContentLength;
    } else if (req.Body) {
      out.Body = *req.Body;
    }
    out.StreamResponse = true;
    // Headers that the security step sets, beside Authorization and Cookie.
    out.CredentialHeaders = {"X-Api-Key", "X-Workspace-Identifier"};
    auto res = client_.Do(out);
    if (!res) return std::unexpected(res.error());
    auto r = std::make_shared<Response>();
    r->StatusCode = res->StatusCode;
    r->Status = res->Status;
    r->Header = std::move(res->Header);
    // Falls back to the buffered text when no stream came back, so readers find a body either way.
    r->Body = res->BodyStream ? res->BodyStream : support::http::StringReader(std::move(res->Body));
    // The response holds its own copy of the request, so it does not depend on the caller's object
    // staying alive.
    r->Request = std::make_shared<const Request>(req);
    return r;
  }

 private:
  support::http::Client client_;
};

}  // namespace

std::shared_ptr<HTTPClient> NewDefaultHTTPClient(std::chrono::milliseconds timeout,
                                                 std::function<void(std::string_view)> debugLog) {
  return std::make_shared<DefaultClient>(timeout, std::move(debugLog));
}

}  // namespace platform_client::utils
