/*
 * Computes MD5 and SHA-1 through OpenSSL, either in one pass over a buffer or piece by piece in a
 * hasher. The one-shot functions share a template that takes the algorithm and its expected size,
 * and the hexadecimal forms encode what the raw forms return. A hasher comes from New with its
 * context already initialised; writes feed that context and keep the first failure, which Sum
 * returns in place of a digest.
 */
#include "support/hash/digests.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include "support/hash/hex.h"

namespace support::hash {
namespace {

// Takes the oldest queued code, then empties the queue so that leftovers are not reported for a
// later failure. With nothing queued the message ends without a reason, as in "md5: digest
// failed".
support::Error OpenSSLError(std::string_view digest, std::string_view step) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return support::Errorf("%s: %s failed", digest, step);
  char reason[256];
  ERR_error_string_n(code, reason, sizeof reason);
  return support::Errorf("%s: %s failed: %s", digest, step, reason);
}

template <std::size_t N>
support::Result<std::array<std::uint8_t, N>> OneShot(const EVP_MD* md, std::string_view name, std::string_view bytes) {
  std::array<std::uint8_t, N> digest;
  unsigned int length = 0;
  // The reported length must equal N as well, 16 for MD5 and 20 for SHA-1, so a digest of another
  // size never leaves in this array.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, md, nullptr) != 1 || length != N) {
    return std::unexpected(OpenSSLError(name, "digest"));
  }
  return digest;
}

}  // namespace

support::Result<Md5Digest> Md5Sum(std::string_view bytes) { return OneShot<kMd5Size>(EVP_md5(), "md5", bytes); }
support::Result<Sha1Digest> Sha1Sum(std::string_view bytes) { return OneShot<kSha1Size>(EVP_sha1(), "sha1", bytes); }

support::Result<std::string> Md5Hex(std::string_view bytes) {
  auto d = Md5Sum(bytes);
  if (!d) return std::unexpected(d.error());
  return EncodeHex(*d);
}
support::Result<std::string> Sha1Hex(std::string_view bytes) {
  auto d = Sha1Sum(bytes);
  if (!d) return std::unexpected(d.error());
  return EncodeHex(*d);
}

void Sha1::ContextDeleter::operator()(evp_md_ctx_st* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
Sha1::Sha1(std::unique_ptr<evp_md_ctx_st, ContextDeleter> ctx) : ctx_(std::move(ctx)) {}
Sha1::Sha1(Sha1&&) noexcept = default;
Sha1& Sha1::operator=(Sha1&&) noexcept = default;
Sha1::~Sha1() = default;

support::Result<Sha1> Sha1::New() {
  std::unique_ptr<evp_md_ctx_st, ContextDeleter> ctx(EVP_MD_CTX_new());
  if (!ctx) return std::unexpected(OpenSSLError("sha1", "new context"));
  if (EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) return std::unexpected(OpenSSLError("sha1", "init"));
  return Sha1(std::move(ctx));
}

void Sha1::WriteRaw(const void* data, std::size_t size) {
  // After a failure later bytes are dropped, because a digest with a gap in its input would be
  // wrong. An empty write returns before the context check, so it records no error even on a
  // moved-from hasher.
  if (error_ || size == 0) return;
  if (!ctx_) {
    error_ = support::New("sha1: write to a moved-from hasher");
    return;
  }
  if (EVP_DigestUpdate(ctx_.get(), data, size) != 1) error_ = OpenSSLError("sha1", "update");
}

void Sha1::Write(std::string_view bytes) { WriteRaw(bytes.data(), bytes.size()); }
void Sha1::Write(std::span<const std::uint8_t> bytes) { WriteRaw(bytes.data(), bytes.size()); }

support::Result<Sha1Digest> Sha1::Sum() const {
  if (error_) return std::unexpected(error_);
  if (!ctx_) return std::unexpected(support::New("sha1: sum of a moved-from hasher"));
  std::unique_ptr<evp_md_ctx_st, ContextDeleter> copy(EVP_MD_CTX_new());
  // Finalising ends a context, so it is done on a copy; ctx_ keeps its state and can take more
  // writes after this.
  if (!copy || EVP_MD_CTX_copy_ex(copy.get(), ctx_.get()) != 1) return std::unexpected(OpenSSLError("sha1", "copy"));
  Sha1Digest digest;
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(copy.get(), digest.data(), &length) != 1 || length != digest.size()) {
    return std::unexpected(OpenSSLError("sha1", "final"));
  }
  return digest;
}

support::Result<std::string> Sha1::SumHex() const {
  auto d = Sum();
  if (!d) return std::unexpected(d.error());
  return EncodeHex(*d);
}

}  // namespace support::hash
