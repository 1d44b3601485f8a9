// Job utilities every target's `main.ts` shares: the job record, files rendered from text a
// script built (through the engine's write hook, so that custom code regions are carried over
// and the file is formatted), and the auxiliary job that copies the target's fixed files.

/** One job of `getJobs`: an id naming what to do, the file to write, and what it needs. */
interface TargetJob {
  ID: string;
  FileName: string;
  Context?: any;
}

/** Writes `content` to `path` through the write hook (regions, formatting, header). */
function renderText(path: string, content: string): void {
  templateFile("common/raw.stmpl", path, { content: content });
}

/**
 * One job per file below the template folder's `source` folder (default "auxiliary"), written
 * to the same path below `destination` ("" for the output folder itself). Files ending in
 * ".stmpl" are rendered (the output name loses the suffix); every other file, scripts
 * included, is copied byte for byte with its mode.
 */
function auxiliaryJobs(source: string = "auxiliary", destination: string = ""): TargetJob[] {
  if (!directoryExists(source)) return [];
  const jobs: TargetJob[] = [];
  for (const file of getDirectoryFiles(source)) {
    const rel = String(file).slice(source.length + 1);
    if (rel === "" || rel.endsWith(".stmpl.skip")) continue;
    const templated = rel.endsWith(".stmpl");
    const out = (destination === "" ? "" : destination + "/") + (templated ? rel.slice(0, -".stmpl".length) : rel);
    jobs.push({ ID: "auxiliary", FileName: out, Context: { source: String(file), templated: templated } });
  }
  return jobs;
}

/** Runs one job made by `auxiliaryJobs`; `data` is the template data of rendered files. */
function runAuxiliaryJob(job: TargetJob, data: any = {}): void {
  if (job.Context && job.Context.templated) templateFile(job.Context.source, job.FileName, data);
  else copy(job.Context.source, job.FileName);
}
