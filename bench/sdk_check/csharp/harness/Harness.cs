// Call harness of `make sdk-check TARGET=csharp`: drives one generated C# library (loaded by
// path) through the calls of a plan against the scripted fake server at FAKE_URL
// (support/testing/scripted_server.h), and checks what the server saw and what the SDK gave.
//
//   FAKE_URL=... mono Harness.exe <library.dll> <plan.json>
//
// The plans are the C# check's own (bench/sdk_check/csharp/plans), else those of the TypeScript
// check: a call's method is found by name (case, separators and the "Async" suffix ignored) in
// the SDK's tree of groups, and its arguments before the CancellationToken are decoded from the
// plan's "args" with the SDK's own JSON settings (a Stream gets a stream over the planned text,
// a byte[] its UTF-8 bytes). Prints one line per call, "call <name>: ok", "call <name>: FAIL
// <reason>" or "call <name>: absent", then "calls=C calls_ok=K"; exits 0 whether or not calls
// failed (the driver counts them). The Unity check compiles it with its own part
// (bench/sdk_check/unity/harness/MainThread.cs), which runs the calls on a pumped main thread.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Net.Http;
using System.Reflection;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;
using System.Threading.Tasks;
using Newtonsoft.Json;
using Newtonsoft.Json.Linq;
using Newtonsoft.Json.Serialization;

public static partial class Harness
{
    // Implemented by the Unity check only: the main thread's queue and its pump, and the files a
    // call's downloads write (laid out before the call, checked after it).
    static partial void SetUp();
    static partial void Pump(Task task);
    static partial void BeforeCall(JObject c);
    static partial void CheckAfterCall(JObject c, object result, ref string problem);

    const string DeadURL = "http://127.0.0.1:9";
    static string fake;
    static Assembly sdkAssembly;
    static string rootNamespace;
    static JsonSerializer serializer;
    static readonly HttpClient control = new HttpClient();

    public static int Main(string[] args)
    {
        SetUp();
        fake = Environment.GetEnvironmentVariable("FAKE_URL");
        if (args.Length != 2 || string.IsNullOrEmpty(fake))
        {
            Console.Error.WriteLine("usage: FAKE_URL=... mono Harness.exe <library.dll> <plan.json>");
            return 2;
        }
        sdkAssembly = Assembly.LoadFrom(args[0]);
        var helper = sdkAssembly.GetTypes().FirstOrDefault(t => t.Name == "JsonHelper" && t.Namespace != null && t.Namespace.EndsWith(".Utils"));
        if (helper == null)
        {
            Console.Error.WriteLine("the library has no Utils.JsonHelper");
            return 2;
        }
        rootNamespace = helper.Namespace.Substring(0, helper.Namespace.Length - ".Utils".Length);
        serializer = (JsonSerializer)helper.GetProperty("Serializer").GetValue(null, null);
        JObject plan;
        using (var reader = new JsonTextReader(new StreamReader(args[1])) { DateParseHandling = DateParseHandling.None })
        {
            plan = JObject.Load(reader);
        }
        var basePath = (string)plan["basePath"] ?? "";
        var calls = (JArray)plan["calls"] ?? new JArray();
        var ok = 0;
        foreach (JObject c in calls)
        {
            string problem;
            try
            {
                problem = RunCall(c, basePath);
            }
            catch (Exception e)
            {
                problem = "harness: " + Unwrap(e).GetType().Name + ": " + Unwrap(e).Message;
            }
            var name = (string)c["name"];
            if (problem == "absent") Console.WriteLine("call " + name + ": absent");
            else if (problem == "")
            {
                ok++;
                Console.WriteLine("call " + name + ": ok");
            }
            else Console.WriteLine("call " + name + ": FAIL " + problem.Replace("\n", " "));
        }
        Console.WriteLine("calls=" + calls.Count + " calls_ok=" + ok);
        return 0;
    }

    static Exception Unwrap(Exception e)
    {
        while ((e is TargetInvocationException || e is AggregateException) && e.InnerException != null) e = e.InnerException;
        return e;
    }

    static string Control(string path, JToken body)
    {
        HttpResponseMessage res;
        if (body == null) res = control.GetAsync(fake + path).Result;
        else res = control.PostAsync(fake + path, new StringContent(body.ToString(Formatting.None), Encoding.UTF8, "application/json")).Result;
        return res.Content.ReadAsStringAsync().Result;
    }

