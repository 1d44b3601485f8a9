/*
 * Lets the generator log through the CLI's logger. Fields given with a message are converted and
 * attached to a derived logger before the message is written, while `Scope`, `With` and
 * `StartStep` wrap what the CLI logger returns, so an adapter keeps no state beyond the value it
 * wraps. Separately, a reader registered at start-up lets the annotation code find positions in
 * the generator's error types.
 */
#include "cli/internal/log/generator_adapter.h"

#include "generator/pkg/errors/errors.h"

namespace cli::log {

namespace {

namespace gl = generator::logging;

std::vector<Field> Convert(const gl::Fields& fields) {
  std::vector<Field> out;
  out.reserve(fields.size());
  for (const auto& f : fields) {
    switch (f.Kind) {
      case gl::FieldKind::String: out.push_back(String(f.Key, f.Text)); break;
      case gl::FieldKind::Int: out.push_back(Int(f.Key, f.Integer)); break;
      // Booleans travel in the integer slot: 0 is false, any other number true.
      case gl::FieldKind::Bool: out.push_back(Bool(f.Key, f.Integer != 0)); break;
      // `Err` supplies the key `error` itself; any other key needs `NamedError` to be kept.
      case gl::FieldKind::Error: out.push_back(f.Key == "error" ? Err(f.Err) : NamedError(f.Key, f.Err)); break;
      case gl::FieldKind::JSON: out.push_back(JSON(f.Key, f.Text)); break;
    }
  }
  return out;
}

class StepAdapter final : public gl::Step {
 public:
  explicit StepAdapter(std::unique_ptr<cli::log::Step> step) : step_(std::move(step)) {}
  void Fail() override { step_->Fail(); }
  void Skip() override { step_->Skip(); }
  void Succeed() override { step_->Succeed(); }

 private:
  std::unique_ptr<cli::log::Step> step_;
};

class LoggerAdapter final : public gl::Logger {
 public:
  explicit LoggerAdapter(cli::log::Logger l) : l_(std::move(l)) {}
  void Debug(std::string_view m, gl::Fields f) const override { Apply(f).Debug(m); }
  void Error(std::string_view m, gl::Fields f) const override { Apply(f).Error(m); }
  void Info(std::string_view m, gl::Fields f) const override { Apply(f).Info(m); }
  void Warn(std::string_view m, gl::Fields f) const override { Apply(f).Warn(m); }
  void Github(std::string_view text) const override { l_.Github(text); }
  gl::LoggerPtr Scope(std::string name) const override { return std::make_shared<LoggerAdapter>(l_.Scope(std::move(name))); }
  gl::StepPtr StartStep(std::string name) const override { return std::make_shared<StepAdapter>(l_.StartStep(std::move(name))); }
  gl::LoggerPtr With(gl::Fields fields) const override { return std::make_shared<LoggerAdapter>(l_.With(Convert(fields))); }

 private:
  // Without fields the logger is copied as it is, which spares the conversion and the merge. `l_`
  // itself is not changed, so one call's fields do not reach the next.
  cli::log::Logger Apply(const gl::Fields& f) const { return f.empty() ? l_ : l_.With(Convert(f)); }
  cli::log::Logger l_;
};

// GitHub annotations locate the generator's findings: validation findings by severity, line and
// column, unsupported ones (and the items skipped for them) by line.
const bool kGeneratorFindingsRegistered = [] {
  namespace ge = generator::errors;
  RegisterFindingReader([](const support::Error& err) -> std::optional<Finding> {
    // The order of the tests decides: an error that matches both as validation and as unsupported
    // is read as validation.
    if (const auto* v = support::As<ge::ValidationError>(err)) {
      return Finding{Finding::Kind::Validation, v->Severity, v->GetLineNumber(), v->GetColumnNumber()};
    }
    if (const auto* u = support::As<ge::UnsupportedError>(err)) {
      return Finding{Finding::Kind::Unsupported, "", u->GetLineNumber(), u->GetColumnNumber()};
    }
    // A skipped item is annotated as unsupported, at the position the skipped error gives.
    if (const auto* s = support::As<ge::SkippedError>(err)) {
      return Finding{Finding::Kind::Unsupported, "", s->GetLineNumber(), s->GetColumnNumber()};
    }
    return std::nullopt;
  });
  // The constant exists so that its initialiser runs the registration.
  return true;
}();

}  // namespace

generator::logging::LoggerPtr GeneratorLogger(Logger logger) { return std::make_shared<LoggerAdapter>(std::move(logger)); }

}  // namespace cli::log
