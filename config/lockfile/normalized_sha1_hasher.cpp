#include "config/lockfile/normalized_sha1_hasher.h"

#include <cstring>
#include <vector>

#include "support/hash/digests.h"

namespace config::lockfile {
namespace {

constexpr std::size_t kBufferSize = 65536;
constexpr std::size_t kFlushAt = 32768;
constexpr std::string_view kBOM = "\xEF\xBB\xBF";

// The state of one normalised hash. Output runs one LF behind: an LF that may be the final
// one is held until more output shows it is not. Runs between CRs are copied in one piece.
class normalizer {
 public:
  explicit normalizer(support::hash::Sha1 hash) : hash_(std::move(hash)) { out_.reserve(kBufferSize); }

  void Write(const char* p, std::size_t n) {
    while (n > 0) {
      if (pending_cr_) {
        pending_cr_ = false;
        Emit("\n", 1);
        if (*p == '\n') {  // the LF of a CR LF pair
          ++p;
          --n;
          continue;
        }
      }
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', n));
      const std::size_t run = cr ? static_cast<std::size_t>(cr - p) : n;
      Emit(p, run);
      if (!cr) return;
      pending_cr_ = true;
      p += run + 1;
      n -= run + 1;
    }
  }

  support::Result<std::string> Finish() {
    if (pending_cr_) Emit("\n", 1);
    held_lf_ = false;  // the final LF is dropped
    Flush();
    return hash_.SumHex();
  }

 private:
  void Emit(const char* p, std::size_t n) {
    if (n == 0) return;
    if (held_lf_) {
      out_.push_back('\n');
      held_lf_ = false;
    }
    if (p[n - 1] == '\n') {
      held_lf_ = true;
      --n;
    }
    if (out_.size() + n > kBufferSize) Flush();
    if (n >= kFlushAt) {
      hash_.Write(std::string_view(p, n));  // a long run goes straight in, uncopied
      return;
    }
    out_.insert(out_.end(), p, p + n);
    if (out_.size() >= kFlushAt) Flush();
  }

  void Flush() {
    if (out_.empty()) return;
    hash_.Write(std::string_view(out_.data(), out_.size()));
    out_.clear();
  }

  support::hash::Sha1 hash_;
  std::vector<char> out_;
  bool pending_cr_ = false;
  bool held_lf_ = false;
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
    std::size_t have = head + *got;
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
