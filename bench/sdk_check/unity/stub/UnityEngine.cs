// A stand-in for the few UnityEngine types the generated Unity SDKs use, for the check only (never
// shipped): the names and signatures are Unity's, and the requests really go out, through
// HttpClient, so that calls reach the check's fake server. As in Unity, a web request may only be
// made and sent on the main thread (here: the thread that made the first one), and an operation's
// `completed` event is raised on the synchronization context SendWebRequest was called on (the
// main thread the harness pumps), or on the sending thread when there is none.
namespace UnityEngine
{
    using System;
    using System.Threading;

    public class AsyncOperation
    {
        private Action<AsyncOperation> completedHandlers;
        private readonly object gate = new object();

        public bool isDone { get; private set; }
        public float progress { get { return isDone ? 1f : 0f; } }

        public event Action<AsyncOperation> completed
        {
            add
            {
                bool now;
                lock (gate)
                {
                    now = isDone;
                    if (!now) completedHandlers += value;
                }
                if (now) value(this);
            }
            remove
            {
                lock (gate) completedHandlers -= value;
            }
        }

        internal void Complete(SynchronizationContext context)
        {
            Action finish = () =>
            {
                Action<AsyncOperation> handlers;
                lock (gate)
                {
                    isDone = true;
                    handlers = completedHandlers;
                    completedHandlers = null;
                }
                if (handlers != null) handlers(this);
            };
            if (context != null) context.Post(_ => finish(), null);
            else finish();
        }
    }

    // The component classes, for the usage project's ExampleRunner (a MonoBehaviour).
    public class Object
    {
    }

    public class Component : Object
    {
    }

    public class Behaviour : Component
    {
    }

    public class MonoBehaviour : Behaviour
    {
    }

    public static class Debug
    {
        public static void Log(object message) { Console.WriteLine(message); }
        public static void LogWarning(object message) { Console.Error.WriteLine(message); }
        public static void LogError(object message) { Console.Error.WriteLine(message); }
    }

    public class WWWForm
    {
        private readonly System.Collections.Generic.List<System.Collections.Generic.KeyValuePair<string, string>> fields =
            new System.Collections.Generic.List<System.Collections.Generic.KeyValuePair<string, string>>();

        public void AddField(string fieldName, string value) { fields.Add(new System.Collections.Generic.KeyValuePair<string, string>(fieldName, value)); }
        public void AddField(string fieldName, int i) { AddField(fieldName, i.ToString()); }

        public byte[] data
        {
            get
            {
                var parts = new System.Collections.Generic.List<string>();
                foreach (var f in fields) parts.Add(Uri.EscapeDataString(f.Key) + "=" + Uri.EscapeDataString(f.Value));
                return System.Text.Encoding.UTF8.GetBytes(string.Join("&", parts));
            }
        }
    }
}

namespace UnityEngine.Networking
{
    using System;
    using System.Collections.Generic;
    using System.Net.Http;
    using System.Threading;

    public abstract class UploadHandler : IDisposable
    {
        public byte[] data { get; protected set; }
        public string contentType { get; set; }
        public void Dispose() { }
    }

    public sealed class UploadHandlerRaw : UploadHandler
    {
        public UploadHandlerRaw(byte[] data) { this.data = data; }
    }

    public abstract class DownloadHandler : IDisposable
    {
        internal byte[] received;
        public byte[] data { get { return GetData(); } }
        public string text { get { var d = GetData(); return d == null ? "" : System.Text.Encoding.UTF8.GetString(d); } }
        public bool isDone { get; internal set; }
        protected virtual byte[] GetData() { return received; }
        public void Dispose() { }
    }

    public sealed class DownloadHandlerBuffer : DownloadHandler
    {
    }

    // As in Unity: the file is made when the request is sent, the body goes to it whatever the
    // status, and the raw data cannot be read.
    public sealed class DownloadHandlerFile : DownloadHandler
    {
        public DownloadHandlerFile(string path) { Path = path; }
        internal string Path { get; private set; }
        public bool removeFileOnAbort { get; set; }
        protected override byte[] GetData() { throw new NotSupportedException("Raw data access is not supported"); }
    }

    public sealed class UnityWebRequestAsyncOperation : AsyncOperation
    {
        public UnityWebRequest webRequest { get; internal set; }
    }

    public class UnityWebRequest : IDisposable
    {
        public enum Result { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError }

        private static readonly HttpClient client = new HttpClient();
        private readonly List<KeyValuePair<string, string>> headers = new List<KeyValuePair<string, string>>();
        private readonly CancellationTokenSource abort = new CancellationTokenSource();
        private Dictionary<string, string> responseHeaders;
        private bool sent;

        private static int mainThread;

        public UnityWebRequest(string url, string method)
        {
            OnMainThread("UnityWebRequest");
            this.url = url;
            this.method = method;
        }

