/*
 * Describes the three example reference targets to the reflection layer, giving each a record name
 * and its list of fields. The lists name the struct members, so renaming a member means changing
 * it here too.
 */
#include "generator/internal/ast/test_targets.h"

#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"

namespace generator::ast {

VANTOREL_RECORD(InputTarget, "ast.InputTarget", VANTOREL_FIELD(Target, ""), VANTOREL_FIELD(Path, ""),
                VANTOREL_FIELD(Inputs, ""));
VANTOREL_RECORD(ResponseBodyTarget, "ast.ResponseBodyTarget", VANTOREL_FIELD(Target, ""), VANTOREL_FIELD(Path, ""),
                VANTOREL_FIELD(Body, ""), VANTOREL_FIELD(StepIdx, ""));
VANTOREL_RECORD(OutputTarget, "ast.OutputTarget", VANTOREL_FIELD(Target, ""), VANTOREL_FIELD(Path, ""),
                VANTOREL_FIELD(Outputs, ""), VANTOREL_FIELD(StepIdx, ""));

}  // namespace generator::ast
