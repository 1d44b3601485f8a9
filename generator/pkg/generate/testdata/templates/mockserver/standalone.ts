// Functions other targets' templates call.
function describe(name: string): string {
  return "mock server for " + name + " in " + Config.Language + ", package " + Config.PackageName + ", title " + AST.Title;
}
