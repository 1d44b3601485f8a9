// A plain script rule file: several rules in one runtime.
var runs = 0;
registerRule({
  id: function () { return "custom-plain"; },
  category: function () { return "style"; },
  description: function () { return "plain"; },
  summary: function () { return "plain"; },
  run: function (ctx, docInfo, config) {
    runs++;
    console.log("run", runs);
    return [
      createValidationError("warn", "custom-plain", "first", null),
      { message: "a plain object" },
      createValidationError("warning", "custom-plain", "second", null),
      "text", 7, new Error("script error")
    ];
  }
});
registerRule({
  id: function () { return "custom-single"; },
  category: function () { return "style"; },
  description: function () { return "d"; },
  summary: function () { return "s"; },
  defaultSeverity: function () { return "Hint"; },
  run: function () { return createValidationError("error", "custom-single", "lonely", null); }
});
registerRule({
  id: function () { return "custom-nothing"; },
  category: function () { return "style"; },
  description: function () { return "d"; },
  summary: function () { return "s"; },
  run: function () {}
});
registerRule({
  id: function () { return "custom-three-args"; },
  category: function () { return "style"; },
  description: function () { return "d"; },
  summary: function () { return "s"; },
  run: function () { return [createValidationError("error", "x", "y")]; }
});
registerRule({
  id: function () { return "custom-loop"; },
  category: function () { return "style"; },
  description: function () { return "d"; },
  summary: function () { return "s"; },
  run: function () { for (;;) {} }
});
registerRule({
  id: function () { return "custom-no-run"; },
  category: function () { return "style"; },
  description: function () { return "d"; },
  summary: function () { return "s"; }
});
registerRule({
  id: function () { return "custom-run-not-fn"; },
  category: function () { return "style"; },
  description: function () { return "d"; },
  summary: function () { return "s"; },
  run: 42
});
registerRule({
  id: function () { return "custom-context"; },
  category: function () { return "style"; },
  description: function () { return "d"; },
  summary: function () { return "s"; },
  run: function (ctx, docInfo, config) {
    return [createValidationError("hint", "custom-context",
        [ctx.isCancelled(), ctx.deadline() === null, config.getSeverity("hint"), config.enabled()].join(","), null)];
  }
});
var stash = null;
registerRule({
  id: function () { return "custom-stash"; },
  category: function () { return "style"; },
  description: function () { return "d"; },
  summary: function () { return "s"; },
  run: function (ctx, docInfo) {
    if (stash === null) { stash = docInfo.document; return []; }
    return [createValidationError("error", "custom-stash", String(stash.info.title), null)];
  }
});
registerRule({
  id: function () { return "custom-alloc"; },
  category: function () { return "style"; },
  description: function () { return "d"; },
  summary: function () { return "s"; },
  run: function () { var keep = []; for (;;) keep.push({ a: keep.length, b: [1, 2, 3] }); }
});
registerRule({
  id: function () { return "custom-chatty"; },
  category: function () { return "style"; },
  description: function () { return "d"; },
  summary: function () { return "s"; },
  run: function () { for (var i = 0; i < 10000; i++) console.log("line " + i); return []; }
});
