/*
 * Turns the facts of a run into a pull request's title and Markdown body, and converts those facts
 * and the result to and from JSON. Generate joins the two builders, which read the same input
 * independently and share no changing state. Both scan the version reports for a single agreed
 * value: the title looks for a common new version, the body for a common bump type. When the
 * reports disagree, that part is left out and the rest is still built.
 */
#include "cli/internal/ci/prdescription/prdescription.h"

#include <re2/re2.h>

#include <nlohmann/json.hpp>

#include "cli/internal/ci/utils/utils.h"
#include "support/format.h"
#include "support/text/strings.h"

namespace cli::ci::prdescription {
namespace {

using nlohmann::json;

using utils::ToLower;
using utils::ToUpper;

// A missing or null key leaves the target as it was, which is why both from_json functions reset
// their object first. A value of the wrong type makes get_to throw.
template <class T>
void Get(const json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) it->get_to(out);
}

std::string VersioningLink(const Settings& s, std::string_view fragment) {
  return s.DocsHost + "/docs/sdks/manage/versioning" + std::string(fragment);
}

}  // namespace

const Settings& DefaultSettings() {
  // Built on the first call and kept until the program ends, so the returned reference can serve
  // as a default argument.
  static const Settings s;
  return s;
}

void to_json(json& j, const Input& in) {
  // Starting from an object makes an input with nothing set serialize as {} and not as null.
  j = json::object();
  auto text = [&](const char* key, const std::string& v) {
    if (!v.empty()) j[key] = v;
  };
  auto flag = [&](const char* key, bool v) {
    if (v) j[key] = true;
  };
  text("linting_report_url", in.LintingReportURL);
  text("changes_report_url", in.ChangesReportURL);
  text("workflow_name", in.WorkflowName);
  text("source_branch", in.SourceBranch);
  text("feature_branch", in.FeatureBranch);
  text("target", in.Target);
  text("specified_target", in.SpecifiedTarget);
  flag("source_generation", in.SourceGeneration);
  flag("docs_generation", in.DocsGeneration);
  text("vantorel_version", in.VantorelVersion);
  flag("manual_bump", in.ManualBump);
  text("action_run_url", in.ActionRunURL);
  if (in.VersionReport) j["version_report"] = *in.VersionReport;
}

void from_json(const json& j, Input& in) {
  // Looking up a key in a JSON array finds nothing and does not throw, so without this check [1]
  // would pass as an input with every field empty.
  if (!j.is_object()) throw json::type_error::create(302, "a pull-request description input must be a JSON object", &j);
  in = Input{};
  Get(j, "linting_report_url", in.LintingReportURL);
  Get(j, "changes_report_url", in.ChangesReportURL);
  Get(j, "workflow_name", in.WorkflowName);
  Get(j, "source_branch", in.SourceBranch);
  Get(j, "feature_branch", in.FeatureBranch);
  Get(j, "target", in.Target);
  Get(j, "specified_target", in.SpecifiedTarget);
  Get(j, "source_generation", in.SourceGeneration);
  Get(j, "docs_generation", in.DocsGeneration);
  Get(j, "vantorel_version", in.VantorelVersion);
  Get(j, "manual_bump", in.ManualBump);
  Get(j, "action_run_url", in.ActionRunURL);
  auto it = j.find("version_report");
  if (it != j.end() && !it->is_null()) in.VersionReport = it->get<versioning::MergedVersionReport>();
}

void to_json(json& j, const Output& out) { j = json{{"title", out.Title}, {"body", out.Body}}; }

void from_json(const json& j, Output& out) {
  out = Output{};
  Get(j, "title", out.Title);
  Get(j, "body", out.Body);
}

std::string sanitizeBranchName(std::string_view name) {
  // 11 is the length of "refs/heads/". The prefix has to go before slashes are replaced, or it
  // would no longer match and would stay in the name.
  if (name.starts_with("refs/heads/")) name.remove_prefix(11);
  std::string out(name);
  for (char& c : out) {
    if (c == '/' || c == '_' || c == ' ') c = '-';
  }
  auto first = out.find_first_not_of('-');
  // A name made only of separators, such as "---", ends here as an empty string; substr would
  // throw on the npos position.
  if (first == std::string::npos) return {};
  auto last = out.find_last_not_of('-');
  return out.substr(first, last - first + 1);
}

std::string stripANSICodes(std::string_view text) {
  // Static so that the expression is compiled once and reused by later calls.
  static const RE2 ansi("\x1b\\[[0-9;]*m");
  std::string out(text);
  RE2::GlobalReplace(&out, ansi, "");
  return out;
}

