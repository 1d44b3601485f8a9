// The walk of an Arazzo document and its match functions.
#include "openapi/arazzo/walk.h"

namespace openapi::arazzo {

namespace {

using Schema = jsonschema::oas3::JSONSchema<jsonschema::oas3::Referenceable>;

// The callback of the matcher for T, by the object's kind.
template <class T>
const std::function<support::Error(T*)>* Specific(const Matcher& m) {
  // The choice is made at compile time, so each T keeps a single branch. The returned address
  // points into the matcher and is valid only while that matcher lives; nullptr means the kind has
  // no callback.
  if constexpr (std::is_same_v<T, Arazzo>) return &m.Arazzo;
  else if constexpr (std::is_same_v<T, Info>) return &m.Info;
  else if constexpr (std::is_same_v<T, SourceDescription>) return &m.SourceDescription;
  else if constexpr (std::is_same_v<T, Workflow>) return &m.Workflow;
  else if constexpr (std::is_same_v<T, ReusableParameter>) return &m.ReusableParameter;
  else if constexpr (std::is_same_v<T, Schema>) return &m.JSONSchema;
  else if constexpr (std::is_same_v<T, Step>) return &m.Step;
  else if constexpr (std::is_same_v<T, ReusableSuccessAction>) return &m.ReusableSuccessAction;
  else if constexpr (std::is_same_v<T, ReusableFailureAction>) return &m.ReusableFailureAction;
  else if constexpr (std::is_same_v<T, Components>) return &m.Components;
  else if constexpr (std::is_same_v<T, Parameter>) return &m.Parameter;
  else if constexpr (std::is_same_v<T, SuccessAction>) return &m.SuccessAction;
  else if constexpr (std::is_same_v<T, FailureAction>) return &m.FailureAction;
  else if constexpr (std::is_same_v<T, extensions::Extensions>) return &m.Extensions;
  else return nullptr;
}

// State of one walk. The bool methods return false once the consumer has stopped, and callers must
// then return at once. Their && chains set the visiting order and, by short-circuiting, keep later
// parts from being emitted.
struct Walker {
  const support::Context& ctx;
  Arazzo* doc;
  const WalkConsumer& consumer;

