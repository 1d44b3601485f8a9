// The development container of the SDK (.devcontainer/, from the devcontainers/ templates),
// written only when gen.yaml's `generation.devContainers.enabled` is set.

/** Whether the run asks for the development container. */
function dcEnabled(): boolean {
  const v = pkConfig().DevContainerSchemaPath;
  return v !== undefined && v !== null;
}

function dcJobs(): TargetJob[] {
  if (!dcEnabled()) return [];
  return auxiliaryJobs("devcontainers", ".devcontainer").map((job) => {
    job.ID = "devcontainer";
    return job;
  });
}

function dcRunJob(job: TargetJob): void {
  // The schema path is the user's text: it reaches the JSON only as a JSON string, and the
  // README only as one line without the characters that would end its code span.
  const schemaPath = String(pkConfig().DevContainerSchemaPath ?? "").replace(/[`\r\n\u2028\u2029]/g, "").trim();
  runAuxiliaryJob(job, { NameJSON: JSON.stringify(pyDistributionName()), SchemaPath: schemaPath });
}
