# Reads pairs of integer sequences ("1 2 3|4 5" per line) and prints the diff-match-patch
# runs of each pair as "op:length" items, one line per pair.
import sys
from diff_match_patch import diff_match_patch

dmp = diff_match_patch()
dmp.Diff_Timeout = 100000  # no budget reached, half-match stays on

def text(part):
    return "".join(chr(0x4E00 + int(x)) for x in part.split())

for line in sys.stdin:
    line = line.rstrip("\n")
    a, b = line.split("|")
    diffs = dmp.diff_main(text(a), text(b), False)
    print(" ".join("%d:%d" % (op, len(t)) for op, t in diffs))
