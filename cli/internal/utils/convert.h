// Converters from the document summary and the naming diagnosis into the platform service's
// request records, for the suggestion requests.
//
//   shared::SuggestRequestBody body{.Diagnostics = utils::ConvertDiagnosis(diagnosis),
//                                   .OasSummary = utils::ConvertOASSummary(summary)};
//
// Thread-safety: pure functions.
#pragma once

#include <vector>

#include "core/openapi/openapi.h"
#include "core/suggestions/diagnose.h"
#include "platform-client/pkg/models/shared/service.h"

namespace cli::utils {

// Info title and description, and every operation in order (overrides only when not empty).
// The info's summary and version, the licence identifier and the servers are not sent.
platform_client::shared::OASSummary ConvertOASSummary(const core::openapi::Summary& summary);

// One platform diagnostic per finding: kinds in name order, findings in the order found.
std::vector<platform_client::shared::Diagnostic> ConvertDiagnosis(const core::suggestions::Diagnosis& diagnosis);

}  // namespace cli::utils
