/*
 * Turns change records into an HTML page that carries the same report twice: as JSON for the
 * browser application and as plain HTML. NewHTMLReport makes one item per commit, with tree and
 * counts from BuildTree and a graph derived from that same tree, and stores them in an HTMLReport.
 * GenerateReport then serialises the stored model with ReportJSON, fills a ReportData with the
 * asset addresses and passes it to RenderReport, which calls RenderHeader for the head. Node keys
 * tie the tree to the graph, so both have to come from the same numbering.
 */
#include "core/changes/html-report/html_report.h"

#include <fmt/format.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/changes/summary.h"
#include "support/text/html.h"
#include "support/json/nlohmann.h"
#include "support/text/plural.h"

namespace core::changes::html_report {

using support::text::EscapeHTML;

namespace {

using Json = nlohmann::ordered_json;

// localtime_r fills a tm owned by the caller instead of the static buffer that localtime shares.
// The zone is the process's current one, so changing TZ changes the result.
std::tm Local(std::chrono::system_clock::time_point t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  ::localtime_r(&tt, &tm);
  return tm;
}

std::string Strftime(const char* format, const std::tm& tm) {
  char buf[128];
  // strftime returns the length without the terminating null, or 0 when the text does not fit in
  // the buffer. A format whose result exceeds 127 characters therefore gives an empty string.
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

// Total rises for any change, while the three groups rise just for the types named in the switch.
// Added, Modified and Removed can thus add up to less than Total when a record holds another type.
// A breaking removal raises four counters: Total, TotalBreaking, Removed and BreakingRemoved.
void CountChange(Statistics& s, const Change& c) {
  ++s.Total;
  if (c.Breaking) ++s.TotalBreaking;
  switch (c.ChangeType) {
    case Modified:
      ++s.Modified;
      if (c.Breaking) ++s.BreakingModified;
      break;
    case PropertyAdded:
    case ObjectAdded:
      ++s.Added;
      if (c.Breaking) ++s.BreakingAdded;
      break;
    case ObjectRemoved:
    case PropertyRemoved:
      ++s.Removed;
      if (c.Breaking) ++s.BreakingRemoved;
      break;
    default: break;
  }
}

// Builds the display tree with the console tree's labels.
class TreeBuilder {
 public:
  // Leaf adds to these counts as the tree grows, so they are complete once the outermost Record
  // call has returned. Commit stays unset here.
  Statistics stats;

  // Appends the record's content to parent and recurses through Labelled for nested records. It
  // does not set the parent's own totals: the caller sums the children afterwards. A null record
  // adds nothing.
  void Record(TreeNode& parent, const ChangeRecord* record) {
    if (record == nullptr) return;
    // The record's own changes come before its nested records. In a path item that lost its delete
    // and changed its GET, the removal is child 0 and the GET node is child 1.
    for (const Change& c : record->PropertyChanges.Changes) Leaf(parent, c);
    const auto fields = FieldsOf(record->Kind);
    // Field descriptions and field values are matched by index, so both must keep the same order.
    // The double bound stops at the shorter of the two.
    for (std::size_t i = 0; i < fields.size() && i < record->Fields.size(); ++i) {
      const FieldInfo& f = fields[i];
      const FieldValue& v = record->Fields[i];
      switch (f.Shape) {
        case FieldShape::One: {
          // The console tree leaves out the default response; here it is shown by its key.
          std::string label = TreeLabel(f);
          if (label.empty()) label = "default";
          if (v.One) Labelled(parent, label, v.One.get());
          break;
        }
        case FieldShape::List: {
          const std::string label = TreeLabel(f);
          if (!v.List) break;
          // Entries of a list have no key of their own, so siblings share the field's label and
          // differ by Key alone.
          for (const RecordPtr& r : *v.List) Labelled(parent, label, r.get());
          break;
        }
        case FieldShape::Map: {
          if (!v.Map || v.Map->empty()) break;
          const std::string label = MapLabel(f);
          // Without a label for the map, its entries hang directly under the parent, named by
          // their keys. With one, a group node carrying that label is put between them.
          if (label.empty()) {
            for (const auto& [key, r] : *v.Map) Labelled(parent, key, r.get());
            break;
          }
          TreeNode group;
          group.TitleString = label;
          group.Title = label;
          // The group takes its key before its entries do, which keeps numbering in the order
          // parent, then descendants.
          group.Key = NextKey();
          group.Selectable = true;
          for (const auto& [key, r] : *v.Map) Labelled(group, key, r.get());
          // Sums direct children only, since their totals already include what lies below them.
          // This has to run before the group is moved into the parent.
          for (const TreeNode& child : group.Children) {
            group.TotalChanges += child.TotalChanges;
            group.BreakingChanges += child.BreakingChanges;
          }
          parent.Children.push_back(std::move(group));
          break;
        }
        // A discriminator's mapping: its changes are shown with the discriminator's own.
        case FieldShape::Plain:
          for (const Change& c : v.Plain) Leaf(parent, c);
          break;
      }
    }
  }

  // Keys are unique within one builder and start at node-0. BuildTree takes that first key for the
  // root before calling Record, which is why this method is public.
  std::string NextKey() { return "node-" + std::to_string(next_++); }

 private:
  void Leaf(TreeNode& parent, const Change& c) {
      TreeNode leaf;
      // The title is the console's text for the change, such as "[-] delete (12:5)❌
      // operation-removed".
      leaf.TitleString = generateTreeState(c, true);
      leaf.Title = leaf.TitleString;
      leaf.Key = NextKey();
      leaf.IsLeaf = true;
      leaf.Selectable = true;
      leaf.TotalChanges = 1;
      leaf.BreakingChanges = c.Breaking ? 1 : 0;
      // A filled Change is what marks a node as a change instead of a record. GraphOf, TreeJSON
      // and StaticTree test for it. The node keeps its own copy, so the tree does not depend on
      // the record's lifetime.
      leaf.Change = c;
      CountChange(stats, c);
      parent.Children.push_back(std::move(leaf));
  }

  // Builds the node for a nested record completely and appends it last, so no reference into the
  // parent's vector is held while that vector can grow. For a path item with a breaking removal
  // and a GET with one harmless change, the children report 1/1 and 1/0, so the node gets 2
  // changes, 1 breaking.
  void Labelled(TreeNode& parent, const std::string& label, const ChangeRecord* record) {
    TreeNode node;
    node.TitleString = label;
    node.Title = label;
    node.Key = NextKey();
    node.Selectable = true;
    Record(node, record);
    for (const TreeNode& child : node.Children) {
      node.TotalChanges += child.TotalChanges;
      node.BreakingChanges += child.BreakingChanges;
    }
    // A record without changes or nested records is a leaf too, but has no Change. IsLeaf alone
    // does not identify a change.
    node.IsLeaf = node.Children.empty();
    parent.Children.push_back(std::move(node));
  }

  int next_ = 0;
};

// Walks the tree parent first, adding a node per record and an edge from its parent. The caller
// passes an empty parent for the root, which therefore gets no edge: four records give four nodes
// and three edges.
void GraphOf(Graph& g, const TreeNode& node, const std::string& parent) {
  // Both conditions are needed: an unchanged record is a leaf as well and still belongs in the
  // graph, as does the root of an empty tree.
  if (node.IsLeaf && node.Change) return;
  GraphNode n;
  n.ID = node.Key;
  // BuildTree leaves the root's title empty, and that is where the fallback text appears.
  n.Text = node.TitleString.empty() ? "Document" : node.TitleString;
  n.Height = 40;
  // Width follows the byte length of the text, 8 per byte plus 40 of padding: "Paths" gives 5 * 8
  // + 40 = 80.
  n.Width = static_cast<int>(n.Text.size()) * 8 + 40;
  n.Parent = parent;
  n.ClassName = node.BreakingChanges > 0 ? "breaking" : node.TotalChanges > 0 ? "changed" : "";
  n.TotalChanges = node.TotalChanges;
  n.BreakingChanges = node.BreakingChanges;
  g.Nodes.push_back(n);
  if (!parent.empty()) g.Edges.push_back({.ID = parent + "-" + node.Key, .From = parent, .To = node.Key});
  for (const TreeNode& child : node.Children) GraphOf(g, child, node.Key);
}

// Writes a key only when its value is not empty, false or zero, so a reader of the JSON has to
// take a missing key as that default. Fields that must always be present are assigned directly
// instead.
template <class T>
void Put(Json& j, const char* key, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (value.empty()) return;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value) return;
  } else {
    if (value == 0) return;
  }
  j[key] = value;
}

Json ChangeJSON(const Change& c) {
  // The context object is written even when no position is known. Inside it a line or column
  // appears just when it is set, so an unknown position is distinct from position 0.
  Json ctx = Json::object();
  if (c.Context.OriginalLine) ctx["originalLine"] = *c.Context.OriginalLine;
  if (c.Context.OriginalColumn) ctx["originalColumn"] = *c.Context.OriginalColumn;
  if (c.Context.NewLine) ctx["newLine"] = *c.Context.NewLine;
  if (c.Context.NewColumn) ctx["newColumn"] = *c.Context.NewColumn;
  Json j;
  j["context"] = std::move(ctx);
  j["change"] = c.ChangeType;
  j["property"] = c.Property;
  j["original"] = c.Original;
  j["new"] = c.New;
  j["breaking"] = c.Breaking;
  if (!c.RuleId.empty()) j["ruleId"] = c.RuleId;
  j["level"] = std::string(LevelName(c.Level));
  return j;
}

// Serialises the node and, recursively, its children. titleString and key are always written, so
// the root shows an empty titleString, while zero counts and false flags are left out.
Json TreeJSON(const TreeNode& n) {
  Json j;
  j["titleString"] = n.TitleString;
  Put(j, "title", n.Title);
  j["key"] = n.Key;
  Put(j, "isLeaf", n.IsLeaf);
  Put(j, "selectable", n.Selectable);
  Put(j, "totalChanges", n.TotalChanges);
  Put(j, "breakingChanges", n.BreakingChanges);
  if (n.Change) j["change"] = ChangeJSON(*n.Change);
  Put(j, "disabled", n.Disabled);
  if (!n.Children.empty()) {
    Json children = Json::array();
    for (const TreeNode& c : n.Children) children.push_back(TreeJSON(c));
    j["children"] = std::move(children);
  }
  return j;
}

Json GraphJSON(const Graph& g) {
  Json nodes = Json::array(), edges = Json::array();
  for (const GraphNode& n : g.Nodes) {
    Json j = Json::object();
    Put(j, "id", n.ID);
    Put(j, "text", n.Text);
    Put(j, "height", n.Height);
    Put(j, "width", n.Width);
    Put(j, "parent", n.Parent);
    // The counts travel together: once a node has changes, breakingChanges is written even when it
    // is 0. A node without changes gets no data object.
    if (n.TotalChanges > 0) j["data"] = {{"totalChanges", n.TotalChanges}, {"breakingChanges", n.BreakingChanges}};
    Put(j, "className", n.ClassName);
    nodes.push_back(std::move(j));
  }
  for (const GraphEdge& e : g.Edges) {
    Json j = Json::object();
    Put(j, "id", e.ID);
    Put(j, "from", e.From);
    Put(j, "to", e.To);
    edges.push_back(std::move(j));
  }
  return Json{{"nodes", std::move(nodes)}, {"edges", std::move(edges)}};
}

// Unlike the tree's counts, these are written even when zero, so an item without changes still has
// the full set.
Json StatisticsJSON(const Statistics& s) {
  Json j;
  j["total"] = s.Total;
  j["totalBreaking"] = s.TotalBreaking;
  j["added"] = s.Added;
  j["modified"] = s.Modified;
  j["removed"] = s.Removed;
  j["breakingAdded"] = s.BreakingAdded;
  j["breakingModified"] = s.BreakingModified;
  j["breakingRemoved"] = s.BreakingRemoved;
  if (s.Commit) {
    Json c = Json::object();
    Put(c, "date", s.Commit->Date);
    Put(c, "message", s.Commit->Message);
    Put(c, "author", s.Commit->Author);
    Put(c, "authorEmail", s.Commit->AuthorEmail);
    Put(c, "hash", s.Commit->Hash);
    // A commit whose fields are all empty produces no commit object.
    if (!c.empty()) j["commit"] = std::move(c);
  }
  return j;
}

// Owns the model and the settings. GenerateReport renders from them without changing them, so it
// can be called repeatedly, with either mode.
class HTMLReport final : public HTMLReportGenerator {
 public:
  HTMLReport(bool disableTimestamp, std::chrono::system_clock::time_point generated, Report model,
             ReportSettings settings)
      : disableTimestamp_(disableTimestamp), generated_(generated), model_(std::move(model)),
        settings_(std::move(settings)) {}

