/*
 * Exposes AST records to target scripts, through one factory for the type sorting function and one
 * call that registers method tables per record type. A script call arrives as a CallContext; the
 * receiver and any record argument are read through a typed reference that is null when the record
 * is of another kind. The matching AST method then runs and its answer is turned into a host
 * value. Records that live in the AST go back through Wrap, which passes on the receiver's owner,
 * while strings and lists are built anew. Failures travel as error results, so the script sees
 * them as a failed call.
 */
#include "generator/internal/ast/terraform_equivalence.h"
#include "generator/internal/ast/terraform_import.h"
#include "generator/internal/ast/terraform_resources.h"
#include "generator/internal/ast/script.h"

#include <cmath>
#include <unordered_map>

#include "generator/internal/ast/arguments.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/ast/typedefs.h"

namespace generator::ast {
namespace js = support::js;

namespace {
// Follows JavaScript's rules for truth, so a flag means the same here as in the script: undefined,
// null, false, 0, NaN, "" and a zero BigInt are false. Objects and lists fall to the default and
// are true, even an empty list. The string "0" is true because it isn't empty, while the number 0
// is false.
bool Truthy(const js::HostValue& v) {
  switch (v.kind()) {
    case js::HostValue::Kind::Undefined:
    case js::HostValue::Kind::Null: return false;
    case js::HostValue::Kind::Bool: return v.AsBool();
    case js::HostValue::Kind::Int64: return v.AsInt() != 0;
    case js::HostValue::Kind::Float64: return v.AsNumber() != 0 && !std::isnan(v.AsNumber());
    case js::HostValue::Kind::String: return !v.AsString().empty();
    // A BigInt is held as decimal text, so zero is recognised by its spelling "0".
    case js::HostValue::Kind::BigInt: return v.AsBigInt()->decimal != "0";
    default: return true;
  }
}
}  // namespace

// The sort works on bare TypeDef pointers, so the function unpacks the host list into pointers,
// remembers which host object each came from, sorts, and maps the pointers back. The lambda
// captures nothing, so no state passes from one call to the next.
js::HostFunction TopologicalSortTypeDefsFunction() {
  return [](js::CallContext& call) -> support::Result<js::HostValue> {
    const js::HostValue list = call.Argument(0);
    // A null pointer here means the argument isn't a list: topologicalSortTypeDefs(3) ends with
    // this error, which names the type that was passed. The value stays in a named local because
    // items is used for as long as the loop runs.
    const js::List* items = list.AsList();
    if (items == nullptr) {
      return std::unexpected(support::Errorf("topologicalSortTypeDefs: expected a list of type definitions, got %s",
                                             std::string(list.TypeName())));
    }
    TypeDefs types;
    // Keyed by the pointer, so the result can hold the script's own objects. Building new ones
    // from the sorted pointers would not keep the identity that lets a script find sorted[0] ===
    // types[1].
    std::unordered_map<const TypeDef*, js::HostObject> objects;
    for (const js::HostValue& item : *items) {
      const js::HostObject* o = item.AsObject();
      // Covers two cases with one null: the element isn't an object at all, or it is an object
      // that refers to some other kind of record. One such element fails the whole call, and no
      // partial list is returned.
      TypeDef* t = o ? o->ref.As<TypeDef>() : nullptr;
      if (t == nullptr) {
        return std::unexpected(support::Errorf(
            "topologicalSortTypeDefs: expected a list of type definitions, found %s", std::string(item.TypeName())));
      }
      types.push_back(t);
      // A type listed twice enters the pointer list twice, but emplace keeps the host object of
      // its first appearance.
      objects.emplace(t, *o);
    }
    js::List out;
    // at() throws for an unknown key, so this relies on the sort giving back only types that were
    // in its input.
    for (TypeDef* t : TopologicalSortTypeDefs(types, Truthy(call.Argument(1)))) out.emplace_back(objects.at(t));
    return js::HostValue(std::move(out));
  };
}

namespace {
namespace r = support::reflect;

// A record as a host object with the owner of the object the method was called on.
template <class T>
js::HostValue Wrap(js::CallContext& call, T* record) {
  // A lookup that finds nothing becomes JavaScript null, so a script can test the result directly
  // instead of handling an error.
  if (record == nullptr) return js::HostValue(js::Null{});
  js::HostValue self = call.This();
  const js::HostObject* o = self.AsObject();
  // Copying the receiver's host object carries its owner along, and only the reference is then
  // pointed at the record. The record must therefore live as long as that owner does; one made
  // just for this call needs an owner of its own. Without a receiver object the child starts from
  // an empty HostObject.
  js::HostObject child = o ? *o : js::HostObject{};
  child.ref = r::AnyRef::Of(*record);
  return js::HostValue(child);
}

// Adapts a callable on a typed record to the untyped signature the bridge stores. The callable is
// copied into the closure, so it may be a temporary. A receiver of another record type gives an
// error before fn runs, so fn can take its record by reference and needs no null check.
template <class T, class F>
js::HostMethod Method(std::string name, F fn) {
  return js::HostMethod{std::move(name), [fn](r::AnyRef self, js::CallContext& call) -> support::Result<js::HostValue> {
                          T* p = self.As<T>();
                          if (p == nullptr) return std::unexpected(support::New("method called on the wrong record"));
                          return fn(*p, call);
                        }};
}

// Builds a separate list of host values instead of exposing the vector. An empty vector gives an
// empty list, not null, so scripts can loop over it without a test.
js::HostValue Strings(const std::vector<std::string>& list) {
  js::List out;
  for (const auto& s : list) out.emplace_back(s);
  return js::HostValue(std::move(out));
}

// Null stands for an argument that isn't an object as well as for an object of another record
// type. No error is raised here, so each caller has to decide what null means.
template <class T>
T* Argument(js::CallContext& call, std::size_t i) {
  js::HostValue v = call.Argument(i);
  const js::HostObject* o = v.AsObject();
  return o ? o->ref.As<T>() : nullptr;
}

// Carries an AST result over to the script: the string becomes a host value, and an error is
// passed on unchanged so its message reaches the script.
support::Result<js::HostValue> Text(support::Result<std::string> r) {
  if (!r) return std::unexpected(r.error());
  return js::HostValue(*r);
}
}  // namespace

// The name strings are the interface that scripts call by, so changing one breaks scripts although
// the C++ still compiles. Plain arguments are read with the host value accessors, record arguments
// with Argument, and results that point into the AST go through Wrap.
void RegisterScriptMethods() {
  using HV = js::HostValue;
  using C = js::CallContext;
  // Turns a const predicate without parameters into a host callable. The member pointer is
  // captured by value, since the stored method outlives this function's locals.
  auto boolOf = [](bool (TypeDef::*m)() const) {
    return [m](TypeDef& t, C&) -> support::Result<HV> { return HV((t.*m)()); };
  };
  js::RegisterHostMethods(
      r::TypeOf<TypeDef>(),
      {Method<TypeDef>("IsPrimitive", boolOf(&TypeDef::IsPrimitive)),
       Method<TypeDef>("IsCustomType", boolOf(&TypeDef::IsCustomType)),
       Method<TypeDef>("IsCustomClass", boolOf(&TypeDef::IsCustomClass)),
       Method<TypeDef>("IsContainer", boolOf(&TypeDef::IsContainer)),
       Method<TypeDef>("IsEmpty", boolOf(&TypeDef::IsEmpty)),
       Method<TypeDef>("IsRequest", boolOf(&TypeDef::IsRequest)),
       Method<TypeDef>("IsTypeWithFields", boolOf(&TypeDef::IsTypeWithFields)),
       Method<TypeDef>("FindFieldByName",
                       [](TypeDef& t, C& c) -> support::Result<HV> {
                         // The field pointer belongs to the AST, so Wrap gives it the type
                         // definition's owner; a name without a field comes back as null.
                         return Wrap(c, t.FindFieldByName(c.Argument(0).AsString()));
                       }),
       Method<TypeDef>("HasEntityName",
                       [](TypeDef& t, C& c) -> support::Result<HV> { return HV(t.HasEntityName(c.Argument(0).AsString())); }),
       Method<TypeDef>("FindEntityTypeDef",
                       [](TypeDef& t, C& c) -> support::Result<HV> {
                         return Wrap(c, t.FindEntityTypeDef(c.Argument(0).AsString()));
                       }),
       Method<TypeDef>("IsEqualType",
                       [](TypeDef& t, C& c) -> support::Result<HV> {
                         // Anything but a type definition compares as unequal instead of raising
                         // an error; the null test must stay ahead of the dereference.
                         TypeDef* o = Argument<TypeDef>(c, 0);
                         return HV(o != nullptr && t.IsEqualType(*o));
                       }),
       Method<TypeDef>("GetRegistrationID", [](TypeDef& t, C&) { return Text(t.GetRegistrationID()); }),
       Method<TypeDef>("GetRegistrationIDOrType",
                       [](TypeDef& t, C&) -> support::Result<HV> { return HV(t.GetRegistrationIDOrType()); }),
       Method<TypeDef>("TerraformHasNestedWriteOnlyFields",
                       [](TypeDef& t, C& c) -> support::Result<HV> {
                         // The receiver is the schema side and the argument the SDK side; swapping
                         // them asks the opposite question. With no type definition as argument
                         // the answer is false.
                         return HV(TerraformHasNestedWriteOnlyFields(&t, Argument<TypeDef>(c, 0)));
                       }),
       Method<TypeDef>("TerraformHasInvalidImportTypes",
                       [](TypeDef& t, C&) -> support::Result<HV> { return HV(TerraformHasInvalidImportTypes(&t)); })});
  js::RegisterHostMethods(r::TypeOf<FieldDef>(),
                          {Method<FieldDef>("GetID", [](FieldDef& f, C&) -> support::Result<HV> { return HV(f.GetID()); })});
  // The seed is cast to long long to pick the integer form of a host value explicitly, whatever
  // width the operation uses.
  js::RegisterHostMethods(
      r::TypeOf<Operation>(),
      {Method<Operation>("GetID", [](Operation& o, C&) -> support::Result<HV> { return HV(o.GetID()); }),
       Method<Operation>("GetAcceptTypes", [](Operation& o, C&) -> support::Result<HV> { return Strings(o.GetAcceptTypes()); }),
       Method<Operation>("GetExampleSeed",
                         [](Operation& o, C&) -> support::Result<HV> { return HV(static_cast<long long>(o.GetExampleSeed())); }),
       Method<Operation>("GetSerializationMethod",
                         [](Operation& o, C&) -> support::Result<HV> { return HV(o.GetSerializationMethod()); })});
  // Rendering an example can fail, so ToJSON and ToString go through Text; Name returns a plain
  // string and needs no such step.
  js::RegisterHostMethods(
      r::TypeOf<Example>(),
      {Method<Example>("Name", [](Example& e, C&) -> support::Result<HV> { return HV(e.Name()); }),
       Method<Example>("ToJSON", [](Example& e, C&) { return Text(e.ToJSON()); }),
       Method<Example>("ToString", [](Example& e, C&) { return Text(e.ToString()); })});
  js::RegisterHostMethods(
      r::TypeOf<Servers>(),
      {Method<Servers>("GetDefaultURL",
                       [](Servers& s, C& c) -> support::Result<HV> { return HV(s.GetDefaultURL(c.Argument(0).AsBool())); }),
       Method<Servers>("GetVariables",
                       [](Servers& s, C& c) -> support::Result<HV> {
                         js::List out;
                         // Wrap would not do here: it would attach the server list's owner, which
                         // doesn't hold these merged records, and they would be freed with the
                         // temporary vector. Since they are copies, changing one leaves the
                         // server's own variable as it was.
                         for (const auto& v : s.GetVariables()) {
                           // The merged records are new: each shares itself.
                           out.emplace_back(js::HostObject::Shared(r::AnyRef::Of(*v), v));
                         }
                         (void)c;
                         return HV(std::move(out));
                       }),
       Method<Servers>("HasAbsoluteURL", [](Servers& s, C&) -> support::Result<HV> { return HV(s.HasAbsoluteURL()); })});
  // The found operation is an element inside the SDK tree, so the receiver's owner has to keep the
  // whole tree alive and not just one node.
  js::RegisterHostMethods(
      r::TypeOf<SDK>(),
      {Method<SDK>("FindOperation",
                   [](SDK& s, C& c) -> support::Result<HV> { return Wrap(c, s.FindOperation(c.Argument(0).AsString())); }),
       Method<SDK>("HasAnyOperationServers",
                   [](SDK& s, C&) -> support::Result<HV> { return HV(s.HasAnyOperationServers()); })});
  js::RegisterHostMethods(r::TypeOf<Response>(),
                          {Method<Response>("GetErrorStatusCodes", [](Response& rs, C&) -> support::Result<HV> {
                            return Strings(rs.GetErrorStatusCodes());
                          })});
  js::RegisterHostMethods(
      r::TypeOf<RequestParams>(),
      {Method<RequestParams>("HasQueryParams", [](RequestParams& p, C&) -> support::Result<HV> { return HV(p.HasQueryParams()); }),
       Method<RequestParams>("HasPathParams", [](RequestParams& p, C&) -> support::Result<HV> { return HV(p.HasPathParams()); }),
       Method<RequestParams>("HasHeaderParams",
                             [](RequestParams& p, C&) -> support::Result<HV> { return HV(p.HasHeaderParams()); })});
  // A script argument that isn't a field reaches these three queries as a null pointer, and the
  // result is whatever the query makes of null.
  js::RegisterHostMethods(
      r::TypeOf<Arguments>(),
      {Method<Arguments>("IsBodyField",
                         [](Arguments& a, C& c) -> support::Result<HV> { return HV(a.IsBodyField(Argument<FieldDef>(c, 0))); }),
       Method<Arguments>("IsFieldInBody",
                         [](Arguments& a, C& c) -> support::Result<HV> { return HV(a.IsFieldInBody(Argument<FieldDef>(c, 0))); }),
       Method<Arguments>("IsFieldInParams", [](Arguments& a, C& c) -> support::Result<HV> {
         return HV(a.IsFieldInParams(Argument<FieldDef>(c, 0)));
       })});
  // The Terraform provider model's queries.
  js::RegisterHostMethods(
      r::TypeOf<TerraformManagedResource>(),
      {Method<TerraformManagedResource>("SchemaDescription",
                                        [](TerraformManagedResource& m, C&) -> support::Result<HV> { return HV(m.SchemaDescription()); }),
       Method<TerraformManagedResource>("SchemaVersion", [](TerraformManagedResource& m, C&) -> support::Result<HV> {
         return HV(static_cast<long long>(m.SchemaVersion()));
       })});
  // Tables are registered by exact record type, so SchemaDescription is repeated for data,
  // ephemeral and action records; adding it to one table doesn't give it to the others.
  js::RegisterHostMethods(r::TypeOf<TerraformDataResource>(),
                          {Method<TerraformDataResource>("SchemaDescription", [](TerraformDataResource& d, C&) -> support::Result<HV> {
                            return HV(d.SchemaDescription());
                          })});
  js::RegisterHostMethods(
      r::TypeOf<TerraformEphemeralResource>(),
      {Method<TerraformEphemeralResource>("SchemaDescription",
                                          [](TerraformEphemeralResource& e, C&) -> support::Result<HV> { return HV(e.SchemaDescription()); }),
       Method<TerraformEphemeralResource>("HasCloseOperations", [](TerraformEphemeralResource& e, C&) -> support::Result<HV> {
         return HV(e.HasCloseOperations());
       })});
  // A conversion method's SDK type and whether it converts a whole array of entities: the
  // templates write the method's signature and body from them.
  js::RegisterHostMethods(
      r::TypeOf<TerraformSDKMethod>(),
      {Method<TerraformSDKMethod>("TargetTypeDef",
                                  [](TerraformSDKMethod& m, C& c) -> support::Result<HV> { return Wrap(c, m.Target.TypeDef); }),
       Method<TerraformSDKMethod>("TargetIsArrayWrapper",
                                  [](TerraformSDKMethod& m, C&) -> support::Result<HV> { return HV(m.Target.IsArrayWrapper); })});
  js::RegisterHostMethods(r::TypeOf<TerraformAction>(),
                          {Method<TerraformAction>("SchemaDescription", [](TerraformAction& a, C&) -> support::Result<HV> {
                            return HV(a.SchemaDescription());
                          })});
  js::RegisterHostMethods(r::TypeOf<UsageContext>(),
                          {Method<UsageContext>("RenderFeature", [](UsageContext& u, C& c) -> support::Result<HV> {
                            // The flag goes straight to AsBool and not through Truthy, so scripts
                            // should pass a real boolean.
                            return HV(u.RenderFeature(c.Argument(0).AsString(), c.Argument(1).AsBool()));
                          })});
}

}  // namespace generator::ast
