// The functions of the jq language that are written in jq itself. Each is compiled into a
// program only when the program uses it. Functions answered natively by the schema executor
// (length, keys, to_entries, sort, _match, …) are not here: the compiler calls them by name.
#include "support/jq/jq.h"

namespace support::jq {

// Hands out one block of jq source holding the definitions that the language writes in itself,
// layered on a few simple ones. Short forms forward to longer ones: test with one argument calls
// test with two, which calls the native _match, while gsub adds the flag g and goes through sub,
// then match. Functions that must stop early do so with label and break, inside first and limit;
// isempty and the two-argument any and all are built on first. The call keeps no state and
// computes nothing, so the order and number of calls make no difference.
std::string_view LibraryText() {
  // The raw string lets jq quotes and backslashes stand unescaped; only )jq" ends it. Definitions
  // are told apart by name and number of parameters, and may use one written further down, as
  // isempty uses first(f). Wrapping a key as [f] in sort_by and its kin turns none or several
  // outputs into one array per element. In split($re; flags), "a1b2" cut at digits has match
  // bounds 1, 2, 3, 4, so the list becomes [0,1,2,3,4,4]; _nwise(2) pairs it as [0,1], [2,3],
  // [4,4], and the slices give "a", "b" and an empty tail.
  static constexpr std::string_view kText = R"jq(
def not: if . then false else true end;
def select(f): if f then . else empty end;
def map(f): [.[] | f];
def recurse(f): def r: ., (f | r); r;
def recurse(f; cond): def r: ., (f | select(cond) | r); r;
def recurse: recurse(.[]?);
def recurse_down: recurse;
def map_values(f): .[] |= f;
def del(f): delpaths([path(f)]);
def _assign(paths; $value): reduce path(paths) as $p (.; setpath($p; $value));
def _modify(paths; update): reduce path(paths) as $p (.; label $out | (setpath($p; getpath($p) | update) | ., break $out), delpaths([$p]));
def paths: path(..) | select(length > 0);
def paths(node_filter): . as $dot | paths | select(. as $p | $dot | getpath($p) | node_filter);
def leaf_paths: paths(scalars);
def any: reduce .[] as $x (false; . or $x);
def all: reduce .[] as $x (true; . and $x);
def any(f): reduce (.[] | f) as $x (false; . or $x);
def all(f): reduce (.[] | f) as $x (true; . and $x);
def isempty(g): first((g | false), true);
def any(generator; condition): isempty(first(generator | condition or empty)) | not;
def all(generator; condition): isempty(first(generator | condition and empty));
def first(f): label $out | (f | ., break $out);
def first: .[0];
def last: .[-1];
def last(f): reduce f as $x (null; $x);
def nth($n): .[$n];
def limit($n; f): if $n > 0 then label $out | foreach f as $item (0; . + 1; $item, if . >= $n then break $out else empty end) elif $n == 0 then empty else f end;
def nth($n; f): if $n < 0 then error("Out of bounds negative array index") else last(limit($n + 1; f)) end;
def until(cond; update): def _until: if cond then . else (update | _until) end; _until;
def while(cond; update): def _while: if cond then ., (update | _while) else empty end; _while;
def repeat(f): def _repeat: ., (f | _repeat); _repeat;
def range($x): range(0; $x);
def in(xs): . as $x | xs | has($x);
def isvalid(f): try (f | true) catch false;
def nulls: select(. == null);
def booleans: select(type == "boolean");
def numbers: select(type == "number");
def strings: select(type == "string");
def arrays: select(type == "array");
def objects: select(type == "object");
def iterables: select(type | . == "array" or . == "object");
def scalars: select(type | . != "array" and . != "object");
def finites: select(isinfinite or isnan | not);
def normals: select(isnormal);
def sort_by(f): _sort_by(map([f]));
def group_by(f): _group_by(map([f]));
def unique_by(f): _unique_by(map([f]));
def min_by(f): _min_by(map([f]));
def max_by(f): _max_by(map([f]));
def match(re): match(re; null);
def match(re; mode): _match(re; mode; false) | .[];
def test(re): test(re; null);
def test(re; mode): _match(re; mode; true);
def capture(re): capture(re; null);
def capture(re; mods): match(re; mods) | _capture;
def scan(re): scan(re; null);
def scan(re; $flags): match(re; "g" + $flags) | if (.captures | length > 0) then [.captures | .[] | .string] else .string end;
def _nwise(a; $n): if a | length <= $n then a else a[0:$n], _nwise(a[$n:]; $n) end;
def _nwise($n): _nwise(.; $n);
def splits($re): splits($re; null);
def splits($re; flags): split($re; flags) | .[];
def split($re; flags): . as $s | [match($re; "g" + flags) | (.offset, .offset + .length)] as $ms | [0] + $ms + [$s | length] | _nwise(2) | $s[.[0]:.[1]];
def sub(re; str): sub(re; str; "");
def sub(re; str; $flags): . as $in | [match(re; $flags)] as $ms | if ($ms | length) == 0 then $in else (reduce $ms[] as $edit ({result: "", previous: 0}; $in[.previous:($edit | .offset)] as $gap | ($edit | .captures | map(select(.name != null) | {key: .name, value: .string}) | from_entries) as $cap | .result += $gap + ($cap | str) | .previous = ($edit | .offset + .length)) | .result + $in[.previous:]) end;
def gsub(re; str): sub(re; str; "g");
def gsub(re; str; flags): sub(re; str; flags + "g");
def ascii: [.] | implode;
def todateiso8601: strftime("%Y-%m-%dT%H:%M:%SZ");
def fromdateiso8601: strptime("%Y-%m-%dT%H:%M:%SZ") | mktime;
def todate: todateiso8601;
def fromdate: fromdateiso8601;
def date: todate;
def dateadd(u; n): . + n;
def datesub(u; n): . - n;
def combinations: if length == 0 then [] else .[0][] as $x | (.[1:] | combinations) as $w | [$x] + $w end;
def combinations(n): . as $dot | [range(n)] | map($dot) | combinations;
def walk(f): . as $in | if type == "object" then reduce keys_unsorted[] as $key ({}; . + {($key): ($in[$key] | walk(f))}) | f elif type == "array" then map(walk(f)) | f else f end;
def env: $ENV;
def transpose: if . == [] then [] else . as $in | (map(length) | max) as $max | [range(0; $max) as $j | [range(0; $in | length) as $i | $in[$i][$j]]] end;
def pick(pathexps): . as $top | reduce path(pathexps) as $p (null; setpath($p; $top | getpath($p)));
def add(f): reduce f as $x (null; . + $x);
def tostream: path(def r: (.[]? | r), .; r) as $p | getpath($p) | reduce path(.[]?) as $q ([$p, .]; [$p + $q]);
def fromstream(f): {x: null, e: false} as $init | foreach f as $i ($init; if .e then $init else . end | if $i | length == 2 then setpath(["e"]; $i[0] | length == 0) | setpath(["x"] + $i[0]; $i[1]) else setpath(["e"]; $i[0] | length == 1) end; if .e then .x else empty end);
def truncate_stream(stream): . as $n | null | stream | . as $input | if (.[0] | length) > $n then setpath([0]; .[0][$n:]) else empty end;
def INDEX(stream; idx_expr): reduce stream as $row ({}; .[$row | idx_expr | tostring] |= $row);
def INDEX(idx_expr): INDEX(.[]; idx_expr);
def IN(s): any(s == .; .);
def IN(src; s): any(src == s; .);
)jq";
  // The characters live in a string literal, so the view stays valid for the whole run and no
  // caller needs a copy. Where a definition above stops early, the order matters: limit(2; f)
  // counts 1, emits, counts 2, emits and then breaks, so f is not asked for a third output and may
  // be an endless generator such as repeat. For n of zero f is not run, and a negative n passes
  // all its outputs through.
  return kText;
}

}  // namespace support::jq
