// Rules that fill memory outside the engine's collected heap, each in its own way.
function fill(id, run) {
  registerRule({
    id: function () { return id; },
    category: function () { return "style"; },
    description: function () { return "fills memory"; },
    summary: function () { return "fills memory"; },
    run: run
  });
}
fill("custom-typed-arrays", function () {
  var keep = [];
  for (;;) keep.push(new Float64Array(1 << 17).fill(1.5));
});
fill("custom-wasm-memory", function () {
  var memory = new WebAssembly.Memory({ initial: 1 });
  for (;;) {
    memory.grow(16);
    new Uint8Array(memory.buffer).fill(7);
  }
});
fill("custom-strings", function () {
  var keep = [];
  for (var i = 0;; i++) keep.push("x".repeat(1 << 16) + i);
});
