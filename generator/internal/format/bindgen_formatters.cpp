// The Python and PHP formatters: wasm-bindgen modules (npm `@wasm-fmt/ruff_fmt` and
// `@wasm-fmt/mago_fmt`, pinned in support/js/npm) driven through bindgen.h behind the same
// interface as the dprint plugins, so that they are pooled and budgeted alike (format.cpp).
#include <memory>
#include <string>
#include <utility>

#include "generator/internal/format/bindgen.h"
#include "generator/internal/format/dprint.h"
#include "support/js/js.h"

namespace generator::format {
namespace {

using support::Errorf;
using support::Result;

// The PHP configuration of the formatter host in the module's own keys (dprintConfig("php")
// names the same settings): width 100, four spaces, LF, single quotes, trailing commas, PHP 8.0.
constexpr std::string_view kPHPVersion = "8.0";
bindgenValue MagoSettings() {
  return bindgenValue::Object({
      {"print-width", bindgenValue::Number(100)},
      {"tab-width", bindgenValue::Number(4)},
      {"use-tabs", bindgenValue::Bool(false)},
      {"end-of-line", bindgenValue::String("lf")},
      {"single-quote", bindgenValue::Bool(true)},
      {"trailing-comma", bindgenValue::Bool(true)},
  });
}

class bindgenFormatter final : public wasmDprintFormatter {
 public:
  enum class Tool { Ruff, Mago };
  bindgenFormatter(Tool tool, std::unique_ptr<bindgenInstance> inst) : tool_(tool), inst_(std::move(inst)) {}

  Result<std::string> Format(const support::Context& ctx, std::string_view path, std::string_view content) override {
    if (!inst_) return std::unexpected(support::New("format: the formatter is closed"));
    Result<std::string> out =
        tool_ == Tool::Ruff
            // The Python configuration is empty: the module's defaults (width 88, four spaces,
            // double quotes).
            ? inst_->CallString(ctx, "format", {bindgenArg::Text(content), bindgenArg::Text(path), bindgenArg::None()})
            : inst_->CallString(ctx, "format_with_version",
                                {bindgenArg::Text(content), bindgenArg::Text(kPHPVersion), bindgenArg::Text(path),
                                 bindgenArg::Value(MagoSettings())});
    if (!out) return std::unexpected(Errorf("format: %w", out.error()));
    return out;
  }

  support::Error Close(const support::Context&) override {
    inst_.reset();
    return {};
  }
  bool Healthy() const override { return inst_ && inst_->Healthy(); }

 private:
  Tool tool_;
  std::unique_ptr<bindgenInstance> inst_;
};

Result<std::unique_ptr<wasmDprintFormatter>> Make(bindgenFormatter::Tool tool, const support::js::WasmModule& module) {
  auto inst = bindgenInstance::New(module, kMaxPluginMemory);
  if (!inst) return std::unexpected(inst.error());
  return std::make_unique<bindgenFormatter>(tool, std::move(*inst));
}

}  // namespace

Result<std::unique_ptr<wasmDprintFormatter>> newRuffFormatter(const support::js::WasmModule& module) {
  return Make(bindgenFormatter::Tool::Ruff, module);
}

Result<std::unique_ptr<wasmDprintFormatter>> newMagoFormatter(const support::js::WasmModule& module) {
  return Make(bindgenFormatter::Tool::Mago, module);
}

}  // namespace generator::format
