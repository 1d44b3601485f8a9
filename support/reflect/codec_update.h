// Writing a value into a YAML tree that already holds an earlier version of it.
//
// Files that people edit by hand (project settings, workflow files) are written back by
// changing their parsed tree in place instead of encoding the value afresh, so that comments,
// key order, quoting and keys the value's type does not know survive a save. The value's
// description tells what it owns:
//   - a record owns the keys of its fields, and every key when it has a catch-all map; a key
//     it does not own (an unknown key of a record without catch-all) is left as it stands;
//   - a map owns all of its keys, a list all of its items.
// Where the tree already says what the value holds (the tree, decoded into the value's type
// and encoded again, equals the value's own encoding) the tree is kept exactly, comments and
// spelling included ("yes" stays "yes", `1` stays `1` where a text is expected). Otherwise:
// a changed scalar changes in place and keeps its comments and its quoting where the new
// text can carry it; an owned key the value no longer writes is removed (its head comment moves to
// the next key, and goes with it when it was the last); a key the value writes and the tree lacks is appended after the existing
// ones, in the codec's order (see codec.h); a list grows or shrinks at its end. Nodes added
// come from `EncodeNode`.
//
//   auto doc = support::yaml::Parse(bytes);                       // the file as it is
//   auto changed = support::reflect::UpdateNode(**doc, settings);  // Result<bool>
//   if (changed && *changed) bytes = *support::yaml::Emit(**doc);
//
// A document node is looked through to its top node (an empty document gets the encoding).
// Aliases are kept when their value is unchanged and replaced by the new encoding otherwise.
// Errors are those of `EncodeNode`; the tree is unchanged after one.
//
// Thread-safety: changes `tree`; nobody may read it meanwhile.
#pragma once

#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace support::reflect {

// Updates `tree` to hold `value`; true when anything in the tree changed.
Result<bool> UpdateNode(yaml::Node& tree, AnyRef value);
template <class T>
Result<bool> UpdateNode(yaml::Node& tree, const T& value) {
  return UpdateNode(tree, AnyRef::Of(value));
}

}  // namespace support::reflect
