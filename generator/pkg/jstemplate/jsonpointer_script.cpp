/*
 * Holds the JavaScript source that defines the global `jsonpointer`. Both `get` and `set` first
 * turn the pointer into segments: a text is split at "/" and its parts unescaped, while a list is
 * only converted to strings. `get` then walks down and gives undefined where the path breaks off;
 * `set` fills in containers on the way and returns the value it replaced.
 */
#include <string_view>

#include "generator/pkg/jstemplate/engine.h"

namespace generator::jstemplate {

std::string_view JSONPointerScript() {
  // "~1" is unescaped before "~0", so "~01" gives "~1" and not "/". On an empty object, `set` with
  // "/a/0/b" makes `a` an array because the next segment is "0", puts an object at index 0 and
  // stores `b` there; "01" would make `a` an object. Setting undefined deletes the key.
  static constexpr std::string_view kScript = R"JS(
// RFC 6901 JSON Pointers for target scripts: jsonpointer.get(obj, pointer) and
// jsonpointer.set(obj, pointer, value). A pointer is a text ("" or beginning with "/") or a
// list of segments. set creates missing objects and arrays on the way (an array when the next
// segment is a number or "-"), "-" appends to an array, and the segments "constructor",
// "prototype" and "__proto__" end the walk without a change.
var jsonpointer = (function () {
  function unescape(seg) { return String(seg).replace(/~1/g, "/").replace(/~0/g, "~"); }
  function segments(pointer) {
    if (Array.isArray(pointer)) return pointer.map(String);
    if (typeof pointer !== "string") throw new Error("Invalid JSON pointer.");
    if (pointer === "") return [];
    if (pointer.charAt(0) !== "/") throw new Error("Invalid JSON pointer: " + JSON.stringify(pointer));
    return pointer.substring(1).split("/").map(unescape);
  }
  function guarded(seg) { return seg === "constructor" || seg === "prototype" || seg === "__proto__"; }
  function get(obj, pointer) {
    if (typeof obj !== "object" || obj === null) throw new Error("Invalid input object.");
    var segs = segments(pointer);
    var cur = obj;
    for (var i = 0; i < segs.length; i++) {
      if (typeof cur !== "object" || cur === null || guarded(segs[i])) return undefined;
      cur = cur[segs[i]];
    }
    return cur;
  }
  function set(obj, pointer, value) {
    if (typeof obj !== "object" || obj === null) throw new Error("Invalid input object.");
    var segs = segments(pointer);
    if (segs.length === 0) throw new Error("Invalid JSON pointer for set.");
    var cur = obj;
    for (var i = 0; i < segs.length; i++) {
      var seg = segs[i];
      if (guarded(seg)) return obj;
      if (Array.isArray(cur) && seg === "-") seg = String(cur.length);
      if (i === segs.length - 1) {
        var old = cur[seg];
        if (value === undefined) delete cur[seg]; else cur[seg] = value;
        return old;
      }
      if (typeof cur[seg] !== "object" || cur[seg] === null) {
        var next = segs[i + 1];
        cur[seg] = next === "-" || /^(0|[1-9][0-9]*)$/.test(next) ? [] : {};
      }
      cur = cur[seg];
    }
  }
  return { get: get, set: set };
})();
)JS";
  // The text has static storage, so the view stays valid after the return.
  return kScript;
}

}  // namespace generator::jstemplate
