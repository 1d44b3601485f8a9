// A stand-in for the few types of NUnit and of Unity's test runner that the generated tests use,
// so that the tests compile here without either; never shipped.
namespace NUnit.Framework
{
    [System.AttributeUsage(System.AttributeTargets.Method)]
    public sealed class TestAttribute : System.Attribute
    {
    }

    public static class Assert
    {
        public static void That(bool condition, string message)
        {
            if (!condition) throw new System.Exception(message);
        }
    }
}

namespace UnityEngine.TestTools
{
    [System.AttributeUsage(System.AttributeTargets.Method)]
    public sealed class UnityTestAttribute : System.Attribute
    {
    }
}
