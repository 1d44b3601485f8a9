#include "openapi/marshaller/load.h"

#include <sstream>

#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/populator.h"
#include "openapi/marshaller/sync_check.h"
#include "openapi/marshaller/unmarshaller.h"
#include "openapi/yml/config.h"
#include "support/yaml/yaml.h"

namespace openapi::marshaller {

namespace rf = support::reflect;
namespace y = support::yaml;

namespace {

support::Error NilOut() { return support::New("out parameter cannot be nil"); }

// The high-level model `out` refers to, looked through a non-empty reference.
rf::AnyRef TargetModel(rf::AnyRef out) {
  if (out.Kind() == rf::Kind::Optional) return out.IsNil() ? rf::AnyRef() : out.Elem();
  return out;
}

}  // namespace

ReadResult UnmarshalBytes(const support::Context& ctx, std::string_view bytes, rf::AnyRef out) {
  rf::AnyRef model = TargetModel(out);
  if (!model.Valid()) return std::unexpected(NilOut());
  if (bytes.empty()) return std::unexpected(support::New("empty document"));
  auto doc = y::Parse(bytes);
  if (!doc) return std::unexpected(support::Errorf("failed to unmarshal document: %w", doc.error()));
  const auto* access = model.Ops<CoreAccessor>();
  if (access) {
    rf::AnyRef core = access->GetCore(model.Address());
    if (core.Ops<CoreModeler>()) static_cast<CoreModel*>(core.Address())->SetConfig(yml::GetConfigFromDoc(bytes, *doc));
  }
  // A text of only comments parses to a document without content: its top node is empty.
  y::NodePtr node = *doc;
  if (node->Content.empty()) node = std::make_shared<y::Node>();
  return UnmarshalNode(ctx, "", node, model);
}

std::string ReadAll(std::istream& in) {
  std::string bytes;
  std::streambuf* buffer = in.rdbuf();
  if (!buffer) return bytes;
  // Blocks rather than characters: reading character by character costs as much as parsing a
  // JSON document of the same size. A buffer that knows how much it holds (a string stream)
  // is read in one block.
  constexpr std::size_t kBlock = 1 << 16;
  const std::streamsize held = buffer->in_avail();
  std::size_t size = 0;
  for (std::size_t want = held > 0 ? static_cast<std::size_t>(held) : kBlock;; want = kBlock) {
    bytes.resize(size + want);
    const std::streamsize got = buffer->sgetn(bytes.data() + size, static_cast<std::streamsize>(want));
    if (got > 0) size += static_cast<std::size_t>(got);
    if (got < static_cast<std::streamsize>(want)) break;
    // Whether anything follows, asked before growing the text by another block.
    if (std::char_traits<char>::eq_int_type(buffer->sgetc(), std::char_traits<char>::eof())) break;
  }
  bytes.resize(size);
  return bytes;
}

ReadResult Unmarshal(const support::Context& ctx, std::istream& in, rf::AnyRef out) {
  if (!TargetModel(out).Valid()) return std::unexpected(NilOut());
  std::string bytes = ReadAll(in);
  if (in.bad()) return std::unexpected(support::Errorf("failed to read document: %w", support::New("read error")));
  return UnmarshalBytes(ctx, bytes, out);
}

ReadResult UnmarshalNode(const support::Context& ctx, std::string_view parent, const y::NodePtr& node, rf::AnyRef out) {
  rf::AnyRef model = TargetModel(out);
  if (!model.Valid()) return std::unexpected(NilOut());
  const auto* access = model.Ops<CoreAccessor>();
  if (!access) return std::unexpected(support::Errorf("expected CoreAccessor, got `%s`", model.Type().Name()));
  rf::AnyRef core = access->GetCore(model.Address());
  auto findings = UnmarshalCore(ctx, parent, node, core);
  if (!findings) return findings;
  if (support::Error err = PopulateWithContext(core, model, nullptr)) return std::unexpected(err);
  // The state as read, against which a write finds what was edited.
  detail::RecordModelChecks(model);
  return findings;
}

}  // namespace openapi::marshaller
