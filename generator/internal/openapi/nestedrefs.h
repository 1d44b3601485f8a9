// The registry of aliased component schemas: for each component schema reached through an
// alias (a component whose whole body is a `$ref` to another component schema, such as Dog
// referring to Pet), the alias reference through which it was first reached and how often it
// was reached that way. The namer names a type after that alias.
//
// One registry belongs to one generation run: the run's service container holds it
// (subsystem.h), and the AST builder clears and refills it from the run's document at the
// start of each build (`Clear`, then `PopulateFromDocument`), unless gen.yaml's fix
// `sharedNestedComponentsJan2026` is set; the namer reads it during the build. Holding it per
// run keeps hosts that generate for several documents in one process (a language server, the
// studio) from seeing another document's aliases.
//
//   subsystem::NestedReferences& refs = *container.NestedReferences;
//   refs.Clear();
//   openapi::PopulateFromDocument(ctx, &info, refs);
//   refs.GetOriginalRef("#/components/schemas/Pet");   // "#/components/schemas/Dog"
//
// Thread-safety: `Track` and `Clear` take the write lock, `GetOriginalRef` and
// `HasMultipleAliases` the read lock (render workers read the registry concurrently); no
// operation holds the lock while calling out. `PopulateFromDocument` walks the document on the
// caller's task and takes the write lock once per `Track`.
#pragma once

#include <cstdint>
#include <map>
#include <shared_mutex>
#include <string>

#include "generator/internal/document/document.h"
#include "generator/internal/subsystem/services.h"
#include "support/context.h"

namespace generator::openapi {

class NestedReferenceRegistry final : public subsystem::NestedReferences {
 public:
  // Counts one more tracking of `key` and records `value` for it unless it has one; true when
  // it recorded the value.
  bool Track(const std::string& key, const std::string& value) override;
  // The value recorded for `key`, or empty text.
  std::string GetOriginalRef(const std::string& key) const override;
  // Whether `key` was tracked more than once.
  bool HasMultipleAliases(const std::string& key) const override;
  // Forgets everything.
  void Clear() override;

 private:
  mutable std::shared_mutex mu;
  std::map<std::string, std::string> registry;
  std::map<std::string, std::int64_t> aliasCount;
};

// Adds to `registry` the aliases through which the document's schemas reach component
// schemas: every schema of the document (walked depth-first) that refers to an alias component
// tracks the alias's target, and each further target along a chain of aliases, with its own
// reference. A chain that comes back to a target met before in it ends there. Nothing for an
// absent document or one without component schemas. Callers clear the registry first.
void PopulateFromDocument(const support::Context& ctx, const document::DocumentInfo* info,
                          subsystem::NestedReferences& registry);

}  // namespace generator::openapi
