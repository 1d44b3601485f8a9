/*
 * Applies the hunks of a one-file patch to a text, looking for each hunk near its stated line and
 * recording a conflict where it does not fit. patchApply parses and checks the patch; an
 * applySession then splits the content into lines and takes the hunks in order, with a cursor that
 * only moves forward and an output that grows with it. Hunks that do not fit leave their source
 * lines in the output. At the end the output is joined, given conflict markers in merge mode, or
 * dropped in favour of the unchanged content in direct mode.
 */
#include "gitdiff/apply.h"

#include <algorithm>
#include <limits>

namespace gitdiff {

const support::Error ErrPatchConflict = support::New("patch conflict");

namespace {

using support::Errorf;
using i64 = std::int64_t;

// One line of content, or of a fragment of a hunk. The text points into the content or the
// hunks being applied, which outlive the session, so that lines are never copied.
struct fileLine {
  std::string_view text;
  bool hasNewline = false;
  // The empty remainder after the content's final line break (or, in a fragment, the hunk line
  // that stands for it), not a real line.
  bool eofMarker = false;
};

using lines = std::vector<fileLine>;

// A hunk that found no place. Its ours lines are in the output too, starting at offset, until
// renderMergeContent replaces them with the marked block.
struct applyConflict {
  size_t offset = 0;  // index in the output where the conflict's region begins
  lines ours;
  lines theirs;
};

// "a\nb\n" gives a, b and an end marker; "a\nb" gives a and b, the latter without a newline, and
// no marker; empty content gives no lines at all.
lines splitFileLines(std::string_view content) {
  lines out;
  out.reserve(static_cast<size_t>(std::count(content.begin(), content.end(), '\n')) + 2);
  size_t start = 0;
  while (start < content.size()) {
    size_t nl = content.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(fileLine{content.substr(start), false, false});
      break;
    }
    out.push_back(fileLine{content.substr(start, nl - start), true, false});
    start = nl + 1;
  }
  if (!content.empty() && content.back() == '\n') out.push_back(fileLine{{}, true, true});
  return out;
}

std::string joinFileLines(const lines& ls) {
  size_t size = 0;
  for (const fileLine& l : ls) size += l.text.size() + 1;
  std::string out;
  out.reserve(size);
  for (const fileLine& l : ls) {
    // The marker has hasNewline set, so writing it would add a line break that the content never
    // had.
    if (l.eofMarker) continue;
    out += l.text;
    if (l.hasNewline) out += '\n';
  }
  return out;
}

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Each run of white characters becomes one space and the ends are trimmed: "  a \t b " becomes "a
// b".
std::string normalizeWhitespace(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsWhite(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !IsWhite(s[i])) ++i;
    if (i > start) {
      if (!out.empty()) out += ' ';
      out.append(s.substr(start, i - start));
    }
  }
  return out;
}

// Pre-image: the ' ' and '-' lines, with their old end flags.
lines preImage(const patchHunk& h, size_t first, size_t last) {
  lines out;
  for (size_t i = first; i < last; ++i) {
    const patchLine& l = h.lines[i];
    if (l.kind != '+') out.push_back(fileLine{l.text, l.hasNewline, l.oldEOF});
  }
  return out;
}

// Post-image: the ' ' and '+' lines. They are written out, so each is a real line: a blank line
// that ends a hunk is text the diff adds (git never writes a line for the end of a file), and
// taking it for the end of the content would drop it.
lines postImage(const patchHunk& h) {
  lines out;
  for (const patchLine& l : h.lines) {
    if (l.kind != '-') out.push_back(fileLine{l.text, l.hasNewline, false});
  }
  return out;
}

// The state of one run over one content. cursor_ is the index of the first source line not yet
// dealt with: those before it have been copied, replaced or deleted in output_, and no hunk may
// match before it, so hunks must come in file order. consumed_ is sized from source_, so source_
// has to be declared first.
class applySession {
 public:
  applySession(const applyOptions& options, std::string_view content)
      : options_(options), source_(splitFileLines(content)), consumed_(source_.size(), false) {
    n_ = static_cast<i64>(source_.size());
    output_.reserve(source_.size() + 16);
    // n_ counts the end marker and e_ leaves it out: "a\nb\n" gives n_ = 3 and e_ = 2, "a\nb"
    // gives 2 for both.
    e_ = !source_.empty() && source_.back().eofMarker ? n_ - 1 : n_;
  }

