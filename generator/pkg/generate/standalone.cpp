// Standalone renders and usage folders: a README or usage snippets rendered by the target's
// `standalone.ts` alone, the snippets of every operation collected for the caller, and the
// test projects ("testprojects/<template>/<output folder's name>") and test usages
// ("testusages/<template>/<test group>") rendered beside the SDK.
//
// The names that make up a usage folder come from the target and the caller: each must be a
// plain name (no separator, not "." or ".."), so that the folder is the one the pattern names.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "generator/pkg/generate/format_template_error.h"
#include "generator/pkg/generate/generator.h"
#include "support/fs/fs.h"

namespace generator::generate {

namespace fs = support::fs;
using AnyMap = std::map<std::string, support::reflect::AnyValue>;
using support::reflect::AnyValue;

namespace {

// Rendered content without this text is left out of the collected snippets, which is how an index
// page is dropped.
constexpr std::string_view kSnippetMarker = "Usage snippet provided";

// Returns an empty error when the name can serve as one path element. A name like "../up" would
// otherwise move the folder out of the pattern it is formatted into. Backslashes are refused on
// every platform, not just where they separate paths.
support::Error PlainName(std::string_view what, std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
    return support::Errorf("%s %q is not a plain name", what, name);
  }
  return {};
}

// The main SDK's usage contexts for the request.
support::Result<AnyValue> UsageContexts(Generator& g, const support::Context& ctx, const ASTPtr& tree,
                                        const UsageSnippetRequest& request) {
  if (!g.services.Usage) return std::unexpected(support::New("usage snippets are not available"));
  // The AST is dereferenced in the call below, so a null one must be turned into an error first.
  if (!tree) return std::unexpected(support::New("usage snippets need the AST"));
  return g.services.Usage->OperationsForUsageSnippets(ctx, *tree, request);
}

// The caller supplies the write function, so the same script can write files or only hand over its
// text. Init must come before RunScript, since it gives the engine the globals and the AST that
// the script works with.
support::Error RunStandaloneScript(Generator& g, const support::Context& ctx, const ASTPtr& tree,
                                   const subsystem::TemplateGlobals& globals, WriteFileFunc write) {
  auto engine = g.getExecutor(ctx, g.target, std::move(write), g.onReadFile(std::nullopt));
  if (!engine) return engine.error();
  GlobalContext global{.Config = globals, .AST = tree, .EnabledTemplateFeatures = std::nullopt};
  if (support::Error err = (*engine)->Init(ctx, global)) return err;
  if (support::Error err = (*engine)->RunScript(ctx, "standalone.ts")) return parseScriptError(err);
  return {};
}

}  // namespace

// Works on path text alone, apart from taking the current directory for relative input: no folder
// has to exist and symbolic links are not resolved. With the output in "sdks/acme" and dir
// "testprojects/go/acme", RelativeOutputDir is "../../testprojects/go/acme" and RelativeSourceDir
// is "../../../sdks/acme".
support::Result<UsageDirs> Generator::getUsageDirs(const std::string& dir) {
  namespace sfs = std::filesystem;
  std::error_code ec;
  sfs::path usage = sfs::absolute(sfs::path(dir), ec);
  if (ec) return std::unexpected(support::Errorf("absolute path of %s: %s", dir, ec.message()));
  sfs::path out = sfs::absolute(sfs::path(outDir), ec);
  if (ec) return std::unexpected(support::Errorf("absolute path of %s: %s", outDir, ec.message()));
  // lexically_relative compares element by element, so "." and ".." have to be resolved before it
  // is called.
  usage = usage.lexically_normal();
  out = out.lexically_normal();
  // Trailing separators would make `lexically_relative` count an empty element.
  auto strip = [](sfs::path p) {
    // Stops at one character so that the root "/" does not become an empty path.
    std::string text = p.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return sfs::path(text);
  };
  usage = strip(usage);
  out = strip(out);
  // The two directions are easy to swap: source leads from the usage folder to the SDK, relOut
  // from the SDK to the usage folder.
  sfs::path source = out.lexically_relative(usage);
  sfs::path relOut = usage.lexically_relative(out);
  // An empty path means that no relative form exists; two equal folders would give "." instead.
  if (source.empty()) return std::unexpected(support::Errorf("cannot make %s relative to %s", out.string(), usage.string()));
  if (relOut.empty()) return std::unexpected(support::Errorf("cannot make %s relative to %s", usage.string(), out.string()));
  return UsageDirs{.AbsoluteOutputDir = usage.string(), .RelativeOutputDir = relOut.string(),
                   .RelativeSourceDir = source.string()};
}

