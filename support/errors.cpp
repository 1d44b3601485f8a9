/*
 * Implements the shapes behind `Error` handles and the walk that matches one error against
 * another. Each constructor function builds an immutable shape in a shared pointer, and copies of
 * the handle share it. `Is` goes depth first through `Causes()`, asking at each node for identity
 * first and then for the node's own `Matches` rule.
 */
#include "support/errors.h"

namespace support {

// Fills `wrapped` with indexes into `args`, which `ErrorfArgs` uses to collect the causes. It is
// declared outside the unnamed namespace so that it has external linkage.
std::string FormatArgsWrapping(std::string_view format, std::span<const FormatArg> args, std::vector<size_t>& wrapped);

namespace {

// Has no `Matches` rule, so such an error equals a target only by sharing the same pointer.
struct TextImpl final : Error::Impl {
  std::string message;
  explicit TextImpl(std::string m) : message(std::move(m)) {}
  std::string Message() const override { return message; }
};

// A formatted message with the errors its %w verbs named as causes.
struct WrapImpl final : Error::Impl {
  std::string message;
  std::vector<Error> causes;
  WrapImpl(std::string m, std::vector<Error> c) : message(std::move(m)), causes(std::move(c)) {}
  std::string Message() const override { return message; }
  std::span<const Error> Causes() const override { return causes; }
};

struct JoinImpl final : Error::Impl {
  std::vector<Error> errors;
  explicit JoinImpl(std::vector<Error> e) : errors(std::move(e)) {}
  std::string Message() const override {
    std::string out;
    for (size_t i = 0; i < errors.size(); ++i) {
      if (i > 0) out += '\n';
      out += errors[i].Message();
    }
    return out;
  }
  std::span<const Error> Causes() const override { return errors; }
};

// A library constant, alone or wrapped around a cause.
struct ConstantImpl final : Error::Impl {
  // Holds a view of the text and not a copy, so the characters must outlive the error, as a string
  // literal does.
  ConstantError constant;
  Error cause;
  ConstantImpl(ConstantError c, Error cause_) : constant(c), cause(std::move(cause_)) {}
  std::string Message() const override {
    if (!cause) return std::string(constant.Text());
    return std::string(constant.Text()) + " -- " + cause.Message();
  }
  std::span<const Error> Causes() const override {
    return cause ? std::span<const Error>(&cause, 1) : std::span<const Error>();
  }
  // Each conversion of a constant to `Error` allocates a new shape, so pointer identity fails
  // between two uses of one constant; comparing texts makes them match.
  bool Matches(const Error& target) const override { return constant.Is(target); }
  const void* Payload(const std::type_info& type) const override {
    return type == typeid(ConstantError) ? static_cast<const void*>(&constant) : nullptr;
  }
};

// Expects a non-empty `target`; `Is` handles the empty one before calling.
bool IsWalk(const Error& err, const Error& target, int depth) {
  if (!err) return false;
  if (err.SameAs(target) || err.impl()->Matches(target)) return true;
  // Error values are immutable, so chains are finite; the bound only guards pathological depth.
  if (depth > 10000) return false;
  for (const Error& c : err.Causes()) {
    if (IsWalk(c, target, depth + 1)) return true;
  }
  return false;
}

}  // namespace

std::string Error::Message() const { return impl_ ? impl_->Message() : std::string("<nil>"); }

std::span<const Error> Error::Causes() const { return impl_ ? impl_->Causes() : std::span<const Error>(); }

Error Error::Unwrap() const {
  auto causes = Causes();
  return causes.empty() ? Error() : causes.front();
}

Error New(std::string message) { return Error(std::make_shared<TextImpl>(std::move(message))); }

Error ErrorfArgs(std::string_view format, std::span<const FormatArg> args) {
  std::vector<size_t> wrapped;
  std::string message = FormatArgsWrapping(format, args, wrapped);
  if (wrapped.empty()) return New(std::move(message));
  std::vector<Error> causes;
  causes.reserve(wrapped.size());
  // Each listed argument must hold a non-null error pointer. Copying the handle keeps the cause
  // alive after the caller's argument is gone.
  for (size_t i : wrapped) causes.push_back(*args[i].error);
  return Error(std::make_shared<WrapImpl>(std::move(message), std::move(causes)));
}

Error Join(std::span<const Error> errors) {
  std::vector<Error> present;
  for (const Error& e : errors) {
    if (e) present.push_back(e);
  }
  if (present.empty()) return Error();
  // Returning the error itself keeps its identity, so `SameAs` still holds against the original.
  if (present.size() == 1) return present.front();
  return Error(std::make_shared<JoinImpl>(std::move(present)));
}

bool Is(const Error& err, const Error& target) {
  if (!target) return !err;
  return IsWalk(err, target, 0);
}

Error ConstantError::Wrap(const Error& cause) const { return Error(std::make_shared<ConstantImpl>(*this, cause)); }

bool ConstantError::MatchesText(std::string_view message) const {
  // With the text "not found", "not found -- disk" leaves " -- disk" and matches, while "not
  // foundry" leaves "ry" and doesn't.
  if (message.size() < text_.size() || message.substr(0, text_.size()) != text_) return false;
  std::string_view rest = message.substr(text_.size());
  return rest.empty() || rest.starts_with(" -- ");
}

// The empty check comes first because an empty error still has a text, "<nil>", that could be
// compared.
bool ConstantError::Is(const Error& target) const { return target && MatchesText(target.Message()); }

}  // namespace support