        private static void OnMainThread(string what)
        {
            Interlocked.CompareExchange(ref mainThread, Thread.CurrentThread.ManagedThreadId, 0);
            if (mainThread != Thread.CurrentThread.ManagedThreadId)
                throw new InvalidOperationException(what + " can only be called from the main thread.");
        }

        public string url { get; set; }
        public string method { get; set; }
        public int timeout { get; set; }
        public UploadHandler uploadHandler { get; set; }
        public DownloadHandler downloadHandler { get; set; }
        public long responseCode { get; private set; }
        public Result result { get; private set; }
        public string error { get; private set; }
        public bool isDone { get; private set; }

        public void SetRequestHeader(string name, string value)
        {
            if (sent) throw new InvalidOperationException("UnityWebRequest has already been sent; its request headers cannot be altered");
            if (string.Equals(name, "Content-Length", StringComparison.OrdinalIgnoreCase) || string.Equals(name, "Host", StringComparison.OrdinalIgnoreCase))
                throw new ArgumentException("Cannot override system-specified headers");
            headers.Add(new KeyValuePair<string, string>(name, value));
        }

        public string GetResponseHeader(string name)
        {
            string v;
            return responseHeaders != null && responseHeaders.TryGetValue(name, out v) ? v : null;
        }

        public Dictionary<string, string> GetResponseHeaders() { return responseHeaders; }

        public void Abort() { abort.Cancel(); }

        public UnityWebRequestAsyncOperation SendWebRequest()
        {
            OnMainThread("SendWebRequest");
            if (sent) throw new InvalidOperationException("UnityWebRequest has already been sent");
            sent = true;
            var operation = new UnityWebRequestAsyncOperation { webRequest = this };
            var context = SynchronizationContext.Current;
            var request = new HttpRequestMessage(new HttpMethod(method), url);
            string contentType = uploadHandler != null ? uploadHandler.contentType : null;
            var contentHeaders = new List<KeyValuePair<string, string>>();
            foreach (var h in headers)
            {
                if (string.Equals(h.Key, "Content-Type", StringComparison.OrdinalIgnoreCase)) contentType = h.Value;
                else if (h.Key.StartsWith("Content-", StringComparison.OrdinalIgnoreCase)) contentHeaders.Add(h);
                else request.Headers.TryAddWithoutValidation(h.Key, h.Value);
            }
            if (uploadHandler != null && uploadHandler.data != null)
            {
                request.Content = new ByteArrayContent(uploadHandler.data);
                if (contentType != null) request.Content.Headers.TryAddWithoutValidation("Content-Type", contentType);
                foreach (var h in contentHeaders) request.Content.Headers.TryAddWithoutValidation(h.Key, h.Value);
            }
            if (timeout > 0) abort.CancelAfter(TimeSpan.FromSeconds(timeout));
            // As in Unity, a file download starts by creating (or emptying) its file.
            var file = downloadHandler as DownloadHandlerFile;
            if (file != null)
            {
                try
                {
                    System.IO.File.WriteAllBytes(file.Path, new byte[0]);
                }
                catch (Exception e)
                {
                    result = Result.DataProcessingError;
                    error = e.Message;
                    isDone = true;
                    operation.Complete(context);
                    return operation;
                }
            }
            client.SendAsync(request, abort.Token).ContinueWith(t =>
            {
                if (t.IsFaulted || t.IsCanceled)
                {
                    result = Result.ConnectionError;
                    error = t.IsCanceled ? "Request aborted" : t.Exception.GetBaseException().Message;
                    if (file != null && file.removeFileOnAbort && System.IO.File.Exists(file.Path)) System.IO.File.Delete(file.Path);
                }
                else
                {
                    var response = t.Result;
                    responseCode = (int)response.StatusCode;
                    var all = new Dictionary<string, string>(StringComparer.OrdinalIgnoreCase);
                    foreach (var h in response.Headers) all[h.Key] = string.Join(", ", h.Value);
                    foreach (var h in response.Content.Headers) all[h.Key] = string.Join(", ", h.Value);
                    responseHeaders = all;
                    var body = response.Content.ReadAsByteArrayAsync().Result;
                    result = responseCode >= 400 ? Result.ProtocolError : Result.Success;
                    if (result == Result.ProtocolError) error = "HTTP/1.1 " + responseCode;
                    try
                    {
                        if (file != null) System.IO.File.WriteAllBytes(file.Path, body);
                        else if (downloadHandler != null) downloadHandler.received = body;
                    }
                    catch (Exception e)
                    {
                        result = Result.DataProcessingError;
                        error = e.Message;
                    }
                    if (downloadHandler != null) downloadHandler.isDone = true;
                }
                isDone = true;
                operation.Complete(context);
            });
            return operation;
        }

        public void Dispose() { }
    }
}
