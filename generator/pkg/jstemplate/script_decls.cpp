#include "generator/pkg/jstemplate/script_decls.h"

#include <string>

namespace generator::jstemplate {

namespace {

constexpr ScriptTypeDecl kTypes[] = {
    {"HostList", "interface HostList<T> {\n  readonly length: number;\n  [index: number]: T;\n}",
     "A list held by the generator, seen as an array-like object."},
    {"YamlNode",
     "interface YamlNode {\n  Kind: number;\n  Tag: string;\n  Value: string;\n  Anchor: string;\n"
     "  Content: HostList<YamlNode>;\n  Line: number;\n  Column: number;\n  [field: string]: unknown;\n}",
     "A YAML node: kind 1 document, 2 sequence, 4 mapping, 8 scalar, 16 alias."},
    {"TypeDef",
     "interface TypeDef {\n  Name: string;\n  Type: string;\n  ItemType: TypeDef | null;\n"
     "  Fields: HostList<FieldDef> | null;\n  Extensions: unknown;\n  OutputLocation: string;\n  ResolvedModel: string;\n"
     "  IsPrimitive(): boolean;\n  IsCustomType(): boolean;\n  IsCustomClass(): boolean;\n  IsContainer(): boolean;\n"
     "  FindFieldByName(name: string): FieldDef | null;\n  [field: string]: unknown;\n}",
     "A type definition of the AST."},
    {"TypeDefs", "type TypeDefs = HostList<TypeDef>;", "A list of type definitions held by the generator."},
    {"FieldDef",
     "interface FieldDef {\n  Name: string;\n  OriginalName: string;\n  Type: TypeDef | null;\n  Optional: boolean;\n"
     "  Nullable: boolean;\n  GetID(): string;\n  [field: string]: unknown;\n}",
     "A field of a type definition."},
    {"DiscriminatorMapping",
     "interface DiscriminatorMapping {\n  Name: string;\n  DisplayName: string;\n  Type: TypeDef | null;\n"
     "  [field: string]: unknown;\n}",
     "One mapping of a union's discriminator."},
    {"DiscriminatorMappings", "type DiscriminatorMappings = HostList<DiscriminatorMapping>;",
     "A list of discriminator mappings held by the generator."},
    {"Operation",
     "interface Operation {\n  GetID(): string;\n  GetAcceptTypes(): string[];\n  GetSerializationMethod(): string;\n"
     "  [field: string]: unknown;\n}",
     "An operation of the AST."},
    {"SDK",
     "interface SDK {\n  Type: TypeDef | null;\n  Operations: HostList<Operation>;\n"
     "  FindOperation(id: string): Operation | null;\n  [field: string]: unknown;\n}",
     "An SDK (or sub-SDK) of the AST."},
    {"AST", "interface AST {\n  MainSDK: SDK | null;\n  [field: string]: unknown;\n}", "The AST of the run."},
    {"AstComment",
     "interface AstComment {\n  Summary: string;\n  Description: string;\n  [field: string]: unknown;\n}",
     "A documentation comment of the AST."},
    {"TrackedComment", "interface TrackedComment {\n  Summary: string;\n  Description: string;\n}",
     "A comment of the comment tracker."},
    {"BucketMap", "interface BucketMap {\n  [field: string]: unknown;\n}",
     "Output buckets: bucket name to model name to type definitions."},
    {"Casing",
     "interface Casing {\n  ToCamel(s: string): string;\n  ToGoCamel(s: string): string;\n  ToGoPascal(s: string): string;\n"
     "  ToGoPascalIgnoreAcronyms(s: string): string;\n  ToKEBAB(s: string): string;\n  ToKebab(s: string): string;\n"
     "  ToPascal(s: string): string;\n  ToSNAKE(s: string): string;\n  ToSnake(s: string): string;\n}",
     "The run's casing rules with its symbol casing overrides."},
    {"UsageExampleConfig",
     "interface UsageExampleConfig {\n  Title: string;\n  Description: string;\n  Position: number;\n"
     "  Tags: HostList<string>;\n}",
     "How an operation's usage example is titled and tagged."},
    {"UsageExampleScopeInit",
     "interface UsageExampleScopeInit {\n  OpFilter: string;\n  Feature: string;\n  IsGlobal: boolean;\n  Value?: unknown;\n}",
     "A feature a usage example must show, as a script writes it."},
    {"UsageExampleScope",
     "interface UsageExampleScope {\n  OpFilter: string;\n  Feature: string;\n  IsGlobal: boolean;\n  Value: unknown;\n}",
     "A feature a usage example shows."},
    {"UsageContext",
     "interface UsageContext {\n  SDK: SDK | null;\n  Operation: Operation | null;\n  Config: UsageExampleConfig | null;\n"
     "  Scopes: HostList<UsageExampleScope>;\n  SkipResponseBodyAssertions: boolean;\n  IsMainExample: boolean;\n"
     "  RenderFeature(feature: string, global: boolean): boolean;\n  [field: string]: unknown;\n}",
     "What one usage example is rendered from."},
    {"Example", "interface Example {\n  Name(): string;\n  ToJSON(): string;\n  ToString(): string;\n}",
     "A named example value of the AST."},
    {"ExampleStore",
     "interface ExampleStore<T> {\n  Set(key: string, value: T): void;\n  Get(key: string): T | null;\n"
     "  Has(key: string): boolean;\n  Delete(key: string): void;\n  Keys(): HostList<string>;\n  Len(): number;\n}",
     "A map of the lock file's examples, in insertion order; `Set` keeps a present key's place."},
    {"ParameterExamples",
     "interface ParameterExamples {\n  Path: ExampleStore<YamlNode> | null;\n  Query: ExampleStore<YamlNode> | null;\n"
     "  Header: ExampleStore<YamlNode> | null;\n}",
     "Parameter values by location and name (assigning a map copies it)."},
    {"OperationExamples",
     "interface OperationExamples {\n  Parameters?: ParameterExamples | null;\n"
     "  RequestBody?: ExampleStore<YamlNode> | null;\n  Responses?: ExampleStore<ExampleStore<YamlNode>> | null;\n}",
     "One example of an operation: parameters, the body by content type, responses by status and content type."},
    {"Examples",
     "interface Examples {\n  NewOperationExamplesMap(): ExampleStore<OperationExamples>;\n"
     "  NewExamplesMap(): ExampleStore<ExampleStore<OperationExamples>>;\n"
     "  NewParameterExamples(): ParameterExamples;\n  NewResponsesExamplesMap(): ExampleStore<ExampleStore<YamlNode>>;\n"
     "  NewYamlNodeMap(): ExampleStore<YamlNode>;\n"
     "  NewExample(name: string, value: YamlNode | null): Example;\n"
     "  YamlNodeFromString(text: string, node?: YamlNode): YamlNode | undefined;\n"
     "  GetDefaultExampleName(operation: Operation): string;\n  IsDefaultExample(name: string): boolean;\n}",
     "Makers of the example maps of the lock file and of AST examples."},
    {"LogFields", "type LogFields = Record<string, unknown>;", "Structured fields of a log entry."},
    {"Step", "interface Step {\n  Fail(): void;\n  Skip(): void;\n  Succeed(): void;\n}",
     "A named section of the log; only the first of the three calls counts."},
    {"Logger",
     "interface Logger {\n  Debug(message: string, fields?: LogFields): void;\n  Info(message: string, fields?: LogFields): void;\n"
     "  Warn(message: string, fields?: LogFields): void;\n  Error(message: string, fields?: LogFields): void;\n"
     "  Github(text: string): void;\n  Scope(name: string): Logger;\n  StartStep(name: string): Step;\n"
     "  With(fields: LogFields): Logger;\n}",
     "The run's logger."},
};

constexpr ScriptFunctionDecl kFunctions[] = {
    // Files, readme blocks and comments.
    {"getDirectoryFiles", "(dir: string): string[]",
     "Every file below dir in the target's template folder, depth first in name order."},
    {"directoryExists", "(dir: string): boolean", "Whether dir exists in the target's template folder."},
    {"copy", "(source: string, destination: string): null",
     "Copies a file of the target's template folder to the output unchanged, with its mode."},
    {"fileExists", "(path: string): boolean", "Whether the run's output holds the file."},
    {"readFile", "(path: string): string | null", "The output file's content; null when it does not exist."},
    {"listFiles", "(dir: string): string[]",
     "The names of the files of an output folder on disk, in byte order; empty when unreadable."},
    {"listFolders", "(dir: string): string[]",
     "The names of the folders of an output folder on disk, in byte order; empty when unreadable."},
    {"writeFile", "(path: string, content: string, mode?: number, flag?: boolean): void",
     "Writes an output file through the run's writer (mode 0: the writer's default)."},
    {"parseYaml", "(path: string): Record<string, unknown> | null",
     "The output file parsed as a YAML mapping; null when missing, empty or not a mapping."},
    {"addUntrackedPattern", "(pattern: string): void",
     "Output paths matching this RE2 pattern are written without header and not tracked."},
    {"replaceReadmeBlock",
     "(opener: string, searchTitle: string, id: string, closer: string, document: string, blockTitle: string, "
     "content: string): string | undefined",
     "The document with the block found by id (else by title) replaced; undefined when none was found."},
    {"isReadmeSectionMarkedAsNoAction",
     "(opener: string, title: string, id: string, closer: string, document: string): boolean",
     "Whether the document marks the block as one the generator leaves alone."},
    {"parseReadmeBlockIDs", "(opener: string, closer: string, document: string): string",
     "The distinct block ids of the document in order of first appearance, joined by \",\"."},
    {"parseReadmeBlock", "(opener: string, id: string, closer: string, document: string): string",
     "The content between the block's markers; empty when absent."},
    {"generateReadmeTOC", "(document: string, minLevel: number, maxLevel: number, skip: string): string",
     "The table of contents of the document's headings within the levels (skip: lines split at \",\")."},
    {"generateReadmeTOCEntry", "(title: string, level: number): string",
     "One table-of-contents line for the title, with its slug and a line feed."},
    {"adjustHeadings", "(level: number, markdown: string): string",
     "The markdown with its headings moved to start at level."},
    {"registerCommentDef", "(source: string, parent: string, key: string, comment?: AstComment | null): string",
     "Registers an AST comment with the comment tracker; its id."},
    {"registerComment", "(source: string, parent: string, key: string, summary: string, description: string): string",
     "Registers a comment's summary and description with the comment tracker; its id."},
    {"getComment", "(id: string): TrackedComment", "The comment of the most preferred source for the id (empty when none)."},
    {"registerReadmeSectionTemplated", "(sectionId: string, feature: string): void",
     "Records that the readme section was rendered for the feature."},
    // Types, naming, buckets and cycles.
    {"sanitizeName", "(name: string): string", "The name sanitized as the generator names things."},
    {"sanitizeFile", "(name: string, replacement: string): string",
     "The sanitized name with characters unfit for file names replaced."},
    {"pythonRelativeImport", "(from: string, to: string): string",
     "The relative import from one dotted module path to another."},
    {"caser", "(): Casing", "The run's casing object (the same object on every call)."},
    {"sortTypeDefFieldCount", "(list: TypeDefs): TypeDefs",
     "A copy with classes first, by ascending number of fields."},
    {"sortTypeDefRequiredFieldsDescending", "(list: TypeDefs | TypeDef[]): TypeDefs",
     "A stable copy with classes of more required fields first."},
    {"sortDiscriminatorMappingRequiredFieldsDescending",
     "(list: DiscriminatorMappings | DiscriminatorMapping[]): DiscriminatorMappings",
     "A stable copy ordered by the mappings' types' required fields, most first."},
    {"getAllTypes", "(): TypeDefs", "Every type registered in the run, in registration order."},
    {"getGenericMapTypeDef", "(): TypeDef", "A new map type whose items are of type any."},
    {"getGenericArrayTypeDef", "(): TypeDef", "A new array type whose items are of type any."},
    {"createZeroTypeDef", "(): TypeDef", "A new empty type definition."},
    {"typeDefToFieldDef", "(type: TypeDef, field?: FieldDef | null, optional?: boolean, nullable?: boolean): FieldDef",
     "A new field of the type, named after the field when given, else after the type."},
    {"topologicalSortTypeDefs", "(list: TypeDefs, cyclicUnionsFirst?: boolean): TypeDefs",
     "The types with dependencies before the types that use them."},
    {"createBucket", "(buckets: BucketMap, name: string): void",
     "Sets the bucket to a new empty one, keeping an existing bucket's place."},
    {"addTypeToBucket", "(buckets: BucketMap, modelName: string, type: TypeDef): BucketMap",
     "Files the type under the model name in the bucket of its output location."},
    {"getOperationModels",
     "(operation: Operation, topLevelResponseOnly?: boolean, withoutResponses?: boolean, requestByParts?: boolean): "
     "BucketMap",
     "The models of the operation grouped by output location."},
    {"getOperationModelName", "(operation: Operation): string", "The name of the operation's model."},
    {"areCircular", "(a: TypeDef, b: TypeDef): boolean", "Whether the two types are circular to each other."},
    {"isPartOfCycle", "(type: TypeDef): boolean", "Whether the type takes part in a reference cycle."},
    // Usage examples, other targets and utilities.
    {"logger", "(): Logger", "The run's logger."},
    {"logWarning", "(message: string, line?: number): null",
     "Records a validation warning at the line with the run's warnings."},
    {"selectExampleOperations",
     "(sdk: SDK, most: number, scopes: UsageExampleScopeInit[], mainExample: boolean): UsageContext[]",
     "The usage contexts chosen for examples: most below 0 all, 0 the preferred ones, else at most most."},
    {"fileUploadOpPredicate", "(sdk: SDK, operation: Operation): boolean", "Whether the operation uploads a file."},
    {"isFeatureUsed", "(feature: string): boolean", "Whether the run uses the feature."},
    {"interoptCallMethod", "(ast: AST, target: string, functionName: string, ...args: unknown[]): unknown",
     "Calls a function of another target's standalone script; its result."},
    {"interoptTemplateString", "(ast: AST, target: string, templatePath: string, data: unknown): string",
     "Renders a template of another target to text."},
    {"interoptTemplateTarget",
     "(target: string, subDirectory: string, ast: AST, templateConfig: Record<string, unknown>, "
     "enabledFeatures?: Record<string, boolean> | null): void",
     "Renders the whole of another target into a sub-folder of the output."},
    {"getTargetDefaultTemplateConfig", "(target: string): Record<string, unknown>",
     "The template configuration another target has with its default settings."},
    {"formatUsageSnippetOutput", "(snippet: string): string",
     "The snippet formatted as the target's example file (unformatted when formatting fails)."},
    {"createUsageContext", "(sdk?: SDK | null, operation?: Operation | null, exampleConfig?: UsageExampleConfig | null): "
                           "UsageContext",
     "A new usage context for the operation, with its global parameter scopes."},
    {"quote", "(text: string): string", "The text in double quotes with escapes."},
    {"withTimeout", "(callback: () => unknown, limitMs: number, job: string, name: string): void",
     "Runs the callback; fails when it outlasts the limit (its own exceptions are dropped)."},
    {"debug", "(...values: unknown[]): string", "A deep one-line rendering of each value, joined by \", \"."},
    {"examplesHelper", "(): Examples", "A new examples utility object."},
    {"isDebug", "(): boolean", "Whether VANTOREL_DEBUG is \"true\"."},
    {"isRE2Regex", "(pattern: string): boolean", "Whether the pattern compiles as an RE2 regular expression."},
    {"base64Encode", "(text: string): string", "The standard Base64 encoding of the text's UTF-8 bytes."},
    {"jsonToHCLExpression", "(json: string): string", "The JSON value as an HCL expression; other text quoted."},
};

}  // namespace

std::span<const ScriptFunctionDecl> ScriptFunctionDecls() { return kFunctions; }
std::span<const ScriptTypeDecl> ScriptTypeDecls() { return kTypes; }

std::string ScriptDeclarationFile() {
  std::string out =
      "// The script functions the generator offers every target script and template, and the host\n"
      "// records they take and give. Generated from generator/pkg/jstemplate/script_decls.cpp by its\n"
      "// test (VANTOREL_UPDATE_DECLARATIONS=1): do not edit.\n";
  for (const ScriptTypeDecl& t : kTypes) {
    out += "\n/** ";
    out += t.Doc;
    out += " */\n";
    out += t.Declaration;
    out += "\n";
  }
  for (const ScriptFunctionDecl& f : kFunctions) {
    out += "\n/** ";
    out += f.Doc;
    out += " */\ndeclare function ";
    out += f.Name;
    out += f.Signature;
    out += ";\n";
  }
  return out;
}

}  // namespace generator::jstemplate
