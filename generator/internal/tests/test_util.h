// What the test-generation tests share: tests documents read from YAML, and a context whose
// warnings (messages in the log text, findings in the warning list) can be inspected.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/polling.h"
#include "generator/pkg/logging/logging.h"
#include "support/reflect/reflect.h"
#include "openapi/arazzo/arazzo.h"
#include "openapi/validation/validation.h"
#include "support/context.h"
#include "support/yaml/yaml.h"

namespace generator::tests::testutil {

// An operation step whose one assertion is on a JSON response body holding `content`: what a
// step's `$response.body` expressions resolve against.
inline std::shared_ptr<ast::ArazzoOperationStep> ResponseBodyStep(ast::FieldDef* content) {
  ast::ResponseBodyContent body;
  body.ContentType = "application/json";
  body.Content = content;
  auto assertionBody = std::make_shared<ast::ResponseBodyAssertion>();
  assertionBody->Content = std::make_shared<ast::ResponseBodyContent>(body);
  auto assertion = std::make_shared<ast::Assertion>();
  assertion->TargetType = ast::assertiontargets::ResponseBody;
  assertion->Value = support::reflect::AnyValue(assertionBody);
  auto step = std::make_shared<ast::ArazzoOperationStep>();
  step->Type = "operation";
  step->UsageContext = std::make_shared<ast::UsageContext>();
  step->UsageContext->Assertions.push_back(support::reflect::AnyValue(assertion));
  return step;
}

// The node written as YAML; "" for none or an emitter error.
inline std::string Text(const support::yaml::NodePtr& node) {
  if (!node) return "";
  auto text = support::yaml::Emit(*node);
  return text ? *text : "";
}

struct Capture {
  std::shared_ptr<std::string> text = std::make_shared<std::string>();
  std::shared_ptr<std::mutex> mu = std::make_shared<std::mutex>();
  logging::WarningLoggerPtr warnings = std::make_shared<logging::WarningLogger>(false, nullptr, true);
  support::Context ctx;

  Capture() {
    auto t = text;
    auto m = mu;
    auto log = logging::NewWriterLogger(
        logging::Level::Debug,
        [t, m](std::string_view line) {
          std::lock_guard lock(*m);
          *t += line;
        },
        {});
    ctx = logging::WithWarningLogger(logging::WithLogger(support::Context(), log), warnings);
  }
  std::string Log() const {
    std::lock_guard lock(*mu);
    return *text;
  }
  bool Logged(std::string_view message) const { return Log().find(message) != std::string::npos; }
  std::size_t Count() const { return warnings->GetWarnings().size(); }
  // The causes of the findings of the warnings, in order.
  std::vector<std::string> Causes() const {
    std::vector<std::string> out;
    for (const auto& e : warnings->GetWarnings()) {
      if (const auto* f = support::As<::openapi::validation::Error>(e)) out.push_back(f->UnderlyingError.Message());
      else out.push_back("plain " + e.Message());
    }
    return out;
  }
  // The line of the node of warning i, or -1.
  int Line(std::size_t i) const {
    auto w = warnings->GetWarnings();
    if (i >= w.size()) return -2;
    const auto* f = support::As<::openapi::validation::Error>(w[i]);
    return f ? f->GetLineNumber() : -1;
  }
};

inline const std::string kDocumentHead =
    "arazzo: 1.0.0\ninfo:\n  title: Tests\n  version: 0.0.1\nsourceDescriptions:\n"
    "  - name: api\n    url: ./openapi.yaml\n    type: openapi\n";

// Loads a tests document (loading and validation findings kept on the objects' Valid flags).
inline std::shared_ptr<::openapi::arazzo::Arazzo> LoadDocument(const std::string& yaml) {
  ::openapi::arazzo::RegisterTypes();
  support::Context ctx;
  std::istringstream in(yaml);
  auto loaded = ::openapi::arazzo::Unmarshal(ctx, in);
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().Message());
  return loaded ? loaded->document : nullptr;
}

// A document of the head above and `workflows` (YAML list text under "workflows:").
inline std::shared_ptr<::openapi::arazzo::Arazzo> LoadWorkflows(const std::string& workflows,
                                                               const std::string& extra = "") {
  return LoadDocument(kDocumentHead + extra + "workflows:\n" + workflows);
}

}  // namespace generator::tests::testutil
