/*
 * Turns the named examples recorded in a lock file into tests, and the tests into workflows of an
 * Arazzo document. getTestsFromSDK walks the SDK tree and has getTestsFromOp match lock file
 * entries to an operation's examples by test name. workflowsFromTests then picks an operation and
 * a workflow id for a test, asks decideRebuild whether to append, replace or skip, and builds a
 * one-step workflow with success criteria. The document, the id index and the lock file are
 * updated together as it goes, so the ids given out later depend on those given out before.
 */
#include "generator/internal/tests/from_examples.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <map>
#include <sstream>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/tests/extensions.h"
#include "generator/internal/tests/operations.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/json/json.h"
#include "support/yaml/decode.h"
#include "support/yaml/encode.h"
#include "support/yaml/yaml.h"

namespace generator::tests {

namespace lf = config::lockfile;
namespace yaml = support::yaml;
namespace seq = ::openapi::sequencedmap;

support::Result<int> getResponseCodeAsInt(std::string_view code) {
  // The value lies outside 200 to 299, so `default` is never taken as a success code by
  // populateTestFromResponses.
  if (code == "default") return 308;
  std::string text(code);
  // A range stands for its lowest code: `2XX` becomes 200 and `4xx` becomes 400. Mixed case such
  // as `2Xx` is not a range and fails to parse.
  if (text.size() >= 2 && (text.ends_with("xx") || text.ends_with("XX"))) text = text.substr(0, 1) + "00";
  int v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be consumed, so `200a` is an error and not 200.
  if (text.empty() || ec != std::errc() || p != text.data() + text.size())
    return std::unexpected(support::Errorf("failed to parse code %s: %w", std::string(code),
                                           support::New("invalid syntax")));
  return v;
}

namespace {

bool hasCode(const ast::Response& r, const std::string& code) {
  for (const auto& s : r.Responses)
    if (std::find(s.Code.begin(), s.Code.end(), code) != s.Code.end()) return true;
  return false;
}

void populateTestFromRequestBody(const ast::Operation& op, test& t, const lf::OperationExamples& entry) {
  // The lock file entry only decides whether the test has a request body at all; the value itself
  // comes from the operation's example of the same name.
  if (!entry.RequestBody || !op.Request || !op.Request->RequestBody || !op.Request->Examples) return;
  auto example = ast::FindByName(*op.Request->Examples, t.Name);
  if (!example || !op.Request->RequestBody->Annotations) return;
  const ast::RequestAnnotation* annotation = nullptr;
  if (const auto* a = ast::Get(*op.Request->RequestBody->Annotations, "request"))
    annotation = ast::AnnotationAs<ast::RequestAnnotation>(*a);
  if (!annotation) return;
  // The media type is taken from the request annotation and becomes the single key of the map.
  // chooseOperation later matches it against the content types of the operations.
  t.RequestBody = seq::New<std::string, NodePtr>();
  t.RequestBody->Set(annotation->MediaType, example->Value);
}

void populateTestFromParams(const std::vector<ast::Param>& params, const std::string& kind, test& t,
                            const std::shared_ptr<lf::ValueMap>& names) {
  if (params.empty() || seq::Len(names.get()) == 0) return;
  // The outer loop runs over the lock file's names, so parameters follow the lock file's order and
  // not the operation's.
  names->Keys()([&](const std::string& name) {
    for (const auto& p : params) {
      // Names are matched on OriginalName, so the parameter keeps the name used in the lock file.
      if (!p.Field || p.Field->OriginalName != name || !p.Examples) continue;
      auto example = ast::FindByName(*p.Examples, t.Name);
      if (!example) continue;
      // The containers are made only once an example is found, so a test without matching
      // parameters keeps a null Parameters.
      if (!t.Parameters) t.Parameters = std::make_shared<parameters>();
      // Any kind other than `path` or `query` lands in the header slot.
      auto& slot = kind == "path" ? t.Parameters->Path : kind == "query" ? t.Parameters->Query : t.Parameters->Header;
      if (!slot) slot = seq::New<std::string, NodePtr>();
      slot->Set(name, example->Value);
    }
    return true;
  });
}

// Returns false when the test should be dropped, true when an expected response was set, and an
// error when a code cannot be parsed. Exactly one response code is chosen for a test.
support::Result<bool> populateTestFromResponses(const ast::Operation& op, test& t, const lf::OperationExamples& entry) {
  if (seq::Len(entry.Responses.get()) == 0 || op.Response.Responses.empty()) return false;
  std::vector<std::string> kept;
  entry.Responses->Keys()([&](const std::string& code) {
    // Codes the operation does not declare are ignored before parsing, so a stale entry cannot
    // raise an error.
    if (hasCode(op.Response, code)) kept.push_back(code);
    return true;
  });
  // Keyed by number so that begin() is the lowest success code: with 201, 404 and 200 recorded,
  // `200` is chosen. `200` and `2XX` share the key 200, and the later one wins.
  std::map<int, std::string> success;
  for (const auto& code : kept) {
    auto n = getResponseCodeAsInt(code);
    if (!n) return std::unexpected(n.error());
    if (*n >= 200 && *n <= 299) success[*n] = code;
  }
  // If the recorded codes the operation knows are all failures, such as only 404, there is no
  // success to test. If it knows none of them, the code falls back to `200` below.
  if (!kept.empty() && success.empty()) return false;
  const std::string c = success.empty() ? std::string("200") : success.begin()->second;
  const ast::ResponseBodyContent* content = nullptr;
  std::shared_ptr<ast::Example> example;
  for (const auto& sub : op.Response.Responses) {
    if (std::find(sub.Code.begin(), sub.Code.end(), c) == sub.Code.end()) continue;
    for (const auto& rc : sub.Content) {
      if (!rc.Examples) continue;
      if (auto e = ast::FindByName(*rc.Examples, t.Name)) {
        content = &rc;
        example = e;
        break;
      }
    }
  }
  if (!t.Responses) t.Responses = seq::New<std::string, NodePtr>();
  if (content && example) {
    auto mapping = yaml::encode_detail::NewCollection(yaml::Kind::Mapping);
    auto key = yaml::encode_detail::NewScalar(content->ContentType, "!!str");
    key->Style = yaml::Style::DoubleQuoted;
    // The example's node is shared here, not copied, which is why later steps copy it with
    // roundTripYamlNode before placing it in the document.
    mapping->Content = {key, example->Value};
    t.Responses->Set(c, mapping);
  } else {
    // With no example body the expected response is the scalar `true`, which GetResponse reads
    // back as "no body". A mapping means bodies by content type.
    auto v = yaml::Encode(true);
    if (!v) return std::unexpected(v.error());
    t.Responses->Set(c, *v);
  }
  return true;
}

}  // namespace

support::Result<std::vector<test>> getTestsFromOp(const ast::Operation& op, const lf::Examples* examples) {
  std::string internalID;
  if (op.Extensions)
    if (auto it = op.Extensions->All.find(std::string(TestInternalIDKey)); it != op.Extensions->All.end())
      if (const auto* s = it->second.As<std::string>()) internalID = *s;
  auto [entries, found] = seq::Get(examples, op.OriginalID);
  std::vector<test> out;
  if (!found || !entries) return out;
  support::Error failure;
  // The callback can only say whether to go on, so an error is stored in `failure`, the loop is
  // stopped with false, and the error is returned afterwards.
  entries->All()([&](const std::string& name, const lf::OperationExamples& entry) {
    test t;
    t.Name = name;
    populateTestFromRequestBody(op, t, entry);
    if (op.Request && op.Request->Params && entry.Parameters) {
      populateTestFromParams(op.Request->Params->QueryParams, "query", t, entry.Parameters->Query);
      populateTestFromParams(op.Request->Params->PathParams, "path", t, entry.Parameters->Path);
      populateTestFromParams(op.Request->Params->HeaderParams, "header", t, entry.Parameters->Header);
    }
    auto keep = populateTestFromResponses(op, t, entry);
    if (!keep) {
      failure = keep.error();
      return false;
    }
    if (*keep) out.push_back(std::move(t));
    return true;
  });
  if (failure) return std::unexpected(failure);
  // The id is assigned after the loop because its form depends on how many tests were kept. A
  // single test gets `abc` itself; two tests `a` and `b` get `abc-a` and `abc-b`, so the ids stay
  // distinct.
  if (out.size() == 1) {
    out[0].InternalID = internalID;
  } else if (!internalID.empty()) {
    for (auto& t : out) t.InternalID = fmt::format("{}-{}", internalID, t.Name);
  }
  return out;
}

support::Result<std::shared_ptr<TestsMap>> getTestsFromSDK(ast::SDK& sdk, const configuration::Config* cfg,
                                                           const lf::LockFile* lock) {
  auto out = NewTestsMap();
  const lf::Examples* examples = lock ? lock->Examples.get() : nullptr;
  for (const auto& op : sdk.Operations) {
    if (op.TestExplicitlyDisabled || !IsOperationSupported(op, cfg)) continue;
    auto tests = getTestsFromOp(op, examples);
    if (!tests) return std::unexpected(tests.error());
    AppendTests(*out, op.ID, *tests);
  }
  for (const auto& sub : sdk.SubSDKs) {
    // Sub-SDKs are walked depth first and their lists appended under the operation id. An
    // operation found under several SDKs therefore appears more than once; workflowsFromTests
    // drops the repeats.
    if (!sub) continue;
    auto nested = getTestsFromSDK(*sub, cfg, lock);
    if (!nested) return nested;
    (*nested)->All()([&](const std::string& id, const std::vector<test>& list) {
      AppendTests(*out, id, list);
      return true;
    });
  }
  return out;
}

// An absent code is not an error: the result comes back without `found` being set. An error means
// the entry is neither a mapping nor a boolean.
support::Result<ResponseRead> GetResponse(const test& t, const std::string& code) {
  ResponseRead out;
  auto [node, found] = seq::Get(t.Responses.get(), code);
  if (!found || !node) return out;
  out.found = true;
  if (node->Kind == yaml::Kind::Mapping) {
    // Keys and values alternate in the content, and testing `i + 1` keeps a trailing key without a
    // value from being read past the end.
    for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2)
      out.bodies[node->Content[i]->Value] = node->Content[i + 1];
    return out;
  }
  bool b = false;
  if (support::Error err = yaml::Decode(node, b))
    return std::unexpected(support::Errorf("failed to decode response body: %w", err));
  out.noBody = b;
  return out;
}

