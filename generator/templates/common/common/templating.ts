// Helpers every target's scripts share.

/** The elements of a list the generator holds (or a script array) as a script array. */
function listOf<T>(list: HostList<T> | T[] | null | undefined): T[] {
  const out: T[] = [];
  if (list === null || list === undefined) return out;
  const n = Number(list.length) || 0;
  for (let i = 0; i < n; i++) {
    const v = list[i];
    if (v !== undefined && v !== null) out.push(v);
  }
  return out;
}