  std::string GenerateReport(bool testMode) const override {
    auto ids = BuildHash(settings_);
    // Without a build identifier the asset names cannot be formed, so the error from BuildHash
    // becomes an empty page.
    if (!ids || ids->empty()) return {};
    ReportData data;
    // Always set here; test mode still wins, because the renderers look at TestMode first.
    data.UseCDN = true;
    std::string host = settings_.AssetHost;
    while (host.ends_with('/')) host.pop_back();
    data.JsCDN = host + "/vadizir-edazozo/" + ids->front() + ".js";
    data.CssCDN = host + "/vadizir-edazozo/" + ids->front() + ".css";
    data.TestMode = testMode;
    data.Report = ReportJSON(model_);
    // A borrowed pointer to the member, used just during the RenderReport call below.
    data.ReportData = &model_;
    data.Generated = std::chrono::system_clock::now();
    data.DisableTimestamp = disableTimestamp_;
    data.EmbeddedMode = true;
    data.DevServer = settings_.DevServer;
    while (data.DevServer.ends_with('/')) data.DevServer.pop_back();
    return RenderReport(data);
  }

  const Report& GetHTMLReport() const override { return model_; }

 private:
  bool disableTimestamp_;
  std::chrono::system_clock::time_point generated_;
  Report model_;
  ReportSettings settings_;
};

void StaticTree(std::string& out, const TreeNode& node) {
  out += "<li>";
  // A change shows its title alone, with a class when it breaks. A record also shows its totals,
  // for example "(2 changes, 1 breaking)".
  if (node.Change) {
    out += fmt::format("<span class=\"change{}\">{}</span>", node.Change->Breaking ? " breaking" : "",
                       EscapeHTML(node.TitleString));
  } else {
    out += fmt::format("<span class=\"label\">{}</span> <small>({} {}, {} breaking)</small>",
                       EscapeHTML(node.TitleString), node.TotalChanges,
                       node.TotalChanges == 1 ? "change" : support::text::Plural("change"), node.BreakingChanges);
  }
  if (!node.Children.empty()) {
    out += "<ul>";
    for (const TreeNode& c : node.Children) StaticTree(out, c);
    out += "</ul>";
  }
  out += "</li>\n";
}

// The report as plain HTML for readers without the browser application.
std::string StaticReport(const Report& report) {
  std::string out = "<div class=\"static-report\">\n<h1>OpenAPI Changes Report</h1>\n";
  out += fmt::format("<p class=\"generated\">Generated {}</p>\n", EscapeHTML(report.DateGenerated));
  for (const ReportItem& item : report.ReportItems) {
    const Statistics& s = item.Statistics;
    out += "<section class=\"report-item\">\n";
    if (s.Commit) {
      out += fmt::format("<h2>{}</h2>\n<p class=\"commit\">{} {}</p>\n", EscapeHTML(s.Commit->Message),
                         EscapeHTML(s.Commit->Hash), EscapeHTML(s.Commit->Date));
    }
    out += "<table class=\"statistics\">\n<tr><th></th><th>Total</th><th>Added</th><th>Modified</th><th>Removed</th></tr>\n";
    out += fmt::format("<tr><th>Changes</th><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>\n", s.Total, s.Added,
                       s.Modified, s.Removed);
    out += fmt::format("<tr><th>Breaking</th><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>\n</table>\n",
                       s.TotalBreaking, s.BreakingAdded, s.BreakingModified, s.BreakingRemoved);
    // The list starts at the root's children because the root has no title to show. An item
    // without a tree, or with an unchanged one, gets its table but no list.
    if (!item.Tree.empty() && !item.Tree.front().Children.empty()) {
      out += "<ul class=\"change-tree\">\n";
      for (const TreeNode& c : item.Tree.front().Children) StaticTree(out, c);
      out += "</ul>\n";
    }
    out += "</section>\n";
  }
  out += "</div>\n";
  return out;
}

}  // namespace