  void apply(const std::vector<patchHunk>& hunks) {
    for (const patchHunk& h : hunks) {
      if (!findPosAndApply(h)) appendConflictingHunk(h);
    }
    copyTo(n_);
  }

  const lines& output() const { return output_; }
  const std::vector<applyConflict>& conflicts() const { return conflicts_; }

 private:
  // Fragments are matched in one of two readings. Read as real lines (`real`), every hunk line is
  // a line of the file and the content's end marker matches nothing: that is what a diff written
  // by git means. Read with end flags, a flagged blank line that closes a hunk may instead stand
  // for the empty remainder after the content's final line break and match its end marker.
  bool lineMatches(const fileLine& src, const fileLine& frag, bool real) const {
    if (src.hasNewline != frag.hasNewline) return false;
    if (real) {
      if (src.eofMarker) return false;
    } else if (src.eofMarker != frag.eofMarker) {
      // The flags differ, so one side stands for the end of the content and the other for a line;
      // they can agree only if both are blank.
      return src.text.empty() && frag.text.empty();
    }
    if (src.text == frag.text) return true;
    return options_.IgnoreWhitespace && normalizeWhitespace(src.text) == normalizeWhitespace(frag.text);
  }

  bool matchFragment(const lines& frag, i64 start, bool real) const {
    if (frag.empty()) return true;
    // The length is compared with n_ - start instead of being added to start, which could overflow
    // for a huge line number from the patch.
    if (start < 0 || start > n_ || static_cast<i64>(frag.size()) > n_ - start) return false;
    for (size_t i = 0; i < frag.size(); ++i) {
      if (!lineMatches(source_[static_cast<size_t>(start) + i], frag[i], real)) return false;
    }
    return true;
  }

  bool endsAtEOF(const lines& frag, bool real) const { return !real && !frag.empty() && frag.back().eofMarker; }

  bool matchFragmentAt(const lines& frag, i64 start, bool matchBeginning, bool matchEnd, bool real) const {
    if (matchBeginning ? start != 0 : start < 0) return false;
    const i64 len = static_cast<i64>(frag.size());
    // An empty fragment, as from a hunk that only adds lines, has no text to compare, so the
    // position alone decides: exactly e_ when tied to the end, otherwise anywhere up to e_.
    if (frag.empty()) return matchEnd ? start == e_ : start <= e_;
    if (start > n_ || len > n_ - start) return false;
    if (matchEnd && start + len != (endsAtEOF(frag, real) ? n_ : e_)) return false;
    // Text first: a mismatch usually shows on the first line.
    if (!matchFragment(frag, start, real)) return false;
    if (!options_.AllowOverlap) {
      for (i64 i = start; i < start + len; ++i) {
        if (consumed_[static_cast<size_t>(i)]) return false;
      }
    }
    return true;
  }

  // Tries C, C-1, C+1, C-2, C+2 ... and returns the first start that fits, or -1.
  i64 findPosForFragment(const lines& frag, i64 expected, bool matchBeginning, bool matchEnd, bool real) const {
    const i64 limit = endsAtEOF(frag, real) ? n_ : e_;
    i64 last = limit - static_cast<i64>(frag.size());
    if (last < 0) last = limit;
    i64 c = matchBeginning ? 0 : matchEnd ? last : expected;
    // Limited to last first and to cursor_ second, so that the cursor wins when the two cross; a
    // start before it would match lines already passed.
    c = std::max(std::min(c, last), cursor_);
    for (i64 i = 0;; ++i) {
      // With c = 4, cursor_ = 2 and last = 6 the starts tried are 4, 3, 5, 2, 6; at i = 3 both
      // sides are out of range and the search ends.
      bool below = c - i < cursor_;
      bool beyond = c + i > last;
      if (below && beyond) return -1;
      if (!below && matchFragmentAt(frag, c - i, matchBeginning, matchEnd, real)) return c - i;
      if (i > 0 && matchFragmentAt(frag, c + i, matchBeginning, matchEnd, real)) return c + i;
    }
  }

