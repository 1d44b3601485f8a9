// The LSP 3.16 records the server reads and writes, as JSON (private to this package: it
// includes the JSON library, so only the package's .cpp files include it).
//
// Decoders check the members they read (type and presence) and fail with "invalid params: …";
// unknown members are ignored. Encoders write the members the Parts name and nothing else.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "generator/languageserver/server/server.h"

namespace generator::languageserver::server::wire {

using json = nlohmann::json;

// The params object ("null"/absent gives an empty object when `optional`).
support::Result<json> ParseParams(const std::optional<std::string>& params, bool optional);
std::string Dump(const json& j);

struct DidOpen {
  std::string URI;
  std::int64_t Version = 0;
  std::string Text;
};
struct DidChange {
  std::string URI;
  std::int64_t Version = 0;
  std::vector<ContentChange> Changes;
};
struct Rename {
  TextDocumentPositionParams Position;
  std::string NewName;
};

support::Result<DidOpen> DecodeDidOpen(const std::optional<std::string>& params);
support::Result<DidChange> DecodeDidChange(const std::optional<std::string>& params);
support::Result<std::string> DecodeDocumentURI(const std::optional<std::string>& params);
support::Result<TextDocumentPositionParams> DecodePosition(const std::optional<std::string>& params);
support::Result<Rename> DecodeRename(const std::optional<std::string>& params);

json EncodeRange(const Range& r);
std::string EncodeHover(const Hover& h);
std::string EncodePrepareRename(const PrepareRenameResult& r);
std::string EncodeWorkspaceEdit(const WorkspaceEdit& e);
std::string EncodeDiagnostics(const std::string& uri, const std::vector<Diagnostic>& diagnostics);

}  // namespace generator::languageserver::server::wire
