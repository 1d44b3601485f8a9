/*
 * Chooses the operations of an SDK tree that usage examples are written for. Scopes are turned
 * into one predicate, a recursive walk collects a context for each operation it accepts, and the
 * contexts are split into preferred ones and fallbacks before a limit is applied.
 * OperationsForUsageSnippets uses the same walk with predicates of its own and can then replace
 * the examples of the chosen operations. Contexts point into the SDK tree, so the tree must
 * outlive them, and changes made through them are changes to the tree.
 */
#include "generator/internal/readme/usage_examples.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/extensions/retries.h"
#include "support/yaml/node.h"

namespace generator::readme {

namespace {

using ast::Operation;
using ast::SDK;
using ast::UsageContext;
using ast::UsageExampleScope;
using Scopes = std::vector<UsageExampleScope>;
using Contexts = std::vector<UsageContext>;

// Parameter and request body overrides share this name and description.
constexpr std::string_view kOverrideName = "example-override";
constexpr std::string_view kOverrideDescription = "Example override to use for usage snippet generation";

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 can have.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool PaginationOpPredicate(const Operation& op) { return op.Extensions && op.Extensions->Pagination != nullptr; }

// Only a flag that is present and true rules an operation out; a retry configuration that leaves
// the flag unset counts as enabled.
bool RetriesOpPredicate(const Operation& op) {
  if (!op.Extensions || !op.Extensions->Retries) return false;
  if (const auto* r = op.Extensions->Retries->Value.As<extensions::Retries>()) {
    return !(r->Disabled && *r->Disabled);
  }
  return true;  // a configuration with no readable flag is not disabled
}

// An error response without a body does not count, as at least one content entry is required.
bool ErrorOpPredicate(const Operation& op) {
  return std::any_of(op.Response.Responses.begin(), op.Response.Responses.end(),
                     [](const ast::SubResponse& r) { return r.Error && !r.Content.empty(); });
}

// Looks at successful responses only, so an operation that uses the method just for its errors
// does not match. Entries without content are passed over even when their method fits.
bool SerializationOpPredicate(const Operation& op, std::string_view method) {
  for (const ast::SubResponse& r : op.Response.Responses) {
    if (r.Error) continue;
    for (const ast::ResponseBodyContent& c : r.Content) {
      if (c.Content != nullptr && c.SerializationMethod == method) return true;
    }
  }
  return false;
}

// The method is compared in lower case, so "GET" and "get" are equal. A GET must also declare a
// response, which the POST check does not ask for.
bool GetRequestPredicate(const Operation& op) {
  return Lower(op.Method) == "get" && !op.Response.Responses.empty();
}
bool PostRequestPredicate(const Operation& op) { return Lower(op.Method) == "post"; }

// The global scope wants operations without security of their own, the other scope those whose own
// security has at least one field. An operation whose security type has no fields matches neither.
bool SecurityOpPredicate(const Operation& op, bool isGlobal) {
  if (isGlobal) return op.Security == nullptr;
  return op.Security != nullptr && op.Security->Type != nullptr && !op.Security->Type->FieldList().empty();
}

// The two scopes are exact opposites here: an empty server list counts the same as none.
bool ServerOpPredicate(const Operation& op, bool isGlobal) {
  const bool own = op.Servers && !op.Servers->Servers.empty();
  return isGlobal ? !own : own;
}

// Compares query and path parameters by field name with the globals of the root SDK, not those of
// the SDK that owns the operation. Header parameters are not considered.
bool GlobalParameterOpPredicate(const SDK& root, const Operation& op) {
  if (root.Globals == nullptr || !op.Request || !op.Request->Params) return false;
  const ast::Fields& globals = root.Globals->FieldList();
  auto isGlobal = [&](const ast::Param& p) {
    if (p.Field == nullptr) return false;
    return std::any_of(globals.begin(), globals.end(),
                       [&](const ast::FieldDef* f) { return f != nullptr && f->Name == p.Field->Name; });
  };
  const ast::RequestParams& params = *op.Request->Params;
  return std::any_of(params.QueryParams.begin(), params.QueryParams.end(), isGlobal) ||
         std::any_of(params.PathParams.begin(), params.PathParams.end(), isGlobal);
}

// The result requires every scope to hold, and an empty list accepts all operations. The scopes
// are copied into it but the root is held by reference, so the predicate must not outlive the root
// SDK.
OperationPredicate GetOperationPredicate(const Scopes& scopes, const SDK& root) {
  return [scopes, &root](const SDK& sdk, const Operation& op) {
    for (const UsageExampleScope& scope : scopes) {
      std::string_view filter = scope.OpFilter;
      const bool negate = filter.starts_with('!');
      if (negate) filter.remove_prefix(1);
      // Equality with negate covers both forms. For "!pagination" a paginated operation gives true
      // == true and is rejected, while for "pagination" an operation without it gives false ==
      // false and is rejected.
      if (ScopeOpPredicate(filter, scope.IsGlobal, root, sdk, op) == negate) return false;
    }
    return true;
  };
}

// Covers the operations of this one SDK, in their order; sub-SDKs are left to the recursive
// caller.
Contexts GetPossibleExampleOperations(SDK& sdk, const Scopes& scopes, const OperationPredicate& predicate,
                                      bool isMainExample, bool addServerSelection) {
  Contexts out;
  for (Operation& op : sdk.Operations) {
    if (!predicate(sdk, op)) continue;
    UsageContext c;
    c.SDK = &sdk;
    c.Operation = &op;
    // An operation without a usage configuration gets a default one, so code that reads the
    // context need not handle a missing configuration for it.
    c.Config = op.Extensions && op.Extensions->UsageExample ? op.Extensions->UsageExample
                                                             : std::make_shared<ast::UsageExampleConfig>();
    c.Scopes = scopes;
    c.IsMainExample = isMainExample;
    c.SkipResponseBodyAssertions = false;
    c.PopulateGlobalParameterScopes("", addServerSelection);
    out.push_back(std::move(c));
  }
  return out;
}

// Only an operation with its own usage example configuration can be preferred. Each named filter
// must appear among its tags: for the scope "retries", the tags "retries" and "usage" qualify but
// an empty list does not. Without any named filter, an empty list or the tag "usage" is enough.
bool IsPreferredOperation(const Operation& op, const Scopes& scopes) {
  if (!op.Extensions || !op.Extensions->UsageExample) return false;
  const std::vector<std::string>& tags = op.Extensions->UsageExample->Tags;
  auto hasTag = [&](std::string_view t) { return std::find(tags.begin(), tags.end(), t) != tags.end(); };
  bool anyFilter = false;
  for (const UsageExampleScope& s : scopes) {
    if (s.OpFilter.empty()) continue;
    anyFilter = true;
    if (!hasTag(s.OpFilter)) return false;
  }
  if (!anyFilter) return tags.empty() || hasTag("usage");
  return true;
}

bool IsDeprecated(const Operation& op) { return op.Comments && op.Comments->Deprecated; }

// The other list holds fallbacks, used when the preferred ones do not suffice.
struct Split {
  Contexts preferred, other;
};

// Only the sign of the limit matters here, nothing is cut to length. A negative limit keeps every
// context as preferred, deprecated ones included. Otherwise a deprecated operation survives only
// if it is preferred.
Split SelectPreferredExampleOperations(Contexts contexts, std::int64_t limit) {
  Split out;
  if (limit < 0) {
    out.preferred = std::move(contexts);
    return out;
  }
  for (UsageContext& c : contexts) {
    if (IsPreferredOperation(*c.Operation, c.Scopes)) {
      out.preferred.push_back(std::move(c));
    } else if (!IsDeprecated(*c.Operation)) {
      out.other.push_back(std::move(c));
    }
  }
  return out;
}

// Keeps the first context of each operation ID.
Contexts DedupeByOperationID(Contexts list) {
  std::set<std::string> seen;
  Contexts out;
  for (UsageContext& c : list) {
    // The insertion reports true only for an ID not seen before, so the IDs a, b, a leave the
    // first a and b in that order.
    if (seen.insert(c.Operation->ID).second) out.push_back(std::move(c));
  }
  return out;
}

// Walks depth first, with an SDK's own operations ahead of those of its sub-SDKs, so operations
// nearer the root come first when a limit cuts the list.
Split SelectExampleOperationsRecurse(SDK& sdk, const Scopes& scopes, const OperationPredicate& predicate,
                                     std::int64_t limit, bool isMainExample, bool addServerSelection) {
  Split split = SelectPreferredExampleOperations(
      GetPossibleExampleOperations(sdk, scopes, predicate, isMainExample, addServerSelection), limit);
  for (const std::shared_ptr<SDK>& sub : sdk.SubSDKs) {
    if (!sub) continue;
    // Enough preferred operations make further sub-SDKs pointless, as fallbacks would not be used.
    // With a limit of 0 or less the whole tree is walked.
    if (limit > 0 && split.preferred.size() >= static_cast<std::size_t>(limit)) return split;
    Split inner = SelectExampleOperationsRecurse(*sub, scopes, predicate, limit, isMainExample, addServerSelection);
    std::move(inner.preferred.begin(), inner.preferred.end(), std::back_inserter(split.preferred));
    std::move(inner.other.begin(), inner.other.end(), std::back_inserter(split.other));
  }
  // Fallbacks are not deduplicated here; SelectExampleOperations does that when it draws on them
  // to fill up to a limit.
  split.preferred = DedupeByOperationID(std::move(split.preferred));
  return split;
}

// Takes the split by value because its contexts are moved out. Preferred ones go first.
void AppendAll(Contexts& out, Split split) {
  std::move(split.preferred.begin(), split.preferred.end(), std::back_inserter(out));
  std::move(split.other.begin(), split.other.end(), std::back_inserter(out));
}

// Parameters are matched by field name. Those without a value keep their examples, and values that
// match no parameter are ignored.
void OverrideParams(std::vector<ast::Param>& params, const std::map<std::string, std::string>& values) {
  for (ast::Param& p : params) {
    if (p.Field == nullptr) continue;
    auto it = values.find(p.Field->Name);
    if (it == values.end()) continue;
    auto node = std::make_shared<support::yaml::Node>();
    node->Kind = support::yaml::Kind::Scalar;
    // The explicit string tag marks a value such as "42" as text and not as a number.
    node->Tag = std::string_view("!!str");
    node->Value = it->second;
    // A new list with this single example takes the place of all earlier ones, and the old list
    // itself is not edited.
    p.Examples = std::make_shared<ast::Examples>(ast::Examples{
        ast::NewExample(std::string(kOverrideName), std::string(kOverrideDescription), std::move(node))});
  }
}

}  // namespace

// Expects the name without a leading "!", which GetOperationPredicate strips. The global flag
// matters only for "security" and "server". An unknown name gives false, so as a scope it rejects
// every operation, and negated it rejects none.
bool ScopeOpPredicate(std::string_view filter, bool isGlobal, const SDK& root, const SDK& sdk, const Operation& op) {
  if (filter == "all" || filter == "usage") return true;
  if (filter == "pagination") return PaginationOpPredicate(op);
  if (filter == "retries") return RetriesOpPredicate(op);
  if (filter == "errors") return ErrorOpPredicate(op);
  if (filter == "eventstream") return SerializationOpPredicate(op, "eventstream");
  if (filter == "jsonl") return SerializationOpPredicate(op, "jsonl");
  if (filter == "file-upload") return FileUploadOpPredicate(sdk, op);
  if (filter == "get-request") return GetRequestPredicate(op);
  if (filter == "post-request") return PostRequestPredicate(op);
  if (filter == "security") return SecurityOpPredicate(op, isGlobal);
  if (filter == "server") return ServerOpPredicate(op, isGlobal);
  if (filter == "global-parameters") return GlobalParameterOpPredicate(root, op);
  return false;
}

// A body that is itself bytes or a stream counts at once, whatever the serialization method. Any
// other body must be multipart and have at least one field marked as a file.
bool FileUploadOpPredicate(const SDK& /*sdk*/, const Operation& op) {
  if (!op.Request || op.Request->RequestBody == nullptr || op.Request->RequestBody->Type == nullptr) return false;
  const ast::TypeDef* body = op.Request->RequestBody->Type;
  if (body->Type == ast::datatypes::Bytes || body->Type == ast::datatypes::RequestStream) return true;
  if (!op.SerializationMethod || op.SerializationMethod->str() != "multipart") return false;
  for (const ast::FieldDef* f : body->FieldList()) {
    if (f == nullptr || !f->Annotations) continue;
    const auto* first = ast::Get(*f->Annotations, "multipartForm");
    if (first == nullptr) continue;
    const auto* form = ast::AnnotationAs<ast::MultipartFormAnnotation>(*first);
    if (form != nullptr && form->File) return true;
  }
  return false;
}

// A negative limit returns everything that matched. A limit of 0 returns all preferred operations
// or, if there are none, a single fallback. A positive limit is an upper bound, filled with
// preferred operations first.
std::vector<UsageContext> SelectExampleOperations(SDK& sdk, const Scopes& scopes, std::int64_t limit,
                                                  bool isMainExample, bool addServerSelection) {
  const OperationPredicate predicate = GetOperationPredicate(scopes, sdk);
  Split split = SelectExampleOperationsRecurse(sdk, scopes, predicate, limit, isMainExample, addServerSelection);
  Contexts out;
  if (limit < 0) {
    AppendAll(out, std::move(split));
    return out;
  }
  if (limit == 0) {
    if (!split.preferred.empty()) return std::move(split.preferred);
    if (!split.other.empty()) out.push_back(std::move(split.other.front()));
    return out;
  }
  const auto want = static_cast<std::size_t>(limit);
  if (split.preferred.size() >= want) {
    split.preferred.resize(want);
    return std::move(split.preferred);
  }
  out = std::move(split.preferred);
  // Fallbacks fill the remaining places, each ID once. With a limit of 3, one preferred operation
  // and fallbacks b, b, c, the result is the preferred one, b and c.
  for (UsageContext& c : DedupeByOperationID(std::move(split.other))) {
    if (out.size() >= want) break;
    out.push_back(std::move(c));
  }
  return out;
}

// With no scopes every operation is a candidate, and the limit of 1 picks the first preferred one
// or else the first that is not deprecated. There is no result if the tree offers neither.
std::optional<UsageContext> GrabDefaultUsageExample(SDK& sdk) {
  Contexts list = SelectExampleOperations(sdk, {}, 1, true, false);
  if (list.empty()) return std::nullopt;
  return std::move(list.front());
}

// Only group frames of the context stack enter the name: groups "a" and "b" around type "C" give
// "a.b.C". An SDK without a type gives an empty name, which the namespace search below can never
// match, as it runs only for a non-empty namespace.
std::string QualifiedSDKName(const SDK& sdk) {
  if (sdk.Type == nullptr) return "";
  std::string name;
  if (sdk.Type->ContextStack) {
    for (const ast::ContextFrame& f : *sdk.Type->ContextStack) {
      if (f.Type == ast::contexttypes::Group) name += f.Identifier + ".";
    }
  }
  return name + sdk.Type->Name;
}

// The root example comes first, then either all operations or those chosen by ID followed by those
// of the namespace; All makes the other two selections irrelevant. Finding nothing at all is an
// error, but a missing root example alone is not.
support::Result<std::vector<UsageContext>> OperationsForUsageSnippets(SDK& sdk, const UsageSnippetArgs& args) {
  Contexts list;
  if (args.RootExample) {
    if (auto main = GrabDefaultUsageExample(sdk)) list.push_back(std::move(*main));
  }
  auto run = [&](const OperationPredicate& predicate) {
    // Limit 0 visits the whole tree and, unlike a negative limit, leaves out deprecated operations
    // that are not preferred.
    AppendAll(list, SelectExampleOperationsRecurse(sdk, {}, predicate, 0, false, false));
  };
  if (args.All) {
    run([](const SDK&, const Operation&) { return true; });
  } else {
    if (!args.OperationIDs.empty()) {
      run([&](const SDK&, const Operation& op) {
        return std::find(args.OperationIDs.begin(), args.OperationIDs.end(), op.ID) != args.OperationIDs.end();
      });
    }
    if (!args.Namespace.empty()) {
      // The owner is the SDK that directly holds the operation, so operations of SDKs nested below
      // the namespace do not match.
      run([&](const SDK& owner, const Operation&) { return QualifiedSDKName(owner) == args.Namespace; });
    }
  }
  if (list.empty()) return std::unexpected(ErrFailedToGenerateOutput.Wrap(support::New("no operations found")));
  if (args.Params.empty() && args.RequestBodyJSON.empty()) return list;

  for (UsageContext& c : list) {
    // This is the operation in the SDK tree and not a copy, so the overrides remain in the SDK
    // after the call.
    Operation& op = *c.Operation;
    // Overrides apply only to operations named by ID, even when others were listed through All,
    // the namespace or the root example.
    if (std::find(args.OperationIDs.begin(), args.OperationIDs.end(), op.ID) == args.OperationIDs.end()) continue;
    // Parameter values alone leave the request's own examples in place: an empty body text
    // is no JSON to override them with.
    if (!args.RequestBodyJSON.empty()) {
      // Parsing comes before any example is replaced, and each operation gets the same text, so
      // malformed JSON fails at the first one with the SDK unchanged.
      auto example = ast::NewExampleFromJSON(std::string(kOverrideName), std::string(kOverrideDescription),
                                             args.RequestBodyJSON);
      if (!example) return std::unexpected(ErrFailedToGenerateOutput.Wrap(example.error()));
      if (op.Request) op.Request->Examples = std::make_shared<ast::Examples>(ast::Examples{std::move(*example)});
    }
    if (!op.Request) continue;
    if (!args.Params.empty() && op.Request->Params) {
      // All three lists are offered the same values, so a name used in both query and path is
      // overridden in both.
      OverrideParams(op.Request->Params->QueryParams, args.Params);
      OverrideParams(op.Request->Params->PathParams, args.Params);
      OverrideParams(op.Request->Params->HeaderParams, args.Params);
    }
  }
  return list;
}

}  // namespace generator::readme
