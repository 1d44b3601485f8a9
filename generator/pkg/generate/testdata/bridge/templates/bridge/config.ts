// A target rendered by the real template engine in the generator's tests.
function getConfigFields(common: Record<string, any>, newSDK: boolean): Record<string, any> {
  return Object.assign({}, common);
}
function getGeneratorConfig(initial: any): any {
  return {};
}
