// The Unity check's part of the call harness for downloads (compiled with
// bench/sdk_check/csharp/harness/Harness.cs): a call's plan may lay out files before the call and
// name the files it must leave, byte for byte, and what the response's stream must hold.
//
//   "filesBefore": {"<path>": "<text>"}    written before the call (a file the call may replace)
//   "expect": {"files": {"<path>": "<text>" | null}, "stream": "<text>"}
//
// Paths are relative to the harness's folder. A file of "files" is deleted before the call
// unless "filesBefore" writes it; after the call it must hold the UTF-8 bytes of its text (null:
// it must not exist), and no partial download (".<name>.part") may be left beside it. "stream"
// is the text whose UTF-8 bytes the response's Stream property must hold.
using System;
using System.IO;
using System.Linq;
using System.Text;
using Newtonsoft.Json.Linq;

public static partial class Harness
{
    static void CheckedRelative(string path)
    {
        if (Path.IsPathRooted(path) || path.Split('/', '\\').Contains("..")) throw new ArgumentException("a plan's file must be below the harness's folder: " + path);
    }

    static partial void BeforeCall(JObject c)
    {
        var expect = c["expect"] as JObject;
        var files = expect != null ? expect["files"] as JObject : null;
        var before = c["filesBefore"] as JObject;
        if (files != null)
        {
            foreach (var f in files.Properties())
            {
                CheckedRelative(f.Name);
                if (File.Exists(f.Name)) File.Delete(f.Name);
            }
        }
        if (before != null)
        {
            foreach (var f in before.Properties())
            {
                CheckedRelative(f.Name);
                var folder = Path.GetDirectoryName(f.Name);
                if (!string.IsNullOrEmpty(folder)) Directory.CreateDirectory(folder);
                File.WriteAllBytes(f.Name, Encoding.UTF8.GetBytes((string)f.Value));
            }
        }
    }

    static string Shown(byte[] bytes)
    {
        var hex = BitConverter.ToString(bytes.Take(48).ToArray());
        return bytes.Length + " bytes " + hex + (bytes.Length > 48 ? "..." : "");
    }

    static partial void CheckAfterCall(JObject c, object result, ref string problem)
    {
        var expect = c["expect"] as JObject;
        if (expect == null) return;
        var files = expect["files"] as JObject;
        if (files != null)
        {
            foreach (var f in files.Properties())
            {
                var partial = Path.Combine(Path.GetDirectoryName(Path.GetFullPath(f.Name)), "." + Path.GetFileName(f.Name) + ".part");
                if (File.Exists(partial))
                {
                    problem = "a partial download was left behind: " + partial;
                    return;
                }
                if (f.Value.Type == JTokenType.Null)
                {
                    if (File.Exists(f.Name)) problem = "the file " + f.Name + " was written, want none";
                    if (problem != "") return;
                    continue;
                }
                if (!File.Exists(f.Name))
                {
                    problem = "no file " + f.Name;
                    return;
                }
                var want = Encoding.UTF8.GetBytes((string)f.Value);
                var have = File.ReadAllBytes(f.Name);
                if (!have.SequenceEqual(want))
                {
                    problem = "the file " + f.Name + " holds " + Shown(have) + ", want " + Shown(want);
                    return;
                }
            }
        }
        var stream = expect["stream"];
        if (stream != null && stream.Type == JTokenType.String)
        {
            var property = result == null ? null : result.GetType().GetProperties().FirstOrDefault(p => typeof(Stream).IsAssignableFrom(p.PropertyType));
            var value = property == null ? null : (Stream)property.GetValue(result, null);
            if (value == null)
            {
                problem = "the response has no stream";
                return;
            }
            var copy = new MemoryStream();
            value.CopyTo(copy);
            var want = Encoding.UTF8.GetBytes((string)stream);
            if (!copy.ToArray().SequenceEqual(want)) problem = "the stream holds " + Shown(copy.ToArray()) + ", want " + Shown(want);
        }
    }
}
