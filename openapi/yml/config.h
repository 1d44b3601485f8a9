// The formatting of a document, detected from its source and carried in call contexts.
//
// Documents are written back in the shape they were read. `Config` records that shape: the
// quoting preferred for new text keys and values, the indentation unit, the format to write
// and the format the source had, and whether the text ended with a line feed.
//
//   - `GetConfigFromDoc(bytes, root)` detects a new `Config` from a document's source bytes
//     and parsed tree (the model layer does this once per loaded document).
//   - `ContextWithConfig(ctx, cfg)` derives a context carrying one `Config`;
//     `GetConfigFromContext(ctx)` gives it back (shared, not copied), or a fresh copy of the
//     default configuration when the context carries none.
//   - `DefaultConfig()` is the process-wide default, a constant; callers copy it.
//
//   auto cfg = openapi::yml::GetConfigFromDoc(bytes, doc);       // "json", 4, "space", ...
//   support::Context ctx = openapi::yml::ContextWithConfig(parent, cfg);
//   auto styles = openapi::yml::GetConfigFromContext(ctx);        // the same record as cfg
//
// Ownership: a `Config` placed in a context is shared by every holder of the context; a
// change to it is seen by all of them, which is how a document's formatting reaches the node
// helpers (node.h) while it is synced. Thread-safety: the functions are reentrant; a shared
// `Config` must not be changed while another thread reads it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "support/context.h"
#include "support/yaml/node.h"

namespace openapi::yml {

// How a document indents: "space" or "tab" (any other text is kept, and indents with
// nothing).
class IndentationStyle {
 public:
  IndentationStyle() = default;
  IndentationStyle(std::string_view text) : text_(text) {}  // NOLINT: texts convert in
  const std::string& str() const { return text_; }
  std::string String() const { return text_; }
  // The one-character indentation unit: "\t" for "tab", " " for "space", "" otherwise.
  std::string_view ToIndent() const;
  friend bool operator==(const IndentationStyle&, const IndentationStyle&) = default;

 private:
  std::string text_;
};

inline const IndentationStyle IndentationStyleSpace{"space"};
inline const IndentationStyle IndentationStyleTab{"tab"};

// A document format: "yaml" or "json" (any other text is kept; writers refuse it).
class OutputFormat {
 public:
  OutputFormat() = default;
  OutputFormat(std::string_view text) : text_(text) {}  // NOLINT: texts convert in
  const std::string& str() const { return text_; }
  std::string String() const { return text_; }
  bool empty() const { return text_.empty(); }
  friend bool operator==(const OutputFormat&, const OutputFormat&) = default;

 private:
  std::string text_;
};

inline const OutputFormat OutputFormatYAML{"yaml"};
inline const OutputFormat OutputFormatJSON{"json"};

// The formatting of one document.
struct Config {
  // Style of new key nodes, and of text keys when a JSON source is written as YAML.
  support::yaml::Style KeyStringStyle = support::yaml::Style::Default;
  // Style of new text scalars, and of text values when a JSON source is written as YAML.
  support::yaml::Style ValueStringStyle = support::yaml::Style::Default;
  // Indentation units per nesting level.
  int Indentation = 2;
  yml::IndentationStyle IndentationStyle = IndentationStyleSpace;
  // The format to write.
  yml::OutputFormat OutputFormat = OutputFormatYAML;
  // The format detected in the source; empty for a configuration not detected from one.
  yml::OutputFormat OriginalFormat;
  // Whether the written text ends with a line feed.
  bool TrailingNewline = false;

  friend bool operator==(const Config&, const Config&) = default;
};

// The default configuration: plain styles, 2 spaces, "yaml", no original format, no trailing
// newline. Never changed; take a copy.
const Config& DefaultConfig();

// A context that carries `config`; a null `config` gives `ctx` back unchanged. A later
// `Config` shadows an earlier one.
support::Context ContextWithConfig(const support::Context& ctx, std::shared_ptr<Config> config);

// The `Config` that `ctx` carries (the record itself), or a new copy of the default.
// Never null.
std::shared_ptr<Config> GetConfigFromContext(const support::Context& ctx);

// A new `Config` detected from a document's source bytes and its parsed root (a document
// node or its top node; null is allowed and then only the bytes count):
//   - format: "json" when the first line that is neither blank nor a comment begins with "{",
//     or begins with "[" and the root is one flow sequence, else "yaml" (both `OutputFormat`
//     and `OriginalFormat`);
//   - indentation: from the first line indented deeper than the least indented line so far,
//     the run of spaces or tabs past that least indentation (width and "space"/"tab");
//     without one, 2 and "space";
//   - `TrailingNewline`: the bytes end with a line feed;
//   - for YAML only, `KeyStringStyle` and `ValueStringStyle`: the most frequent style among
//     the first five text keys and the first five text values (texts that read as numbers do
//     not count: they are quoted by necessity), the first seen winning a tie.
std::shared_ptr<Config> GetConfigFromDoc(std::string_view bytes, const support::yaml::NodePtr& root);

}  // namespace openapi::yml
