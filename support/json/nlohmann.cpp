#include "support/json/nlohmann.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace support::json {
namespace {

// Iterative over an explicit stack: payloads come from outside and may nest deeply.
template <class J>
void Write(Writer& w, const J& root) {
  struct Step {
    const J* container;
    typename J::const_iterator next;
    std::vector<const typename J::object_t::value_type*> sorted;  // members in key order
    std::size_t index = 0;
  };
  std::vector<Step> stack;
  const bool sort = w.options().SortMapKeys && !std::is_same_v<typename J::object_t, typename nlohmann::json::object_t>;

  // Writes a scalar or opens a container (pushing a step for it).
  auto visit = [&](const J& v) {
    switch (v.type()) {
      case nlohmann::detail::value_t::null: w.Null(); break;
      case nlohmann::detail::value_t::boolean: w.Bool(v.template get<bool>()); break;
      case nlohmann::detail::value_t::number_integer: w.Int(v.template get<std::int64_t>()); break;
      case nlohmann::detail::value_t::number_unsigned: w.Uint(v.template get<std::uint64_t>()); break;
      case nlohmann::detail::value_t::number_float: w.Double(v.template get<double>()); break;
      case nlohmann::detail::value_t::string: w.String(*v.template get_ptr<const typename J::string_t*>()); break;
      case nlohmann::detail::value_t::array:
        w.BeginArray();
        stack.push_back(Step{&v, v.cbegin(), {}});
        break;
      case nlohmann::detail::value_t::object: {
        w.BeginObject();
        Step step{&v, v.cbegin(), {}};
        if (sort) {
          const auto& members = v.template get_ref<const typename J::object_t&>();
          std::vector<std::string_view> keys;
          std::vector<const typename J::object_t::value_type*> entries;
          for (const auto& m : members) {
            keys.emplace_back(m.first);
            entries.push_back(&m);
          }
          for (std::size_t i : detail::SortedOrder(keys)) step.sorted.push_back(entries[i]);
        }
        stack.push_back(std::move(step));
        break;
      }
      case nlohmann::detail::value_t::binary: w.Fail(New("json: unsupported value: binary")); break;
      case nlohmann::detail::value_t::discarded: w.Fail(New("json: unsupported value: discarded")); break;
    }
  };

  visit(root);
  while (!stack.empty() && !w.Err()) {
    Step& top = stack.back();
    const J& c = *top.container;
    if (c.is_array()) {
      if (top.next == c.cend()) {
        stack.pop_back();
        w.EndArray();
        continue;
      }
      const J& element = *top.next;
      ++top.next;
      visit(element);
      continue;
    }
    if (sort) {
      if (top.index == top.sorted.size()) {
        stack.pop_back();
        w.EndObject();
        continue;
      }
      const auto* member = top.sorted[top.index++];
      w.Key(member->first);
      visit(member->second);
      continue;
    }
    if (top.next == c.cend()) {
      stack.pop_back();
      w.EndObject();
      continue;
    }
    const auto it = top.next;
    ++top.next;
    w.Key(it.key());
    visit(it.value());
  }
}

template <class J>
Result<std::string> MarshalWith(const J& value, Options options) {
  Writer w(std::move(options));
  Write(w, value);
  return w.Finish();
}

}  // namespace

Writer& WriteValue(Writer& w, const nlohmann::json& value) {
  Write(w, value);
  return w;
}
Writer& WriteValue(Writer& w, const nlohmann::ordered_json& value) {
  Write(w, value);
  return w;
}

Result<std::string> Marshal(const nlohmann::json& value, Options options) { return MarshalWith(value, std::move(options)); }
Result<std::string> Marshal(const nlohmann::ordered_json& value, Options options) {
  return MarshalWith(value, std::move(options));
}

}  // namespace support::json
