/*
 * Walks an nlohmann document and replays it as calls on a Writer, which decides layout, escaping
 * and number text. Scalars are written at once, while a container is opened and pushed as a step;
 * the loop takes the next child from the top step and closes the container when its step runs out.
 * The WriteValue overloads write into the caller's writer and leave Finish() to the caller,
 * whereas Marshal makes its own writer and returns its result.
 */
#include "support/json/nlohmann.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace support::json {
namespace {

// Iterative over an explicit stack: payloads come from outside and may nest deeply. Each
// step walks the container's own storage; members to be written in key order are taken from
// one shared pool so a step costs no allocation of its own.
template <class J>
void Write(Writer& w, const J& root) {
  using Array = typename J::array_t;
  using Object = typename J::object_t;
  using Member = typename Object::value_type;
  using Kind = typename J::value_t;
  // Borrows from the document through iterators, so the document must not change during the walk.
  struct Step {
    bool object;
    typename Array::const_iterator ai, ae;
    typename Object::const_iterator oi, oe;
    // Indexes rather than pointers, because `pool` may move its storage as it grows.
    std::size_t sb, si, se;  // range of `pool` (start, next, end) when written sorted
  };
  // The default object type is a std::map and already iterates in key order, so sorting it again
  // would be wasted work.
  constexpr bool kKeysSorted = std::is_same_v<Object, typename nlohmann::json::object_t>;
  const bool sort = !kKeysSorted && w.options().SortMapKeys;
  std::vector<Step> stack;
  std::vector<const Member*> pool;
  std::vector<std::string_view> keys;
  std::vector<const Member*> members;

  // Writes a scalar or opens a container (pushing a step for it).
  auto visit = [&](const J& v) {
    switch (v.type()) {
      case Kind::null: w.Null(); break;
      case Kind::boolean: w.Bool(*v.template get_ptr<const typename J::boolean_t*>()); break;
      case Kind::number_integer:
        w.Int(*v.template get_ptr<const typename J::number_integer_t*>());
        break;
      case Kind::number_unsigned:
        w.Uint(*v.template get_ptr<const typename J::number_unsigned_t*>());
        break;
      case Kind::number_float: w.Double(*v.template get_ptr<const typename J::number_float_t*>()); break;
      case Kind::string: w.String(*v.template get_ptr<const typename J::string_t*>()); break;
      case Kind::array: {
        const Array& a = *v.template get_ptr<const Array*>();
        w.BeginArray();
        stack.push_back(Step{false, a.begin(), a.end(), {}, {}, 0, 0, 0});
        break;
      }
      case Kind::object: {
        const Object& o = *v.template get_ptr<const Object*>();
        w.BeginObject();
        Step step{true, {}, {}, o.begin(), o.end(), 0, 0, 0};
        if (sort) {
          keys.clear();
          members.clear();
          for (const Member& m : o) {
            keys.emplace_back(m.first);
            members.push_back(&m);
          }
          // Nested ranges stack up: an outer object with three members holds 0 to 3, and an inner
          // one with two holds 3 to 5.
          step.sb = step.si = pool.size();
          for (std::size_t i : detail::SortedOrder(keys)) pool.push_back(members[i]);
          step.se = pool.size();
        }
        stack.push_back(step);
        break;
      }
      case Kind::binary: w.Fail(New("json: unsupported value: binary")); break;
      case Kind::discarded: w.Fail(New("json: unsupported value: discarded")); break;
    }
  };

  visit(root);
  // An error ends the walk with containers still open; the writer keeps that error for Finish().
  while (!stack.empty() && !w.Err()) {
    Step& top = stack.back();
    if (!top.object) {
      if (top.ai == top.ae) {
        stack.pop_back();
        w.EndArray();
        continue;
      }
      // Advance first: visit may push a step and move the stack's storage, which leaves `top`
      // dangling.
      const J& element = *top.ai++;
      visit(element);
      continue;
    }
    const Member* member;
    if (sort) {
      if (top.si == top.se) {
        // Inner objects have already given back their ranges, so this one is at the end of the
        // pool.
        pool.resize(top.sb);
        stack.pop_back();
        w.EndObject();
        continue;
      }
      member = pool[top.si++];
    } else {
      if (top.oi == top.oe) {
        stack.pop_back();
        w.EndObject();
        continue;
      }
      member = &*top.oi++;
    }
    w.Key(member->first);
    visit(member->second);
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
