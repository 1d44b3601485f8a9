#include "config/internal/yamlfile/yamlfile.h"

#include "config/workspace/workspace.h"
#include "support/fs/regular_file.h"
#include "support/reflect/codec_update.h"
#include "support/yaml/decode.h"
#include "support/yaml/yaml.h"

namespace config::yamlfile {

namespace y = support::yaml;

std::string FileError::Message() const { return support::Sprintf("%s:%d:%d: %s", Path, Line, Column, Text); }

std::string DisplayPath(std::string_view path) {
  auto cwd = workspace::Abs(".");
  if (cwd && path.size() > cwd->size() + 1 && path.starts_with(*cwd) && path[cwd->size()] == '/') {
    return std::string(path.substr(cwd->size() + 1));
  }
  return std::string(path);
}

namespace {

support::Error Located(std::string_view path, const support::Error& err) {
  const std::string shown = DisplayPath(path);
  if (const auto* syntax = support::As<y::SyntaxError>(err)) {
    std::string text = syntax->Text;
    const std::string prefix = support::Sprintf("yaml: line %d: ", syntax->Line);
    if (text.starts_with(prefix)) text.erase(0, prefix.size());
    return support::Typed(FileError{shown, syntax->Line, syntax->Column, std::move(text)}, err);
  }
  if (const auto* type = support::As<y::TypeError>(err); type && !type->Errors.empty()) {
    std::string lines;
    for (const auto& item : type->Errors) {
      if (!lines.empty()) lines += "\n";
      lines += support::Sprintf("%s:%d:%d: %s", shown, item.Line, item.Column, item.Message);
    }
    const auto& first = type->Errors.front();
    return support::Typed(FileError{shown, first.Line, first.Column, first.Message}, std::move(lines), err);
  }
  return err;
}

int DetectIndent(std::string_view text) {
  int best = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    std::size_t spaces = line.find_first_not_of(' ');
    if (spaces != std::string_view::npos && spaces > 0 && line[spaces] != '#' && line[spaces] != '-' &&
        (best == 0 || static_cast<int>(spaces) < best)) {
      best = static_cast<int>(spaces);
    }
    pos = end + 1;
  }
  return best;
}

}  // namespace

support::Error Decode(std::string_view path, std::string_view data, support::reflect::AnyRef out,
                      const support::reflect::DecodeOptions& options) {
  auto doc = y::Parse(data);
  if (!doc) return Located(path, doc.error());
  if (auto err = support::reflect::DecodeNode(**doc, out, options)) return Located(path, err);
  return {};
}

support::Result<std::string> Encode(const std::optional<std::string>& existing, support::reflect::AnyRef value, int indent) {
  if (existing) {
    auto doc = y::Parse(*existing);
    if (doc && !(*doc)->Content.empty()) {
      auto changed = support::reflect::UpdateNode(**doc, value);
      if (!changed) return std::unexpected(changed.error());
      if (!*changed) return *existing;
      const int own = DetectIndent(*existing);
      return y::Emit(**doc, {.Indent = own >= 2 ? own : indent});
    }
  }
  auto node = support::reflect::EncodeNode(value);
  if (!node) return std::unexpected(node.error());
  return y::Emit(**node, {.Indent = indent});
}

support::Result<std::optional<std::string>> ReadExisting(support::fs::FS& fs, std::string_view path) {
  auto data = support::fs::ReadRegularFile(fs, path);
  if (data) return std::optional<std::string>(std::move(*data));
  if (support::Is(data.error(), support::fs::ErrNotExist)) return std::optional<std::string>();
  return std::unexpected(data.error());
}

}  // namespace config::yamlfile
