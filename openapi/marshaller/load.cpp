#include "openapi/marshaller/load.h"

#include <iterator>
#include <sstream>

#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/populator.h"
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

ReadResult Unmarshal(const support::Context& ctx, std::istream& in, rf::AnyRef out) {
  if (!TargetModel(out).Valid()) return std::unexpected(NilOut());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
  return findings;
}

}  // namespace openapi::marshaller
