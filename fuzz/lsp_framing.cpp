// libFuzzer target for the language server's input: any bytes read as the framed messages of a
// client must end the session cleanly, never crash, hang or read without bound. The bytes go
// first through the framing alone, then through a whole session (framing, JSON-RPC decoding,
// dispatch and the handlers), behind a prologue that initialises the server and opens a
// document, so that changes with arbitrary ranges, hovers and renames reach real text.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generator/languageserver/server/jsonrpc.h"
#include "generator/languageserver/server/server.h"

namespace {

namespace ls = generator::languageserver::server;

// A stream over fixed bytes, read in uneven pieces; writes are dropped.
class BytesStream final : public ls::jsonrpc::Stream {
 public:
  explicit BytesStream(std::string bytes) : bytes_(std::move(bytes)) {}
  support::Result<std::size_t> Read(char* p, std::size_t n) override {
    std::size_t take = std::min({n, bytes_.size() - pos_, std::size_t{97}});
    std::memcpy(p, bytes_.data() + pos_, take);
    pos_ += take;
    return take;
  }
  support::Error Write(std::string_view) override { return {}; }
  support::Error Close() override { return {}; }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

std::string Framed(std::string_view body) { return ls::jsonrpc::Frame(body); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    BytesStream stream(bytes);
    ls::jsonrpc::FrameReader reader(stream);
    for (int i = 0; i < 1000; ++i) {
      if (!reader.Next()) break;
    }
  }
  std::string session =
      Framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})") +
      Framed(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///f.yaml","languageId":"yaml","version":1,"text":"openapi: 3.1.0\ninfo:\n  title: T \u00e9\ud83d\ude00\n  version: '1'\npaths:\n  /a/{id}:\n    get:\n      parameters: [{name: id, in: path}]\n      responses: {'200': {description: ok, content: {application/json: {schema: {$ref: '#/components/schemas/P'}}}}}\ncomponents:\n  schemas:\n    P: {type: object, required: [x], properties: {x: {type: string}}}\n"}}})") +
      bytes;
  generator::oas::SchemaManagerConfig schemas;
  schemas.DisableRemoteSchemas = true;
  ls::LanguageServer server("fuzz", nullptr, schemas);
  // Validation itself has fuzz targets of its own; here every run finds nothing.
  server.SetValidateFunc([](const support::Context&, std::string_view) { return support::Result<std::vector<support::Error>>{}; });
  (void)server.Server.ServeStream(std::make_shared<BytesStream>(std::move(session)));
  server.WaitForDiagnostics();
  return 0;
}