  // The real-line reading is tried first, so that a blank last line of a hunk written by git is
  // never taken for the end of the content when both readings fit.
  i64 findPosForFragment(const lines& frag, i64 expected, bool matchBeginning, bool matchEnd) const {
    i64 at = findPosForFragment(frag, expected, matchBeginning, matchEnd, true);
    return at >= 0 ? at : findPosForFragment(frag, expected, matchBeginning, matchEnd, false);
  }

  // Loosens its demands step by step: first all context, tied to the beginning or end where the
  // hunk calls for it, then untied, then with context lines dropped. False means that nothing was
  // written and the cursor has not moved, so apply can record the conflict from the same state.
  bool findPosAndApply(const patchHunk& h) {
    const size_t n = h.lines.size();
    // Line numbers in a hunk header count from 1, but with an old count of 0 the number names the
    // line after which to insert: -3,2 gives index 2 and -3,0 gives index 3.
    i64 expected = h.oldCount == 0 ? h.oldStart : h.oldStart - 1;
    expected = std::max(expected, cursor_);

    // A hunk whose result is already in place is not applied a second time.
    if (h.newCount >= h.oldCount && expected <= n_ && matchFragment(postImage(h), expected, true)) {
      // A shrinking hunk skips this test, since its result can match untouched content: removing b
      // from a, b leaves a, which matches the start of a, b. A hunk that returns here is recorded
      // as a conflict.
      return false;
    }

    bool matchBeginning = h.oldStart == 0 || h.oldStart == 1;
    size_t leading = 0;
    size_t trailing = 0;
    auto changed = [&](const patchLine& l) { return l.kind == '+' || l.kind == '-'; };
    auto firstChange = std::find_if(h.lines.begin(), h.lines.end(), changed);
    if (firstChange == h.lines.end()) {
      leading = trailing = n;
    } else {
      for (auto it = h.lines.begin(); it != firstChange; ++it) leading += it->kind == ' ' ? 1 : 0;
      auto lastChange = std::find_if(h.lines.rbegin(), h.lines.rend(), changed);
      for (auto it = h.lines.rbegin(); it != lastChange; ++it) trailing += it->kind == ' ' ? 1 : 0;
    }
    // A hunk normally ends in context, so none after the last change means that the change reached
    // the end of the file.
    bool matchEnd = trailing == 0;

    size_t first = 0;
    size_t last = n;
    const auto minContext = static_cast<std::uint64_t>(std::max<i64>(options_.MinContext, 0));
    for (;;) {
      lines pre = preImage(h, first, last);
      i64 at = findPosForFragment(pre, expected, matchBeginning, matchEnd);
      if (at >= 0) {
        applyHunk(h, first, last, at, pre.size());
        return true;
      }
      // With MinContext 1 and 3 context lines on each side, the sizes tried are 3, 2 and 1, and
      // then this returns. When MinContext is not set, normalize makes it the largest value, so
      // this returns after the first round.
      if (minContext >= leading && minContext >= trailing) return false;
      if (matchBeginning || matchEnd) {
        matchBeginning = matchEnd = false;
        continue;
      }
      bool progressed = false;
      // The longer side gives up a line. When both are equal, dropping the leading one makes the
      // trailing side longer, so the next test drops one there too: 3 and 3 become 2 and 2, while
      // 3 and 1 become 2 and 1.
      if (leading >= trailing && first < last) {
        ++first;
        --leading;
        expected = std::max(expected - 1, cursor_);
        progressed = true;
      }
      if (trailing > leading && first < last) {
        --last;
        --trailing;
        progressed = true;
      }
      if (!progressed) return false;  // nothing left to drop
    }
  }

  void copyTo(i64 end) {
    for (; cursor_ < end; ++cursor_) output_.push_back(source_[static_cast<size_t>(cursor_)]);
  }

  void applyHunk(const patchHunk& h, size_t first, size_t last, i64 at, size_t preLength) {
    copyTo(at);
    for (size_t i = first; i < last; ++i) {
      const patchLine& l = h.lines[i];
      if (l.kind == ' ') {
        // The end flag comes from the source line matched here, so that a marker stays a marker
        // and is not joined as an extra blank line. The text comes from the hunk, so under
        // IgnoreWhitespace the patch's spacing is what gets written.
        bool eof = cursor_ < n_ ? source_[static_cast<size_t>(cursor_)].eofMarker : l.newEOF;
        output_.push_back(fileLine{l.text, l.hasNewline, eof});
        ++cursor_;
      } else if (l.kind == '+') {
        output_.push_back(fileLine{l.text, l.hasNewline, false});
      } else {
        ++cursor_;
      }
    }
    if (!options_.AllowOverlap) {
      for (size_t i = 0; i < preLength; ++i) consumed_[static_cast<size_t>(at) + i] = true;
    }
  }

