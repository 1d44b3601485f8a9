// The script functions the generator offers every target script and template, and the host
// records they take and give. Generated from generator/pkg/jstemplate/script_decls.cpp by its
// test (VANTOREL_UPDATE_DECLARATIONS=1): do not edit.

/** A list held by the generator, seen as an array-like object. */
interface HostList<T> {
  readonly length: number;
  [index: number]: T;
}

/** A YAML node: kind 1 document, 2 sequence, 4 mapping, 8 scalar, 16 alias. */
interface YamlNode {
  Kind: number;
  Tag: string;
  Value: string;
  Anchor: string;
  Content: HostList<YamlNode>;
  Line: number;
  Column: number;
  [field: string]: unknown;
}

/** A type definition of the AST. */
interface TypeDef {
  Name: string;
  Type: string;
  ItemType: TypeDef | null;
  Fields: HostList<FieldDef> | null;
  Extensions: unknown;
  OutputLocation: string;
  ResolvedModel: string;
  IsPrimitive(): boolean;
  IsCustomType(): boolean;
  IsCustomClass(): boolean;
  IsContainer(): boolean;
  FindFieldByName(name: string): FieldDef | null;
  [field: string]: unknown;
}

/** A list of type definitions held by the generator. */
type TypeDefs = HostList<TypeDef>;

/** A field of a type definition. */
interface FieldDef {
  Name: string;
  OriginalName: string;
  Type: TypeDef | null;
  Optional: boolean;
  Nullable: boolean;
  GetID(): string;
  [field: string]: unknown;
}

/** One mapping of a union's discriminator. */
interface DiscriminatorMapping {
  Name: string;
  DisplayName: string;
  Type: TypeDef | null;
  [field: string]: unknown;
}

/** A list of discriminator mappings held by the generator. */
type DiscriminatorMappings = HostList<DiscriminatorMapping>;

/** An operation of the AST. */
interface Operation {
  GetID(): string;
  GetAcceptTypes(): string[];
  GetSerializationMethod(): string;
  [field: string]: unknown;
}

/** An SDK (or sub-SDK) of the AST. */
interface SDK {
  Type: TypeDef | null;
  Operations: HostList<Operation>;
  FindOperation(id: string): Operation | null;
  [field: string]: unknown;
}

/** The AST of the run. */
interface AST {
  MainSDK: SDK | null;
  [field: string]: unknown;
}

/** A documentation comment of the AST. */
interface AstComment {
  Summary: string;
  Description: string;
  [field: string]: unknown;
}

/** A comment of the comment tracker. */
interface TrackedComment {
  Summary: string;
  Description: string;
}

/** Output buckets: bucket name to model name to type definitions. */
interface BucketMap {
  [field: string]: unknown;
}

/** The run's casing rules with its symbol casing overrides. */
interface Casing {
  ToCamel(s: string): string;
  ToGoCamel(s: string): string;
  ToGoPascal(s: string): string;
  ToGoPascalIgnoreAcronyms(s: string): string;
  ToKEBAB(s: string): string;
  ToKebab(s: string): string;
  ToPascal(s: string): string;
  ToSNAKE(s: string): string;
  ToSnake(s: string): string;
}

/** How an operation's usage example is titled and tagged. */
interface UsageExampleConfig {
  Title: string;
  Description: string;
  Position: number;
  Tags: HostList<string>;
}

/** A feature a usage example must show, as a script writes it. */
interface UsageExampleScopeInit {
  OpFilter: string;
  Feature: string;
  IsGlobal: boolean;
  Value?: unknown;
}

/** A feature a usage example shows. */
interface UsageExampleScope {
  OpFilter: string;
  Feature: string;
  IsGlobal: boolean;
  Value: unknown;
}

/** What one usage example is rendered from. */
interface UsageContext {
  SDK: SDK | null;
  Operation: Operation | null;
  Config: UsageExampleConfig | null;
  Scopes: HostList<UsageExampleScope>;
  SkipResponseBodyAssertions: boolean;
  IsMainExample: boolean;
  RenderFeature(feature: string, global: boolean): boolean;
  [field: string]: unknown;
}

/** A named example value of the AST. */
interface Example {
  Name(): string;
  ToJSON(): string;
  ToString(): string;
}

/** A map of the lock file's examples, in insertion order; `Set` keeps a present key's place. */
interface ExampleStore<T> {
  Set(key: string, value: T): void;
  Get(key: string): T | null;
  Has(key: string): boolean;
  Delete(key: string): void;
  Keys(): HostList<string>;
  Len(): number;
}

/** Parameter values by location and name (assigning a map copies it). */
interface ParameterExamples {
  Path: ExampleStore<YamlNode> | null;
  Query: ExampleStore<YamlNode> | null;
  Header: ExampleStore<YamlNode> | null;
}

