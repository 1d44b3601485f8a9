// The fixed parts of the linting report: the stylesheet, the page script that defines the
// page's custom elements, and the hydrate script. The scripts build everything they show with
// DOM text nodes, never with markup made from attribute values, so escaped document texts stay
// text on the page.
#include "generator/internal/validation/report/assets.h"

namespace generator::validation::report::assets {

// Three constant texts style the report page, bring its custom elements to life and set its title.
// The stylesheet and the page script depend on each other: the script toggles the classes
// `active`, `open` and `selected` and builds the inner elements that the selectors here address,
// so a class must be renamed in both. Colours and the font come from custom properties that are
// used but not defined here, so the page has to supply them. Rule results stay hidden until their
// rule has the class `open`.
const std::string_view kReportCSS = R"css(
html, body { margin: 0; padding: 0; }
body.terminal { background: var(--background-color); color: var(--font-color); font-family: var(--font-stack);
  font-size: 14px; line-height: 1.45; }
.report-nav { display: flex; flex-wrap: wrap; align-items: center; gap: 1rem; padding: 0.75rem 1.25rem;
  border-bottom: 1px solid var(--border-color); }
.report-nav h1 { font-size: 1.25rem; margin: 0; color: var(--primary-color); }
.report-nav .generated { color: var(--muted-color); margin: 0; }
.report-nav .mobile-notice { display: none; color: var(--warn-color); margin: 0; }
@media (max-width: 800px) { .report-nav .mobile-notice { display: block; } }
header-statistic { display: inline-flex; gap: 0.4rem; padding: 0.2rem 0.6rem; border: 1px solid var(--border-color); }
header-statistic[preset="error-count"] .value { color: var(--error-color); }
header-statistic[preset="warning-count"] .value { color: var(--warn-color); }
header-statistic[preset="info-count"] .value { color: var(--info-color); }
html-report { display: grid; grid-template-columns: 16rem 1fr 24rem; min-height: calc(100vh - 4rem); }
@media (max-width: 800px) { html-report { grid-template-columns: 1fr; } }
html-report > nav { border-right: 1px solid var(--border-color); padding: 0.75rem; }
rule-category-link { display: block; padding: 0.3rem 0.5rem; cursor: pointer; }
rule-category-link:hover, rule-category-link:focus { background: var(--hover-color); outline: none; }
rule-category-link.active { color: var(--background-color); background: var(--primary-color); }
#category-description { color: var(--muted-color); padding: 0.5rem; }
result-grid { display: block; padding: 0.75rem; overflow: auto; }
result-grid .empty { color: var(--muted-color); }
category-rule { display: block; margin-bottom: 0.5rem; border: 1px solid var(--border-color); }
category-rule .rule-header { display: flex; gap: 0.5rem; padding: 0.4rem 0.6rem; cursor: pointer; }
category-rule .rule-header:hover { background: var(--hover-color); }
category-rule .rule-id { color: var(--primary-color); }
category-rule .rule-count { margin-left: auto; color: var(--muted-color); }
category-rule .rule-results { display: none; padding: 0 0.6rem 0.4rem; }
category-rule.open .rule-results { display: block; }
category-rule-result { display: block; padding: 0.3rem 0; border-top: 1px dashed var(--border-color); cursor: pointer; }
category-rule-result .result-line { color: var(--muted-color); margin-right: 0.5rem; }
category-rule-result.selected { background: var(--hover-color); }
.more-results { color: var(--muted-color); padding: 0.3rem 0; }
violation-drawer { display: block; border-left: 1px solid var(--border-color); padding: 0.75rem; overflow: auto; }
violation-drawer h4 { color: var(--primary-color); }
pre.chroma { background: var(--code-background); padding: 0.4rem; overflow-x: auto; margin: 0.3rem 0; }
pre.chroma .line { display: block; }
pre.chroma .line.hl { background: var(--highlight-color); }
pre.chroma .ln { display: inline-block; min-width: 3.5ch; color: var(--muted-color); user-select: none; margin-right: 1ch; text-align: right; }
pre.chroma .note { color: var(--muted-color); font-style: italic; }
footer { padding: 0.5rem 1.25rem; }
)css";

