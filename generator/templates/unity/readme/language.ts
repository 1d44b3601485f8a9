// The Unity package's README: the shared C# sections (common/csharp/readme.ts) with the
// package's own summary, install steps and client section.

require("csharp/readme.ts");

var unityReadmeDownloads: boolean | null = null;

/** Whether an operation of the SDK has a streamed response, which it may download to a file. */
function unityReadmeHasDownloads(): boolean {
  if (unityReadmeDownloads === null) {
    unityReadmeDownloads = opAllClasses().some((c) => c.ops.some((m) => opContents(m.op.BaseOperation.Response).some((x) => x.kind === "stream")));
  }
  return unityReadmeDownloads;
}

var csReadmeLanguage: ReadmeLanguage = Object.assign({}, csReadmeBase, {
  summary(): string {
    const sdkName = usageProse(csText("SDKName", opSDKName()));
    const main: any = opMainSDK();
    const comments: any = main ? main.Comments : null;
    const lines = [
      `The Unity SDK \`${sdkName}\`: a Unity package (Unity 2021.3 or later) in C# 7.2 over \`UnityWebRequest\`, which works on every Unity platform, WebGL included, and Unity's Newtonsoft.Json package.`,
      "",
      "The project's checks compile the package's sources against the Unity types they use; they do not run them inside the Unity editor.",
    ];
    const about = comments ? String(comments.Description || comments.Summary || "") : "";
    if (about.trim() !== "") lines.push("", readmeDocumentText(about));
    return lines.join("\n");
  },
  installation(): string {
    return [
      "Add the package in the Unity editor (Window > Package Manager > + > Add package from git URL...) with the URL of its repository, or add it to your project's `Packages/manifest.json`:",
      "",
      usageFence("json", `{\n  "dependencies": {\n    ${JSON.stringify(pkName())}: "https://example.com/your-repository.git"\n  }\n}\n`),
      "",
      "Unity installs its Newtonsoft.Json package (`com.unity.nuget.newtonsoft-json`) with it.",
    ].join("\n");
  },
  httpClientSnippet(): string {
    return csReadmeSnippet([`Client = new ${csNamespace()}.Utils.WebRequestClient(),`], "        UnityEngine.Debug.Log(sdk);");
  },
  text(key: string): string {
    switch (key) {
      case "http-client": {
        const downloads = unityReadmeHasDownloads()
          ? " An operation whose response is a file takes a `downloadPath`: the body is then written to that file through `DownloadHandlerFile` instead of memory, and the response's `DownloadPath` names it (an error response leaves the file as it was); on WebGL, which has no file system, the body stays in memory, in the response's `Stream`."
          : "";
        return "Requests go through `UnityWebRequest`; make the SDK on Unity's main thread, where its requests are started and finished." + downloads +
          " Give the SDK a subclass of `WebRequestClient` in `SDKOptions.Client` to add logging or test doubles:";
      }
      case "file-upload": return "A file goes in the request as a `Stream` or as bytes; `UnityWebRequest` sends the whole body from memory.";
      default: return csReadmeBase.text(key);
    }
  },
});
