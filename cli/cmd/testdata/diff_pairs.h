// Test helper: pairs of OpenAPI documents built from the example petstore.yaml, for the diff
// commands. Each pair is the example as the old side and an edited copy as the new side:
// identical, one operation removed (`deleteOrder`), a required query parameter added to
// `loginUser`, an optional property added to the `ApiResponse` response schema.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/testing/testdata.h"

namespace cli::testing::diffpairs {

struct Pair {
  std::string Name;
  std::string Old;
  std::string New;
};

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// `text` with `from` (which must occur once) replaced by `to`.
inline std::string Edit(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "the example no longer holds: " << from;
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << "not unique in the example: " << from;
  if (at == std::string::npos) return text;
  return text.substr(0, at) + to + text.substr(at + from.size());
}

inline constexpr const char* kDeleteOrder =
    "    delete:\n"
    "      tags:\n"
    "        - store\n"
    "      summary: Delete purchase order by ID\n"
    "      description: For valid response try integer IDs with positive integer value.\n"
    "        Negative or non-integer values will generate API errors\n"
    "      operationId: deleteOrder\n"
    "      parameters:\n"
    "        - name: orderId\n"
    "          in: path\n"
    "          description: ID of the order that needs to be deleted\n"
    "          required: true\n"
    "          schema:\n"
    "            type: integer\n"
    "            format: int64\n"
    "            minimum: 1\n"
    "      responses:\n"
    "        '400':\n"
    "          description: Invalid ID supplied\n"
    "        '404':\n"
    "          description: Order not found\n";

// The petstore example; empty (and the test skipped by the caller) when the suite is absent.
inline std::string Petstore() {
  const std::filesystem::path examples = support::testing::SharedSuite("oas-examples");
  if (examples.empty()) return {};
  return ReadText(examples / "3.0/yaml/petstore.yaml");
}

inline std::vector<Pair> Pairs(const std::string& petstore) {
  return {
      {"identical", petstore, petstore},
      {"operation-removed", petstore, Edit(petstore, kDeleteOrder, "")},
      {"required-query-parameter", petstore,
       Edit(petstore, "      operationId: loginUser\n      parameters:\n",
            "      operationId: loginUser\n"
            "      parameters:\n"
            "        - name: warehouse\n"
            "          in: query\n"
            "          required: true\n"
            "          schema:\n"
            "            type: string\n")},
      {"optional-response-property", petstore,
       Edit(petstore, "        message:\n          type: string",
            "        message:\n          type: string\n        detail:\n          type: string")},
  };
}

// Writes the pair as `<dir>/<name>/old.yaml` and `<dir>/<name>/new.yaml`.
inline void WritePair(const std::filesystem::path& dir, const Pair& pair) {
  WriteText(dir / pair.Name / "old.yaml", pair.Old);
  WriteText(dir / pair.Name / "new.yaml", pair.New);
}

}  // namespace cli::testing::diffpairs