// Adds the globals for at most one standalone request, README first, then standalone snippets.
// Both set standalone and return early, so a test group is not looked at then. Otherwise
// standalone stays false, and a test project and a test group can both be added in one run.
support::Error Generator::addUsageGlobals(const support::Context& ctx, const ASTPtr& tree,
                                          subsystem::TemplateGlobals& globals, bool& standalone) {
  standalone = false;
  if (standaloneReadmeConfig) {
    globals["Readme"] = AnyValue(AnyMap{{"Standalone", AnyValue(true)},
                                        {"FileName", AnyValue(standaloneReadmeConfig->FileName)},
                                        {"HeadersOnly", AnyValue(standaloneReadmeConfig->HeadersOnly)}});
    standalone = true;
    return {};
  }
  if (generateUsageSnippetArgs) {
    // A reference to the generator's own member, so the OutputDir stored below remains readable
    // there after the run.
    UsageSnippetArgs& args = *generateUsageSnippetArgs;
    auto contexts = UsageContexts(*this, ctx, tree,
                                  {.OperationIDs = args.OperationIDs, .Namespace = args.Namespace,
                                   .RootExample = args.RootExample, .All = args.All,
                                   .ExampleParams = args.ExampleValues.Params,
                                   .RequestBodyJSON = args.ExampleValues.RequestBodyJSON});
    if (!contexts) return contexts.error();
    AnyMap usage{{"UsageContexts", std::move(*contexts)}, {"Standalone", AnyValue(args.Standalone)}};
    if (args.Standalone) {
      globals["Usage"] = AnyValue(std::move(usage));
      standalone = true;
      return {};
    }
    // The last element of the output folder names the test project: "sdks/acme" with template "go"
    // gives "testprojects/go/acme".
    const std::string outName = fs::Base(fs::Clean(outDir));
    if (support::Error err = PlainName("template", target.Template)) return err;
    if (support::Error err = PlainName("output folder name", outName)) return err;
    auto dirs = getUsageDirs(support::Sprintf("testprojects/%s/%s", target.Template, outName));
    if (!dirs) return dirs.error();
    // The generator keeps the absolute path, while the templates get the relative ones below.
    args.OutputDir = dirs->AbsoluteOutputDir;
    usage["OutputDir"] = AnyValue(dirs->RelativeOutputDir);
    usage["SourceDir"] = AnyValue(dirs->RelativeSourceDir);
    globals["TestProject"] = AnyValue(std::move(usage));
    // Set even when the group is empty, so TestGroup is present whenever TestProject is.
    globals["TestGroup"] = AnyValue(testGroup);
  }
  // Not an else branch: after a test project this adds Usage beside TestProject.
  if (!testGroup.empty()) {
    if (support::Error err = PlainName("template", target.Template)) return err;
    if (support::Error err = PlainName("test group", testGroup)) return err;
    auto dirs = getUsageDirs(support::Sprintf("testusages/%s/%s", target.Template, testGroup));
    if (!dirs) return dirs.error();
    globals["Usage"] = AnyValue(AnyMap{{"Standalone", AnyValue(false)},
                                       {"OutputDir", AnyValue(dirs->RelativeOutputDir)},
                                       {"SourceDir", AnyValue(dirs->RelativeSourceDir)}});
  }
  return {};
}

// Uses the generator's normal write callback, unlike renderStandaloneSnippets, which passes one
// that only collects text.
support::Error Generator::templateStandalone(const support::Context& ctx, const ASTPtr& tree,
                                             const subsystem::TemplateGlobals& globals) {
  return RunStandaloneScript(*this, ctx, tree, globals, onWriteFile(std::nullopt));
}

// Renders the snippets of all operations into one string and stores it on the generator. When an
// error is returned, renderedUsageSnippets keeps its earlier value.
support::Error Generator::renderStandaloneSnippets(const support::Context& ctx, const ASTPtr& tree,
                                                   const subsystem::TemplateGlobals& globals) {
  auto contexts = UsageContexts(*this, ctx, tree, {.All = true});
  if (!contexts) return contexts.error();
  // The Usage entry goes into a copy, so the caller's globals stay as they were.
  subsystem::TemplateGlobals copy = globals;
  copy["Usage"] = AnyValue(AnyMap{{"UsageContexts", std::move(*contexts)}, {"Standalone", AnyValue(true)}});
  // The snippets are collected, never written, tracked or kept.
  auto collected = std::make_shared<std::pair<std::mutex, std::string>>();
  // The lambda holds the shared pointer by value, so the buffer lives as long as any copy of the
  // callback. The mutex keeps appends whole if writes arrive from several threads.
  WriteFileFunc collect = [collected](const support::Context&, std::string_view, std::string_view content,
                                      std::uint32_t, bool) -> support::Error {
    // Success is returned for skipped content too; an error here would tell the script that its
    // write had failed.
    if (content.find(kSnippetMarker) == std::string_view::npos) return {};
    std::lock_guard lock(collected->first);
    collected->second.append(content);
    return {};
  };
  if (support::Error err = RunStandaloneScript(*this, ctx, tree, copy, std::move(collect))) return err;
  std::lock_guard lock(collected->first);
  renderedUsageSnippets = RenderedUsageSnippets{.RawOutput = collected->second};
  return {};
}

}  // namespace generator::generate
