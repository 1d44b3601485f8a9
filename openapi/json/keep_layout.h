// Writing an edited document read from JSON in the layout of its source.
//
// The text of every unedited value is copied from the source (support/yaml/source.h); an
// object or array on the way to an edit keeps its brackets, the blanks and line breaks between
// its members and its key-value separators as they were, and only a changed value, a new
// member or a new element is written afresh by the JSON writer, indented like its siblings. A
// removed member takes its separator with it. So an edit changes only the lines of what was
// edited.
#pragma once

#include <string>

#include "support/errors.h"
#include "support/yaml/node.h"

namespace openapi::json {

// Appends `document` (a document node) to `out` in its source's layout. False, with nothing
// appended, when that does not apply: the document was not read by the JSON reader, or its
// top value was replaced or is no object or array; the caller then writes it anew. A failure of
// the JSON writer on a fresh value is given in `err`.
bool WriteKeepingLayout(const support::yaml::Node& document, std::string& out, support::Error& err);

}  // namespace openapi::json
