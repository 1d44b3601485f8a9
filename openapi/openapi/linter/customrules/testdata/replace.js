registerRule({
  id: function () { return "semantic-path-params"; },
  category: function () { return "semantic"; },
  description: function () { return "replaces the built-in rule"; },
  summary: function () { return "custom path params"; },
  run: function (ctx, docInfo, config) {
    return [
      createValidationError(config.getSeverity("warning"), "semantic-path-params", "custom says " + docInfo.document.info.title, null),
      createValidationError("warning", "semantic-path-params", "ignore me please", null)
    ];
  }
});
