// The C# target's README: the shared C# sections as they stand (common/csharp/readme.ts).

require("csharp/readme.ts");

var csReadmeLanguage: ReadmeLanguage = csReadmeBase;
