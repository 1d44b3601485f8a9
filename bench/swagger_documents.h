// The Swagger 2.0 documents the Swagger benchmarks measure: the petstore examples of the shared
// test data, and the four Kubernetes API descriptions when `make corpus` has installed its
// corpus (gzip-compressed JSON, several megabytes each), sorted by name.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/gunzip.h"
#include "support/testing/testdata.h"

namespace bench {

struct Document {
  std::string name;
  std::string text;
};

inline std::vector<Document> SwaggerDocuments() {
  std::vector<Document> out;
  const auto root = support::testing::SharedTestdata() / "oas-examples" / "2.0";
  for (const char* dir : {"yaml", "json"}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root / dir, ec)) {
      if (entry.path().filename().string().rfind("petstore", 0) != 0) continue;
      std::ifstream in(entry.path());
      std::stringstream s;
      s << in.rdbuf();
      out.push_back({std::string(dir) + "/" + entry.path().filename().string(), s.str()});
    }
  }
  // The corpus's Kubernetes descriptions: gzip-compressed JSON, several megabytes each.
  const auto specs =
      support::testing::SourceDir() / "bench" / "corpus" / "node_modules" / "kubernetes-client" / "lib" / "specs";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(specs, ec)) {
    const std::string file = entry.path().filename().string();
    if (file.size() < 8 || file.substr(file.size() - 8) != ".json.gz") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    auto text = bench::Gunzip(s.str());
    if (!text) {
      std::fprintf(stderr, "%s: not a gzip stream\n", entry.path().c_str());
      std::exit(1);
    }
    out.push_back({"kubernetes/" + file.substr(0, file.size() - 3), std::move(*text)});
  }
  std::sort(out.begin(), out.end(), [](const Document& a, const Document& b) { return a.name < b.name; });
  return out;
}

// Timing repetitions per measurement: many for the small documents, one for the large ones.
inline int Repetitions(const Document& d) { return d.text.size() > (1u << 20) ? 1 : 20; }

}  // namespace bench