/** One example of an operation: parameters, the body by content type, responses by status and content type. */
interface OperationExamples {
  Parameters?: ParameterExamples | null;
  RequestBody?: ExampleStore<YamlNode> | null;
  Responses?: ExampleStore<ExampleStore<YamlNode>> | null;
}

/** Makers of the example maps of the lock file and of AST examples. */
interface Examples {
  NewOperationExamplesMap(): ExampleStore<OperationExamples>;
  NewExamplesMap(): ExampleStore<ExampleStore<OperationExamples>>;
  NewParameterExamples(): ParameterExamples;
  NewResponsesExamplesMap(): ExampleStore<ExampleStore<YamlNode>>;
  NewYamlNodeMap(): ExampleStore<YamlNode>;
  NewExample(name: string, value: YamlNode | null): Example;
  YamlNodeFromString(text: string, node?: YamlNode): YamlNode | undefined;
  GetDefaultExampleName(operation: Operation): string;
  IsDefaultExample(name: string): boolean;
}

/** Structured fields of a log entry. */
type LogFields = Record<string, unknown>;

/** A named section of the log; only the first of the three calls counts. */
interface Step {
  Fail(): void;
  Skip(): void;
  Succeed(): void;
}

/** The run's logger. */
interface Logger {
  Debug(message: string, fields?: LogFields): void;
  Info(message: string, fields?: LogFields): void;
  Warn(message: string, fields?: LogFields): void;
  Error(message: string, fields?: LogFields): void;
  Github(text: string): void;
  Scope(name: string): Logger;
  StartStep(name: string): Step;
  With(fields: LogFields): Logger;
}

/** Every file below dir in the target's template folder, depth first in name order. */
declare function getDirectoryFiles(dir: string): string[];

/** Whether dir exists in the target's template folder. */
declare function directoryExists(dir: string): boolean;

/** Copies a file of the target's template folder to the output unchanged, with its mode. */
declare function copy(source: string, destination: string): null;

/** Whether the run's output holds the file. */
declare function fileExists(path: string): boolean;

/** The output file's content; null when it does not exist. */
declare function readFile(path: string): string | null;

/** The names of the files of an output folder on disk, in byte order; empty when unreadable. */
declare function listFiles(dir: string): string[];

/** The names of the folders of an output folder on disk, in byte order; empty when unreadable. */
declare function listFolders(dir: string): string[];

/** Writes an output file through the run's writer (mode 0: the writer's default). */
declare function writeFile(path: string, content: string, mode?: number, flag?: boolean): void;

/** The output file parsed as a YAML mapping; null when missing, empty or not a mapping. */
declare function parseYaml(path: string): Record<string, unknown> | null;

/** Output paths matching this RE2 pattern are written without header and not tracked. */
declare function addUntrackedPattern(pattern: string): void;

/** The document with the block found by id (else by title) replaced; undefined when none was found. */
declare function replaceReadmeBlock(opener: string, searchTitle: string, id: string, closer: string, document: string, blockTitle: string, content: string): string | undefined;

/** Whether the document marks the block as one the generator leaves alone. */
declare function isReadmeSectionMarkedAsNoAction(opener: string, title: string, id: string, closer: string, document: string): boolean;

/** The distinct block ids of the document in order of first appearance, joined by ",". */
declare function parseReadmeBlockIDs(opener: string, closer: string, document: string): string;

/** The content between the block's markers; empty when absent. */
declare function parseReadmeBlock(opener: string, id: string, closer: string, document: string): string;

/** The table of contents of the document's headings within the levels (skip: lines split at ","). */
declare function generateReadmeTOC(document: string, minLevel: number, maxLevel: number, skip: string): string;

/** One table-of-contents line for the title, with its slug and a line feed. */
declare function generateReadmeTOCEntry(title: string, level: number): string;

/** The markdown with its headings moved to start at level. */
declare function adjustHeadings(level: number, markdown: string): string;

/** Registers an AST comment with the comment tracker; its id. */
declare function registerCommentDef(source: string, parent: string, key: string, comment?: AstComment | null): string;

/** Registers a comment's summary and description with the comment tracker; its id. */
declare function registerComment(source: string, parent: string, key: string, summary: string, description: string): string;

/** The comment of the most preferred source for the id (empty when none). */
declare function getComment(id: string): TrackedComment;

/** Records that the readme section was rendered for the feature. */
declare function registerReadmeSectionTemplated(sectionId: string, feature: string): void;

/** The name sanitized as the generator names things. */
declare function sanitizeName(name: string): string;

/** The sanitized name with characters unfit for file names replaced. */
declare function sanitizeFile(name: string, replacement: string): string;

