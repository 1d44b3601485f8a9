// The HTML change report: one page for a change history (changes.h). The page inlines the
// report data as JSON for the browser application that the static asset host serves (one
// script and one stylesheet named by the build identifier), and draws the statistics and the
// change tree itself as plain HTML inside `#root`, so that the report reads offline or when
// the asset host is unreachable; the application may replace that block. When its script fails
// to load, the "loading" notice is hidden.
//
//   auto report = html_report::NewHTMLReport(false, std::chrono::system_clock::now(), commits);
//   std::string page = report->GenerateReport(false);
//
// The data's tree and statistics are made by `BuildTree` from a change record: one node per
// labelled record (the console tree's labels: "Paths", the path, "GET", ...), one leaf per
// change; `BuildGraph` makes one graph node per record and an edge from each to its parent.
//
// Thread-safety: a report is a value; `GenerateReport` only reads it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/changes/model.h"
#include "support/errors.h"

namespace core::changes::html_report {

// Where the browser application comes from.
struct ReportSettings {
  std::string AssetHost = "https://static.vantorel.dev";  // base address of the static asset host
  std::string BuildID = "6e5adccd91e544b0658a";           // names the script and the stylesheet there
  std::string DevServer = "http://localhost:3000";        // serves bundle.js and bundle.css in test mode
};

struct CommitStatistics {
  std::string Date{};
  std::string Message{};
  std::string Author{};
  std::string AuthorEmail{};
  std::string Hash{};
};

struct Statistics {
  std::int64_t Total = 0;
  std::int64_t TotalBreaking = 0;
  std::int64_t Added = 0;
  std::int64_t Modified = 0;
  std::int64_t Removed = 0;
  std::int64_t BreakingAdded = 0;
  std::int64_t BreakingModified = 0;
  std::int64_t BreakingRemoved = 0;
  std::optional<CommitStatistics> Commit{};
};

struct TreeNode {
  std::string TitleString{};
  std::string Title{};
  std::string Key{};
  bool IsLeaf = false;
  bool Selectable = false;
  std::int64_t TotalChanges = 0;
  std::int64_t BreakingChanges = 0;
  std::optional<core::changes::Change> Change{};
  bool Disabled = false;
  std::vector<TreeNode> Children{};
};

struct GraphNode {
  std::string ID{};
  std::string Text{};
  int Height = 0;
  int Width = 0;
  std::string Parent{};
  std::string ClassName{};
  std::int64_t TotalChanges = 0;  // written under "data"
  std::int64_t BreakingChanges = 0;
};

struct GraphEdge {
  std::string ID{};
  std::string From{};
  std::string To{};
};

struct Graph {
  std::vector<GraphNode> Nodes{};
  std::vector<GraphEdge> Edges{};
};

struct ReportItem {
  std::string OriginalSpec{};
  std::string ModifiedSpec{};
  std::vector<TreeNode> Tree{};  // the root, or nothing
  std::optional<core::changes::html_report::Graph> Graph{};
  core::changes::html_report::Statistics Statistics{};
};

struct Report {
  std::string DateGenerated{};
  std::vector<ReportItem> ReportItems{};
  bool UseCDN = false;
};

// The data the page is made from.
struct ReportData {
  std::string BundledJS{};
  std::string BundledCSS{};
  bool UseCDN = false;
  std::string JsCDN{};
  std::string CssCDN{};
  bool TestMode = false;
  std::string Report{};  // the record's JSON, safe inside a script element
  const core::changes::html_report::Report* ReportData = nullptr;
  std::chrono::system_clock::time_point Generated{};
  bool DisableTimestamp = false;
  bool EmbeddedMode = false;
  std::string DevServer{};
};

class HTMLReportGenerator {
 public:
  virtual ~HTMLReportGenerator() = default;
  // The page; empty when no build identifier is set.
  virtual std::string GenerateReport(bool testMode) const = 0;
  virtual const Report& GetHTMLReport() const = 0;
};

std::unique_ptr<HTMLReportGenerator> NewHTMLReport(bool disableTimestamp, std::chrono::system_clock::time_point generated,
                                                   std::span<const ChangeCommit> commits,
                                                   ReportSettings settings = {});

// The build identifiers of the browser application (the settings' one); an error when none
// is set.
support::Result<std::vector<std::string>> BuildHash(const ReportSettings& settings = {});

// The tree of a change record with its statistics (no commit statistics).
std::pair<TreeNode, Statistics> BuildTree(const ChangeRecord& record);
Graph BuildGraph(const ChangeRecord& record);

// The record as the page's JSON: "<", ">" and "&" as \u003c, \u003e and \u0026, U+2028 and
// U+2029 escaped.
std::string ReportJSON(const Report& report);

// "Tue, 5 Mar 2024 14:03:09 CET": the local time with the abbreviation of its zone.
std::string FormatGenerated(std::chrono::system_clock::time_point t);
// "05 Mar 2024 14:03:09 CET".
std::string FormatCommitDate(std::chrono::system_clock::time_point t);

// The page of `data`: the head ("header") and the body ("report").
std::string RenderHeader(const ReportData& data);
std::string RenderReport(const ReportData& data);

}  // namespace core::changes::html_report
