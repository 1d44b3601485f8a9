#include "config/lockfile/normalized_sha1_hasher.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/hash/digests.h"

namespace config::lockfile {
namespace {

constexpr std::size_t kBufferSize = 65536;
constexpr std::size_t kFlushAt = 32768;
constexpr std::string_view kBOM = "\xEF\xBB\xBF";

// The state of one normalised hash. Input is copied into the output buffer sixteen bytes at a
// time (with SSE2; a run between CRs at a time otherwise), each CR becomes an LF at once, and
// `skip_lf_` drops the LF of a CR LF pair, also when the pair is split between two writes. The
// buffer goes into the hash whenever it holds 32 KiB, except for a final LF, which stays behind
// until more output shows it is not the last byte. The buffer never grows: at most 32 KiB of
// input is copied between two flushes, into a buffer of 64 KiB.
class normalizer {
 public:
  explicit normalizer(support::hash::Sha1 hash) : hash_(std::move(hash)), out_(kBufferSize) {}

  void Write(const char* p, std::size_t n) {
    const char* end = p + n;
    if (skip_lf_ && p < end) {
      skip_lf_ = false;
      if (*p == '\n') ++p;
    }
    while (p < end) {
      if (len_ >= kFlushAt) Flush();
      char* out = out_.data();
      std::size_t len = len_;
      const char* stop = p + std::min<std::size_t>(static_cast<std::size_t>(end - p), kFlushAt);
#if defined(__SSE2__)
      const __m128i cr = _mm_set1_epi8('\r');
      while (p + 16 <= stop) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + len), v);
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        if (mask == 0) {
          p += 16;
          len += 16;
          continue;
        }
        const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
        len += k;
        out[len++] = '\n';
        p += k + 1;
        if (p == end) skip_lf_ = true;
        else p += *p == '\n';
      }
#endif
      // What is left before `stop`, a run between CRs at a time.
      while (p < stop) {
        const char* at = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(stop - p)));
        const std::size_t run = static_cast<std::size_t>((at ? at : stop) - p);
        std::memcpy(out + len, p, run);
        len += run;
        p += run;
        if (!at) break;
        out[len++] = '\n';
        ++p;
        if (p == end) skip_lf_ = true;
        else p += *p == '\n';
      }
      len_ = len;
    }
  }

  support::Result<std::string> Finish() {
    if (len_ > 0 && out_[len_ - 1] == '\n') --len_;  // the final LF is dropped
    hash_.Write(std::string_view(out_.data(), len_));
    len_ = 0;
    return hash_.SumHex();
  }

 private:
  // Hashes the buffer but its last byte when that is an LF.
  void Flush() {
    if (len_ == 0) return;
    const bool hold = out_[len_ - 1] == '\n';
    hash_.Write(std::string_view(out_.data(), hold ? len_ - 1 : len_));
    len_ = 0;
    if (hold) out_[len_++] = '\n';
  }

  support::hash::Sha1 hash_;
  std::vector<char> out_;
  std::size_t len_ = 0;
  bool skip_lf_ = false;
};

}  // namespace

support::Result<std::string> HashNormalizedSHA1(std::string_view content) {
  auto hash = support::hash::Sha1::New();
  if (!hash) return std::unexpected(hash.error());
  if (content.starts_with(kBOM)) content.remove_prefix(kBOM.size());
  normalizer n(std::move(*hash));
  n.Write(content.data(), content.size());
  return n.Finish();
}

support::Result<std::string> HashNormalizedSHA1(support::fs::File& file) {
  auto hash = support::hash::Sha1::New();
  if (!hash) return std::unexpected(hash.error());
  normalizer n(std::move(*hash));
  std::vector<char> buf(kBufferSize);
  // The first three bytes decide on the byte-order mark, however the reads split them.
  std::size_t head = 0;
  bool decided = false;
  for (;;) {
    auto got = file.Read(std::span<char>(buf.data() + head, buf.size() - head));
    if (!got) return std::unexpected(got.error());
    const std::size_t have = head + *got;
    std::size_t from = 0;
    if (!decided) {
      if (have < kBOM.size() && *got > 0) {
        head = have;
        continue;
      }
      decided = true;
      if (have >= kBOM.size() && std::string_view(buf.data(), kBOM.size()) == kBOM) from = kBOM.size();
      head = 0;
    }
    n.Write(buf.data() + from, have - from);
    if (*got == 0) break;
  }
  return n.Finish();
}

}  // namespace config::lockfile
