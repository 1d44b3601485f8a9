// MD5 and SHA-1 digests (RFC 1321, FIPS 180-4), computed by OpenSSL's EVP interface.
//
// Neither is used for security here: MD5 names the exact bytes of configuration files and
// input documents, SHA-1 the normalised content of generated files, both as stored in lock
// files that other versions of the tool read. SHA-256 (sha256.h) is the digest for new uses.
//
// One-shot: `Md5Sum` / `Sha1Sum` give the raw digest, `Md5Hex` / `Sha1Hex` its lower-case
// hexadecimal text (32 and 40 digits). Incremental: a `Sha1` hasher takes any number of
// `Write`s and `Sum()` gives the digest of everything written so far (the hasher stays usable).
//
//   auto h = support::hash::Sha1::New();
//   if (!h) return std::unexpected(h.error());
//   h->Write(chunk);
//   auto hex = h->SumHex();   // Result<std::string>, 40 digits
//
// OpenSSL can fail only for want of memory or a broken provider configuration; such a failure
// is an error (a failed `Write` is remembered and reported by the next `Sum`).
//
// Ownership and thread-safety: a hasher owns its OpenSSL context; it moves but does not copy,
// and one hasher must not be used from two threads at once.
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

inline constexpr std::size_t kMd5Size = 16;
inline constexpr std::size_t kSha1Size = 20;
using Md5Digest = std::array<std::uint8_t, kMd5Size>;
using Sha1Digest = std::array<std::uint8_t, kSha1Size>;

support::Result<Md5Digest> Md5Sum(std::string_view bytes);
// The digest as 32 lower-case hexadecimal digits.
support::Result<std::string> Md5Hex(std::string_view bytes);

support::Result<Sha1Digest> Sha1Sum(std::string_view bytes);
// The digest as 40 lower-case hexadecimal digits.
support::Result<std::string> Sha1Hex(std::string_view bytes);

class Sha1 {
 public:
  static support::Result<Sha1> New();

  Sha1(Sha1&&) noexcept;
  Sha1& operator=(Sha1&&) noexcept;
  ~Sha1();

  void Write(std::string_view bytes);
  void Write(std::span<const std::uint8_t> bytes);
  // The digest of all bytes written since creation.
  support::Result<Sha1Digest> Sum() const;
  support::Result<std::string> SumHex() const;

 private:
  struct ContextDeleter {
    void operator()(evp_md_ctx_st* ctx) const noexcept;
  };
  explicit Sha1(std::unique_ptr<evp_md_ctx_st, ContextDeleter> ctx);
  void WriteRaw(const void* data, std::size_t size);

  std::unique_ptr<evp_md_ctx_st, ContextDeleter> ctx_;
  support::Error error_;
};

}  // namespace support::hash
