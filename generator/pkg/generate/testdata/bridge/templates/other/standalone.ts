// Answers the test target's inter-target calls.
function describe(what: string): string {
  const sdk: any = (context.Global.AST as any).MainSDK;
  return "other describes " + what + " for " + context.Global.Config.Language + " with " + sdk.Operations.length + " operations";
}
