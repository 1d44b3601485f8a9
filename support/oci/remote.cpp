/*
 * Talks to one repository of an OCI registry over HTTP and answers the registry's login
 * challenges. `Repository` checks a reference or digest, builds a URL from it, sends the request
 * through its client and turns the status into a result or an error. `AuthClient` is such a
 * client: it wraps another one and repeats a challenged request with a credential. Bytes are
 * checked against their descriptor on the way in and before they are sent, so a mismatch shows up
 * as an error and not as content. The only state that changes after construction is the credential
 * cache, which a mutex guards.
 */
#include "support/oci/remote.h"

#include <expected>
#include <utility>

#include "support/text/base64.h"
#include "support/url/url.h"

namespace support::oci {

namespace {

// Digits count too; upper-case letters and bytes outside ASCII do not.
bool Lower(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A repository name of the distribution API: lower-case components of letters and digits
// joined by ".", "_", "__" or runs of "-", separated by "/".
bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  std::size_t i = 0;
  // Each turn reads one component up to the next "/", and a component has to start with a letter
  // or digit. In "a//b" the second turn begins at the second slash and fails.
  while (i < name.size()) {
    if (!Lower(name[i])) return false;
    while (i < name.size() && name[i] != '/') {
      if (Lower(name[i])) {
        ++i;
        continue;
      }
      // Takes one separator: a dot, one or two underscores, or a whole run of dashes. For "a___b"
      // two underscores are taken and the third fails the check below.
      std::size_t s = i;
      if (name[i] == '.') ++i;
      else if (name[i] == '_') i += (i + 1 < name.size() && name[i + 1] == '_') ? 2 : 1;
      else if (name[i] == '-') while (i < name.size() && name[i] == '-') ++i;
      else return false;
      // A separator must be followed by a letter or digit, so "a-", "a-/b" and "a.-b" are all
      // refused.
      if (i == s || i >= name.size() || !Lower(name[i])) return false;
    }
    if (i < name.size()) {
      ++i;
      // A slash at the very end, as in "acme/", would leave an empty last component.
      if (i >= name.size()) return false;
    }
  }
  return true;
}

bool ValidTag(std::string_view tag) {
  if (tag.empty() || tag.size() > 128) return false;
  // The first character is held to this narrower set, so a tag cannot start with "." or "-".
  // Neither set has "/", ":", "%" or "?", which lets a tag go into a URL path without escaping.
  auto ok = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  if (!ok(tag[0])) return false;
  for (char c : tag.substr(1)) {
    if (!ok(c) && c != '.' && c != '-') return false;
  }
  return true;
}

// `Resolve` and `PutManifest` call this before they build a URL. An empty `Error` means that the
// reference is acceptable.
Error CheckReference(std::string_view ref) {
  if (ValidTag(ref) || ValidDigest(ref)) return {};
  return Errorf("invalid reference %q: not a tag or a sha256 digest", std::string(ref));
}

bool IsLoopbackHost(std::string_view host) { return http::IsLoopbackURL("http://" + std::string(host) + "/"); }

// Makes text from a registry fit for an error message: control characters, line breaks included,
// turn into spaces, and a body of 600 bytes is cut to 512 with "..." after it. Bytes above 0x7f
// pass unchanged.
std::string Printable(std::string_view body) {
  constexpr std::size_t kLimit = 512;
  std::string out;
  for (char ch : body.substr(0, kLimit)) {
    // Where `char` is signed, bytes from 0x80 up would be negative and be taken for control
    // characters without this cast.
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      out.push_back(' ');
      continue;
    }
    out.push_back(ch);
  }
  if (body.size() > kLimit) out += "...";
  return out;
}

// A URL without a port gives the host alone. `Repository::New` compares this form with the host as
// written, and `AuthClient` uses it as its cache key.
std::string HostPort(const url::URL& u) { return u.Port.empty() ? u.Host : u.Host + ":" + u.Port; }
std::string HostPort(std::string_view rawURL) {
  auto u = url::Parse(rawURL);
  return u ? HostPort(*u) : std::string();
}

// The body of a response read whole, at most `limit` bytes.
Result<std::string> Body(http::Response& res, std::size_t limit) {
  // A response carries its body either in memory or as a stream, and the limit holds for both.
  if (!res.BodyStream) {
    if (res.Body.size() > limit) return std::unexpected(http::ErrBodyTooLarge);
    return res.Body;
  }
  auto body = http::ReadAll(*res.BodyStream, limit);
  // Closed before the result is looked at, so that a read that failed or ran over the limit
  // releases the stream as well.
  res.BodyStream->Close();
  return body;
}

// The scheme of a challenge: "Bearer realm=..." gives "bearer".
std::string Scheme(std::string_view challenge) {
  std::size_t sp = challenge.find(' ');
  // Without a space `sp` is `npos` and the whole text is taken: "Basic" gives "basic", and a
  // missing challenge gives an empty scheme that matches nothing.
  std::string s(challenge.substr(0, sp));
  // `std::tolower` is undefined for negative values, hence the cast to unsigned.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Reading a streamed body here uses it up and closes it, even though `res` is const, so call this
// only when the response is needed for nothing else.
Error StatusError(const http::Request& req, const http::Response& res) {
  std::string body = res.Body;
  if (body.empty() && res.BodyStream) {
    // One read of at most 512 bytes will do, since `Printable` shows no more. If the read fails,
    // the message just goes without a body.
    char buf[512];
    if (auto n = res.BodyStream->Read(buf, sizeof buf)) body.assign(buf, *n);
    res.BodyStream->Close();
  }
  std::string text = Printable(body);
  return Errorf("%s %s: unexpected status %d%s", req.Method, http::RedactQueryValues(req.URL), res.StatusCode,
                text.empty() ? std::string() : ": " + text);
}

// Sends a request at most twice. Whatever the second answer is, it goes back to the caller, so a
// refused credential shows as a 401 response and cannot cause a loop.
Result<http::Response> AuthClient::Do(http::Request request) const {
  const std::string host = HostPort(request.URL);
  std::string cached;
  {
    // The lock covers the lookup alone and not the network call, so requests from several threads
    // run side by side. Two threads may then both be challenged and both ask for a credential; the
    // later one's value stays in the cache.
    std::lock_guard lock(mut_);
    if (auto it = cache_.find(host); it != cache_.end()) cached = it->second;
  }
  // A copy is sent so that `request` keeps its body and headers for a repeat.
  http::Request first = request;
  if (!cached.empty()) first.Header.Set("Authorization", cached);
  auto res = client_->Do(first);
  // A streamed body is gone once sent: such a request is not repeated.
  if (!res || res->StatusCode != 401 || request.BodyStream) return res;
  std::string challenge = res->Header.Get("WWW-Authenticate");
  std::string scheme = Scheme(challenge);
  if (scheme != "bearer" && scheme != "basic") return res;
  if (!credential_) return res;
  // Asked again on each challenge, even if a value was cached, so that a token that has changed
  // since replaces the old one.
  auto cred = credential_(request.Ctx, host);
  if (!cred) return std::unexpected(Errorf("credential for %s: %w", host, cred.error()));
  std::string value;
  // The credential has to fit the scheme. A user name without an access token does not answer a
  // Bearer challenge, and the caller gets the 401.
  if (scheme == "bearer" && !cred->AccessToken.empty()) {
    value = "Bearer " + cred->AccessToken;
  } else if (scheme == "basic" && !cred->Username.empty()) {
    value = "Basic " + text::EncodeBase64(cred->Username + ":" + cred->Password);
  } else {
    return res;
  }
  if (value == cached) return res;  // the token held was refused already
  // The first response is given up here, so its stream is closed before the next request goes out.
  if (res->BodyStream) res->BodyStream->Close();
  {
    std::lock_guard lock(mut_);
    // Stored before the registry has accepted it. If it is refused, the next request carries it,
    // is challenged, finds the same value and stops after one send.
    cache_[host] = value;
  }
  request.Header.Set("Authorization", value);
  return client_->Do(std::move(request));
}

Result<std::shared_ptr<Repository>> Repository::New(std::string_view reference, ClientPtr client, bool plainHTTP) {
  std::size_t slash = reference.find('/');
  if (slash == std::string_view::npos || slash == 0) {
    return std::unexpected(Errorf("invalid reference %q: missing registry or repository", std::string(reference)));
  }
  std::string host(reference.substr(0, slash));
  std::string name(reference.substr(slash + 1));
  if (!ValidName(name)) return std::unexpected(Errorf("invalid reference %q: invalid repository %q", std::string(reference), name));
  std::string base = (plainHTTP ? "http://" : "https://") + host;
  auto u = url::Parse(base + "/");
  if (!u || HostPort(*u) != host || host.find_first_of("@?#") != std::string::npos) {
    return std::unexpected(Errorf("invalid reference %q: invalid registry %q", std::string(reference), host));
  }
  // A registry token travels in the clear only to this machine.
  if (plainHTTP && !IsLoopbackHost(host)) {
    return std::unexpected(Errorf("plain HTTP is accepted only for a loopback registry, not %q", host));
  }
  // The constructor is private, so `std::make_shared` cannot be used.
  return std::shared_ptr<Repository>(new Repository(std::move(base), std::move(host), std::move(name), std::move(client)));
}

// Joins without escaping, so `ref` must have passed `CheckReference` or `ValidDigest`. Kind
// "blobs" and name "acme/pets" give "<base>/v2/acme/pets/blobs/sha256:...".
std::string Repository::URL(std::string_view kind, std::string_view ref) const {
  return base_ + "/v2/" + name_ + "/" + std::string(kind) + "/" + std::string(ref);
}

Result<Descriptor> Repository::Resolve(const Context& ctx, std::string_view reference) const {
  if (Error err = CheckReference(reference)) return std::unexpected(err);
  http::Request req{.Method = "HEAD", .URL = URL("manifests", reference), .Ctx = ctx};
  // A registry may choose the form of its answer by this header, so both the OCI and the Docker
  // types are named.
  req.Header.Set("Accept", std::string(kMediaTypeImageManifest) + ", " + std::string(kMediaTypeImageIndex) + ", " +
                               std::string(kMediaTypeDockerManifest) + ", " + std::string(kMediaTypeDockerManifestList));
  auto res = client_->Do(req);
  if (!res) return std::unexpected(res.error());
  if (res->StatusCode == 404) return std::unexpected(Errorf("%s: %w", std::string(reference), ErrNotFound));
  if (res->StatusCode != 200) return std::unexpected(StatusError(req, *res));
  Descriptor d;
  d.MediaType = res->Header.Get("Content-Type");
  // Parameters are cut off, as in "type; charset=utf-8", because `Copy` compares the media type as
  // a whole.
  if (std::size_t semi = d.MediaType.find(';'); semi != std::string::npos) d.MediaType.resize(semi);
  d.Digest = res->Header.Get("Docker-Content-Digest");
  std::string length = res->Header.Get("Content-Length");
  try {
    // -1 stands for an unknown size. `std::stoll` throws on text that is no number or is too
    // large, and that too ends in the fallback below.
    d.Size = length.empty() ? -1 : std::stoll(length);
  } catch (...) {
    d.Size = -1;
  }
  // A lookup by digest already knows the answer, which saves the second request if the size is
  // known. The bytes themselves are checked later, in `Fetch`.
  if (ValidDigest(reference) && d.Digest.empty()) d.Digest = std::string(reference);
  if (!ValidDigest(d.Digest) || d.Size < 0) {
    // Without a digest and size the manifest itself is read and measured.
    http::Request get{.Method = "GET", .URL = req.URL, .Header = req.Header, .Ctx = ctx, .StreamResponse = true};
    auto full = client_->Do(get);
    if (!full) return std::unexpected(full.error());
    if (full->StatusCode != 200) return std::unexpected(StatusError(get, *full));
    auto body = Body(*full, kMaxManifestBytes);
    if (!body) return std::unexpected(Errorf("reading manifest: %w", body.error()));
    // Digest and size now both come from the bytes read, in place of the headers; the media type
    // stays the one from the HEAD answer.
    d.Digest = Digest(*body);
    d.Size = static_cast<std::int64_t>(body->size());
  }
  // A tag may point at any digest, but a lookup by digest has only one right answer.
  if (ValidDigest(reference) && d.Digest != reference) {
    return std::unexpected(Errorf("%w: registry answered %s for %s", ErrDigestMismatch, d.Digest, std::string(reference)));
  }
  return d;
}

Result<std::string> Repository::Fetch(const Context& ctx, const Descriptor& desc) const {
  // The digest becomes part of the URL path, so it is checked before anything else.
  if (!ValidDigest(desc.Digest)) return std::unexpected(Errorf("invalid digest %q", desc.Digest));
  bool manifest = IsManifestType(desc.MediaType);
  if (manifest && desc.Size > static_cast<std::int64_t>(kMaxManifestBytes)) {
    return std::unexpected(Errorf("manifest of %d bytes exceeds the limit of %d", desc.Size, kMaxManifestBytes));
  }
  http::Request req{.Method = "GET", .URL = URL(manifest ? "manifests" : "blobs", desc.Digest), .Ctx = ctx,
                    .StreamResponse = true};
  if (manifest) req.Header.Set("Accept", desc.MediaType);
  auto res = client_->Do(req);
  if (!res) return std::unexpected(res.error());
  if (res->StatusCode == 404) return std::unexpected(Errorf("%s: %w", desc.Digest, ErrNotFound));
  if (res->StatusCode != 200) return std::unexpected(StatusError(req, *res));
  // One byte beyond the descriptor's size is enough to see that the content differs.
  auto body = Body(*res, static_cast<std::size_t>(desc.Size) + 1);
  if (!body) {
    // Too long counts as a mismatch, so callers test for one error. With a size of 5 the limit is
    // 6: a body of 6 bytes is read and fails in `Verify`, a longer one ends here.
    if (Is(body.error(), http::ErrBodyTooLarge)) {
      return std::unexpected(Errorf("%w: %s: more than %d bytes", ErrDigestMismatch, desc.Digest, desc.Size));
    }
    return std::unexpected(body.error());
  }
  if (Error err = Verify(desc, *body)) return std::unexpected(err);
  return body;
}

// Success means only that the registry began to answer. A wrong size or digest comes as an error
// from the reader, so bytes must not be relied on until the stream has been read to its end.
// Unlike `Fetch`, this does not hold the blob in memory when the response is streamed.
Result<std::shared_ptr<http::BodyReader>> Repository::FetchBlob(const Context& ctx, const Descriptor& desc) const {
  if (!ValidDigest(desc.Digest)) return std::unexpected(Errorf("invalid digest %q", desc.Digest));
  http::Request req{.Method = "GET", .URL = URL("blobs", desc.Digest), .Ctx = ctx, .StreamResponse = true};
  auto res = client_->Do(req);
  if (!res) return std::unexpected(res.error());
  if (res->StatusCode == 404) return std::unexpected(Errorf("%s: %w", desc.Digest, ErrNotFound));
  if (res->StatusCode != 200) return std::unexpected(StatusError(req, *res));
  std::shared_ptr<http::BodyReader> stream = res->BodyStream ? res->BodyStream : http::StringReader(std::move(res->Body));
  return std::shared_ptr<http::BodyReader>(std::make_shared<VerifyingReader>(std::move(stream), desc));
}

Result<bool> Repository::Exists(const Context& ctx, const Descriptor& desc) const {
  if (!ValidDigest(desc.Digest)) return std::unexpected(Errorf("invalid digest %q", desc.Digest));
  bool manifest = IsManifestType(desc.MediaType);
  http::Request req{.Method = "HEAD", .URL = URL(manifest ? "manifests" : "blobs", desc.Digest), .Ctx = ctx};
  if (manifest) req.Header.Set("Accept", desc.MediaType);
  auto res = client_->Do(req);
  if (!res) return std::unexpected(res.error());
  if (res->StatusCode == 200) return true;
  // Not found is an answer here and not an error. Any other status is an error, so that `Copy`
  // does not take a refusal for a missing blob.
  if (res->StatusCode == 404) return false;
  return std::unexpected(StatusError(req, *res));
}

// The content is checked first, so bytes that do not match cost no request. A manifest goes to its
// own endpoint, under its digest.
Error Repository::Push(const Context& ctx, const Descriptor& desc, std::string content) {
  if (Error err = Verify(desc, content)) return err;
  if (IsManifestType(desc.MediaType)) return PutManifest(ctx, desc, std::move(content), desc.Digest);
  http::Request start{.Method = "POST", .URL = base_ + "/v2/" + name_ + "/blobs/uploads/", .Ctx = ctx};
  auto res = client_->Do(start);
  if (!res) return res.error();
  // The registry answers 202 when it has opened an upload session; the blob exists only after the
  // PUT below is answered with 201.
  if (res->StatusCode != 202) return StatusError(start, *res);
  std::string location = res->Header.Get("Location");
  if (location.empty()) return Errorf("%s %s: no upload location", start.Method, start.URL);
  // A location may be a path on the registry host or a whole URL.
  if (location.starts_with('/')) location = base_ + location;
  auto loc = url::Parse(location);
  if (!loc || (loc->Scheme != "http" && loc->Scheme != "https")) return Errorf("invalid upload location %q", location);
  // The location may already have a query that has to be kept: ".../1?state=x" becomes
  // ".../1?state=x&digest=sha256:...".
  location += (location.find('?') == std::string::npos ? "?digest=" : "&digest=") + desc.Digest;
  http::Request put{.Method = "PUT", .URL = location, .Body = std::move(content), .Ctx = ctx};
  put.Header.Set("Content-Type", "application/octet-stream");
  auto done = client_->Do(put);
  if (!done) return done.error();
  if (done->StatusCode != 201) return StatusError(put, *done);
  return {};
}

// Does not compare the content with `desc`; callers must have done so. `Push` and `PushReference`
// call `Verify`, and `Tag` passes what `Fetch` has checked.
Error Repository::PutManifest(const Context& ctx, const Descriptor& desc, std::string content,
                              std::string_view reference) const {
  if (Error err = CheckReference(reference)) return err;
  if (content.size() > kMaxManifestBytes) return Errorf("manifest of %d bytes exceeds the limit of %d", content.size(), kMaxManifestBytes);
  http::Request req{.Method = "PUT", .URL = URL("manifests", reference), .Body = std::move(content), .Ctx = ctx};
  // The registry learns the kind of manifest from this header, so it has to be the descriptor's
  // media type.
  req.Header.Set("Content-Type", desc.MediaType);
  auto res = client_->Do(req);
  if (!res) return res.error();
  if (res->StatusCode != 201) return StatusError(req, *res);
  return {};
}

// The API has no call that only sets a tag, so the manifest is read and put again under the new
// one. The bytes are unchanged, and so is the digest.
Error Repository::Tag(const Context& ctx, const Descriptor& desc, std::string_view reference) {
  auto content = Fetch(ctx, desc);
  if (!content) return content.error();
  return PutManifest(ctx, desc, std::move(*content), reference);
}

// Replaces the general version in `Storage`: a single PUT under the tag stores the manifest and
// tags it, with no `Exists` call and no second upload.
Error Repository::PushReference(const Context& ctx, const Descriptor& desc, std::string content, std::string_view reference) {
  if (Error err = Verify(desc, content)) return err;
  return PutManifest(ctx, desc, std::move(content), reference);
}

}  // namespace support::oci