  void appendConflictingHunk(const patchHunk& h) {
    i64 begin = h.oldStart > std::numeric_limits<i64>::min() ? h.oldStart - 1 : h.oldStart;
    begin = std::min(std::max(begin, cursor_), n_);
    // An old count that runs past the content is cut at its end: with n_ = 11, begin = 9 and
    // oldCount = 4 the region is 9 up to 11. A negative count gives an empty region.
    i64 end = h.oldCount > n_ - begin ? n_ : begin + std::max<i64>(h.oldCount, 0);
    copyTo(begin);
    applyConflict c;
    // Read after the lines before the region are copied and before the region itself is, so it is
    // the index of the first ours line.
    c.offset = output_.size();
    c.ours.assign(source_.begin() + begin, source_.begin() + end);
    c.theirs = postImage(h);
    conflicts_.push_back(std::move(c));
    copyTo(end);
  }

  const applyOptions& options_;
  lines source_;
  std::vector<bool> consumed_;
  lines output_;
  i64 n_ = 0;
  i64 e_ = 0;
  i64 cursor_ = 0;
  std::vector<applyConflict> conflicts_;
};

std::string renderMergeContent(const lines& output, const std::vector<applyConflict>& conflicts,
                               const conflictLabels& labels) {
  // The merged lines only view these two strings, so both must live until joinFileLines has copied
  // them.
  const std::string open = "<<<<<<< " + labels.Current;
  const std::string close = ">>>>>>> " + labels.Incoming;
  lines merged = output;
  // Each replacement changes the length of merged, so going from the last conflict to the first
  // keeps the offsets of the earlier ones right.
  for (auto it = conflicts.rbegin(); it != conflicts.rend(); ++it) {
    if (it->offset > merged.size()) continue;
    size_t end = std::min(merged.size(), it->offset + it->ours.size());
    lines block;
    block.push_back(fileLine{open, true, false});
    block.insert(block.end(), it->ours.begin(), it->ours.end());
    // A last line without a line break would otherwise run into the marker after it. With no lines
    // on this side, back is the marker line itself, which already has one.
    block.back().hasNewline = true;
    block.push_back(fileLine{"=======", true, false});
    block.insert(block.end(), it->theirs.begin(), it->theirs.end());
    block.back().hasNewline = true;
    block.push_back(fileLine{close, true, false});
    merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(it->offset),
                 merged.begin() + static_cast<std::ptrdiff_t>(end));
    merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(it->offset), block.begin(), block.end());
  }
  return joinFileLines(merged);
}

bool IsWhitespaceOnlyPrefix(std::string_view patch, std::string_view prefix) {
  size_t i = 0;
  while (i < patch.size() && IsWhite(patch[i])) ++i;
  return patch.substr(i, prefix.size()) == prefix;
}

}  // namespace

void applyOptions::normalize() {
  if (Mode != applyModeMerge) Mode = applyModeDirect;
  if (!MinContextSet) MinContext = std::numeric_limits<i64>::max();
  if (Mode == applyModeMerge) {
    if (ConflictLabels.Current.empty()) ConflictLabels.Current = "Current";
    if (ConflictLabels.Incoming.empty()) ConflictLabels.Incoming = "Incoming patch";
  }
}

std::string applyError::Message() const {
  auto counted = [](int n, std::string_view what) {
    return n == 1 ? support::Sprintf("patch %s in 1 hunk", what) : support::Sprintf("patch %s in %d hunks", what, n);
  };
  // The conflict counts come first, so a miss is reported only when both are 0, as in "patch miss
  // in 3 hunks".
  if (MergeConflicts > 0) return counted(MergeConflicts, "conflict");
  if (ConflictingHunks > 0) return counted(ConflictingHunks, "conflict");
  return counted(DirectMisses, "miss");
}

bool applyError::Is(const support::Error& target) const { return target.SameAs(ErrPatchConflict); }

