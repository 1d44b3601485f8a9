// FNV-1a, 64-bit: the fast non-cryptographic hash behind structural fingerprints.
//
// The standard 64-bit offset basis and prime, one byte at a time: exclusive-or the byte into
// the hash, then multiply by the prime modulo 2^64. Not for anything an adversary chooses
// the input of with harm in mind (collisions are easy to make); use SHA-256 there.
//
//   std::uint64_t h = support::hash::Fnv1a64Sum("text");
//   support::hash::Fnv1a64 running;
//   running.Write("te");
//   running.Write("xt");       // running.Sum64() == h
//
// Thread-safety: a plain value; one hasher must not be written from two threads at once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace support::hash {

inline constexpr std::uint64_t kFnv64OffsetBasis = 14695981039346656037ULL;  // 0xcbf29ce484222325
inline constexpr std::uint64_t kFnv64Prime = 1099511628211ULL;               // 0x100000001b3

class Fnv1a64 {
 public:
  constexpr void Write(std::string_view bytes) noexcept {
    for (char c : bytes) Step(static_cast<std::uint8_t>(c));
  }
  constexpr void Write(std::span<const std::uint8_t> bytes) noexcept {
    for (std::uint8_t b : bytes) Step(b);
  }
  // The hash of everything written since creation or the last Reset.
  constexpr std::uint64_t Sum64() const noexcept { return hash_; }
  constexpr void Reset() noexcept { hash_ = kFnv64OffsetBasis; }

 private:
  constexpr void Step(std::uint8_t b) noexcept { hash_ = (hash_ ^ b) * kFnv64Prime; }
  std::uint64_t hash_ = kFnv64OffsetBasis;
};

constexpr std::uint64_t Fnv1a64Sum(std::string_view bytes) noexcept {
  Fnv1a64 h;
  h.Write(bytes);
  return h.Sum64();
}

constexpr std::uint64_t Fnv1a64Sum(std::span<const std::uint8_t> bytes) noexcept {
  Fnv1a64 h;
  h.Write(bytes);
  return h.Sum64();
}

}  // namespace support::hash
