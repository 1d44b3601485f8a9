// Records of the polling reader of `Extensions` (extensions.h): how a generated SDK polls an
// operation until a result is ready ("x-vantorel-polling"), as named options with a first
// delay, an interval, an attempt limit and the criteria that end the polling.
//
//   auto polling = ext.HandlePollingExtension(op->Extensions.get());
//   for (const auto& option : (*polling)->Options) option.SuccessCriteria[0].Condition->Value;
//
// Criteria use the simple-condition form of workflow documents ("$statusCode == 200") or a
// pattern ("regex") matched against a context expression. Failures are plain errors without a
// document node. The records are values: copies are deep (`Clone` is a copy).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "openapi/arazzo/criterion/criterion.h"
#include "openapi/expression/expression.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace generator::extensions {

struct PollingCriterion {
  std::optional<::openapi::arazzo::criterion::Condition> Condition;
  std::optional<::openapi::expression::Expression> Context;
  std::string Type;  // "simple" or "regex"

  // Reads `condition`, `context` and `type`; the criterion changes only when all is valid.
  support::Error UnmarshalYAML(const support::yaml::Node& node);
  PollingCriterion Clone() const { return *this; }
};
VANTOREL_DECLARE(PollingCriterion);

using PollingCriteria = std::vector<PollingCriterion>;

struct PollingOption {
  std::optional<std::int64_t> DelaySeconds;  // default 1, 0 or more
  PollingCriteria FailureCriteria;
  std::optional<std::int64_t> IntervalSeconds;  // default 1, 0 or more
  std::string Name;                             // required
  std::optional<std::int64_t> LimitCount;       // default 60, 1 or more
  PollingCriteria SuccessCriteria;              // at least one

  // Reads one option mapping with its defaults; the option changes only when all is valid.
  support::Error UnmarshalYAML(const support::yaml::Node& node);
  PollingOption Clone() const { return *this; }
};
VANTOREL_DECLARE(PollingOption);

using PollingOptions = std::vector<PollingOption>;

struct Polling {
  PollingOptions Options;
  Polling Clone() const { return *this; }
};
VANTOREL_DECLARE(Polling);

// The extension's value (a sequence of options) read into a `Polling`.
support::Result<Polling> parsePolling(const support::yaml::Node& node);

}  // namespace generator::extensions
