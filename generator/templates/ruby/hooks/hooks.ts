// The user's hook registration file: lib/<gem>/hooks/registration.rb, written only when the gem
// has none yet and never tracked, so that regeneration keeps the user's version.

function hkRegistrationFile(): string {
  return "lib/" + rbGemFolder() + "/hooks/registration.rb";
}

function hkJobs(): TargetJob[] {
  if (fileExists(hkRegistrationFile())) return [];
  return [{ ID: "hooks", FileName: hkRegistrationFile(), Context: {} }];
}

function hkRunJob(job: TargetJob): void {
  const body = [
    "# Hooks of this SDK. This file is yours: it is written once and kept as it is when the SDK is",
    "# generated again. `init_hooks` runs whenever an SDK object is made; register hooks there.",
    "#",
    "# A hook is any object with the method of its kind (see runtime/hooks.rb), for example:",
    "#",
    "#   class AddTraceHeader",
    "#     def before_request(hook_ctx, request)",
    "#       request['X-Trace'] = hook_ctx.operation_id",
    "#       request",
    "#     end",
    "#   end",
    "#",
    "#   hooks.register_before_request_hook(AddTraceHeader.new)",
    "module Hooks",
    "  def self.init_hooks(hooks)",
    "    hooks",
    "  end",
    "end",
  ].join("\n");
  renderText(job.FileName, rbWrap([], body + "\n"));
}
