/*
 * Builds the map of host functions by passing it through one Add function per group. The groups
 * work from one copy of the configuration, so later changes to the caller's `cfg` do not reach
 * them through it.
 */
#include "generator/pkg/jstemplate/script_catalogue.h"

#include <memory>
#include <utility>

#include "generator/internal/casing/casing.h"
#include "generator/pkg/jstemplate/script_funcs_comments.h"
#include "generator/pkg/jstemplate/script_funcs_files.h"
#include "generator/pkg/jstemplate/script_funcs_interop.h"
#include "generator/pkg/jstemplate/script_funcs_readme.h"
#include "generator/pkg/jstemplate/script_funcs_tree.h"
#include "generator/pkg/jstemplate/script_funcs_types.h"
#include "generator/pkg/jstemplate/script_funcs_usage.h"
#include "generator/pkg/jstemplate/script_funcs_util.h"
#include "generator/pkg/templates/filesystem.h"

namespace generator::jstemplate {

std::map<std::string, templating::JSFunc> getJSFuncs(const support::Context& ctx, const types::Target& target,
                                                     const Config& cfg) {
  const Config copy = cfg;  // every function refers to this copy (each Add… keeps its own)
  // Made once per call from the copied configuration and shared as const, so the type functions of
  // one catalogue use one casing object and two catalogues never share one.
  auto casingObject = std::make_shared<const casing::Casing>(CatalogueCasing(copy));
  std::map<std::string, templating::JSFunc> funcs;
  AddTemplateTreeScriptFuncs(funcs, ctx, copy, templates::TemplateFileSystem());
  AddOutputFileScriptFuncs(funcs, ctx, copy);
  AddReadmeScriptFuncs(funcs);
  AddCommentScriptFuncs(funcs, copy);
  AddTypeScriptFuncs(funcs, copy, casingObject);
  AddUsageScriptFuncs(funcs, ctx, copy, target);
  AddInteropScriptFuncs(funcs, ctx, copy, target);
  AddUtilityScriptFuncs(funcs, ctx, copy, target);
  return funcs;
}

}  // namespace generator::jstemplate
