// A rule file that keeps 96 MiB of its runtime's memory from its top level on.
var kept = new Float64Array(12 << 20);
kept.fill(1);
registerRule({
  id: function () { return "custom-keep"; },
  category: function () { return "style"; },
  description: function () { return "d"; },
  summary: function () { return "s"; },
  run: function () { return []; }
});
