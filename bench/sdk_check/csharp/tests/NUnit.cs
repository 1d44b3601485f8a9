// A stand-in for the few NUnit types the generated tests use, with a runner, for the check only
// (never shipped): compiled into one program with a generated library and its tests, it calls
// every [Test] method of the program (awaiting the async ones) and prints one line per test,
// "test <class>.<method>: ok" or "test <class>.<method>: FAIL <reason>", then
// "tests=T tests_ok=K". The tests reach the mock server at TEST_SERVER_URL.
using System;
using System.Linq;
using System.Reflection;
using System.Threading.Tasks;

namespace NUnit.Framework
{
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class TestAttribute : Attribute
    {
    }

    public sealed class AssertionException : Exception
    {
        public AssertionException(string message) : base(message)
        {
        }
    }

    public static class Assert
    {
        public static void That(bool condition, string message)
        {
            if (!condition) throw new AssertionException(message);
        }
    }
}

public static class TestRunner
{
    public static int Main()
    {
        var tests = Assembly.GetExecutingAssembly().GetTypes()
            .SelectMany(t => t.GetMethods(BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static)
                .Where(m => m.GetCustomAttributes(typeof(NUnit.Framework.TestAttribute), false).Length > 0)
                .Select(m => new { Type = t, Method = m }))
            .OrderBy(x => x.Type.FullName, StringComparer.Ordinal).ThenBy(x => x.Method.Name, StringComparer.Ordinal)
            .ToList();
        var ok = 0;
        foreach (var test in tests)
        {
            var name = test.Type.Name + "." + test.Method.Name;
            try
            {
                var fixture = test.Method.IsStatic ? null : Activator.CreateInstance(test.Type);
                var result = test.Method.Invoke(fixture, null) as Task;
                if (result != null && !result.Wait(TimeSpan.FromSeconds(60))) throw new TimeoutException("the test did not end within 60 s");
                ok++;
                Console.WriteLine("test " + name + ": ok");
            }
            catch (Exception e)
            {
                while ((e is TargetInvocationException || e is AggregateException) && e.InnerException != null) e = e.InnerException;
                var message = (e.GetType().Name + ": " + e.Message).Replace('\n', ' ');
                if (message.Length > 300) message = message.Substring(0, 300);
                Console.WriteLine("test " + name + ": FAIL " + message);
            }
        }
        Console.WriteLine("tests=" + tests.Count + " tests_ok=" + ok);
        return 0;
    }
}
