// Which high-level models changed since they were last read or written, so that a write syncs
// only those (syncer.h).
//
// The models are plain records that callers edit through their fields, references into their
// lists and maps, and the entries they add and remove, so there is no setter to mark an edit.
// Instead each model keeps the check value of its own state (`SyncMark` in its `Model` base),
// recorded when it was loaded and again each time it is synced: a hash of its exported fields,
// texts and numbers by value, lists and maps entry by entry, YAML nodes and the models it
// holds by identity. A sync pass first walks the high-level tree once and marks each model
// whose check is unchanged and whose held models are all unchanged too; the sync then passes
// over a marked model whose core record stands for the node it is synced into, and writes the
// rest as before. So an unedited model costs one hashing walk, and an edit costs the sync of
// the models on its way.
//
// What is not seen: changes made to a core record or a kept YAML node behind the high-level
// model's back are not undone by the next write (the writer sees node edits by itself, see
// support/yaml/source.h). A copied model has no check (it counts as edited), and a model made
// in code has none until it is first synced.
//
// Thread-safety: as for syncing: one task writes a model at a time.
#pragma once

#include <cstdint>

#include "support/reflect/reflect.h"

namespace openapi::marshaller::detail {

// Records the check value of every model reachable from `model` (a high-level record, or a
// reference to one), as loading does once the model is filled.
void RecordModelChecks(support::reflect::AnyRef model);

// A sync pass over the high-level model `model`: while it lives, `UnchangedInPass` answers for
// the models the walk found unchanged. Passes nest (the inner one answers meanwhile).
class UnchangedPass {
 public:
  explicit UnchangedPass(support::reflect::AnyRef model);
  ~UnchangedPass();
  UnchangedPass(const UnchangedPass&) = delete;
  UnchangedPass& operator=(const UnchangedPass&) = delete;

 private:
  std::uint32_t outer_;
};

// Whether the current pass found the high-level record `model` and everything it holds
// unchanged; false outside a pass and for a record that is no model.
bool UnchangedInPass(const support::reflect::AnyRef& model);

// The model's own core record (null when it has none or `model` is no model), and its type.
const void* OwnCore(const support::reflect::AnyRef& model, const support::reflect::TypeInfo** type);

// Records the check value of the high-level record `model` alone (after it was synced); a
// record that is no model is left alone.
void RecordModelCheck(const support::reflect::AnyRef& model);

}  // namespace openapi::marshaller::detail
