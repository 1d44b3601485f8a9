// Names the generator asks the target for while it names and buckets types (common/csharp).

require("csharp/sanitization.ts");
