/*
 * Carries comments and readme sections from a running script to the run's comment tracker and
 * feature service. The functions read their arguments by position; the three for comments fetch
 * the tracker through one helper and turn its answer into a script value. They share one copy of
 * the configuration, which holds the tracker by pointer, so the tracker must outlive the
 * functions.
 */
#include "generator/pkg/jstemplate/script_funcs_comments.h"

#include <memory>
#include <string>
#include <utility>

#include "generator/internal/ast/examples.h"
#include "generator/internal/features/feature.h"
#include "generator/internal/features/features.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/cms/cms.h"
#include "generator/pkg/jstemplate/precalculator.h"
#include "generator/pkg/jstemplate/script_args.h"
#include "support/errors.h"
#include "support/js/js.h"

namespace generator::jstemplate {

using support::js::HostValue;
using Result = support::Result<HostValue>;
using script_args::Text;

namespace script_funcs_comments_detail {

// A missing tracker shows up as an error when a script calls a function, not when the functions
// are entered.
support::Result<cms::CommentTracker*> Tracker(const Config& cfg) {
  if (cfg.Comments == nullptr) return std::unexpected(support::New("no comment tracker configured"));
  return cfg.Comments;
}

}  // namespace script_funcs_comments_detail

void AddCommentScriptFuncs(std::map<std::string, templating::JSFunc>& funcs, const Config& cfg) {
  using script_funcs_comments_detail::Tracker;
  auto conf = std::make_shared<const Config>(cfg);

  funcs["registerComment"] = [conf](templating::CallContext& c) -> Result {
    auto tracker = Tracker(*conf);
    if (!tracker) return std::unexpected(tracker.error());
    ast::Comment comment;
    comment.Summary = Text(c, 3);
    comment.Description = Text(c, 4);
    return HostValue((*tracker)->RegisterComment(Text(c, 0), Text(c, 1), Text(c, 2), &comment));
  };

  funcs["registerCommentDef"] = [conf](templating::CallContext& c) -> Result {
    const std::string source = Text(c, 0), parent = Text(c, 1), key = Text(c, 2);
    const HostValue value = c.Argument(3);
    ast::Comment comment;
    if (!value.IsNullish()) {
      const support::js::HostObject* obj = value.AsObject();
      // Alive() is asked before the reference is read, since a script can hold on to a record
      // whose host object is gone. Such a record ends in the same error as a value of the wrong
      // type.
      const ast::Comment* held = obj != nullptr && obj->Alive() ? obj->ref.As<ast::Comment>() : nullptr;
      if (held == nullptr) {
        return std::unexpected(
            support::Errorf("invalid comment type for %s.%s: %v", parent, key, HostTypeName(value)));
      }
      comment = *held;  // a copy: the script's record may change while the tracker reads it
    }
    // The tracker is looked up after the type check, so a wrong value is reported as such even
    // when no tracker is configured.
    auto tracker = Tracker(*conf);
    if (!tracker) return std::unexpected(tracker.error());
    return HostValue((*tracker)->RegisterComment(source, parent, key, &comment));
  };

  funcs["getComment"] = [conf](templating::CallContext& c) -> Result {
    auto tracker = Tracker(*conf);
    if (!tracker) return std::unexpected(tracker.error());
    cms::Comment found = (*tracker)->GetComment(Text(c, 0));
    return HostValue(support::js::Map{{"Summary", HostValue(std::move(found.Summary))},
                                      {"Description", HostValue(std::move(found.Description))}});
  };

  funcs["registerReadmeSectionTemplated"] = [conf](templating::CallContext& c) -> Result {
    const std::string section = Text(c, 0);
    const features::Feature feature = features::FeatureFromString(Text(c, 1));
    // With no subsystem, no feature service, or a service of another type, the call does nothing
    // and the script still gets undefined.
    if (conf->Subsystem != nullptr && conf->Subsystem->Features) {
      if (auto* f = dynamic_cast<const features::Features*>(conf->Subsystem->Features.get())) {
        f->RegisterReadmeSectionTemplated(section, feature);
      }
    }
    return HostValue();
  };
}

}  // namespace generator::jstemplate
