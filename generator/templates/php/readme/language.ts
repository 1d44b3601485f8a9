// The PHP target's README: the package's title and installation, a first example, the notes on
// errors, retries and hooks, and the list of the SDK's operations.

require("usage/language.ts");

function phpReadmeText(): string {
  const main: any = opMainSDK();
  const comments: any = main ? main.Comments : null;
  const out: string[] = ["# " + phpUsageProse(phpPackageName()), ""];
  out.push(`The PHP SDK \`${phpUsageProse(phpText("SDKName", phpSDKClassName()))}\`: a Composer package for PHP 8.1 or later on Guzzle.`);
  const about = comments ? phpUsageProse(comments.Description || comments.Summary || "") : "";
  if (about !== "") out.push("", about);
  out.push("", "## Installation", "", "```bash", `composer require ${phpPackageName()}`, "```", "");
  const methods = phpUsageMethods();
  out.push("## Usage", "");
  out.push(phpUsageFence(phpUsageSetup() + (methods.length > 0 ? "\n\n" + phpUsageCall(methods[0]) : "")), "");
  out.push("## Errors", "", `Error responses throw \\${phpNamespace()}\\Utils\\SDKException (status, headers and body), or the typed exception of the error the operation declares.`, "");
  out.push("## Retries", "", "A retry policy is set on the builder (`setRetryConfig`) or per call (`new RequestOptions(retryConfig: ...)`).", "");
  out.push("## Hooks", "", "Register hooks in `src/Hooks/HookRegistration.php`; the file is written once and kept.", "");
  out.push("## Operations", "");
  for (const m of methods) out.push(`- \`$sdk->${m.path}()\`${phpUsageProse(m.op.Comments ? m.op.Comments.Summary : "") !== "" ? " - " + phpUsageProse(m.op.Comments.Summary) : ""}`);
  if (methods.length === 0) out.push("The API has no operations.");
  out.push("");
  return out.join("\n");
}
