// The type, naming, bucket and cycle script functions of the target engines' catalogue:
// `sanitizeName`, `sanitizeFile`, `pythonRelativeImport`, `caser`, the sorts
// `sortTypeDefFieldCount`, `sortTypeDefRequiredFieldsDescending` and
// `sortDiscriminatorMappingRequiredFieldsDescending`, `getAllTypes`, `getGenericMapTypeDef`,
// `getGenericArrayTypeDef`, `createZeroTypeDef`, `typeDefToFieldDef`,
// `topologicalSortTypeDefs`, `createBucket`, `addTypeToBucket`, `getOperationModels`,
// `getOperationModelName`, `areCircular` and `isPartOfCycle`.
//
//   auto casing = std::make_shared<const casing::Casing>(jstemplate::CatalogueCasing(cfg));
//   jstemplate::AddTypeScriptFuncs(funcs, cfg, casing);
//   // script: caser().ToPascal("oauth_client"); isPartOfCycle(getAllTypes()[0])
//
// They call the run's services in the configuration's `Subsystem` (type register, cycle
// detector, configuration) and its `Bucketer`; a function whose service the run lacks fails.
//
// Values: AST records cross as live host objects (`TypeDef`, `FieldDef`, `Operation`,
// `DiscriminatorMapping`); a list of them reaches a script as an array of those objects and
// comes back as such, so every function that takes a list of types takes such an array (a
// value that is not a list fails with "invalid slice type: TYPE"). A bucket map is the host
// ordered map of model buckets; scripts read it with `Len`, `Keys`, `Has` and `Get` (a bucket's
// `Get` gives the list of types of a model). Types made here (`getGenericMapTypeDef`, ...)
// live in the run's arena, or in the catalogue's own when the run has no register.
//
// Thread-safety: an engine's functions run on its task; the services they reach guard
// themselves (the cycle detector serialises its queries).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "generator/internal/casing/casing.h"
#include "generator/pkg/jstemplate/config.h"
#include "templating/engine.h"

namespace generator::jstemplate {

// The catalogue's casing object: the symbol casing overrides of `customCasings` (the
// configuration's overlay first, else the target's section of gen.yaml); none without a run
// configuration or when the value is not a map.
casing::Casing CatalogueCasing(const Config& cfg);

// Enters the nineteen functions into `funcs` (replacing entries of the same names). `caser`
// hands out `casing` every time (one script object).
void AddTypeScriptFuncs(std::map<std::string, templating::JSFunc>& funcs, const Config& cfg,
                        std::shared_ptr<const casing::Casing> casing);

}  // namespace generator::jstemplate