std::string FormatGenerated(std::chrono::system_clock::time_point t) {
  const std::tm tm = Local(t);
  // The day comes from tm_mday because %d would pad it: the fifth is "5" here and "05" in
  // FormatCommitDate. The two strftime calls cover the text on either side.
  return fmt::format("{}, {} {}", Strftime("%a", tm), tm.tm_mday, Strftime("%b %Y %H:%M:%S %Z", tm));
}

std::string FormatCommitDate(std::chrono::system_clock::time_point t) {
  return Strftime("%d %b %Y %H:%M:%S %Z", Local(t));
}

// Totals of the root are summed from its direct children, as Labelled does for nested records.
// With no changes the root is a leaf with zero counts.
std::pair<TreeNode, Statistics> BuildTree(const ChangeRecord& record) {
  TreeBuilder b;
  TreeNode root;
  root.Key = b.NextKey();
  root.Selectable = true;
  b.Record(root, &record);
  for (const TreeNode& child : root.Children) {
    root.TotalChanges += child.TotalChanges;
    root.BreakingChanges += child.BreakingChanges;
  }
  root.IsLeaf = root.Children.empty();
  return {std::move(root), b.stats};
}

Graph BuildGraph(const ChangeRecord& record) {
  Graph g;
  // Builds a fresh tree for the purpose. Numbering restarts at node-0 with each builder, so the
  // keys equal those of a BuildTree call on the same record.
  GraphOf(g, BuildTree(record).first, "");
  return g;
}

