// The Unity check's part of the call harness (compiled with bench/sdk_check/csharp/harness/Harness.cs):
// the harness's thread becomes Unity's main thread. It gets a synchronization context whose posts
// queue up, as Unity's does, and while a call runs the harness pumps the queue, so the SDK's web
// requests are started and finished on that thread, as they are inside Unity.
using System;
using System.Collections.Concurrent;
using System.Threading;
using System.Threading.Tasks;

public static partial class Harness
{
    sealed class MainThreadContext : SynchronizationContext
    {
        internal readonly BlockingCollection<Action> Queue = new BlockingCollection<Action>();

        public override void Post(SendOrPostCallback d, object state)
        {
            Queue.Add(() => d(state));
        }

        public override void Send(SendOrPostCallback d, object state)
        {
            if (Current == this) d(state);
            else
            {
                var done = new ManualResetEventSlim();
                Queue.Add(() =>
                          {
                              d(state);
                              done.Set();
                          });
                done.Wait();
            }
        }
    }

    static MainThreadContext mainThread;

    static partial void SetUp()
    {
        mainThread = new MainThreadContext();
        SynchronizationContext.SetSynchronizationContext(mainThread);
    }

    // Runs what was posted to the main thread until the task is done.
    static partial void Pump(Task task)
    {
        while (!task.IsCompleted)
        {
            Action next;
            if (mainThread.Queue.TryTake(out next, 20)) next();
        }
        Action rest;
        while (mainThread.Queue.TryTake(out rest)) rest();
    }
}