WorkflowIDIndex::WorkflowIDIndex(const ::openapi::arazzo::Arazzo& doc) {
  for (std::size_t i = 0; i < doc.Workflows.size(); ++i)
    if (doc.Workflows[i]) Add(doc.Workflows[i]->WorkflowID, static_cast<std::int64_t>(i));
}

void WorkflowIDIndex::Add(const std::string& id, std::int64_t position) {
  // emplace leaves an existing entry alone, so the first position of a repeated id is kept while
  // its count grows. For ids a, A, a this gives `a` position 0 with count 2, `A` position 1 with
  // count 1, and a lowered count of 3 for `a`.
  auto at = exact.emplace(id, std::pair<std::int64_t, std::int64_t>{position, 0}).first;
  ++at->second.second;
  ++lowered[lowerASCII(id)];
}

std::pair<std::string, std::int64_t> generateWorkflowID(const ast::Operation& op, const ::openapi::arazzo::Arazzo& doc,
                                                        const test& t, std::set<std::string>& made) {
  // Builds a new index on each call; workflowsFromTests keeps one index and updates it instead.
  return generateWorkflowID(op, WorkflowIDIndex(doc), t, made);
}

std::pair<std::string, std::int64_t> generateWorkflowID(const ast::Operation& op, const WorkflowIDIndex& index,
                                                        const test& t, std::set<std::string>& made) {
  std::string candidate = op.ID;
  // An empty name, `test` and names starting with `vantorel-default-` add nothing, so such a test
  // gets the bare operation id. A test `happy` of `getPet` gets `getPet-happy`.
  if (!t.Name.empty() && t.Name != "test" && t.Name.rfind("vantorel-default-", 0) != 0)
    candidate = op.ID + "-" + t.Name;
  for (;;) {
    const auto found = index.exact.find(candidate);
    const std::int64_t exact = found == index.exact.end() ? -1 : found->second.first;
    // Another id equal to the candidate when case is ignored.
    const auto same = index.lowered.find(lowerASCII(candidate));
    const std::int64_t exactCount = found == index.exact.end() ? 0 : found->second.second;
    // The lowered count includes exact matches, so a surplus means some id differs in case only.
    // With just `GetPet` indexed, the candidate `getPet` has 1 against 0 and is refused.
    const bool caseOnly = same != index.lowered.end() && same->second > exactCount;
    const bool takenHere = made.count(candidate) > 0;
    // An exact match is reused, with its position, the first time this run asks for it. That is
    // how an existing workflow is found again for a rebuild.
    if (exact >= 0 && !takenHere) {
      made.insert(candidate);
      return {candidate, exact};
    }
    if (!caseOnly && !takenHere) {
      made.insert(candidate);
      return {candidate, -1};
    }
    // Only an id differing in case exists, or this run gave the id out already: number it.
    const auto dash = candidate.find('-');
    // Only the text before the first dash survives, and the last part counts up if it is a number:
    // `getPet` becomes `getPet-1`, then `getPet-2`, while `getPet-happy` becomes `getPet-1`. The
    // loop then tests the new candidate from the start.
    const std::string first = candidate.substr(0, dash);
    const auto lastDash = candidate.rfind('-');
    const std::string last = dash == std::string::npos ? "0" : candidate.substr(lastDash + 1);
    long long n = 0;
    auto [p, ec] = std::from_chars(last.data(), last.data() + last.size(), n);
    const bool numeric = ec == std::errc() && p == last.data() + last.size();
    candidate = fmt::format("{}-{}", first, numeric ? n + 1 : 1);
  }
}

