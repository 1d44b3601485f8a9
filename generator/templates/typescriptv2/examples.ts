// Usage examples computed before rendering: the examples already stored in gen.lock are kept
// as they are, so that every generation shows the same values; without stored examples the
// set starts empty and the document's own examples serve (the AST carries them).
function getPrecalculatedExamples(sdk: SDK, stored: unknown): unknown {
  if (stored !== null && stored !== undefined) return stored;
  return examplesHelper().NewExamplesMap();
}