support::Result<std::vector<std::string>> BuildHash(const ReportSettings& settings) {
  if (settings.BuildID.empty()) return std::unexpected(support::New("no build identifier of the report application is set"));
  // Keeps what precedes the first dot, so "b1d.js" becomes "b1d". Without a dot, find returns npos
  // and substr takes the whole identifier.
  return std::vector<std::string>{settings.BuildID.substr(0, settings.BuildID.find('.'))};
}

std::string ReportJSON(const Report& report) {
  Json items = Json::array();
  for (const ReportItem& item : report.ReportItems) {
    Json j;
    j["originalSpec"] = item.OriginalSpec;
    j["modifiedSpec"] = item.ModifiedSpec;
    if (!item.Tree.empty()) {
      Json tree = Json::array();
      for (const TreeNode& n : item.Tree) tree.push_back(TreeJSON(n));
      j["tree"] = std::move(tree);
    }
    if (item.Graph) j["graph"] = GraphJSON(*item.Graph);
    j["statistics"] = StatisticsJSON(item.Statistics);
    items.push_back(std::move(j));
  }
  Json doc;
  doc["dateGenerated"] = report.DateGenerated;
  doc["reportItems"] = std::move(items);
  doc["useCDN"] = report.UseCDN;
  // HTML escaping is required because RenderReport pastes this text into a script element, where a
  // closing script tag inside a specification would end the element. A failed conversion gives an
  // empty string.
  auto text = support::json::Marshal(doc, {.EscapeHTML = true});
  return text ? *text : std::string();
}

