// The page of the request log: it reads /_mockserver/log and shows every request. Values from
// requests are put into the page only as text (textContent), never as markup.
"use strict";

(function () {
  var rows = document.querySelector("#requests tbody");
  var status = document.getElementById("status");
  var entries = [];

  function cell(row, text, className) {
    var td = document.createElement("td");
    td.textContent = String(text);
    if (className) td.className = className;
    row.appendChild(td);
  }

  function pairs(map) {
    if (!map) return "";
    return Object.keys(map).sort().map(function (k) {
      return map[k].map(function (v) { return k + ": " + v; }).join("\n");
    }).join("\n");
  }

  function show(entry, row) {
    Array.prototype.forEach.call(rows.children, function (r) { r.classList.remove("selected"); });
    row.classList.add("selected");
    document.getElementById("details").hidden = false;
    document.getElementById("details-title").textContent = entry.method + " " + entry.path;
    document.getElementById("details-query").textContent = pairs(entry.query);
    document.getElementById("details-headers").textContent = pairs(entry.headers);
    document.getElementById("details-body").textContent = (entry.body || "") + (entry.truncated ? "\n(truncated)" : "");
  }

  function render() {
    while (rows.firstChild) rows.removeChild(rows.firstChild);
    entries.forEach(function (entry) {
      var row = document.createElement("tr");
      cell(row, entry.seq);
      cell(row, entry.method);
      cell(row, entry.path);
      cell(row, entry.operation || "");
      cell(row, entry.status, entry.status >= 400 ? "status-error" : "");
      row.addEventListener("click", function () { show(entry, row); });
      rows.appendChild(row);
    });
    status.textContent = entries.length + " request(s)";
  }

  function refresh() {
    fetch("/_mockserver/log", { cache: "no-store" })
      .then(function (r) { return r.json(); })
      .then(function (data) { entries = data.requests || []; render(); })
      .catch(function (e) { status.textContent = "could not read the log: " + e; });
  }

  document.getElementById("refresh").addEventListener("click", refresh);
  document.getElementById("clear").addEventListener("click", function () {
    fetch("/_mockserver/log", { method: "DELETE" }).then(refresh);
  });
  refresh();
})();
