/*
 * Converts an exception in flight into an error value: the type and text of what was thrown become
 * a PanicError payload, and a thrown Error is also kept as the cause. Both runners catch
 * everything and share this one conversion.
 */
#include "support/task/panic.h"

#include <cxxabi.h>

#include <exception>
#include <string_view>

namespace support::task {

std::string PanicError::Message() const {
  std::string text = "task panicked: " + Type;
  if (!Value.empty()) text += ": " + Value;
  return text;
}

Error ErrorFromCurrentException() {
  PanicError panic;
  Error cause;
  try {
    // Rethrows the exception being handled so the clauses below can sort it by type; with none
    // active, this would terminate the process.
    throw;
  } catch (const Error& err) {
    panic.Type = "support::Error";
    panic.Value = err.Message();
    cause = err;
  } catch (const std::exception& e) {
    panic.Type = DemangledName(typeid(e));
    panic.Value = e.what();
  } catch (const std::string& text) {
    panic.Type = "std::string";
    panic.Value = text;
  } catch (const char* text) {
    panic.Type = "const char*";
    panic.Value = text ? text : "";
  } catch (...) {
    // Here the thrown object has no usable static type, so the C++ runtime is asked for its name,
    // as with a thrown int.
    const std::type_info* type = abi::__cxa_current_exception_type();
    panic.Type = type ? DemangledName(*type) : "unknown exception";
  }
  return Typed(std::move(panic), std::move(cause));
}

Error RunProtected(const std::function<Error()>& fn) noexcept {
  try {
    return fn();
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

namespace detail {

Error RunTask(TaskFn& task, const Context& ctx) noexcept {
  try {
    return task(ctx);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

}  // namespace detail
}  // namespace support::task