namespace {

// A copy holding only the value: kinds, tags and texts; aliases replaced by their targets
// (bounded, as the tree is outside input).
support::Result<NodePtr> plainCopy(const NodePtr& node, int depth) {
  // Following an alias also counts as a level, so an alias that leads back into its own anchor
  // ends in this error instead of endless recursion.
  if (depth > 10000) return std::unexpected(support::New("yaml: value nested too deeply"));
  if (node->Kind == yaml::Kind::Alias) {
    if (!node->Alias()) return std::unexpected(support::New("yaml: unknown anchor"));
    return plainCopy(node->Alias(), depth + 1);
  }
  if (node->Kind == yaml::Kind::Document)
    return node->Content.empty() ? support::Result<NodePtr>(nullptr) : plainCopy(node->Content[0], depth + 1);
  // Style and anchors are not carried over. Anchors are not needed, as aliases have been expanded,
  // and dropping the style lets the writer choose the layout.
  auto out = std::make_shared<yaml::Node>();
  out->Kind = node->Kind;
  out->Tag = node->Tag;
  out->Value = node->Value;
  out->Content.reserve(node->Content.size());
  for (const auto& child : node->Content) {
    if (!child) continue;
    auto c = plainCopy(child, depth + 1);
    if (!c) return c;
    out->Content.push_back(std::move(*c));
  }
  return out;
}

}  // namespace