// Links and results send bubbling events up to `html-report`, which shows the chosen category and
// fills the drawer, so both must be its descendants. That element is defined first, hence its
// initial selection waits in a zero timeout until the other elements are defined and their methods
// exist. Connected callbacks can run again when an element is moved, so those that build content
// first check whether it is there. The drawer clones the source excerpt because appending the
// original would take it out of its result. Defining a name twice throws, hence the final
// `customElements.get` test. The text must not contain the raw string's closing delimiter.
const std::string_view kBundledJS = R"js(
(function () {
  "use strict";
  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }
  function same(a, b) { return String(a) === String(b); }

  class HtmlReport extends HTMLElement {
    connectedCallback() {
      var self = this;
      this.addEventListener("category-selected", function (e) { self.selectCategory(e.detail); });
      this.addEventListener("result-selected", function (e) {
        self.querySelectorAll("category-rule-result.selected").forEach(function (r) { r.classList.remove("selected"); });
        e.detail.classList.add("selected");
        var drawer = self.querySelector("violation-drawer");
        if (drawer && drawer.showResult) drawer.showResult(e.detail);
      });
      var nav = this.querySelector("rule-category-navigation");
      window.setTimeout(function () { self.selectCategory(nav ? (nav.getAttribute("default") || "all") : "all"); }, 0);
    }
    selectCategory(id) {
      var found = false;
      this.querySelectorAll("category-report").forEach(function (r) {
        var on = same(r.id, id);
        r.hidden = !on;
        found = found || on;
      });
      var description = "";
      this.querySelectorAll("rule-category-link").forEach(function (l) {
        var on = same(l.getAttribute("name"), id);
        l.classList.toggle("active", on);
        if (on) description = l.getAttribute("description") || "";
      });
      var desc = this.querySelector("#category-description");
      if (desc) desc.textContent = description;
      var grid = this.querySelector("result-grid");
      if (grid && grid.showEmpty) grid.showEmpty(!found);
    }
  }

  class RuleCategoryNavigation extends HTMLElement {}

  class RuleCategoryLink extends HTMLElement {
    connectedCallback() {
      var self = this;
      this.tabIndex = 0;
      this.title = this.getAttribute("description") || "";
      function choose() {
        self.dispatchEvent(new CustomEvent("category-selected", { bubbles: true, detail: self.getAttribute("name") }));
      }
      this.addEventListener("click", choose);
      this.addEventListener("keydown", function (e) { if (e.key === "Enter" || e.key === " ") { e.preventDefault(); choose(); } });
    }
  }

  class ResultGrid extends HTMLElement {
    showEmpty(empty) {
      var note = this.querySelector(":scope > .empty");
      if (empty && !note) {
        this.appendChild(el("p", "empty", "All good in here, no rules broken!"));
      } else if (!empty && note) {
        note.remove();
      }
    }
  }

  class CategoryReport extends HTMLElement {}
  class CategoryRules extends HTMLElement {}

  class CategoryRule extends HTMLElement {
    connectedCallback() {
      if (this.querySelector(":scope > .rule-header")) return;
      var self = this;
      var header = el("div", "rule-header");
      header.appendChild(el("span", "rule-icon", this.getAttribute("ruleIcon") || ""));
      header.appendChild(el("span", "rule-id", this.getAttribute("ruleId") || ""));
      header.appendChild(el("span", "rule-description", this.getAttribute("description") || ""));
      header.appendChild(el("span", "rule-count", this.getAttribute("numResults") || "0"));
      var body = el("div", "rule-results");
      while (this.firstChild) body.appendChild(this.firstChild);
      this.appendChild(header);
      this.appendChild(body);
      header.addEventListener("click", function () { self.classList.toggle("open"); });
    }
  }

  class CategoryRuleResult extends HTMLElement {
    connectedCallback() {
      if (this.querySelector(":scope > .result-title")) return;
      var self = this;
      var title = el("div", "result-title");
      title.appendChild(el("span", "result-line",
        (this.getAttribute("startLine") || "-1") + ":" + (this.getAttribute("startCol") || "-1")));
      title.appendChild(el("span", "result-message", this.getAttribute("message") || ""));
      this.insertBefore(title, this.firstChild);
      this.addEventListener("click", function () {
        self.dispatchEvent(new CustomEvent("result-selected", { bubbles: true, detail: self }));
      });
    }
  }

  class ViolationDrawer extends HTMLElement {
    connectedCallback() {
      if (!this.firstChild) this.appendChild(el("p", "placeholder", "Please select a rule violation from a category."));
    }
    showResult(result) {
      while (this.firstChild) this.removeChild(this.firstChild);
      this.appendChild(el("h3", "", result.getAttribute("ruleId") || ""));
      this.appendChild(el("p", "message", result.getAttribute("message") || ""));
      this.appendChild(el("p", "location", "Line " + (result.getAttribute("startLine") || "-1") +
        ", column " + (result.getAttribute("startCol") || "-1")));
      var description = result.getAttribute("description");
      if (description) this.appendChild(el("p", "description", description));
      var source = result.querySelector("pre");
      if (source) this.appendChild(source.cloneNode(true));
      var fix = result.getAttribute("howToFix");
      if (fix) {
        this.appendChild(el("h4", "", "How to fix violation"));
        this.appendChild(el("p", "how-to-fix", fix));
      }
    }
  }

  class HeaderStatistic extends HTMLElement {
    connectedCallback() {
      if (this.firstChild) return;
      this.appendChild(el("span", "value", this.getAttribute("value") || "0"));
      this.appendChild(el("span", "label", this.getAttribute("label") || ""));
    }
  }

  var defs = [["html-report", HtmlReport], ["rule-category-navigation", RuleCategoryNavigation],
    ["rule-category-link", RuleCategoryLink], ["result-grid", ResultGrid], ["category-report", CategoryReport],
    ["category-rules", CategoryRules], ["category-rule", CategoryRule], ["category-rule-result", CategoryRuleResult],
    ["violation-drawer", ViolationDrawer], ["header-statistic", HeaderStatistic]];
  defs.forEach(function (d) { if (!customElements.get(d[0])) customElements.define(d[0], d[1]); });
})();
)js";

// Reads `window.statistics`, which must be set before this script runs; otherwise the counts are
// taken as zero. Zero counts are left out, and with none left the title has no parentheses. Two
// errors, no warnings and one hint give the suffix ` (2 errors, 1 hints)`, as the nouns do not
// change with the number. The property names must match those the page writes into that object,
// because a missing one is undefined and is dropped just like a zero.
const std::string_view kHydrateJS = R"js(
(function () {
  "use strict";
  var s = window.statistics || { TotalErrors: 0, TotalWarnings: 0, TotalHints: 0 };
  var parts = [];
  if (s.TotalErrors) parts.push(s.TotalErrors + " errors");
  if (s.TotalWarnings) parts.push(s.TotalWarnings + " warnings");
  if (s.TotalHints) parts.push(s.TotalHints + " hints");
  document.title = "Vantorel Linting Report" + (parts.length ? " (" + parts.join(", ") + ")" : "");
})();
)js";

}  // namespace generator::validation::report::assets