patchHunk patchHunkFromHunk(const hunk& h) {
  patchHunk out{h.StartLineNumberOld, h.CountOld, h.StartLineNumberNew, h.CountNew, {}};
  out.lines.reserve(h.Lines.size());
  for (const hunkLine& l : h.Lines) out.lines.push_back(patchLine{l.Kind, l.Text, l.HasNewline, l.OldEOF, l.NewEOF});
  return out;
}

patchApply::patchApply(applyOptions options) : options_(std::move(options)) { options_.normalize(); }

support::Result<std::vector<patchHunk>> patchApply::validateAndParsePatch(std::string_view patch) const {
  std::string text;
  // A patch of bare hunks gets a made-up file header in front so that parse sees a file diff. A
  // patch that already has one, even after blank lines, is left alone.
  if (!IsWhitespaceOnlyPrefix(patch, "diff --git ")) text = "diff --git a/__patch__ b/__patch__\n";
  text.append(patch);
  parseResult parsed = parse(text);
  if (!parsed.Errors.empty()) return std::unexpected(Errorf("unsupported patch syntax: %w", parsed.Errors.front()));
  if (parsed.Files.size() != 1) {
    return std::unexpected(Errorf("expected exactly 1 file diff, found %d", parsed.Files.size()));
  }
  const fileDiff& f = parsed.Files.front();
  bool effective = false;
  for (const hunk& h : f.Hunks) {
    for (const contentChange& c : h.ChangeList) effective = effective || !c.Type.empty();
  }
  // The first failed check gives the message, so the order matters: a binary patch or a mode
  // change without hunks is named as such and not as a patch with no hunks.
  const struct {
    bool failed;
    std::string_view message;
  } checks[] = {
      {f.IsBinary, "binary patches are not supported"},
      {!f.NewMode.empty(), "file mode changes are not supported"},
      {f.Type == fileDiffTypeDelete, "patches may only modify existing files"},
      {f.Hunks.empty(), "patch contains no hunks"},
      {!f.RenameFrom.empty() || !f.RenameTo.empty() || !f.CopyFrom.empty() || !f.CopyTo.empty(),
       "unsupported patch syntax: copy and rename headers are not supported"},
      {!effective, "patch contains no effective changes"},
  };
  for (const auto& check : checks) {
    if (check.failed) return std::unexpected(support::New(std::string(check.message)));
  }
  std::vector<patchHunk> hunks;
  hunks.reserve(f.Hunks.size());
  for (const hunk& h : f.Hunks) hunks.push_back(patchHunkFromHunk(h));
  return hunks;
}

// In merge mode the hunks that fit are kept even when others conflict, and the error comes along
// with the merged text. In direct mode one miss drops everything: if 1 of 3 hunks finds no place,
// the content is returned unchanged with the error.
ApplyResult patchApply::applyValidatedPatch(std::string_view content, const std::vector<patchHunk>& hunks) const {
  applySession session(options_, content);
  session.apply(hunks);
  const auto& conflicts = session.conflicts();
  if (conflicts.empty()) return {joinFileLines(session.output()), {}};
  const int count = static_cast<int>(conflicts.size());
  if (options_.Mode == applyModeMerge) {
    return {renderMergeContent(session.output(), conflicts, options_.ConflictLabels),
            support::Typed(applyError{0, count, count})};
  }
  return {std::string(content), support::Typed(applyError{count, 0, 0})};
}

ApplyResult patchApply::applyFileWithResult(std::string_view content, std::string_view patch) const {
  auto hunks = validateAndParsePatch(patch);
  // A patch that fails validation gives empty text, unlike a miss in direct mode, which gives back
  // the content.
  if (!hunks) return {{}, hunks.error()};
  return applyValidatedPatch(content, *hunks);
}

ApplyResult ApplyFileWithConflicts(std::string_view content, std::string_view patch) {
  applyOptions options;
  options.Mode = applyModeMerge;
  options.ConflictLabels = {"Current", "Incoming patch"};
  return patchApply(std::move(options)).applyFileWithResult(content, patch);
}

// The constructor normalizes the options, so a Mode that is not merge runs as direct.
ApplyResult applyFileWithOptions(std::string_view content, std::string_view patch, applyOptions options) {
  return patchApply(std::move(options)).applyFileWithResult(content, patch);
}

}  // namespace gitdiff