support::Result<NodePtr> roundTripYamlNode(const NodePtr& node) {
  if (!node) return node;
  return plainCopy(node, 0);
}

// Held in a variable so the clock can be replaced, for example by a fixed time. Assign it before
// generation starts; changing it while another thread calls it is a data race.
std::function<std::chrono::system_clock::time_point()> Now = [] { return std::chrono::system_clock::now(); };

// Local time with whole seconds; fractions are dropped.
std::string FormatRFC3339(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = local.tm_gmtoff;
  if (offset == 0) return std::string(text) + "Z";
  // The sign is taken off before dividing, since otherwise both parts would be negative. An offset
  // of -12600 seconds gives 210 minutes and is written `-03:30`.
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  return fmt::format("{}{}{:02}:{:02}", text, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

void recordGeneratedTest(lf::LockFile& lock, const std::string& key) {
  if (!lock.GeneratedTests) lock.GeneratedTests = seq::New<std::string, std::string>();
  // The first timestamp is kept, so rebuilding a workflow does not change its lock entry.
  if (lock.GeneratedTests->Has(key)) return;
  lock.GeneratedTests->Set(key, FormatRFC3339(Now()));
}

// An explicit flag comes before everything else: false skips, and true replaces an existing
// workflow or appends a missing one even if the lock knows the id or new tests are turned off.
RebuildDecision decideRebuild(const lf::LockFile& lock, const RebuildFlags& flags, const std::string& id,
                              std::int64_t position, bool generateNewTests) {
  const auto flag = flags.find(id);
  if (flag != flags.end()) {
    if (!flag->second) return RebuildDecision::Skip;
    return position < 0 ? RebuildDecision::Append : RebuildDecision::Replace;
  }
  // An id already in the lock is not generated again without a flag, so a generated workflow that
  // was deleted from the document stays deleted.
  if (lock.GeneratedTests && lock.GeneratedTests->Has(id)) return RebuildDecision::Skip;
  if (!generateNewTests) return RebuildDecision::Skip;
  // A workflow of that id without any extension is the user's own: it stays.
  return position < 0 ? RebuildDecision::Append : RebuildDecision::Skip;
}

namespace {

namespace arazzo = ::openapi::arazzo;

// Parameters are added to `out` in map order. On an error those before the failing one stay in
// `out`, so the caller must discard the step.
support::Error appendParameters(std::vector<std::shared_ptr<arazzo::ReusableParameter>>& out,
                                const std::shared_ptr<NodeMap>& values, std::string_view in) {
  if (!values) return {};
  support::Error failure;
  values->All()([&](const std::string& name, const NodePtr& value) {
    auto copied = roundTripYamlNode(value);
    if (!copied) {
      failure = copied.error();
      return false;
    }
    auto p = std::make_shared<arazzo::Parameter>();
    p->Name = name;
    p->In = arazzo::In(std::string(in));
    p->Value = std::move(*copied);
    auto reusable = std::make_shared<arazzo::ReusableParameter>();
    reusable->Object = std::move(p);
    out.push_back(std::move(reusable));
    return true;
  });
  return failure;
}

std::shared_ptr<arazzo::criterion::Criterion> newCriterion(std::string condition) {
  auto c = std::make_shared<arazzo::criterion::Criterion>();
  c->Condition = std::move(condition);
  return c;
}

// The success criteria of a test's expected responses, in their order.
support::Result<std::vector<std::shared_ptr<arazzo::criterion::Criterion>>> successCriteria(const test& t) {
  std::vector<std::shared_ptr<arazzo::criterion::Criterion>> out;
  if (!t.Responses) return out;
  support::Error failure;
  t.Responses->Keys()([&](const std::string& code) {
    auto read = GetResponse(t, code);
    if (!read || !read->found) return true;
    const std::string status = "$statusCode == " + code;
    // An entry of `true` has no bodies, and neither does an empty mapping; both give the status
    // check alone.
    if (read->bodies.empty()) {
      out.push_back(newCriterion(status));
      return true;
    }
    // In the mapping's order, not the decoded map's.
    auto node = seq::Get(t.Responses.get(), code).first;
    // The node is a mapping here, because GetResponse fills `bodies` from mappings only.
    for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2) {
      const std::string& mediaType = node->Content[i]->Value;
      // Spread over lines whatever layout the example had.
      auto body = roundTripYamlNode(node->Content[i + 1]);
      if (!body) {
        failure = body.error();
        return false;
      }
      std::ostringstream json;
      if (support::Error err = ::openapi::json::YAMLToJSON(*body, 2, json)) {
        failure = support::Errorf("failed to convert response body to JSON: %w", err);
        return false;
      }
      // Each media type adds three criteria in this order. For 200 with application/json they are
      // the status, the Content-Type header, and the body as JSON compared against
      // `$response.body`.
      out.push_back(newCriterion(status));
      out.push_back(newCriterion("$response.header.Content-Type == " + mediaType));
      auto matches = newCriterion(json.str());
      matches->Context = ::openapi::expression::Expression(std::string("$response.body"));
      matches->Type.Type = arazzo::criterion::CriterionType(std::string("simple"));
      out.push_back(std::move(matches));
    }
    return true;
  });
  if (failure) return std::unexpected(failure);
  return out;
}

// Several operations can share an id and differ in the bodies they accept. Without a body the
// first is taken; with one, the first that lists its content type. Null means the test is to be
// skipped.
const ast::Operation* chooseOperation(const support::Context& ctx, const OperationIndex& index, const std::string& id,
                                      const test& t, const std::shared_ptr<arazzo::RequestBody>& body) {
  auto listed = index.find(id);
  if (listed == index.end() || listed->second.empty()) return nullptr;
  if (!body) return listed->second.front();
  const std::string mediaType = body->ContentType.value_or("");
  for (const ast::Operation* op : listed->second) {
    if (!op->Request) continue;
    const auto& types = op->Request->MatchedContentTypes;
    if (std::find(types.begin(), types.end(), mediaType) != types.end()) return op;
  }
  logging::From(ctx)->Debug(fmt::format("skipping test {} as no operation matches request body content type {}",
                                        t.Name, mediaType));
  return nullptr;
}

}  // namespace

// Changes are made as the tests are walked and are not undone on an error: workflows added and
// lock entries recorded before the failure remain.
support::Error workflowsFromTests(const support::Context& ctx, ast::AST& tree, const TestsMap& tests,
                                  const RebuildFlags& flags, arazzo::Arazzo& doc, lf::LockFile& lock,
                                  const configuration::Config* cfg) {
  // The index holds pointers into the tree, so the tree's operations must not be moved or removed
  // while it is in use.
  const OperationIndex index = GetOperationsByID(tree);
  WorkflowIDIndex ids(doc);
  const bool generateNew = cfg && cfg->Generation.Tests.GenerateNewTests;
  std::set<std::string> made;
  // An operation listed in several SDKs (one per tag) brings the same example once per SDK:
  // one test, one workflow.
  std::set<std::pair<std::string, std::string>> seen;
  support::Error failure;
  tests.All()([&](const std::string& id, const std::vector<test>& list) {
    for (const test& t : list) {
      if (!seen.emplace(id, t.Name).second) continue;
      std::shared_ptr<arazzo::RequestBody> body;
      if (t.RequestBody) {
        // Each entry overwrites `body`, so the last one counts; tests made by getTestsFromOp have
        // at most one.
        t.RequestBody->All()([&](const std::string& mediaType, const NodePtr& value) {
          auto copied = roundTripYamlNode(value);
          if (!copied) {
            failure = copied.error();
            return false;
          }
          body = std::make_shared<arazzo::RequestBody>();
          body->ContentType = mediaType;
          body->Payload = std::move(*copied);
          return true;
        });
        // Returning false from the inner callback ends only that inner loop, so the failure has to
        // be passed on here to stop the outer one.
        if (failure) return false;
      }
      const ast::Operation* op = chooseOperation(ctx, index, id, t, body);
      if (!op) continue;
      // This records the id in `made` even if the test is skipped below, so a later test cannot be
      // given the same id in this run. Tests without a matching operation never get here and use
      // up no id.
      auto [workflowID, position] = generateWorkflowID(*op, ids, t, made);
      const RebuildDecision decision = decideRebuild(lock, flags, workflowID, position, generateNew);
      if (decision == RebuildDecision::Skip) {
        // Logged only when an existing workflow is the reason for the skip: new tests are wanted,
        // no flag names the id and the lock does not list it.
        if (position >= 0 && !flags.contains(workflowID) && generateNew &&
            !(lock.GeneratedTests && lock.GeneratedTests->Has(workflowID)))
          logging::From(ctx)->Debug(fmt::format(
              "skipping test {} as workflow {} is not marked {}: true and is kept", t.Name, workflowID, TestRebuildKey));
        continue;
      }

      auto step = std::make_shared<arazzo::Step>();
      step->StepID = "test";
      step->OperationID = ::openapi::expression::Expression(id);
      if (t.Parameters) {
        for (auto [values, in] : {std::pair{t.Parameters->Path, "path"}, std::pair{t.Parameters->Query, "query"},
                                  std::pair{t.Parameters->Header, "header"}}) {
          // The assignment inside the condition is intended: it stores the error for the outer
          // function and tests it at once.
          if ((failure = appendParameters(step->Parameters, values, in))) return false;
        }
      }
      step->RequestBody = body;
      auto criteria = successCriteria(t);
      if (!criteria) {
        failure = criteria.error();
        return false;
      }
      step->SuccessCriteria = std::move(*criteria);

      auto wf = std::make_shared<arazzo::Workflow>();
      wf->WorkflowID = workflowID;
      wf->Steps.push_back(std::move(step));
      std::vector<::openapi::extensions::Element> ext;
      // The group comes from the name of the owning SDK's type. Without one it is the empty text,
      // and the extension is written all the same.
      const std::string group = op->OwningSDK && op->OwningSDK->Type ? op->OwningSDK->Type->Name : std::string();
      if (auto e = NewTestGroupExtension(group)) ext.push_back(std::move(e));
      if (!t.InternalID.empty())
        if (auto e = NewInternalIDExtension(t.InternalID)) ext.push_back(std::move(e));
      auto rebuild = yaml::Encode(true);
      if (!rebuild) {
        failure = rebuild.error();
        return false;
      }
      // Marks the workflow as rebuildable; this is the key the skip message above refers to.
      ext.push_back(::openapi::extensions::NewElement(std::string(TestRebuildKey), std::move(*rebuild)));
      wf->Extensions = ::openapi::extensions::New(std::move(ext));

      // The old workflow is replaced whole, so edits made to it are lost. Id and position stay the
      // same, so the index needs no update.
      if (decision == RebuildDecision::Replace) doc.Workflows[static_cast<std::size_t>(position)] = std::move(wf);
      else {
        // Appending at the end leaves all indexed positions valid. The new id must be added too,
        // or a later candidate differing only in case would be accepted.
        doc.Workflows.push_back(std::move(wf));
        ids.Add(workflowID, static_cast<std::int64_t>(doc.Workflows.size()) - 1);
      }
      recordGeneratedTest(lock, workflowID);
    }
    return true;
  });
  return failure;
}

}  // namespace generator::tests
