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

/** How one field of a form body is written when its style is not the plain form style. */
interface FormFieldStyle {
  /** The field's name on the wire. */
  name: string;
  /** "deepObject", "spaceDelimited" or "pipeDelimited". */
  style: string;
  explode: boolean;
}

/**
 * The fields of a form body's type (a class) that its encoding gives a delimited or deepObject
 * style, from their form annotations, in field order.
 */
function formStyledFields(t: TypeDef | null | undefined): FormFieldStyle[] {
  const out: FormFieldStyle[] = [];
  if (!t) return out;
  for (const f of listOf((t as any).Fields as HostList<any>)) {
    for (const a of listOf(f && f.Annotations ? (f.Annotations as HostList<any>) : null)) {
      let style = "";
      try {
        style = a.Style === undefined || a.Explode === undefined ? "" : String(a.Style);
      } catch (_) {
        style = "";
      }
      if (style !== "deepObject" && style !== "spaceDelimited" && style !== "pipeDelimited") continue;
      out.push({ name: String(a.Name), style, explode: a.Explode === true });
      break;
    }
  }
  return out;
}