  // Hands one item to the consumer and returns the object's match function for use as the holder
  // in its children's locations. That handle takes up the return value, so the consumer's answer
  // comes back through `go`.
  template <class T>
  std::shared_ptr<const MatchFunc> Emit(T* object, const Locations& loc, bool& go) {
    // Shared because the location of each child, and any copy a consumer keeps, refers to this
    // same function.
    auto match = std::make_shared<const MatchFunc>(getMatchFunc(object));
    go = consumer(WalkItem{*match, loc, doc});
    return match;
  }
  // Works on a copy, so siblings can extend the same base location without seeing each other's
  // entries.
  static Locations With(const Locations& loc, std::shared_ptr<const MatchFunc> parent, std::string field = {},
                        std::optional<std::string> key = {}, std::optional<int> index = {}) {
    Locations out = loc;
    out.push_back(LocationContext{std::move(parent), std::move(field), std::move(key), index});
    return out;
  }
  // The added entry has a holder but no field, key or index, which tells an extensions item from
  // its owner. A null `ext` is still emitted.
  bool Extensions(extensions::Extensions* ext, const Locations& loc, const std::shared_ptr<const MatchFunc>& owner) {
    bool go = true;
    Emit(ext, With(loc, owner), go);
    return go;
  }
  // An object followed by its extensions item.
  template <class T>
  bool WithExtensions(T* object, const Locations& loc) {
    bool go = true;
    auto match = Emit(object, loc, go);
    return go && Extensions(object->Extensions.get(), loc, match);
  }
  // Emits the entries alone, without an extensions item for each. Null entries are skipped but
  // still counted: in a list of null and A, A is reported with index 1.
  template <class T>
  bool List(const std::vector<std::shared_ptr<T>>& list, const Locations& loc,
            const std::shared_ptr<const MatchFunc>& parent, std::string_view field) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!list[i]) continue;
      bool go = true;
      Emit(list[i].get(), With(loc, parent, std::string(field), {}, static_cast<int>(i)), go);
      if (!go) return false;
    }
    return true;
  }
  // Runs the JSON Schema walk and passes its items on as Arazzo items. A null schema counts as
  // walked, so the caller goes on with the next part.
  bool SchemaWalk(Schema* schema, const Locations& base) {
    if (!schema) return true;
    bool go = true;
    // Schema match functions take a SchemaMatcher, so each call builds one from the three
    // callbacks that apply inside a schema. The caller can thus use one Matcher for the whole
    // document.
    auto wrap = [](jsonschema::oas3::SchemaMatchFunc f) {
      return MatchFunc([f = std::move(f)](const Matcher& m) {
        jsonschema::oas3::SchemaMatcher sm;
        sm.Schema = m.JSONSchema;
        sm.Extensions = m.Extensions;
        sm.Any = m.Any;
        return f(sm);
      });
    };
    jsonschema::oas3::Walk(ctx, schema, [&](const jsonschema::oas3::SchemaWalkItem& item) {
      // Inner locations start at the schema, so the path from the document to the schema goes in
      // front.
      Locations loc = base;
      for (const auto& lc : item.Location.Contexts())
        loc.push_back(LocationContext{std::make_shared<const MatchFunc>(wrap(lc.ParentMatchFunc)),
                                      std::string(lc.ParentField),
                                      lc.ParentKey ? std::optional<std::string>(*lc.ParentKey) : std::nullopt,
                                      lc.ParentIndex});
      // `go` lives outside the callback because the schema walk's own result is not used; it is
      // how the stop reaches the caller.
      go = consumer(WalkItem{wrap(item.Match), std::move(loc), doc});
      return go;
    });
    return go;
  }
  bool Step(arazzo::Step* step, const Locations& loc) {
    bool go = true;
    auto match = Emit(step, loc, go);
    return go && List(step->Parameters, loc, match, "parameters") && List(step->OnSuccess, loc, match, "onSuccess") &&
           List(step->OnFailure, loc, match, "onFailure") && Extensions(step->Extensions.get(), loc, match);
  }
  // Visits the workflow, its parameters, inputs, steps, success and failure actions, then its
  // extensions. Everything below it shares `match` as holder.
  bool Workflow(arazzo::Workflow* wf, const Locations& loc) {
    bool go = true;
    auto match = Emit(wf, loc, go);
    if (!go || !List(wf->Parameters, loc, match, "parameters") ||
        !SchemaWalk(wf->Inputs.get(), With(loc, match, "inputs")))
      return false;
    for (std::size_t k = 0; k < wf->Steps.size(); ++k)
      if (wf->Steps[k] && !Step(wf->Steps[k].get(), With(loc, match, "steps", {}, static_cast<int>(k)))) return false;
    return List(wf->SuccessActions, loc, match, "successActions") &&
           List(wf->FailureActions, loc, match, "failureActions") && Extensions(wf->Extensions.get(), loc, match);
  }
  // Visits the entries of one component map under their keys. An absent map counts as walked, and
  // a null value is passed over by returning true.
  template <class Map>
  bool ComponentMap(const std::shared_ptr<Map>& map, const Locations& loc, const std::shared_ptr<const MatchFunc>& parent,
                    std::string_view field) {
    if (!map) return true;
    bool go = true;
    map->All()([&](const std::string& key, const auto& value) {
      if (!value) return true;
      Locations at = With(loc, parent, std::string(field), key);
      // The schema walk emits extensions items itself, so schemas must not go through
      // WithExtensions as well, or they would be reported twice.
      if constexpr (std::is_same_v<Map, jsonschema::oas3::JSONSchemaMap>) go = SchemaWalk(value.get(), at);
      else go = WithExtensions(value.get(), at);
      return go;
    });
    return go;
  }
  bool Components(arazzo::Components* c, const Locations& loc) {
    bool go = true;
    auto match = Emit(c, loc, go);
    return go && ComponentMap(c->Inputs, loc, match, "inputs") && ComponentMap(c->Parameters, loc, match, "parameters") &&
           ComponentMap(c->SuccessActions, loc, match, "successActions") &&
           ComponentMap(c->FailureActions, loc, match, "failureActions") && Extensions(c->Extensions.get(), loc, match);
  }
  // The document has an empty location, so the path of every other item starts with an entry held
  // by `root`. Info is a plain member and is visited even when the document gives none; the
  // document's own extensions come last.
  void Run() {
    bool go = true;
    auto root = Emit(doc, {}, go);
    if (!go || !WithExtensions(&doc->Info, With({}, root, "info"))) return;
    for (std::size_t i = 0; i < doc->SourceDescriptions.size(); ++i)
      if (doc->SourceDescriptions[i] &&
          !WithExtensions(doc->SourceDescriptions[i].get(), With({}, root, "sourceDescriptions", {}, static_cast<int>(i))))
        return;
    for (std::size_t i = 0; i < doc->Workflows.size(); ++i)
      if (doc->Workflows[i] && !Workflow(doc->Workflows[i].get(), With({}, root, "workflows", {}, static_cast<int>(i))))
        return;
    if (doc->Components && !Components(doc->Components.get(), With({}, root, "components"))) return;
    Extensions(doc->Extensions.get(), {}, root);
  }
};

}  // namespace

template <class T>
MatchFunc getMatchFunc(T* object) {
  // Captures the bare pointer, so the function must not be called after the object is gone.
  return [object](const Matcher& m) -> support::Error {
    if (m.Any) {
      // A null object becomes an empty reference, since it cannot be dereferenced; the typed
      // callback below still receives the null pointer.
      support::reflect::AnyRef any = object ? support::reflect::AnyRef::Of(*object) : support::reflect::AnyRef();
      if (support::Error err = m.Any(any)) return err;
    }
    // Both tests are needed: the first covers kinds without a callback, the second a callback left
    // unset, which would throw std::bad_function_call.
    if (const auto* cb = Specific<T>(m); cb && *cb) return (*cb)(object);
    return {};
  };
}

// The template body is visible only here, so other sources can link just the kinds listed below. A
// new kind needs a line here and a branch in Specific.
template MatchFunc getMatchFunc(Arazzo*);
template MatchFunc getMatchFunc(Info*);
template MatchFunc getMatchFunc(SourceDescription*);
template MatchFunc getMatchFunc(Workflow*);
template MatchFunc getMatchFunc(ReusableParameter*);
template MatchFunc getMatchFunc(Step*);
template MatchFunc getMatchFunc(ReusableSuccessAction*);
template MatchFunc getMatchFunc(ReusableFailureAction*);
template MatchFunc getMatchFunc(Components*);
template MatchFunc getMatchFunc(Parameter*);
template MatchFunc getMatchFunc(SuccessAction*);
template MatchFunc getMatchFunc(FailureAction*);
template MatchFunc getMatchFunc(extensions::Extensions*);

void Walk(const support::Context& ctx, Arazzo* doc, const WalkConsumer& consumer) {
  // Calling an empty std::function would throw, so a missing consumer ends the walk before it
  // starts.
  if (!doc || !consumer) return;
  Walker{ctx, doc, consumer}.Run();
}

}  // namespace openapi::arazzo
