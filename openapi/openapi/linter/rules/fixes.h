// The fixes the built-in rules attach to their findings.
//
// A fix keeps the YAML nodes it edits from the moment its rule made the finding (shared
// references: the finding keeps them alive), so it applies without searching the document
// again. A caller that applies fixes reads `Description` and `Interactive`; for an interactive
// fix it asks `Prompts`, passes one answer per prompt to `SetInput`, then calls `ApplyNode`
// on a `NodeFix` (the node edit) or `Apply` with the loaded document on the fixes that edit
// only the model (`addServerFix`, `addInfoDescriptionFix`, `addGlobalTagFix`):
//
//   auto* f = finding.Fix.get();
//   if (f->Interactive()) if (auto err = f->SetInput(answers)) return err;
//   if (auto* n = dynamic_cast<rules::NodeFix*>(f)) (void)n->ApplyNode(root);
//   else (void)f->Apply(support::reflect::AnyRef::Of(*doc));
//
// `ApplyNode` never fails: a missing captured node, one of another kind or an empty answer
// leaves the tree as it was. `SetInput` fails with "expected N response(s), got %d" on a wrong
// number of answers and stores nothing then.
//
// Thread-safety: none. Fixes are made while rules run in parallel, but are touched only after
// the run, by one thread; several fixes of one run may share nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "openapi/openapi/fwd.h"
#include "openapi/validation/validation.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace openapi::openapi::linter::rules {

using support::yaml::NodePtr;

inline constexpr validation::PromptType PromptTypeChoice = validation::PromptType::ChoiceSelect;
inline constexpr validation::PromptType PromptTypeFreeText = validation::PromptType::FreeText;

// A fix that edits the YAML node tree. No fix reads the node it is given: each edits the
// nodes it captured.
class NodeFix : public validation::Fix {
 public:
  virtual support::Error ApplyNode(const NodePtr& root) = 0;
};

// A fix that can show the value before and after it applies (both empty: nothing to change).
class ChangeDescriber {
 public:
  virtual ~ChangeDescriber() = default;
  virtual std::pair<std::string, std::string> DescribeChange() const = 0;
};

// ---- shared bases

// A node fix without questions; `Apply` on the model does nothing.
class AutoNodeFix : public NodeFix {
 public:
  support::Error Apply(const support::reflect::AnyRef&) override { return {}; }
  bool Interactive() const override { return false; }
  std::vector<validation::Prompt> Prompts() const override { return {}; }
  support::Error SetInput(std::span<const std::string>) override { return {}; }
};

// A node fix that asks questions; `SetInput` checks the number of answers and hands them to
// `Store`, which may refuse them (and must then store nothing).
class PromptedNodeFix : public NodeFix {
 public:
  support::Error Apply(const support::reflect::AnyRef&) override { return {}; }
  bool Interactive() const override { return true; }
  support::Error SetInput(std::span<const std::string> answers) override;

 protected:
  virtual support::Error Store(std::span<const std::string> answers) = 0;
};

// The same for the fixes that edit only the model.
class PromptedModelFix : public validation::Fix {
 public:
  bool Interactive() const override { return true; }
  support::Error SetInput(std::span<const std::string> answers) override;

 protected:
  virtual support::Error Store(std::span<const std::string> answers) = 0;
};

// "expected 1 response, got %d", "expected 2 responses, got %d", ...; none when `got` is `want`.
support::Error CheckAnswerCount(std::size_t want, std::size_t got);

// ---- the fixes several rules share

class addErrorResponseFix final : public AutoNodeFix {
 public:
  addErrorResponseFix(NodePtr responses, std::string code, std::string description)
      : responsesNode(std::move(responses)), statusCode(std::move(code)), description(std::move(description)) {}
  std::string Description() const override { return "Add " + statusCode + " response: " + description; }
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr responsesNode;
  std::string statusCode;
  std::string description;
};

class addRetryAfterHeaderFix final : public AutoNodeFix {
 public:
  explicit addRetryAfterHeaderFix(NodePtr response) : responseNode(std::move(response)) {}
  std::string Description() const override { return "Add Retry-After header to 429 response"; }
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr responseNode;
};

class addDescriptionFix final : public PromptedNodeFix {
 public:
  addDescriptionFix(NodePtr target, std::string label) : targetNode(std::move(target)), targetLabel(std::move(label)) {}
  std::string Description() const override { return "Add description to " + targetLabel; }
  std::vector<validation::Prompt> Prompts() const override;
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr targetNode;
  std::string targetLabel;
  std::string description;

 protected:
  support::Error Store(std::span<const std::string> answers) override;
};

class addContactFix final : public PromptedNodeFix {
 public:
  explicit addContactFix(NodePtr info) : infoNode(std::move(info)) {}
  std::string Description() const override { return "Add contact information to info section"; }
  std::vector<validation::Prompt> Prompts() const override;
  support::Error Apply(const support::reflect::AnyRef& target) override;
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr infoNode;
  std::string name, url, email;

