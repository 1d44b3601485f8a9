// SHA-256 digests (FIPS 180-4), computed by OpenSSL's EVP interface.
//
// One-shot: `Sha256Sum(bytes)` gives the 32-byte digest, `Sha256Hex(bytes)` its lower-case
// hexadecimal text (64 digits). Incremental: a `Sha256` hasher takes any number of `Write`s;
// `Sum()` gives the digest of everything written so far and leaves the hasher usable, so a
// running digest can be read midway; `Reset()` starts over.
//
// OpenSSL can fail only for want of memory or a broken provider configuration; such a
// failure is reported as an error, by `New`/`Sum` for the hasher (a failed `Write` is
// remembered and reported by the next `Sum`).
//
//   auto h = support::hash::Sha256::New();
//   if (!h) return std::unexpected(h.error());
//   h->Write(header);
//   h->Write(body);
//   auto digest = h->Sum();   // Result<Sha256Digest>
//
// Ownership and thread-safety: a hasher owns its OpenSSL context; it moves but does not
// copy, and one hasher must not be used from two threads at once. Distinct hashers and the
// one-shot functions are independent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "support/errors.h"

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX, kept out of this header

namespace support::hash {

inline constexpr std::size_t kSha256Size = 32;
using Sha256Digest = std::array<std::uint8_t, kSha256Size>;

class Sha256 {
 public:
  static support::Result<Sha256> New();

  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  void Write(std::span<const std::uint8_t> bytes);
  void Write(std::string_view bytes);
  // The digest of all bytes written since creation or the last Reset.
  support::Result<Sha256Digest> Sum() const;
  // Forgets everything written, including a remembered failure.
  support::Error Reset();

 private:
  struct ContextDeleter {
    void operator()(evp_md_ctx_st* ctx) const noexcept;
  };
  explicit Sha256(std::unique_ptr<evp_md_ctx_st, ContextDeleter> ctx);
  void WriteRaw(const void* data, std::size_t size);

  std::unique_ptr<evp_md_ctx_st, ContextDeleter> ctx_;
  support::Error error_;  // the first failed Write, reported by Sum
};

support::Result<Sha256Digest> Sha256Sum(std::span<const std::uint8_t> bytes);
support::Result<Sha256Digest> Sha256Sum(std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits.
support::Result<std::string> Sha256Hex(std::string_view bytes);

}  // namespace support::hash
