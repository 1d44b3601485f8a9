#include "openapi/walk/locations.h"

#include <algorithm>
#include <cstring>

namespace openapi::walk {

Arena::~Arena() {
  std::shared_ptr<const Arena> p = std::move(parent_);
  // Each parent held by nobody else loses its own parent link before it goes, so it has
  // nothing left to release.
  while (p && p.use_count() == 1) {
    std::shared_ptr<const Arena> next = std::move(const_cast<Arena&>(*p).parent_);
    p = std::move(next);
  }
}

void* Arena::Allocate(std::size_t bytes, std::size_t align) {
  auto aligned = [&]() -> std::byte* {
    if (!next_) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(next_);
    const std::size_t pad = (align - at % align) % align;
    if (pad + bytes > left_) return nullptr;
    std::byte* p = next_ + pad;
    next_ = p + bytes;
    left_ -= pad + bytes;
    return p;
  };
  if (std::byte* p = aligned()) return p;
  // A spare chunk left by a rewind first (one too small for this request stays unused until
  // the next rewind).
  while (inUse_ < chunks_.size()) {
    Chunk& spare = chunks_[inUse_++];
    next_ = spare.bytes.get();
    left_ = spare.size;
    if (std::byte* p = aligned()) return p;
  }
  // Chunks double up to 1 MiB, so a walk of n items makes O(log n) allocations.
  const std::size_t size = std::max(chunkSize_, bytes + align);
  // Left uninitialised: every object is constructed in place and every text copied in.
  chunks_.push_back({std::make_unique_for_overwrite<std::byte[]>(size), size});
  inUse_ = chunks_.size();
  next_ = chunks_.back().bytes.get();
  left_ = size;
  chunkSize_ = std::min<std::size_t>(chunkSize_ * 2, std::size_t{1} << 20);
  return aligned();
}

std::string_view Arena::Copy(std::string_view text) {
  if (text.empty()) return {};
  auto* p = static_cast<char*>(Allocate(text.size(), 1));
  std::memcpy(p, text.data(), text.size());
  return {p, text.size()};
}

namespace detail {
void AppendEscaped(std::string& out, std::string_view token) {
  for (char c : token) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out.push_back(c);
  }
}
}  // namespace detail

}  // namespace openapi::walk
