// Checks of the generation configuration (`gen.yaml`) of workflow targets.
//
// Every configuration field that the target catalogue declares for the target's language is
// checked: required fields, fields required only when the workflow publishes the target, the
// value's format (the field's regular expression) and, for a few fields, a validator of their
// own (`fieldValidators`: today the Python target's `additionalDependencies`). Each field gives
// at most one message; the later check wins.
//
//   auto errs = validation::ValidateConfig("python", cfg.Config, /*published=*/true);
//   // {"field 'packageName' is required for publishing (...)"}
//
// `ValidateConfigAndPrintErrors` prints each problem (error level) and fails with a summary;
// a missing configuration is `ErrNoConfigFound`, which callers recognise by identity and which
// is never printed.
//
// Thread-safety: the tables are built once and only read afterwards.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "config/io.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::validation {

// "no configuration found".
extern const support::Error ErrNoConfigFound;

// The accepted starts of a Python version specifier, in the order the messages list them.
const std::vector<std::string>& pythonVersionOperators();

// Loads and checks the `gen.yaml` of every target of the project's workflow; the
// configurations by target language.
support::Result<std::map<std::string, ::config::Config>> GetAndValidateConfigs(const support::Context& ctx);

support::Error ValidateConfigAndPrintErrors(const support::Context& ctx, const std::string& target,
                                            const ::config::Config& cfg, bool published, const std::string& targetName);

std::vector<support::Error> ValidateConfig(const std::string& target, const ::config::Config& cfg, bool published);

std::vector<support::Error> ValidateTarget(const std::string& target,
                                           const std::map<std::string, ::config::AnyValue>& section, bool published);

support::Error pythonAdditionalDependenciesValidation(const ::config::AnyValue& value, const std::string& templateName);

}  // namespace cli::validation
