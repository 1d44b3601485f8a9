// The examples of operations: the values of the document's example objects, and the example
// sets the target's example script computes, kept in `gen.lock` and applied to the AST.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/lockfile/lockfile.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/instrument/instrument.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/jstemplate/precalculator.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/openapi/example.h"
#include "support/js/js.h"
#include "support/text/duration.h"
#include "support/yaml/node.h"
#include "support/yaml/yaml.h"

namespace generator::generate {

support::yaml::NodePtr resolveExampleValue(const oas::Example* example) {
  if (!example) return nullptr;
  if (example->DataValue) return example->DataValue;
  if (example->Value) return example->Value;
  if (!example->SerializedValue || example->SerializedValue->empty()) return nullptr;
  // The serialised form is data: parsed as YAML (JSON reads as YAML), never evaluated.
  auto doc = support::yaml::Parse(*example->SerializedValue);
  if (!doc || !*doc || (*doc)->Content.empty()) return nullptr;
  return (*doc)->Content.front();
}

std::shared_ptr<ast::Examples> updateExamples(std::shared_ptr<ast::Examples> list,
                                              std::shared_ptr<ast::Example> example) {
  if (!list) list = std::make_shared<ast::Examples>();
  const std::string name = example ? example->Name() : std::string();
  for (auto& existing : *list) {
    if ((existing ? existing->Name() : std::string()) == name) {
      existing = std::move(example);
      return list;
    }
  }
  list->push_back(std::move(example));
  return list;
}

namespace examples_detail {

namespace lf = config::lockfile;
namespace js = support::js;

// The only layout of stored example sets written and read.
inline constexpr std::string_view kExamplesVersion = "1.0.2";

std::shared_ptr<ast::Example> Named(const std::string& name, const support::yaml::NodePtr& value) {
  // A copy of the stored value's top node, so that the AST's examples never share a node with
  // the lock file's set.
  support::yaml::NodePtr copy = value ? std::make_shared<support::yaml::Node>(*value) : nullptr;
  return ast::NewExample(name, "", std::move(copy));
}

// A list of the caller's own: example lists may be shared between contents (one content record
// serves several statuses), and an example for one must not reach the others.
std::shared_ptr<ast::Examples> Own(const std::shared_ptr<ast::Examples>& list) {
  return list ? std::make_shared<ast::Examples>(*list) : std::make_shared<ast::Examples>();
}

// The stored set without the entries the lock file could not read (null), each dropped with a
// warning: stored examples are data of an earlier run, never a reason to fail this one.
std::shared_ptr<lf::Examples> Readable(const support::Context& ctx, const std::shared_ptr<lf::Examples>& stored) {
  if (!stored) return stored;
  std::vector<std::string> unreadable;
  stored->All()([&](const std::string& id, const std::shared_ptr<lf::ExampleMap>& set) {
    if (!set) unreadable.push_back(id);
    return true;
  });
  if (unreadable.empty()) return stored;
  for (const std::string& id : unreadable) {
    stored->Delete(id);
    logging::LogWarning(ctx, "ignoring stored examples",
                        support::Errorf("the examples stored in gen.lock for operation %q cannot be read", id));
  }
  return stored;
}

}  // namespace examples_detail

namespace exd = examples_detail;

support::Error Builder::preCalculateExamples(const support::Context& ctx, ast::AST* tree) {
  instrument::ScopedSpan span(g.tracer.get(), "Generator.preCalculateExamples");
  config::lockfile::LockFile* lock = g.lockFile.get();
  std::shared_ptr<config::lockfile::Examples> previous;
  if (lock && lock->ExamplesVersion == exd::kExamplesVersion) previous = exd::Readable(ctx, lock->Examples);
  if (!tree) return {};
  if (g.log) g.log->Debug("starting preCalculateExamples");
  const auto start = std::chrono::steady_clock::now();

  if (g.target.Target != "mockserver") {
    auto engine = g.getExecutor(ctx, g.target, g.onWriteFile(std::nullopt), g.onReadFile(std::nullopt));
    if (!engine) {
      span.RecordError(engine.error());
      return engine.error();
    }
    // The script sees the AST through a handle that does not own it: the caller does.
    std::shared_ptr<ast::AST> model = this->tree.get() == tree ? this->tree : std::shared_ptr<ast::AST>(std::shared_ptr<ast::AST>(), tree);
    GlobalContext global{
        .Config = lock ? g.getBaseTemplateConfigs(g.target, config(), *lock) : subsystem::TemplateGlobals{},
        .AST = std::make_shared<AST>(AST{.Model = support::reflect::AnyValue(model)}),
        .EnabledTemplateFeatures = std::nullopt};
    if (support::Error err = (*engine)->Init(ctx, global)) {
      span.RecordError(err);
      return err;
    }
    if (support::Error err = (*engine)->RunScript(ctx, "examples.ts")) {
      span.RecordError(err);
      return err;
    }
    exd::js::HostValue sdk = exd::js::HostValue(exd::js::Null{});
    if (tree->MainSDK)
      sdk = exd::js::HostValue(exd::js::HostObject::Shared(support::reflect::AnyRef::Of(*tree->MainSDK), tree->MainSDK));
    exd::js::HostValue stored = exd::js::HostValue(exd::js::Null{});
    if (previous) stored = exd::js::HostValue(exd::js::HostObject::Shared(support::reflect::AnyRef::Of(*previous), previous));
    std::vector<exd::js::HostValue> args{sdk, stored};
    auto result = (*engine)->RunFunction(ctx, "getPrecalculatedExamples", args);
    if (!result) {
      span.RecordError(result.error());
      return result.error();
    }
    std::shared_ptr<config::lockfile::Examples> computed;
    if (const exd::js::HostObject* obj = result->AsObject(); obj != nullptr && obj->Alive()) {
      if (auto* set = obj->ref.As<config::lockfile::Examples>())
        computed = previous && set == previous.get() ? previous : std::make_shared<config::lockfile::Examples>(*set);
    }
    if (!computed) {
      support::Error err = support::Errorf("invalid type returned from getPrecalculatedExamples: %s",
                                           jstemplate::HostTypeName(*result));
      span.RecordError(err);
      return err;
    }
    previous = std::move(computed);
  }

  if (support::Error err = populateSDKExamples(ctx, tree->MainSDK.get(), previous.get())) {
    span.RecordError(err);
    return err;
  }
  if (g.log) {
    g.log->Debug(support::Sprintf("preCalculateExamples completed in '%s'",
                                  support::text::FormatDuration(std::chrono::steady_clock::now() - start)));
  }
  if (lock) {
    lock->Examples = std::move(previous);
    lock->ExamplesVersion = std::string(exd::kExamplesVersion);
  }
  return {};
}

support::Error Builder::populateSDKExamples(const support::Context& ctx, ast::SDK* sdk,
                                            const config::lockfile::Examples* set) {
  if (!sdk) return {};
  for (ast::Operation& op : sdk->Operations)
    if (support::Error err = populateOperationExamples(ctx, &op, set)) return err;
  for (const auto& child : sdk->SubSDKs)
    if (support::Error err = populateSDKExamples(ctx, child.get(), set)) return err;
  return {};
}

support::Error Builder::populateOperationExamples(const support::Context&, ast::Operation* op,
                                                  const config::lockfile::Examples* set) {
  if (!op || !set) return {};
  auto [entry, found] = set->Get(op->OriginalID);
  if (!found || !entry || entry->Len() == 0) return {};
  entry->All()([&](const std::string& name, const config::lockfile::OperationExamples& examples) {
    ast::Request* request = op->Request.get();
    // The request body: the value of the first content type only.
    if (examples.RequestBody && examples.RequestBody->Len() > 0 && request && request->RequestBody) {
      auto first = examples.RequestBody->First();
      request->Examples = updateExamples(exd::Own(request->Examples), exd::Named(name, first->Value));
    }
    // Parameters, matched by the name the document gives them, per location.
    if (examples.Parameters && request && request->Params) {
      auto apply = [&](const std::shared_ptr<config::lockfile::ValueMap>& values, std::vector<ast::Param>& params) {
        if (!values || values->Len() == 0 || params.empty()) return;
        values->All()([&](const std::string& param, const support::yaml::NodePtr& value) {
          for (ast::Param& p : params)
            if (p.Field && p.Field->OriginalName == param) p.Examples = updateExamples(exd::Own(p.Examples), exd::Named(name, value));
          return true;
        });
      };
      apply(examples.Parameters->Query, request->Params->QueryParams);
      apply(examples.Parameters->Path, request->Params->PathParams);
      apply(examples.Parameters->Header, request->Params->HeaderParams);
    }
    // Responses: the sub-responses whose codes include the status exactly, and their contents of
    // the content type as written.
    if (examples.Responses && examples.Responses->Len() > 0) {
      examples.Responses->All()([&](const std::string& status, const std::shared_ptr<config::lockfile::ValueMap>& byType) {
        if (!byType) return true;
        byType->All()([&](const std::string& contentType, const support::yaml::NodePtr& value) {
          for (ast::SubResponse& sub : op->Response.Responses) {
            if (std::find(sub.Code.begin(), sub.Code.end(), status) == sub.Code.end()) continue;
            for (ast::ResponseBodyContent& content : sub.Content)
              if (content.ContentType == contentType)
                content.Examples = updateExamples(exd::Own(content.Examples), exd::Named(name, value));
          }
          return true;
        });
        return true;
      });
    }
    return true;
  });
  return {};
}

}  // namespace generator::generate
