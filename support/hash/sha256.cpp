/*
 * Computes SHA-256 through OpenSSL, in one call for a whole buffer or in a hasher that owns a
 * digest context. New hands out a hasher only once its context is initialised. Writes extend that
 * context until one fails; the failure is kept, and Sum returns it until Reset clears it. Failed
 * OpenSSL calls are turned into errors that name the step.
 */
#include "support/hash/sha256.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include "support/hash/hex.h"

namespace support::hash {
namespace {

// The step that failed, with OpenSSL's reason when it queued one.
support::Error OpenSSLError(std::string_view step) {
  // The oldest queued code is the one reported. Clearing the rest keeps it from turning up as the
  // reason for a later failure.
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return support::Errorf("sha256: %s failed", step);
  char reason[256];
  ERR_error_string_n(code, reason, sizeof reason);
  return support::Errorf("sha256: %s failed: %s", step, reason);
}

support::Result<Sha256Digest> OneShot(const void* data, std::size_t size) {
  Sha256Digest digest;
  unsigned int length = 0;
  // Success also requires that 32 bytes were written, since the array is not initialised and a
  // shorter result would leave part of it undefined.
  if (EVP_Digest(data, size, digest.data(), &length, EVP_sha256(), nullptr) != 1 || length != digest.size()) {
    return std::unexpected(OpenSSLError("digest"));
  }
  return digest;
}

}  // namespace

void Sha256::ContextDeleter::operator()(evp_md_ctx_st* ctx) const noexcept { EVP_MD_CTX_free(ctx); }

Sha256::Sha256(std::unique_ptr<evp_md_ctx_st, ContextDeleter> ctx) : ctx_(std::move(ctx)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

support::Result<Sha256> Sha256::New() {
  std::unique_ptr<evp_md_ctx_st, ContextDeleter> ctx(EVP_MD_CTX_new());
  if (!ctx) return std::unexpected(OpenSSLError("new context"));
  if (EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::unexpected(OpenSSLError("init"));
  return Sha256(std::move(ctx));
}

void Sha256::WriteRaw(const void* data, std::size_t size) {
  // The first failure stays: later writes neither replace it nor reach the context, so Sum cannot
  // return a digest with bytes missing.
  if (error_) return;
  // A move leaves ctx_ null. Here even an empty write records the error, and it remains until
  // Reset.
  if (!ctx_) {
    error_ = support::New("sha256: write to a moved-from hasher");
    return;
  }
  if (EVP_DigestUpdate(ctx_.get(), data, size) != 1) error_ = OpenSSLError("update");
}

void Sha256::Write(std::span<const std::uint8_t> bytes) { WriteRaw(bytes.data(), bytes.size()); }
void Sha256::Write(std::string_view bytes) { WriteRaw(bytes.data(), bytes.size()); }

support::Result<Sha256Digest> Sha256::Sum() const {
  if (error_) return std::unexpected(error_);
  if (!ctx_) return std::unexpected(support::New("sha256: sum of a moved-from hasher"));
  // Finishing consumes a context, so finish a copy and keep this one open for more writes.
  std::unique_ptr<evp_md_ctx_st, ContextDeleter> copy(EVP_MD_CTX_new());
  if (!copy || EVP_MD_CTX_copy_ex(copy.get(), ctx_.get()) != 1) return std::unexpected(OpenSSLError("copy"));
  Sha256Digest digest;
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(copy.get(), digest.data(), &length) != 1 || length != digest.size()) {
    return std::unexpected(OpenSSLError("final"));
  }
  return digest;
}

support::Error Sha256::Reset() {
  // Cleared first, because a remembered error would make later writes and Sum stop early even with
  // a fresh context.
  error_ = {};
  if (!ctx_) {
    // A moved-from hasher gets a new context here, so Reset makes it usable again.
    ctx_.reset(EVP_MD_CTX_new());
    if (!ctx_) return OpenSSLError("new context");
  }
  if (EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) {
    // Remembered as well as returned, so a caller who ignores the result still gets the error from
    // Sum and not a digest from a context that failed to start.
    error_ = OpenSSLError("init");
    return error_;
  }
  return {};
}

support::Result<Sha256Digest> Sha256Sum(std::span<const std::uint8_t> bytes) { return OneShot(bytes.data(), bytes.size()); }
support::Result<Sha256Digest> Sha256Sum(std::string_view bytes) { return OneShot(bytes.data(), bytes.size()); }

support::Result<std::string> Sha256Hex(std::string_view bytes) {
  auto digest = Sha256Sum(bytes);
  if (!digest) return std::unexpected(digest.error());
  return EncodeHex(*digest);
}

}  // namespace support::hash
