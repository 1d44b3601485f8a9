// A depth-first walk over an Arazzo document with typed callbacks.
//
//   arazzo::Matcher m;
//   m.Step = [&](arazzo::Step* s) { ids.push_back(s->StepID); return support::Error(); };
//   arazzo::Walk(ctx, &doc, [&](const arazzo::WalkItem& item) {
//     (void)item.Match(m);
//     return true;                      // false stops the walk
//   });
//
// Each item carries a match function bound to the visited object (it calls `Any`, then the
// callback of the object's kind), its location from the document down (holder, field, key or
// index) and the document. Schemas of workflow and component inputs are walked through the
// JSON Schema walk. The walk only reads; it never resolves references or evaluates anything.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "openapi/arazzo/arazzo.h"
#include "openapi/jsonschema/oas3/walk.h"

namespace openapi::arazzo {

struct Matcher {
  std::function<support::Error(arazzo::Arazzo*)> Arazzo;
  std::function<support::Error(arazzo::Info*)> Info;
  std::function<support::Error(arazzo::SourceDescription*)> SourceDescription;
  std::function<support::Error(arazzo::Workflow*)> Workflow;
  std::function<support::Error(arazzo::ReusableParameter*)> ReusableParameter;
  std::function<support::Error(jsonschema::oas3::JSONSchema<jsonschema::oas3::Referenceable>*)> JSONSchema;
  std::function<support::Error(arazzo::Step*)> Step;
  std::function<support::Error(arazzo::ReusableSuccessAction*)> ReusableSuccessAction;
  std::function<support::Error(arazzo::ReusableFailureAction*)> ReusableFailureAction;
  std::function<support::Error(arazzo::Components*)> Components;
  std::function<support::Error(arazzo::Parameter*)> Parameter;
  std::function<support::Error(arazzo::SuccessAction*)> SuccessAction;
  std::function<support::Error(arazzo::FailureAction*)> FailureAction;
  // The extensions of an object, possibly null.
  std::function<support::Error(extensions::Extensions*)> Extensions;
  // Every visited object, before the callback of its kind.
  std::function<support::Error(support::reflect::AnyRef)> Any;
};

using MatchFunc = std::function<support::Error(const Matcher&)>;

// One step of a location: the holder's match function, the holding property's key and the map
// key or list index of the entry.
struct LocationContext {
  std::shared_ptr<const MatchFunc> ParentMatchFunc;
  std::string ParentField;
  std::optional<std::string> ParentKey;
  std::optional<int> ParentIndex;
};
using Locations = std::vector<LocationContext>;

struct WalkItem {
  MatchFunc Match;
  Locations Location;
  arazzo::Arazzo* Arazzo = nullptr;
};

// The match function bound to `object`.
template <class T>
MatchFunc getMatchFunc(T* object);

using WalkConsumer = std::function<bool(const WalkItem&)>;

// Visits every object in the documented order; false from the consumer stops it. A null
// document yields nothing.
void Walk(const support::Context& ctx, Arazzo* doc, const WalkConsumer& consumer);

}  // namespace openapi::arazzo
