function getEnumNames(typeDef: any): string[] {
  return (typeDef.Values || []).map((v: any) => pascal(String(v)));
}
function sanitizeFileName(name: string): string {
  return name.replace(/[^A-Za-z0-9_.-]/g, "_");
}
