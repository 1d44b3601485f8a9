// The gem's typing support beside the models' signatures (includes/models.ts): the signatures of
// the runtime the user meets (crystalline/, rendered into rbi/<gem>/), and of the SDK classes in
// rbi/<gem>/sdk.rbi: the SDK's constructor, each group's reader, and a method per operation with
// its keyword arguments (required ones typed as their descriptors check them at run time) and
// its `_pages` companion returning an Enumerator.
//
// The file declares only functions, so that it may be loaded more than once.

require("common/jobs.ts");
require("includes/operations.ts");

function sgJobs(): TargetJob[] {
  const jobs: TargetJob[] = [];
  for (const job of auxiliaryJobs("crystalline", "")) {
    job.FileName = String(job.FileName).replace(/^rbi\/_gem\//, "rbi/" + rbGemFolder() + "/");
    jobs.push(job);
  }
  jobs.push({ ID: "signatures", FileName: "rbi/" + rbGemFolder() + "/sdk.rbi", Context: {} });
  return jobs;
}

function sgRunJob(job: TargetJob): void {
  renderText(job.FileName, sgRender());
}

/** The signature and empty definition of one operation's method (and its pages companion). */
function sgMethod(op: any, method: string): string[] {
  const args = opArgs(op);
  const params: string[] = [];
  const defs: string[] = [];
  for (const a of args) {
    params.push(`${a.name}: ${a.optional ? "T.untyped" : rbSigType(a.type)}`);
    defs.push(a.optional ? `${a.name}: T.unsafe(nil)` : `${a.name}:`);
  }
  if (opOwnSecurity(op)) {
    params.push("security: T.untyped");
    defs.push("security: nil");
  }
  params.push("options: T.nilable(T::Hash[Symbol, T.untyped])");
  defs.push("options: nil");
  const lines = [`sig { params(${params.join(", ")}).returns(T.untyped) }`, `def ${method}(${defs.join(", ")}); end`];
  const pg: any = op.Extensions ? op.Extensions.Pagination : null;
  if (pg && opPagination(op, args) !== "") {
    lines.push("", `sig { params(${params.join(", ")}).returns(T::Enumerator[T.untyped]) }`, `def ${method}_pages(${defs.join(", ")}); end`);
  }
  return lines;
}

function sgClass(node: OpClass | undefined): string[] {
  const isRoot = !node || node.property === "";
  const name = node ? node.name : rbSDKClassName();
  const body: string[] = [];
  if (isRoot) {
    body.push("sig do",
      "  params(security: T.untyped, server_url: T.nilable(String), server_idx: T.nilable(Integer),",
      "         server_variables: T.nilable(T::Hash[String, String]), retry_config: T.nilable(T::Hash[Symbol, T.untyped]),",
      "         timeout_ms: T.nilable(Integer), globals: T::Hash[T.untyped, T.untyped]).void",
      "end",
      "def initialize(security: nil, server_url: nil, server_idx: nil, server_variables: nil, retry_config: nil, timeout_ms: nil, globals: {}); end");
  } else {
    body.push("sig { params(context: T.untyped).void }", "def initialize(context); end");
  }
  for (const child of node ? node.children : []) {
    body.push("", `sig { returns(::${rbModule()}::Groups::${child.name}) }`, `def ${child.property}; end`);
  }
  const ops = node ? rbArray((node.sdk as any).Operations as HostList<any>) : [];
  const names = node ? opMethodNames(node) : [];
  ops.forEach((op, i) => body.push("", ...sgMethod(op, String(names[i]))));
  return [`class ${name} < ::${rbModule()}::Runtime::BaseSDK`, ...body.map((l) => (l === "" ? "" : "  " + l)), "end"];
}

function sgRender(): string {
  const classes = opAllClasses();
  const root = classes.find((c) => c.property === "");
  const groups = classes.filter((c) => c.property !== "");
  const body: string[] = [...sgClass(root)];
  if (groups.length > 0) {
    body.push("", "module Groups");
    groups.forEach((g, i) => {
      if (i > 0) body.push("");
      body.push(...sgClass(g).map((l) => (l === "" ? "" : "  " + l)));
    });
    body.push("end");
  }
  // A loop, not a spread: the SDK classes of a large API have more lines than a call takes arguments.
  const out = ["# typed: strong", "", `module ${rbModule()}`];
  for (const l of body) out.push(l === "" ? "" : "  " + l);
  out.push("end", "");
  return out.join("\n");
}
