/*
 * Defines the `merge` command, which writes one OpenAPI document from the paths given with
 * --schemas. mergeInit declares the flags and attaches mergeExec, which reads them back and either
 * merges all the documents or, with --resolve, resolves the local references of the first one. The
 * paths travel in a StringArrayValue, so the type stored by mergeInit must be the one that Schemas
 * casts to.
 */
#include "cli/cmd/merge.h"

#include <memory>
#include <vector>

#include "cli/cmd/registration.h"
#include "cli/internal/interactivity/menu.h"
#include "cli/internal/log/log.h"
#include "cli/pkg/merge/merge.h"
#include "support/cli/command.h"
#include "support/cli/flag.h"
#include "support/fs/fs.h"

namespace cli::cmd {

namespace {

// A list of texts that takes one whole value per occurrence of its flag: a path may hold a
// comma.
class StringArrayValue final : public support::cli::SliceValue {
 public:
  // Appends, so repeated flags add up in order: -s a.yaml -s b,c.yaml gives two items, the second
  // with its comma intact.
  support::Error Set(std::string_view text) override {
    v_.emplace_back(text);
    return {};
  }
  // Unlike Set, this drops whatever was collected before.
  support::Error Replace(std::span<const std::string> items) override {
    v_.assign(items.begin(), items.end());
    return {};
  }
  std::string String() const override { return "[" + support::cli::WriteCSVRecord(v_) + "]"; }
  std::string Type() const override { return "stringArray"; }
  // The reference points into this value and is good only while the flag holds it; Schemas returns
  // a copy.
  const std::vector<std::string>& Items() const { return v_; }

 private:
  std::vector<std::string> v_;
};

support::Result<std::vector<std::string>> Schemas(const support::cli::Command& command) {
  const support::cli::Flag* f = command.Flags().Lookup("schemas");
  // A missing flag and a flag holding another value type both end as null here and give the same
  // error.
  const auto* value = f ? dynamic_cast<const StringArrayValue*>(f->Val.get()) : nullptr;
  if (!value) return std::unexpected(support::New("flag accessed but not defined: schemas"));
  return value->Items();
}

}  // namespace

support::Error mergeExec(support::cli::Command& command, std::span<const std::string>) {
  auto schemas = Schemas(command);
  if (!schemas) return schemas.error();
  auto out = command.Flags().GetString("out");
  if (!out) return out.error();
  auto resolve = command.Flags().GetBool("resolve");
  if (!resolve) return resolve.error();
  const support::Context& ctx = command.Context();
  if (*resolve) {
    // One branch is a temporary, so the expression yields a string of its own, and binding it to
    // `first` keeps it alive to the end of the block.
    const std::string& first = schemas->empty() ? std::string() : schemas->front();
    // Only the first schema is used in this mode, and its folder is passed along with it; further
    // schemas are not read.
    if (support::Error err = merge::MergeByResolvingLocalReferences(ctx, first, *out, support::fs::Dir(first), false,
                                                                    "vantorel-recommended", ""))
      return err;
  } else if (support::Error err = merge::MergeOpenAPIDocuments(ctx, *schemas, *out)) {
    return err;
  }
  log::From(ctx).Successf("Successfully merged %d schemas into %s", schemas->size(), *out);
  return {};
}

support::Error mergeInit(support::cli::Command& root, const RegistrationContext&) {
  auto command = std::make_unique<support::cli::Command>("merge");
  command->Short = "Merge multiple OpenAPI documents into a single document";
  command->Long =
      "Merge multiple OpenAPI documents into a single document, useful for merging multiple OpenAPI documents into a "
      "single document for generating a client SDK.\n"
      "Note: That any duplicate operations, components, etc. will be overwritten by the next document in the list.";
  command->PreRun = interactivity::GetMissingFlagsPreRun;
  command->Run = mergeExec;
  support::cli::FlagSet& flags = command->Flags();
  // Built by hand, unlike the two flags below, because it needs its own value type.
  support::cli::Flag schemas;
  schemas.Name = "schemas";
  schemas.Shorthand = "s";
  schemas.Usage =
      "a list of paths to OpenAPI documents to merge, specify -s `path/to/schema1.json` -s `path/to/schema2.json` etc";
  schemas.Val = std::make_shared<StringArrayValue>();
  flags.Add(std::move(schemas));
  flags.String("out", "o", "", "path to the output file");
  flags.Bool("resolve", "", false, "resolve local references in the first schema file");
  // Asked once after all three definitions; an error here or below returns before the root
  // receives the command.
  if (support::Error err = flags.DefinitionError()) return err;
  if (support::Error err = command->MarkFlagRequired("schemas")) return err;
  if (support::Error err = command->MarkFlagRequired("out")) return err;
  // Ownership moves to the root, so neither `command` nor `flags` is used after this.
  root.AddCommand(std::move(command));
  return {};
}

}  // namespace cli::cmd
