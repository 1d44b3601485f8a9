// Helpers shared by the test tree's scripts.
function shout(text: string): string {
  return text.toUpperCase();
}
