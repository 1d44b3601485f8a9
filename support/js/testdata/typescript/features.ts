// Classes, enums, generics, optional chaining, template strings and text beyond ASCII.
enum Colour {
  Red,
  Grün = 5,
  Blue,
}

const enum Size { Small = "s", Large = "l" }

interface Shape<T> {
  name: string;
  meta?: { owner?: { label?: string } };
  value: T;
}

abstract class Base<T> implements Shape<T> {
  static count = 0;
  name: string;
  constructor(public value: T, name = "base") {
    this.name = name;
    Base.count++;
  }
  abstract area(): number;
  describe(prefix: string): string {
    return `${prefix}: ${this.name} — ${this.area().toFixed(2)} (${Colour[Colour.Grün]})`;
  }
}

class Circle extends Base<number> {
  private readonly größe: number;
  constructor(radius: number) {
    super(radius, "circle");
    this.größe = radius * 2;
  }
  area(): number {
    return Math.PI * this.value * this.value;
  }
  get diameter(): number {
    return this.größe;
  }
}

function first<T, K extends keyof T>(items: T[], key: K): T[K] | undefined {
  const head = items[0];
  return head?.[key];
}

function ownerLabel(shape: Shape<unknown>): string {
  return shape.meta?.owner?.label ?? "nobody";
}

const circles: Circle[] = [new Circle(1), new Circle(2.5)];
const widest = first(circles, "diameter");
const label = ownerLabel({ name: "x", value: 1, meta: { owner: { label: "Zoë" } } });
let size: Size = Size.Large;
const greeting = `Grüße, ${label}! ${widest} ${size} 😀 ${circles.map((c) => c.describe("→")).join("; ")}`;
export { greeting, Colour, Circle };