std::unique_ptr<HTMLReportGenerator> NewHTMLReport(bool disableTimestamp, std::chrono::system_clock::time_point generated,
                                                   std::span<const ChangeCommit> commits, ReportSettings settings) {
  Report report;
  for (const ChangeCommit& commit : commits) {
    ReportItem item;
    item.OriginalSpec = commit.OldData;
    item.ModifiedSpec = commit.Data;
    CommitStatistics cs{.Date = FormatCommitDate(commit.CommitDate),
                        .Message = commit.Message,
                        .Author = commit.Author,
                        .AuthorEmail = commit.AuthorEmail,
                        .Hash = commit.Hash};
    // A commit without a change record still becomes an item, with both specifications, zero
    // counts and its commit data, but neither tree nor graph.
    if (commit.Changes) {
      auto [root, stats] = BuildTree(*commit.Changes);
      Graph g;
      // The graph is made before root is moved into the item, and from the same tree, so a graph
      // node's ID equals the Key of its tree node.
      GraphOf(g, root, "");
      stats.Commit = cs;
      item.Tree.push_back(std::move(root));
      item.Graph = std::move(g);
      item.Statistics = std::move(stats);
    } else {
      item.Statistics.Commit = cs;
    }
    report.ReportItems.push_back(std::move(item));
  }
  report.DateGenerated = FormatGenerated(std::chrono::system_clock::now());
  // This flag goes into the JSON. The choice of script and stylesheet tags depends on the separate
  // flag in ReportData.
  report.UseCDN = false;
  return std::make_unique<HTMLReport>(disableTimestamp, generated, std::move(report), std::move(settings));
}