 protected:
  support::Error Store(std::span<const std::string> answers) override;
};

class addLicenseFix final : public PromptedNodeFix {
 public:
  explicit addLicenseFix(NodePtr info) : infoNode(std::move(info)) {}
  std::string Description() const override { return "Add license to info section"; }
  std::vector<validation::Prompt> Prompts() const override;
  support::Error Apply(const support::reflect::AnyRef& target) override;
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr infoNode;
  std::string licenseName;

 protected:
  support::Error Store(std::span<const std::string> answers) override;
};

class addLicenseURLFix final : public PromptedNodeFix {
 public:
  explicit addLicenseURLFix(NodePtr license) : licenseNode(std::move(license)) {}
  std::string Description() const override { return "Add URL to license"; }
  std::vector<validation::Prompt> Prompts() const override;
  support::Error Apply(const support::reflect::AnyRef& target) override;
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr licenseNode;
  std::string url;

 protected:
  support::Error Store(std::span<const std::string> answers) override;
};

class addOperationTagFix final : public PromptedNodeFix {
 public:
  explicit addOperationTagFix(NodePtr operation) : operationNode(std::move(operation)) {}
  std::string Description() const override { return "Add tag to operation"; }
  std::vector<validation::Prompt> Prompts() const override;
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr operationNode;
  std::string tag;

 protected:
  support::Error Store(std::span<const std::string> answers) override;
};

class addContactPropertyFix final : public PromptedNodeFix {
 public:
  addContactPropertyFix(NodePtr contact, std::string prop) : contactNode(std::move(contact)), property(std::move(prop)) {}
  std::string Description() const override { return "Add " + property + " to contact"; }
  std::vector<validation::Prompt> Prompts() const override;
  support::Error Apply(const support::reflect::AnyRef& target) override;
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr contactNode;
  std::string property;
  std::string value;

 protected:
  support::Error Store(std::span<const std::string> answers) override;
};

class replaceServerURLFix final : public PromptedNodeFix {
 public:
  explicit replaceServerURLFix(NodePtr url) : urlNode(std::move(url)) {}
  std::string Description() const override { return "Replace server URL"; }
  std::vector<validation::Prompt> Prompts() const override;
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr urlNode;
  std::string newURL;

 protected:
  support::Error Store(std::span<const std::string> answers) override;
};

// Edits the document given to `Apply` (not the one linted): appends a server.
class addServerFix final : public PromptedModelFix {
 public:
  explicit addServerFix(std::shared_ptr<OpenAPI> d) : doc(std::move(d)) {}
  std::string Description() const override { return "Add server URL"; }
  std::vector<validation::Prompt> Prompts() const override;
  support::Error Apply(const support::reflect::AnyRef& target) override;

  std::shared_ptr<OpenAPI> doc;
  std::string url;

 protected:
  support::Error Store(std::span<const std::string> answers) override;
};

class setIntegerFormatFix final : public PromptedNodeFix {
 public:
  explicit setIntegerFormatFix(NodePtr schema) : schemaNode(std::move(schema)) {}
  std::string Description() const override { return "Set integer format"; }
  std::vector<validation::Prompt> Prompts() const override;
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr schemaNode;
  std::string format;

 protected:
  support::Error Store(std::span<const std::string> answers) override;
};

class setNumericPropertyFix final : public PromptedNodeFix {
 public:
  setNumericPropertyFix(NodePtr schema, std::string prop, std::string lbl)
      : schemaNode(std::move(schema)), property(std::move(prop)), label(std::move(lbl)) {}
  std::string Description() const override { return "Set " + property; }
  std::vector<validation::Prompt> Prompts() const override;
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr schemaNode;
  std::string property;
  std::string label;
  std::int64_t value = 0;

 protected:
  support::Error Store(std::span<const std::string> answers) override;
};

class setIntegerLimitsFix final : public PromptedNodeFix {
 public:
  explicit setIntegerLimitsFix(NodePtr schema) : schemaNode(std::move(schema)) {}
  std::string Description() const override { return "Set integer minimum and maximum"; }
  std::vector<validation::Prompt> Prompts() const override;
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr schemaNode;
  std::int64_t minVal = 0;
  std::int64_t maxVal = 0;

 protected:
  support::Error Store(std::span<const std::string> answers) override;
};

class removeUnusedComponentFix final : public PromptedNodeFix {
 public:
  removeUnusedComponentFix(NodePtr parent, std::string name, std::string ref)
      : parentMapNode(std::move(parent)), componentName(std::move(name)), componentRef(std::move(ref)) {}
  std::string Description() const override { return "Remove unused component " + componentRef; }
  std::vector<validation::Prompt> Prompts() const override;
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr parentMapNode;
  std::string componentName;
  std::string componentRef;
  bool confirmed = false;

 protected:
  support::Error Store(std::span<const std::string> answers) override;
};

