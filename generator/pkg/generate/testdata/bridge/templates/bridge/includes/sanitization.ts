function getEnumNames(typeDef: any): string[] {
  return [];
}
function sanitizeFileName(name: string): string {
  return name.replace(/[^A-Za-z0-9_.-]/g, "_");
}