// Docs generation wins over source generation when both flags are set, and only the plain SDK
// title can carry the target. The branch and the version follow for all three kinds, in that
// order.
std::string buildTitle(const Input& in) {
  std::string title;
  if (in.DocsGeneration) {
    title = "chore: 🐝 Update SDK Docs - " + in.WorkflowName;
  } else if (in.SourceGeneration) {
    title = "chore: 🐝 Update Specs - " + in.WorkflowName;
  } else {
    title = "chore: 🐝 Update SDK - " + in.WorkflowName;
    // Comparing in upper case avoids naming the target twice: "Generate TypeScript" already
    // contains "typescript", so nothing is added.
    if (!in.SpecifiedTarget.empty() && ToUpper(title).find(ToUpper(in.SpecifiedTarget)) == std::string::npos) {
      title += " " + ToUpper(in.SpecifiedTarget);
    }
  }
  // A feature branch takes precedence and is written verbatim, while a source branch is cleaned
  // first and dropped when it equals main or master in any letter case.
  if (!in.FeatureBranch.empty()) {
    title += " [" + in.FeatureBranch + "]";
  } else if (!in.SourceBranch.empty()) {
    auto lower = ToLower(in.SourceBranch);
    if (lower != "main" && lower != "master") title += " [" + sanitizeBranchName(in.SourceBranch) + "]";
  }
  if (in.VersionReport) {
    std::string version;
    bool same = true;
    for (const auto& r : in.VersionReport->Reports) {
      // Reports without a new version do not take part: "1.3.0", "" and "1.3.0" still agree and
      // add " 1.3.0", whereas "1.3.0" and "2.0.1" add nothing.
      if (r.NewVersion.empty()) continue;
      if (version.empty()) {
        version = r.NewVersion;
      } else if (version != r.NewVersion) {
        same = false;
        break;
      }
    }
    if (same && !version.empty()) title += " " + version;
  }
  return title;
}

std::string buildBody(const Input& in, const Settings& s) {
  std::string body = in.SourceGeneration ? "Update of compiled sources" : "# SDK update\n";
  if (in.VersionReport) {
    std::string common;
    bool same = true;
    for (const auto& r : in.VersionReport->Reports) {
      // Empty and "none" bumps are passed over, so minor, none and minor count as a common minor.
      if (r.BumpType.empty() || r.BumpType == versioning::BumpNone) continue;
      if (common.empty()) {
        common = r.BumpType;
      } else if (common != r.BumpType) {
        same = false;
        break;
      }
    }
    // With mixed types, no bump at all or a custom one there is no versioning section and
    // therefore no marker; the report text below is still added.
    if (same && !common.empty() && common != "custom") {
      // Both variants start from this text, and versionbumps parses it from the published body, so
      // a change of wording must be matched there.
      const std::string marker = support::Sprintf("Version Bump Type: [%s] - ", common);
      std::string text;
      if (in.ManualBump) {
        text = "**" + marker + "👤 (manual)**" +
               support::Sprintf("\n\nThis PR will stay on the current version until the %s label is removed and/or modified.",
                                common);
      } else {
        // A GitHub alert continues only while lines start with ">", so each tip added below begins
        // with "\n> ". Types such as major get just the last, general tip.
        text = marker + "🤖 (automated)\n\n> [!TIP]";
        if (common == "minor" || common == "patch") {
          text += "\n> If updates to your OpenAPI document introduce breaking changes, be sure to update the "
                  "`info.version` field to [trigger the correct version bump](" +
                  VersioningLink(s, "#openapi-document-changes") + ").";
        } else if (common == "prerelease") {
          text += "\n> To exit [pre-release versioning](" + VersioningLink(s, "#pre-release-version-bumps") +
                  "), set a new version or run `vantorel bump graduate`.";
        }
        text += "\n> Vantorel supports manual control of SDK versioning through [multiple methods](" +
                VersioningLink(s, "#manual-version-bumps") + ").";
      }
      body += "## Versioning\n\n" + text + "\n";
    }
    // Reports can carry terminal colours, which would show up as stray characters in Markdown.
    body += stripANSICodes(in.VersionReport->GetMarkdownSection());
  }
  // Both footer lines depend on their own field and are left out altogether for source generation.
  if (!in.SourceGeneration) {
    if (!in.VantorelVersion.empty()) {
      body += "\nBased on [Vantorel CLI](" + s.CLIRepositoryURL + ") " + in.VantorelVersion + "\n";
    }
    if (!in.ActionRunURL.empty()) body += support::Sprintf("\nLast updated by [Vantorel workflow](%s)\n", in.ActionRunURL);
  }
  return body;
}

support::Result<Output> Generate(const Input& input, const Settings& settings) {
  return Output{buildTitle(input), buildBody(input, settings)};
}

}  // namespace cli::ci::prdescription