class addPathParameterFix final : public AutoNodeFix {
 public:
  addPathParameterFix(NodePtr operation, std::string name, std::string type, std::string format)
      : operationNode(std::move(operation)),
        paramName(std::move(name)),
        schemaType(std::move(type)),
        schemaFormat(std::move(format)) {}
  std::string Description() const override;
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr operationNode;
  std::string paramName;
  std::string schemaType;
  std::string schemaFormat;
};

// ---- the fixes of single rules (defined beside their rules)

class removeDuplicateEnumFix final : public AutoNodeFix {
 public:
  removeDuplicateEnumFix(NodePtr e, std::vector<std::size_t> dups) : enumNode(std::move(e)), duplicateIndices(std::move(dups)) {}
  std::string Description() const override { return "Remove duplicate enum entries"; }
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr enumNode;
  std::vector<std::size_t> duplicateIndices;  // ascending
  // The positions are those of the list as linted: a second application would remove values
  // that are no duplicates, so the fix acts once.
  bool applied = false;
};

class removeNullableFix final : public AutoNodeFix {
 public:
  removeNullableFix(NodePtr schema, NodePtr type, bool widen)
      : schemaNode(std::move(schema)), typeValueNode(std::move(type)), addNull(widen) {}
  std::string Description() const override { return "Replace nullable with type array including null"; }
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr schemaNode;
  NodePtr typeValueNode;
  // False for `nullable: false`: then the keyword only goes, and the type is not widened.
  bool addNull = true;
};

class removeTrailingSlashFix final : public AutoNodeFix, public ChangeDescriber {
 public:
  removeTrailingSlashFix(NodePtr n, NodePtr paths) : node(std::move(n)), pathsNode(std::move(paths)) {}
  std::string Description() const override { return "Remove trailing slash from path"; }
  std::pair<std::string, std::string> DescribeChange() const override;
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr node;
  // The `paths` mapping: a key that would then equal another path's key is left alone, since
  // two equal keys would make the document unreadable. The root "/" is kept as it is.
  NodePtr pathsNode;
};

// Edits the document given to `Apply`: adds a top-level tag of that name unless one is there.
class addGlobalTagFix final : public validation::Fix {
 public:
  explicit addGlobalTagFix(std::string name) : tagName(std::move(name)) {}
  support::Error Apply(const support::reflect::AnyRef& target) override;
  std::string Description() const override { return "Add tag `" + tagName + "` to global tags"; }
  bool Interactive() const override { return false; }
  std::vector<validation::Prompt> Prompts() const override { return {}; }
  support::Error SetInput(std::span<const std::string>) override { return {}; }

  std::string tagName;
};

class removeHostTrailingSlashFix final : public AutoNodeFix, public ChangeDescriber {
 public:
  explicit removeHostTrailingSlashFix(NodePtr n) : node(std::move(n)) {}
  std::string Description() const override { return "Remove trailing slash from server URL"; }
  std::pair<std::string, std::string> DescribeChange() const override;
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr node;
};

// Edits the document given to `Apply`: sets the description of its info.
class addInfoDescriptionFix final : public PromptedModelFix {
 public:
  std::string Description() const override { return "Add a description to the info section"; }
  std::vector<validation::Prompt> Prompts() const override;
  support::Error Apply(const support::reflect::AnyRef& target) override;

  std::string description;

 protected:
  support::Error Store(std::span<const std::string> answers) override;
};

class sortTagsFix final : public AutoNodeFix {
 public:
  explicit sortTagsFix(NodePtr tags) : tagsNode(std::move(tags)) {}
  std::string Description() const override { return "Sort tags alphabetically"; }
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr tagsNode;
};

class setAdditionalPropertiesFalseFix final : public AutoNodeFix {
 public:
  explicit setAdditionalPropertiesFalseFix(NodePtr n) : node(std::move(n)) {}
  std::string Description() const override { return "Set additionalProperties to false"; }
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr node;
};

class appendRFC8725Fix final : public AutoNodeFix {
 public:
  appendRFC8725Fix(NodePtr scheme, NodePtr desc) : schemeNode(std::move(scheme)), descNode(std::move(desc)) {}
  std::string Description() const override { return "Add RFC8725 mention to security scheme description"; }
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr schemeNode;
  NodePtr descNode;
};

class upgradeToHTTPSFix final : public AutoNodeFix, public ChangeDescriber {
 public:
  explicit upgradeToHTTPSFix(NodePtr n) : node(std::move(n)) {}
  std::string Description() const override { return "Upgrade server URL to HTTPS"; }
  std::pair<std::string, std::string> DescribeChange() const override;
  support::Error ApplyNode(const NodePtr&) override;

  NodePtr node;
};

// "expected *openapi.OpenAPI, got %T" for a target that is no OpenAPI document.
support::Error NotADocument(const support::reflect::AnyRef& target);

}  // namespace openapi::openapi::linter::rules
