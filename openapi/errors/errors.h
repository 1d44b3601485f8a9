// Constant errors of the document library.
//
// The library's failure kinds ("not found", "invalid path", ...) are constants whose identity
// is their text, so that an error built anywhere with the same words counts as the constant,
// and a constant wrapped around a cause keeps its words in front: "not found -- extensions is
// nil". Each package declares its own constants of this type:
//
//   inline constexpr openapi::errors::Error ErrNotFound{"not found"};
//
//   support::Error err = ErrNotFound.Wrap(support::New("extensions is nil"));
//   err.Message();                                  // "not found -- extensions is nil"
//   support::Is(err, ErrNotFound);                  // true
//   support::As<openapi::errors::Error>(err)->Text(); // "not found"
//
// Matching (`support::Is`): a constant, or a wrapped form of it, counts as a target whose text
// is the constant's text, or begins with the constant's text followed by " -- ". The cause of a
// wrapped form is reached by the usual chain walk (`Unwrap`), never by the constant's own test.
// `New` makes a plain error that matches nothing by its text.
//
// Thread-safety: constants are immutable; error values may be shared freely.
#pragma once

#include <string>

#include "support/errors.h"

namespace openapi::errors {

// A constant error identified by its text; `Wrap(cause)` gives the "text -- cause" form, and
// `support::As<Error>` finds the constant in either form.
using Error = support::ConstantError;

// A plain error with this text; unlike a constant it matches only itself.
support::Error New(std::string text);

}  // namespace openapi::errors
