// Writing a multi-megabyte document held as a YAML node tree as JSON (openapi::json), against
// nlohmann::json::dump() of the same data, compact and indented. The document is generated
// here: an OpenAPI-like tree of paths, operations, parameters, responses and schemas, with
// texts that need escapes and integer and float numbers. It is read twice into node trees:
// from its JSON text (a JSON source written back, one-line arrays included) and from a YAML
// block rendering of it (every collection spread over lines).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <streambuf>
#include <string>

#include "openapi/json/json.h"
#include "support/yaml/yaml.h"

namespace {

using Tree = nlohmann::ordered_json;

Tree Schema(int i) {
  Tree s;
  s["type"] = "object";
  s["description"] = "A \"pet\" record #" + std::to_string(i) + "\nwith <b>notes</b> & caf\xc3\xa9 \xe2\x9c\x93\tend";
  Tree props;
  for (int p = 0; p < 6; ++p) {
    Tree prop;
    prop["type"] = p % 2 ? "integer" : "string";
    prop["format"] = p % 2 ? "int64" : "uuid";
    prop["example"] = p % 2 ? Tree(i * 1000 + p) : Tree("ex-" + std::to_string(p));
    prop["minimum"] = 0.5 * p + 1e-3 * i;
    prop["maximum"] = 1e21 * (p + 1);
    props["field_" + std::to_string(p)] = std::move(prop);
  }
  s["properties"] = std::move(props);
  s["required"] = Tree::array({"field_0", "field_2"});
  s["nullable"] = (i % 3) == 0;
  return s;
}

Tree Document(int paths) {
  Tree doc;
  doc["openapi"] = "3.1.0";
  doc["info"] = {{"title", "Bench API"}, {"version", "1.0.0"}};
  Tree all;
  for (int i = 0; i < paths; ++i) {
    Tree item;
    for (const char* method : {"get", "post", "delete"}) {
      Tree op;
      op["operationId"] = std::string(method) + "Pet" + std::to_string(i);
      op["summary"] = "Does \"" + std::string(method) + "\" on pet " + std::to_string(i) + " \xe2\x80\x94 quickly";
      op["tags"] = Tree::array({"pets", "v" + std::to_string(i % 7)});
      Tree params = Tree::array();
      for (int p = 0; p < 3; ++p) {
        params.push_back({{"name", "q" + std::to_string(p)},
                          {"in", p ? "query" : "path"},
                          {"required", p == 0},
                          {"schema", {{"type", "integer"}, {"default", p * 10}}}});
      }
      op["parameters"] = std::move(params);
      op["responses"] = {{"200", {{"description", "OK\r\n"}, {"content", {{"application/json", {{"schema", Schema(i)}}}}}}},
                         {"404", {{"description", "Not <found>"}}}};
      item[method] = std::move(op);
    }
    all["/pets/" + std::to_string(i) + "/{id}"] = std::move(item);
  }
  doc["paths"] = std::move(all);
  return doc;
}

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

// Multi-megabyte output buffers would otherwise be fresh mappings on every iteration, and
// the page faults of filling them (costly on virtual machines) would swamp both writers
// alike; keeping freed memory in the heap measures the writers themselves.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