std::string RenderHeader(const ReportData& data) {
  const std::string date = data.ReportData ? EscapeHTML(data.ReportData->DateGenerated) : std::string();
  std::string out = R"(<head>
<title>OpenAPI Changes Report</title>
<meta name="color-scheme" content="dark">
<meta charset="UTF-8">
<meta name="description" content="What changed between two versions of an OpenAPI document, and what breaks its clients.">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<meta property="og:title" content="OpenAPI Changes Report">
<meta property="og:description" content="Made with the vantorel change report.">
<meta property="og:type" content="article">
<meta name="generator" content="vantorel">
)";
  // One date fills the three tags through the repeated {0}. It is already escaped for use in an
  // attribute and is empty when no report is attached.
  out += fmt::format("<meta name=\"publish_date\" property=\"og:publish_date\" content=\"{0}\">\n"
                     "<meta property=\"article:published_time\" content=\"{0}\">\n"
                     "<meta property=\"article:modified_time\" content=\"{0}\">\n",
                     date);
  out += R"(<style>
  .preloader {
    position: fixed; top: 50%; left: 50%; transform: translate(-50%, -50%);
    width: 400px; text-align: center; font-family: sans-serif; color: var(--primary-color, #f83aff);
  }
  @media screen and (max-width: 1000px) { .preloader { width: 250px; } }
  .preloader .dots { position: relative; height: 24px; margin: 0 auto 16px; width: 88px; }
  .preloader .dots div {
    position: absolute; top: 4px; width: 16px; height: 16px; border-radius: 50%;
    background: var(--primary-color, #f83aff); animation-timing-function: cubic-bezier(0, 1, 1, 0);
  }
  .preloader .dots div:nth-child(1) { left: 8px; animation: dot-grow 0.6s infinite; }
  .preloader .dots div:nth-child(2) { left: 8px; animation: dot-move 0.6s infinite; }
  .preloader .dots div:nth-child(3) { left: 32px; animation: dot-move 0.6s infinite; }
  .preloader .dots div:nth-child(4) { left: 56px; animation: dot-shrink 0.6s infinite; }
  @keyframes dot-grow { 0% { transform: scale(0); } 100% { transform: scale(1); } }
  @keyframes dot-shrink { 0% { transform: scale(1); } 100% { transform: scale(0); } }
  @keyframes dot-move { 0% { transform: translate(0, 0); } 100% { transform: translate(24px, 0); } }
  .static-report { font-family: sans-serif; margin: 2em; color: #ddd; }
  .static-report table { border-collapse: collapse; margin: 1em 0; }
  .static-report th, .static-report td { border: 1px solid #555; padding: 4px 10px; text-align: right; }
  .static-report ul { list-style: none; padding-left: 1.2em; }
  .static-report .breaking { color: #ff5c5c; }
)";
  // Bundled styles go inside the style element that is still open, and just when neither the
  // development server nor the asset host supplies a stylesheet.
  if (!data.TestMode && !data.UseCDN) out += data.BundledCSS;
  out += "</style>\n";
  if (data.TestMode) {
    out += fmt::format("<link rel=\"stylesheet\" href=\"{}/bundle.css\">\n", EscapeHTML(data.DevServer));
  } else if (data.UseCDN) {
    out += fmt::format("<link rel=\"stylesheet\" href=\"{}\">\n", EscapeHTML(data.CssCDN));
  }
  out += "</head>\n";
  return out;
}

std::string RenderReport(const ReportData& data) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n";
  out += RenderHeader(data);
  out += fmt::format("<body{} style=\"background-color: var(--background-color, #0d0d0d)\">\n",
                     data.EmbeddedMode ? " data-embedded=\"true\"" : "");
  out += R"(<div class="preloader" id="preloader">
<div class="dots"><div></div><div></div><div></div><div></div></div>
<p>OpenAPI Changes report is loading...</p>
</div>
<div id="root">
)";
  // The plain report sits inside the root element, where it can be read before or without the
  // application.
  if (data.ReportData) out += StaticReport(*data.ReportData);
  out += "</div>\n<script>\n";
  out += "(window.parent || window).postMessage(\"started\", \"*\");\n";
  // Inserted verbatim, so Report must already be escaped JSON as ReportJSON makes it. This inline
  // script precedes the application's tag, so window.data is set before that script runs.
  out += "const rawData = " + data.Report + ";\n";
  out += "window.data = JSON.parse(JSON.stringify(rawData));\n</script>\n";
  // The notice is hidden when the application cannot be loaded; the block above stays.
  const char* onerror = " onerror=\"document.getElementById('preloader').style.display='none'\"";
  if (data.TestMode) {
    out += fmt::format("<script src=\"{}/bundle.js\"{}></script>\n", EscapeHTML(data.DevServer), onerror);
  } else if (data.UseCDN) {
    out += fmt::format("<script async src=\"{}\"{}></script>\n", EscapeHTML(data.JsCDN), onerror);
  } else {
    out += "<script>\n" + data.BundledJS + "\n</script>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace core::changes::html_report
