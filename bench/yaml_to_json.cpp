// Writing a multi-megabyte document held as a YAML node tree as JSON (openapi::json), against
// nlohmann::json::dump() of the same data, compact and indented, on the generated document of
// bench/document.h. It is read twice into node trees: from its JSON text (a JSON source written
// back, one-line arrays included) and from a YAML block rendering of it (every collection spread
// over lines).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <streambuf>
#include <string>

#include "bench/document.h"
#include "bench/summary.h"
#include "openapi/json/json.h"
#include "support/yaml/yaml.h"

namespace {

using bench::Tree;
using bench::Document;

// The data as JSON text indented by two, with arrays of scalars on one line, as people write
// them by hand.
std::string JSONText(const Tree& doc) {
  const std::string text = doc.dump(2);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '"') {  // copy a string literal whole
      for (++i; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\\') {
          out += text[++i];
        } else if (text[i] == '"') {
          break;
        }
      }
      continue;
    }
    if (text[i] != '[') continue;
    // An array is flattened when nothing in it opens a container.
    std::string flat;
    bool nested = false, in_string = false, blank = false;
    std::size_t j = i + 1;
    for (; j < text.size(); ++j) {
      const char c = text[j];
      if (in_string) {
        flat += c;
        if (c == '\\') flat += text[++j];
        else if (c == '"') in_string = false;
        continue;
      }
      if (c == ']') break;
      if (c == '[' || c == '{') {
        nested = true;
        break;
      }
      if (c == '\n' || c == ' ') {
        blank = true;
        continue;
      }
      if (blank && !flat.empty() && flat.back() == ',') flat += ' ';
      blank = false;
      if (c == '"') in_string = true;
      flat += c;
    }
    if (!nested) {
      out += flat;
      i = j - 1;
    }
  }
  return out;
}

struct Inputs {
  nlohmann::json plain;  // the data as nlohmann holds it
  support::yaml::NodePtr from_json;
  support::yaml::NodePtr from_yaml;
  std::size_t json_bytes = 0;
};

const Inputs& Data() {
  static const Inputs inputs = [] {
    Inputs in;
    const Tree doc = Document(1500);
    const std::string json = JSONText(doc);
    in.json_bytes = json.size();
    in.plain = nlohmann::json::parse(json);
    in.from_json = *support::yaml::Parse(json);
    // The same data in YAML block style: re-emit the JSON-read tree without its flow styles.
    auto block = *support::yaml::Parse(json);
    std::vector<support::yaml::Node*> todo{block.get()};
    while (!todo.empty()) {
      support::yaml::Node* n = todo.back();
      todo.pop_back();
      if (n->Kind != support::yaml::Kind::Scalar) n->Style = support::yaml::Style::Default;
      for (auto& c : n->Content) todo.push_back(c.get());
    }
    in.from_yaml = *support::yaml::Parse(*support::yaml::Emit(*block));
    return in;
  }();
  return inputs;
}

// Counts what is written and keeps nothing, so the stream costs the same for every writer.
class CountingBuf : public std::streambuf {
 public:
  std::size_t bytes = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<std::size_t>(n);
    return n;
  }
  int_type overflow(int_type c) override {
    ++bytes;
    return c;
  }
};

void Ours(benchmark::State& state, bool yaml_source, bool indent) {
  const Inputs& in = Data();
  const auto& node = yaml_source ? in.from_yaml : in.from_json;
  std::size_t bytes = 0;
  for (auto _ : state) {
    CountingBuf buf;
    std::ostream out(&buf);
    if (support::Error err = openapi::json::YAMLToJSONWithConfig(node, " ", indent ? 2 : 0, false, out)) {
      state.SkipWithError(err.Message().c_str());
      break;
    }
    bytes = buf.bytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void Nlohmann(benchmark::State& state, bool indent) {
  const Inputs& in = Data();
  std::size_t bytes = 0;
  for (auto _ : state) {
    CountingBuf buf;
    std::ostream out(&buf);
    const std::string text = in.plain.dump(indent ? 2 : -1);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    bytes = buf.bytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

BENCHMARK_CAPTURE(Ours, json_source_compact, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, yaml_source_compact, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Nlohmann, compact, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, json_source_indented, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, yaml_source_indented, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Nlohmann, indented, true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  return bench::RunWithSummary(argc, argv,
                               {{"Ours/json_source_compact", "Nlohmann/compact"},
                                {"Ours/yaml_source_compact", "Nlohmann/compact"},
                                {"Ours/json_source_indented", "Nlohmann/indented"},
                                {"Ours/yaml_source_indented", "Nlohmann/indented"}});
}