    static string Squash(string s)
    {
        var sb = new StringBuilder();
        foreach (var c in s.ToLowerInvariant()) if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) sb.Append(c);
        return sb.ToString();
    }

    static List<string> Operations(JToken t)
    {
        if (t == null) return new List<string>();
        if (t.Type == JTokenType.String) return new List<string> { (string)t };
        return t.Select(x => (string)x).ToList();
    }

    // The SDK object pointed at the server: the root class is the one with a constructor of SDKOptions.
    static object MakeSDK(string serverURL, bool noRetries)
    {
        var optionsType = sdkAssembly.GetType(rootNamespace + ".SDKOptions", true);
        var options = Activator.CreateInstance(optionsType);
        if (noRetries)
        {
            // The SDK's policy replaces the built-in default one, which retries connection failures.
            var retryType = sdkAssembly.GetType(rootNamespace + ".Utils.RetryConfig", true);
            optionsType.GetProperty("RetryConfig").SetValue(options, retryType.GetMethod("None").Invoke(null, null), null);
        }
        optionsType.GetProperty("ServerURL").SetValue(options, serverURL, null);
        var client = optionsType.GetProperty("Client");
        if (client.PropertyType == typeof(HttpClient)) client.SetValue(options, new HttpClient { Timeout = TimeSpan.FromMinutes(1) }, null);
        foreach (var t in sdkAssembly.GetTypes())
        {
            if (t.Namespace != rootNamespace || !t.IsPublic) continue;
            var ctor = t.GetConstructor(new[] { optionsType });
            if (ctor != null) return ctor.Invoke(new[] { options });
        }
        throw new InvalidOperationException("no SDK class");
    }

    static bool FindMethod(object sdk, List<string> names, out object owner, out MethodInfo method)
    {
        foreach (var name in names)
        {
            var want = Squash(name);
            var level = new List<object> { sdk };
            for (var depth = 0; depth < 5 && level.Count > 0; depth++)
            {
                var next = new List<object>();
                foreach (var v in level)
                {
                    foreach (var m in v.GetType().GetMethods(BindingFlags.Public | BindingFlags.Instance))
                    {
                        var n = m.Name.EndsWith("Async") ? m.Name.Substring(0, m.Name.Length - 5) : m.Name;
                        if (Squash(n) == want && m.ReturnType.IsGenericType)
                        {
                            owner = v;
                            method = m;
                            return true;
                        }
                    }
                    foreach (var p in v.GetType().GetProperties(BindingFlags.Public | BindingFlags.Instance))
                    {
                        if (p.PropertyType.Namespace != rootNamespace || !p.PropertyType.IsClass) continue;
                        var child = p.GetValue(v, null);
                        if (child != null) next.Add(child);
                    }
                }
                level = next;
            }
        }
        owner = null;
        method = null;
        return false;
    }

    // The plan's {"$date": t}, {"$blob": t} and {"$url": p} as JSON the SDK's types read.
    static JToken Revive(JToken v)
    {
        if (v == null) return null;
        if (v.Type == JTokenType.Array) return new JArray(v.Select(Revive));
        if (v.Type != JTokenType.Object) return v;
        var o = (JObject)v;
        if (o.Count == 1)
        {
            var p = o.Properties().First();
            if (p.Name == "$date" || p.Name == "$blob") return p.Value;
            if (p.Name == "$url") return new JValue(fake + (string)p.Value);
        }
        var copy = new JObject();
        foreach (var p in o.Properties()) copy[p.Name] = Revive(p.Value);
        return copy;
    }

    static bool HoldsRaw(Type t, int depth)
    {
        if (depth > 6 || t == null) return false;
        if (t == typeof(byte[]) || typeof(Stream).IsAssignableFrom(t)) return true;
        if (t.IsGenericType && t.GetGenericTypeDefinition() == typeof(List<>)) return HoldsRaw(t.GetGenericArguments()[0], depth + 1);
        if (!t.IsClass || t == typeof(string) || t.Namespace == null || !t.Namespace.StartsWith(rootNamespace)) return false;
        return t.GetProperties().Any(p => p.GetCustomAttributes(typeof(JsonPropertyAttribute), true).Length > 0 && HoldsRaw(p.PropertyType, depth + 1));
    }

    static string Plain(JToken v)
    {
        return v.Type == JTokenType.String ? (string)v : v.ToString(Formatting.None);
    }

    // A value of type t from a plan's JSON value: streams and bytes over the planned text, objects
    // holding them filled property by property, everything else read by the SDK's serializer.
    static object Build(JToken v, Type t)
    {
        if (v == null || v.Type == JTokenType.Null) return null;
        var inner = Nullable.GetUnderlyingType(t) ?? t;
        if (typeof(Stream).IsAssignableFrom(inner)) return new MemoryStream(Encoding.UTF8.GetBytes(Plain(v)));
        if (inner == typeof(byte[]) && v.Type == JTokenType.String) return Encoding.UTF8.GetBytes((string)v);
        if (IsModel(inner) && v.Type == JTokenType.Object)
        {
            // Keys are the wire names, or the SDK's own names in any case and spelling.
            var o = Activator.CreateInstance(inner);
            var props = inner.GetProperties().Where(p => p.CanWrite && p.GetSetMethod() != null).ToList();
            foreach (var planned in ((JObject)v).Properties())
            {
                var prop = props.FirstOrDefault(p => KeyOf(p) == planned.Name) ?? props.FirstOrDefault(p => Squash(p.Name) == Squash(planned.Name));
                // A key the type does not have is passed over, as JSON decoding would.
                if (prop == null) continue;
                prop.SetValue(o, Build(planned.Value, prop.PropertyType), null);
            }
            return o;
        }
        if (HoldsRaw(inner, 0))
        {
            if (inner.IsGenericType && inner.GetGenericTypeDefinition() == typeof(List<>) && v.Type == JTokenType.Array)
            {
                var list = (IList)Activator.CreateInstance(inner);
                foreach (var item in v) list.Add(Build(item, inner.GetGenericArguments()[0]));
                return list;
            }
            if (v.Type == JTokenType.Object)
            {
                var o = Activator.CreateInstance(inner);
                foreach (var p in inner.GetProperties())
                {
                    var attr = p.GetCustomAttributes(typeof(JsonPropertyAttribute), true).OfType<JsonPropertyAttribute>().FirstOrDefault();
                    if (attr == null) continue;
                    var value = v[attr.PropertyName ?? p.Name];
                    if (value == null) continue;
                    p.SetValue(o, Build(value, p.PropertyType), null);
                }
                return o;
            }
        }
        return v.ToObject(t, serializer);
    }

    static bool IsModel(Type t)
    {
        return t.IsClass && t.Namespace != null && t.Namespace.StartsWith(rootNamespace) && t.GetCustomAttributes(typeof(JsonObjectAttribute), false).Length > 0;
    }

    static string KeyOf(PropertyInfo p)
    {
        var attr = p.GetCustomAttributes(typeof(JsonPropertyAttribute), true).OfType<JsonPropertyAttribute>().FirstOrDefault();
        return attr != null ? attr.PropertyName : null;
    }

    static bool IsSubset(JToken want, JToken have)
    {
        if (want == null || want.Type == JTokenType.Null) return have == null || have.Type == JTokenType.Null;
        if (have == null) return false;
        if (want.Type == JTokenType.Object)
        {
            if (have.Type != JTokenType.Object) return false;
            foreach (var p in ((JObject)want).Properties()) if (!IsSubset(p.Value, have[p.Name])) return false;
            return true;
        }
        if (want.Type == JTokenType.Array)
        {
            if (have.Type != JTokenType.Array || have.Count() < want.Count()) return false;
            for (var i = 0; i < want.Count(); i++) if (!IsSubset(want[i], have[i])) return false;
            return true;
        }
        if (want.Type == JTokenType.String && have.Type == JTokenType.String) return (string)want == (string)have || SameInstant((string)want, (string)have);
        if ((want.Type == JTokenType.Integer || want.Type == JTokenType.Float) && (have.Type == JTokenType.Integer || have.Type == JTokenType.Float))
            return Math.Abs((double)want - (double)have) < 1e-9;
        return Plain(want) == Plain(have);
    }

    static bool HoldsSomewhere(JToken want, JToken have, int depth)
    {
        if (IsSubset(want, have)) return true;
        if (depth > 3 || have == null) return false;
        if (have.Type == JTokenType.Object) return ((JObject)have).Properties().Any(p => HoldsSomewhere(want, p.Value, depth + 1));
        if (have.Type == JTokenType.Array) return have.Any(x => HoldsSomewhere(want, x, depth + 1));
        return false;
    }

    static bool SameInstant(string a, string b)
    {
        DateTimeOffset x, y;
        return DateTimeOffset.TryParse(a, CultureInfo.InvariantCulture, DateTimeStyles.None, out x) &&
               DateTimeOffset.TryParse(b, CultureInfo.InvariantCulture, DateTimeStyles.None, out y) && x == y && a.Contains("T") && b.Contains("T");
    }

    // The response object as JSON-like values, the raw response and streams left out.
    static JToken PlainResult(object result)
    {
        var o = new JObject();
        if (result == null) return o;
        foreach (var p in result.GetType().GetProperties())
        {
            if (p.Name == "RawResponse" || p.GetIndexParameters().Length > 0) continue;
            var v = p.GetValue(result, null);
            if (v is Stream) continue;
            try
            {
                o[p.Name] = v == null ? JValue.CreateNull() : JToken.FromObject(v, serializer);
            }
            catch (Exception)
            {
            }
        }
        return o;
    }

    static bool HasDate(object v, string key, int depth)
    {
        if (v == null || depth > 6) return false;
        var t = v.GetType();
        if (v is string || t.IsPrimitive) return false;
        if (v is IEnumerable && !(v is IDictionary))
        {
            foreach (var x in (IEnumerable)v) if (HasDate(x, key, depth + 1)) return true;
            return false;
        }
        if (t.Namespace == null || !t.Namespace.StartsWith(rootNamespace)) return false;
        foreach (var p in t.GetProperties())
        {
            if (p.Name == "RawResponse" || p.GetIndexParameters().Length > 0) continue;
            var attr = p.GetCustomAttributes(typeof(JsonPropertyAttribute), true).OfType<JsonPropertyAttribute>().FirstOrDefault();
            var pt = Nullable.GetUnderlyingType(p.PropertyType) ?? p.PropertyType;
            if (attr != null && attr.PropertyName == key && (pt == typeof(DateTimeOffset) || pt == typeof(DateTime))) return true;
            if (HasDate(p.GetValue(v, null), key, depth + 1)) return true;
        }
        return false;
    }

    static List<KeyValuePair<string, string>> ParseQuery(string raw)
    {
        var out_ = new List<KeyValuePair<string, string>>();
        if (string.IsNullOrEmpty(raw)) return out_;
        foreach (var part in raw.Split('&'))
        {
            if (part == "") continue;
            var eq = part.IndexOf('=');
            var k = eq < 0 ? part : part.Substring(0, eq);
            var val = eq < 0 ? "" : part.Substring(eq + 1);
            out_.Add(new KeyValuePair<string, string>(Uri.UnescapeDataString(k.Replace("+", " ")), Uri.UnescapeDataString(val.Replace("+", " "))));
        }
        return out_;
    }

    static bool SameValues(List<string> have, List<string> want)
    {
        if (have.Count != want.Count) return false;
        for (var i = 0; i < have.Count; i++) if (have[i] != want[i] && !SameInstant(have[i], want[i])) return false;
        return true;
    }

    static string Quote(IEnumerable<string> xs)
    {
        return "[" + string.Join(" ", xs.Select(x => "\"" + x + "\"")) + "]";
    }

    static string CheckRequest(JObject want, JObject got, int i)
    {
        var where = "request " + (i + 1);
        var target = (string)got["target"] ?? "";
        var q = target.IndexOf('?');
        var rawPath = q < 0 ? target : target.Substring(0, q);
        var rawQuery = q < 0 ? "" : target.Substring(q + 1);
        var method = (string)want["method"];
        if (!string.IsNullOrEmpty(method) && !string.Equals(method, (string)got["method"], StringComparison.OrdinalIgnoreCase))
            return where + ": method " + got["method"] + ", want " + method;
        var path = (string)want["path"];
        if (!string.IsNullOrEmpty(path) && path != rawPath && path != Uri.UnescapeDataString(rawPath) && Uri.UnescapeDataString(path) != Uri.UnescapeDataString(rawPath))
            return where + ": path " + rawPath + ", want " + path;
        var query = ParseQuery(rawQuery);
        var wantQuery = want["query"] as JObject;
        if (wantQuery != null)
        {
            foreach (var p in wantQuery.Properties().OrderBy(x => x.Name, StringComparer.Ordinal))
            {
                var expected = new List<string>();
                if (p.Value.Type == JTokenType.Array) expected.AddRange(p.Value.Select(Plain));
                else if (p.Value.Type != JTokenType.Null) expected.Add(Plain(p.Value));
                var all = query.Where(x => x.Key == p.Name).Select(x => x.Value).ToList();
                if (!SameValues(all, expected)) return where + ": query " + p.Name + "=" + Quote(all) + ", want " + Quote(expected) + " (" + target + ")";
            }
        }
        var wantRaw = want["rawQuery"];
        if (wantRaw != null && wantRaw.Type == JTokenType.String && rawQuery != (string)wantRaw)
        {
            var a = ParseQuery((string)wantRaw).OrderBy(x => x.Key, StringComparer.Ordinal).Select(x => x.Key + "=" + x.Value);
            var b = query.OrderBy(x => x.Key, StringComparer.Ordinal).Select(x => x.Key + "=" + x.Value);
            if (!a.SequenceEqual(b)) return where + ": query ?" + rawQuery + ", want ?" + (string)wantRaw;
        }
        var headers = got["headers"] as JObject ?? new JObject();
        var wantHeaders = want["headers"] as JObject;
        if (wantHeaders != null)
        {
            foreach (var p in wantHeaders.Properties())
            {
                var have = headers[p.Name.ToLowerInvariant()];
                if (p.Value.Type == JTokenType.Null)
                {
                    if (have != null) return where + ": header " + p.Name + "=" + have + ", want none";
                    continue;
                }
                var x = (string)p.Value;
                var h = have == null ? "" : (string)have;
                if (x.StartsWith("~"))
                {
                    if (!Regex.IsMatch(h, x.Substring(1))) return where + ": header " + p.Name + "=\"" + h + "\", want " + x;
                }
                else if (h != x) return where + ": header " + p.Name + "=\"" + h + "\", want \"" + x + "\"";
            }
        }
        var body = (string)got["body"] ?? "";
        var wantJSON = want["json"];
        if (wantJSON != null && wantJSON.Type != JTokenType.Null)
        {
            JToken parsed;
            try
            {
                using (var reader = new JsonTextReader(new StringReader(body)) { DateParseHandling = DateParseHandling.None }) parsed = JToken.Load(reader);
            }
            catch (JsonException)
            {
                return where + ": body is not JSON: " + body;
            }
            if (!IsSubset(wantJSON, parsed)) return where + ": body " + body + ", want " + wantJSON.ToString(Formatting.None);
        }
        var raw = body;
        var parts = got["parts"] as JArray;
        if (parts != null) foreach (var p in parts) raw += "\n" + (string)p["name"] + " " + (string)p["fileName"] + " " + (string)p["content"];
        var includes = want["bodyIncludes"] as JArray;
        if (includes != null)
        {
            foreach (var text in includes) if (!raw.Contains((string)text)) return where + ": body lacks \"" + (string)text + "\"";
        }
        return "";
    }

    // The status of an exception of the SDK and whether it is a declared (typed) one.
    static bool StatusOf(Exception e, out int status, out bool typed)
    {
        status = 0;
        typed = false;
        var t = e.GetType();
        var isAPI = false;
        for (var b = t; b != null; b = b.BaseType) if (b.Name == "SDKException" && b.Namespace == rootNamespace + ".Models.Errors") isAPI = true;
        if (!isAPI) return false;
        status = (int)t.GetProperty("StatusCode").GetValue(e, null);
        typed = t.Name != "SDKException";
        return true;
    }

    static object Await(object task)
    {
        var t = (Task)task;
        Pump(t);
        t.GetAwaiter().GetResult();
        return t.GetType().GetProperty("Result").GetValue(t, null);
    }

    static object[] Arguments(JObject c, MethodInfo method, CancellationToken token)
    {
        var ps = method.GetParameters();
        var args = new object[ps.Length];
        var planned = c["args"] as JArray ?? new JArray();
        for (var i = 0; i < ps.Length; i++)
        {
            if (ps[i].ParameterType == typeof(CancellationToken)) args[i] = token;
            else if (i < planned.Count) args[i] = Build(Revive(planned[i]), ps[i].ParameterType);
            else args[i] = ps[i].ParameterType.IsValueType ? Activator.CreateInstance(ps[i].ParameterType) : null;
        }
        return args;
    }

    static string RunCall(JObject c, string basePath)
    {
        var expect = c["expect"] as JObject ?? new JObject();
        var dead = (string)c["server"] == "dead";
        var sdk = MakeSDK(dead ? DeadURL : fake + basePath, dead);
        object owner;
        MethodInfo method;
        var found = FindMethod(sdk, Operations(c["operation"]), out owner, out method);
        if (expect["refused"] != null)
        {
            return found ? "the SDK has a method for the operation the plan expects refused" : "absent";
        }
        if (!found) return "no method for operation " + c["operation"].ToString(Formatting.None);
        if (dead) return CallDeadServer(c, expect, owner, method);
        Control("/__reset", new JObject());
        Control("/__script", c["replies"] ?? new JArray());
        BeforeCall(c);
        var cancelAfter = c["cancelAfterMs"] != null ? (int)c["cancelAfterMs"] : 0;
        var source = new CancellationTokenSource();
        if (cancelAfter > 0) source.CancelAfter(cancelAfter);
        var watch = Stopwatch.StartNew();
        object result = null;
        Exception error = null;
        try
        {
            result = Await(method.Invoke(owner, Arguments(c, method, source.Token)));
        }
        catch (Exception e)
        {
            error = Unwrap(e);
        }
        var elapsed = watch.ElapsedMilliseconds;
        var pagesWanted = expect["pages"];
        if (pagesWanted != null && error == null)
        {
            var pages = 0;
            var page = result;
            while (page != null && pages <= (int)pagesWanted + 5)
            {
                pages++;
                var next = page.GetType().GetMethod("Next");
                if (next == null) return "the response has no Next method";
                try
                {
                    page = Await(next.Invoke(page, null));
                }
                catch (Exception e)
                {
                    error = Unwrap(e);
                    break;
                }
            }
            if (error == null && pages != (int)pagesWanted) return pages + " pages, want " + pagesWanted;
        }
        JArray requests;
        using (var reader = new JsonTextReader(new StringReader(Control("/__requests", null))) { DateParseHandling = DateParseHandling.None })
        {
            requests = JArray.Load(reader);
        }
        if (expect["cancelled"] != null && (bool)expect["cancelled"])
        {
            if (error == null) return "no error, want the token's cancellation";
            if (!(error is OperationCanceledException)) return "error " + error.GetType().Name + ": " + error.Message + ", want an OperationCanceledException";
            if (elapsed > cancelAfter + 700) return "the call ended after " + elapsed + " ms, want within " + (cancelAfter + 700) + " ms";
        }
        else if (expect["error"] != null && expect["error"].Type == JTokenType.Object)
        {
            var wantStatus = (int)expect["error"]["status"];
            if (error == null) return "no error, want status " + wantStatus;
            int status;
            bool typed;
            if (!StatusOf(error, out status, out typed)) return "error " + error.GetType().Name + ": " + error.Message + ", want an error of the API";
            if (status != wantStatus) return "error status " + status + ", want " + wantStatus;
            var wantTyped = expect["error"]["typed"];
            if (wantTyped != null && (bool)wantTyped && !typed) return "an SDKException, want a typed error";
        }
        else if (error != null)
        {
            return "error: " + error.GetType().Name + ": " + error.Message;
        }
        var wantRequests = expect["requests"] as JArray;
        if (wantRequests != null)
        {
            if (requests.Count != wantRequests.Count)
                return requests.Count + " requests, want " + wantRequests.Count + ": " + string.Join(", ", requests.Select(r => (string)r["method"] + " " + (string)r["target"]));
            for (var i = 0; i < wantRequests.Count; i++)
            {
                var problem = CheckRequest((JObject)wantRequests[i], (JObject)requests[i], i);
                if (problem != "") return problem;
            }
        }
        var wantResult = expect["result"];
        if (wantResult != null && wantResult.Type != JTokenType.Null)
        {
            var plain = PlainResult(result);
            if (!HoldsSomewhere(Revive(wantResult), plain, 0))
            {
                var text = plain.ToString(Formatting.None);
                if (text.Length > 300) text = text.Substring(0, 300);
                return "result " + text + " lacks " + wantResult.ToString(Formatting.None);
            }
        }
        var dates = expect["dates"] as JArray;
        if (dates != null)
        {
            foreach (var key in dates) if (!HasDate(result, (string)key, 0)) return "result " + (string)key + " is not a date-time";
        }
        var more = "";
        CheckAfterCall(c, result, ref more);
        return more;
    }

    // A call whose SDK points at a closed port passes when it fails without a response, soon enough.
    static string CallDeadServer(JObject c, JObject expect, object owner, MethodInfo method)
    {
        var limit = expect["failsWithinMs"] != null ? (int)expect["failsWithinMs"] : 5000;
        var source = new CancellationTokenSource(TimeSpan.FromMinutes(1));
        var watch = Stopwatch.StartNew();
        try
        {
            Await(method.Invoke(owner, Arguments(c, method, source.Token)));
        }
        catch (Exception)
        {
            if (watch.ElapsedMilliseconds > limit) return "failed after " + watch.ElapsedMilliseconds + " ms, want within " + limit + " ms";
            return "";
        }
        return "no error from a dead server";
    }
}
