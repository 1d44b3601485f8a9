// Runs the package's usage examples (Examples.cs) when the scene that holds this component
// starts: on the main thread, where the package's requests complete.
public class ExampleRunner : UnityEngine.MonoBehaviour
{
    private async void Start()
    {
        await Examples.RunAll();
    }
}