/** The relative import from one dotted module path to another. */
declare function pythonRelativeImport(from: string, to: string): string;

/** The run's casing object (the same object on every call). */
declare function caser(): Casing;

/** A copy with classes first, by ascending number of fields. */
declare function sortTypeDefFieldCount(list: TypeDefs): TypeDefs;

/** A stable copy with classes of more required fields first. */
declare function sortTypeDefRequiredFieldsDescending(list: TypeDefs | TypeDef[]): TypeDefs;

/** A stable copy ordered by the mappings' types' required fields, most first. */
declare function sortDiscriminatorMappingRequiredFieldsDescending(list: DiscriminatorMappings | DiscriminatorMapping[]): DiscriminatorMappings;

/** Every type registered in the run, in registration order. */
declare function getAllTypes(): TypeDefs;

/** A new map type whose items are of type any. */
declare function getGenericMapTypeDef(): TypeDef;

/** A new array type whose items are of type any. */
declare function getGenericArrayTypeDef(): TypeDef;

/** A new empty type definition. */
declare function createZeroTypeDef(): TypeDef;

/** A new field of the type, named after the field when given, else after the type. */
declare function typeDefToFieldDef(type: TypeDef, field?: FieldDef | null, optional?: boolean, nullable?: boolean): FieldDef;

/** The types with dependencies before the types that use them. */
declare function topologicalSortTypeDefs(list: TypeDefs, cyclicUnionsFirst?: boolean): TypeDefs;

/** Sets the bucket to a new empty one, keeping an existing bucket's place. */
declare function createBucket(buckets: BucketMap, name: string): void;

/** Files the type under the model name in the bucket of its output location. */
declare function addTypeToBucket(buckets: BucketMap, modelName: string, type: TypeDef): BucketMap;

/** The models of the operation grouped by output location. */
declare function getOperationModels(operation: Operation, topLevelResponseOnly?: boolean, withoutResponses?: boolean, requestByParts?: boolean): BucketMap;

/** The name of the operation's model. */
declare function getOperationModelName(operation: Operation): string;

/** Whether the two types are circular to each other. */
declare function areCircular(a: TypeDef, b: TypeDef): boolean;

/** Whether the type takes part in a reference cycle. */
declare function isPartOfCycle(type: TypeDef): boolean;

/** The run's logger. */
declare function logger(): Logger;

/** Records a validation warning at the line with the run's warnings. */
declare function logWarning(message: string, line?: number): null;

/** The usage contexts chosen for examples: most below 0 all, 0 the preferred ones, else at most most. */
declare function selectExampleOperations(sdk: SDK, most: number, scopes: UsageExampleScopeInit[], mainExample: boolean): UsageContext[];

/** Whether the operation uploads a file. */
declare function fileUploadOpPredicate(sdk: SDK, operation: Operation): boolean;

/** Whether the run uses the feature. */
declare function isFeatureUsed(feature: string): boolean;

/** Calls a function of another target's standalone script; its result. */
declare function interoptCallMethod(ast: AST, target: string, functionName: string, ...args: unknown[]): unknown;

/** Renders a template of another target to text. */
declare function interoptTemplateString(ast: AST, target: string, templatePath: string, data: unknown): string;

/** Renders the whole of another target into a sub-folder of the output. */
declare function interoptTemplateTarget(target: string, subDirectory: string, ast: AST, templateConfig: Record<string, unknown>, enabledFeatures?: Record<string, boolean> | null): void;

/** The template configuration another target has with its default settings. */
declare function getTargetDefaultTemplateConfig(target: string): Record<string, unknown>;

/** The snippet formatted as the target's example file (unformatted when formatting fails). */
declare function formatUsageSnippetOutput(snippet: string): string;

/** A new usage context for the operation, with its global parameter scopes. */
declare function createUsageContext(sdk?: SDK | null, operation?: Operation | null, exampleConfig?: UsageExampleConfig | null): UsageContext;

/** The text in double quotes with escapes. */
declare function quote(text: string): string;

/** Runs the callback; fails when it outlasts the limit (its own exceptions are dropped). */
declare function withTimeout(callback: () => unknown, limitMs: number, job: string, name: string): void;

/** A deep one-line rendering of each value, joined by ", ". */
declare function debug(...values: unknown[]): string;

/** A new examples utility object. */
declare function examplesHelper(): Examples;

/** Whether VANTOREL_DEBUG is "true". */
declare function isDebug(): boolean;

/** Whether the pattern compiles as an RE2 regular expression. */
declare function isRE2Regex(pattern: string): boolean;

/** The standard Base64 encoding of the text's UTF-8 bytes. */
declare function base64Encode(text: string): string;

/** The JSON value as an HCL expression; other text quoted. */
declare function jsonToHCLExpression(json: string): string;
