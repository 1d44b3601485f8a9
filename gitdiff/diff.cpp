#include "gitdiff/diff.h"

#include <charconv>
#include <limits>
#include <optional>

namespace gitdiff {

const support::Error ErrUnhandledSyntax = support::New("unhandled git diff syntax");

namespace {

using support::Errorf;

enum class parseState { stateHeader, stateHunk, stateBinary };

bool HasPrefix(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !IsSpace(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::vector<std::string_view> SplitSingleSpace(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(' ', start);
    if (pos == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

// A decimal integer with an optional sign, all of `s`; errors on anything else or on overflow.
template <class Int>
bool ParseDecimal(std::string_view s, Int& out, bool& overflow) {
  overflow = false;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec == std::errc::result_out_of_range) {
    overflow = true;
    return false;
  }
  return ec == std::errc() && ptr == s.data() + s.size();
}

int parsePercentValue(std::string_view s) {
  if (!s.empty() && s.back() == '%') s.remove_suffix(1);
  int v = 0;
  bool overflow = false;
  return ParseDecimal(s, v, overflow) ? v : 0;
}

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

// The end of a C-quoted text that starts at `text[0]` (a '"'): the index of its closing quote,
// npos when it has none.
size_t QuotedEnd(std::string_view text) {
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return i;
  }
  return std::string_view::npos;
}

// A path as git quotes it when it holds a quote, a backslash, a control character or (with
// core.quotePath, the default) a byte above 0x7f: the text between the quotes with its C
// escapes decoded (\a \b \t \n \v \f \r \" \\ and three octal digits for any byte).
// `inner` is what stands between the quotes; nullopt for an escape git never writes.
std::optional<std::string> DecodeQuotedPath(std::string_view inner) {
  std::string out;
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= inner.size()) return std::nullopt;
    switch (const char e = inner[i]) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'v': out += '\v'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      default: {
        if (e < '0' || e > '3' || i + 2 >= inner.size()) return std::nullopt;
        int v = 0;
        for (int k = 0; k < 3; ++k) {
          const char d = inner[i + static_cast<size_t>(k)];
          if (d < '0' || d > '7') return std::nullopt;
          v = v * 8 + (d - '0');
        }
        out += static_cast<char>(v);
        i += 2;
      }
    }
  }
  return out;
}

// A header value (a path after "rename from " and the like): decoded when git quoted it.
std::string HeaderPathValue(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"') {
    const size_t end = QuotedEnd(value);
    if (end != std::string_view::npos)
      if (auto decoded = DecodeQuotedPath(value.substr(1, end - 1))) return *decoded;
  }
  return std::string(value);
}

// The token of a "--- " or "+++ " line after its prefix.
std::string_view firstFileHeaderToken(std::string_view rest) {
  if (!rest.empty() && rest.front() == '"') {
    if (size_t end = QuotedEnd(rest); end != std::string_view::npos) return rest.substr(0, end + 1);
    size_t b = rest.find_first_not_of('"');
    if (b == std::string_view::npos) return {};
    size_t e = rest.find_last_not_of('"');
    return rest.substr(b, e - b + 1);
  }
  // git ends a name that holds a space with a tab, so that the name can be told from a timestamp.
  size_t tab = rest.find('\t');
  if (tab != std::string_view::npos && tab > 0 && !IsSpace(rest.front()) &&
      rest.substr(0, tab).find(' ') != std::string_view::npos) {
    return rest.substr(0, tab);
  }
  std::vector<std::string_view> fields = Fields(rest);
  return fields.empty() ? rest : fields.front();
}

std::string parseFileHeaderPath(std::string_view rest) {
  std::string_view token = firstFileHeaderToken(rest);
  std::string decoded;
  if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
    if (auto d = DecodeQuotedPath(token.substr(1, token.size() - 2))) decoded = std::move(*d);
    else decoded = std::string(token.substr(1, token.size() - 2));
    token = decoded;
  }
  if (token == "/dev/null") return {};
  if (HasPrefix(token, "a/") || HasPrefix(token, "b/")) token.remove_prefix(2);
  return std::string(token);
}

// One path of a "diff --git" line at the start of `r`: a quoted one decoded, else the text up
// to the next space (or the end). Advances `r` past it; false when it is malformed.
bool TakeDiffPath(std::string_view& r, std::string& out) {
  if (!r.empty() && r.front() == '"') {
    const size_t end = QuotedEnd(r);
    if (end == std::string_view::npos) return false;
    auto decoded = DecodeQuotedPath(r.substr(1, end - 1));
    if (!decoded) return false;
    out = std::move(*decoded);
    r.remove_prefix(end + 1);
    return true;
  }
  const size_t space = r.find(' ');
  out = std::string(r.substr(0, space));
  r.remove_prefix(space == std::string_view::npos ? r.size() : space);
  return true;
}

// Paths of a "diff " line. False when the line has none of the shapes git writes.
bool parseDiffLine(std::string_view line, std::string& from, std::string& to) {
  constexpr size_t kSkip = 11;  // "diff --git "
  if (line.size() < kSkip) return false;
  std::string_view r = line.substr(kSkip);
  if (r.find('"') == std::string_view::npos) {
    std::vector<std::string_view> f = SplitSingleSpace(r);
    if (f.size() > 2) {
      // git writes a path with spaces unquoted, as "a/P b/P": take the split whose halves agree.
      for (size_t i = r.find(' '); i != std::string_view::npos; i = r.find(' ', i + 1)) {
        std::string_view left = r.substr(0, i);
        std::string_view right = r.substr(i + 1);
        if (left.size() >= 2 && right.size() >= 2 && left.substr(2) == right.substr(2)) {
          from = to = std::string(left.substr(2));
          return true;
        }
      }
    }
    if (f.size() < 2 || f[0].size() < 2 || f[1].size() < 2) return false;
    from = std::string(f[0].substr(2));
    to = std::string(f[1].substr(2));
    return true;
  }
  // One side or both quoted: each taken whole and decoded, then its "a/" or "b/" dropped.
  std::string a, b;
  if (!TakeDiffPath(r, a) || r.empty() || r.front() != ' ') return false;
  r.remove_prefix(1);
  if (!TakeDiffPath(r, b) || !r.empty()) return false;
  if (a.size() < 2 || b.size() < 2) return false;
  from = a.substr(2);
  to = b.substr(2);
  return true;
}

class parser {
 public:
  parseResult Finish() {
    finalizeCurrentHunk();
    return parseResult{std::move(files_), std::move(errs_)};
  }

  void VisitLine(std::string_view line, bool hasNewline) {
    if (tryVisitHeader(line)) return;
    if (tryVisitBinary(line)) return;
    if (tryVisitHunkHeader(line)) return;
    visitHunkLine(line, hasNewline);
  }

 private:
  fileDiff* current() { return files_.empty() ? nullptr : &files_.back(); }
  hunk* currentHunk() {
    fileDiff* f = current();
    return f == nullptr || f->Hunks.empty() ? nullptr : &f->Hunks.back();
  }
  void fail(support::Error err) { errs_.push_back(std::move(err)); }

  bool tryVisitHeader(std::string_view line) {
    if (HasPrefix(line, "diff ")) {
      finalizeCurrentHunk();
      fileDiff f;
      if (!parseDiffLine(line, f.FromFile, f.ToFile)) {
        // The file is still opened so that its header lines do not land on the previous file.
        fail(Errorf("%w: %s", ErrUnhandledSyntax, line));
      }
      files_.push_back(std::move(f));
      state_ = parseState::stateHeader;
      return true;
    }
    if (state_ == parseState::stateHeader && line.empty()) return true;
    if (files_.empty()) {
      fail(Errorf("%w: %s", ErrUnhandledSyntax, line));
      return true;
    }
    if (state_ != parseState::stateHeader) return false;
    fileDiff& f = files_.back();
    auto rest = [&](std::string_view prefix) { return std::string(line.substr(prefix.size())); };
    if (HasPrefix(line, "--- ")) {
      f.oldFileHeaderPath = parseFileHeaderPath(line.substr(4));
    } else if (HasPrefix(line, "+++ ")) {
      f.newFileHeaderPath = parseFileHeaderPath(line.substr(4));
    } else if (HasPrefix(line, "index ")) {
      parseIndexHeader(f, line.substr(6));
    } else if (HasPrefix(line, "similarity index ")) {
      f.SimilarityIndex = parsePercentValue(line.substr(17));
    } else if (HasPrefix(line, "dissimilarity index ")) {
      f.DissimilarityIndex = parsePercentValue(line.substr(20));
    } else if (HasPrefix(line, "copy from ")) {
      f.CopyFrom = HeaderPathValue(rest("copy from "));
      f.Type = fileDiffTypeModify;
    } else if (HasPrefix(line, "copy to ")) {
      f.CopyTo = HeaderPathValue(rest("copy to "));
      f.Type = fileDiffTypeModify;
    } else if (HasPrefix(line, "rename from ")) {
      f.RenameFrom = HeaderPathValue(rest("rename from "));
      f.Type = fileDiffTypeModify;
    } else if (HasPrefix(line, "rename to ")) {
      f.RenameTo = HeaderPathValue(rest("rename to "));
      f.Type = fileDiffTypeModify;
    } else if (visitFileModeHeader(f, line)) {
      // "new file mode ", "new mode ", "deleted file mode ", "old mode "
    } else if (HasPrefix(line, "GIT binary patch")) {
      f.IsBinary = true;
      f.Type = fileDiffTypeModify;
      state_ = parseState::stateBinary;
    } else if (HasPrefix(ToLowerAscii(line.substr(0, 13)), "binary files ")) {
      // "Binary files a/x and b/x differ": git had no patch data to give.
    } else if (HasPrefix(line, "similarity")) {
      // other similarity lines carry nothing the model keeps
    } else {
      return false;
    }
    return true;
  }

  static bool visitFileModeHeader(fileDiff& f, std::string_view line) {
    static constexpr struct {
      std::string_view prefix;
      bool isNew;
      std::string_view type;
    } kModeHeaders[] = {
        {"new file mode ", true, fileDiffTypeModify},
        {"new mode ", true, fileDiffTypeModify},
        {"deleted file mode ", false, fileDiffTypeDelete},
        {"old mode ", false, fileDiffTypeModify},
    };
    for (const auto& h : kModeHeaders) {
      if (!HasPrefix(line, h.prefix)) continue;
      (h.isNew ? f.NewMode : f.OldMode) = std::string(line.substr(h.prefix.size()));
      f.Type = std::string(h.type);
      return true;
    }
    return false;
  }

  static void parseIndexHeader(fileDiff& f, std::string_view rest) {
    std::vector<std::string_view> fields = Fields(rest);
    if (fields.empty()) return;
    size_t dots = fields[0].find("..");
    if (dots != std::string_view::npos) {
      f.IndexOld = std::string(fields[0].substr(0, dots));
      f.IndexNew = std::string(fields[0].substr(dots + 2));
    }
    if (fields.size() > 1) f.IndexMode = std::string(fields[1]);
  }

  bool tryVisitBinary(std::string_view line) {
    if (state_ != parseState::stateBinary) return false;
    fileDiff& f = files_.back();
    bool delta = HasPrefix(line, "delta ");
    if (delta || HasPrefix(line, "literal ")) {
      f.Type = fileDiffTypeModify;
      std::vector<std::string_view> fields = SplitSingleSpace(line);
      int count = 0;
      bool overflow = false;
      if (fields.size() >= 2 && ParseDecimal(fields[1], count, overflow)) {
        f.BinaryPatch.push_back(binaryPatch{delta ? "delta" : "literal", count, {}});
      }
      return true;
    }
    if (!f.BinaryPatch.empty()) f.BinaryPatch.back().Content.append(line);
    return true;
  }

  // Matches "@@ -<start>[,<count>] +<start>[,<count>] @@"; text after the closing "@@" is free.
  struct hunkHeaderFields {
    std::string_view startOld, countOld, startNew, countNew;
  };
  static bool matchHunkHeader(std::string_view line, hunkHeaderFields& out) {
    size_t i = 0;
    auto lit = [&](std::string_view s) {
      if (line.substr(i, s.size()) != s) return false;
      i += s.size();
      return true;
    };
    auto digits = [&]() {
      size_t start = i;
      while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
      return line.substr(start, i - start);
    };
    auto side = [&](std::string_view& start, std::string_view& count) {
      start = digits();
      if (start.empty()) return false;
      if (i < line.size() && line[i] == ',') ++i;
      count = digits();
      return true;
    };
    return lit("@@ -") && side(out.startOld, out.countOld) && lit(" +") && side(out.startNew, out.countNew) &&
           lit(" @@");
  }

  bool tryVisitHunkHeader(std::string_view line) {
    if (!HasPrefix(line, "@@") || files_.empty() || state_ == parseState::stateBinary) return false;
    finalizeCurrentHunk();
    const size_t errors = errs_.size();
    files_.back().Hunks.push_back(newHunk(line));
    hunkHasTypedChange_ = false;
    tally_ = {};
    tally_.open = errs_.size() == errors;  // a header that did not read says nothing to count against
    tally_.errorsAtStart = errs_.size();
    tally_.header = std::string(line);
    state_ = parseState::stateHunk;
    return true;
  }

  hunk newHunk(std::string_view line) {
    hunk h;
    hunkHeaderFields m;
    if (!matchHunkHeader(line, m)) {
      fail(Errorf("invalid hunk header: %q", line));
      return h;
    }
    auto start = [&](std::string_view digits, std::string_view side, std::int64_t& out) {
      bool overflow = false;
      if (ParseDecimal(digits, out, overflow)) return true;
      fail(Errorf("failed to parse start line number %s: %w", side,
                  support::New(support::Sprintf("parsing %q: value out of range", digits))));
      return false;
    };
    auto count = [](std::string_view digits) {
      std::int64_t v = 0;
      bool overflow = false;
      return ParseDecimal(digits, v, overflow) ? v : 1;
    };
    bool oldOk = start(m.startOld, "old", h.StartLineNumberOld);
    bool newOk = start(m.startNew, "new", h.StartLineNumberNew);
    if (!oldOk || !newOk) return hunk{};
    h.CountOld = count(m.countOld);
    h.CountNew = count(m.countNew);
    return h;
  }

  void visitHunkLine(std::string_view line, bool hasNewline) {
    hunk* h = currentHunk();
    if (h == nullptr) {
      fail(Errorf("%w: %s", ErrUnhandledSyntax, line));
      return;
    }
    if (HasPrefix(line, "~")) {
      if (!hunkHasTypedChange_) {
        // Word-diff output opens a hunk with the unchanged line before the change.
        h->StartLineNumberOld = SaturatingAdd(h->StartLineNumberOld, 1);
        h->StartLineNumberNew = SaturatingAdd(h->StartLineNumberNew, 1);
        h->CountOld = SaturatingAdd(h->CountOld, -1);
        h->CountNew = SaturatingAdd(h->CountNew, -1);
        h->ChangeList.clear();
      }
    }
    constexpr std::string_view kNoNewline = "\\ No newline at end of file";
    hunkHasTypedChange_ = hunkHasTypedChange_ || HasPrefix(line, "+") || HasPrefix(line, "-");
    // The empty piece after a patch's last line break is no line of the hunk.
    if (!line.empty() || hasNewline) Count(line);
    if (HasPrefix(line, "+")) {
      std::string text(line.substr(1));
      h->Lines.push_back(hunkLine{'+', text, hasNewline, false, false});
      if (!h->ChangeList.empty() && h->ChangeList.back().Type == contentChangeDelete) {
        h->ChangeList.back().Type = contentChangeModify;
        h->ChangeList.back().To = std::move(text);
      } else {
        h->ChangeList.push_back(contentChange{std::string(contentChangeAdd), {}, std::move(text)});
      }
    } else if (HasPrefix(line, "-")) {
      std::string text(line.substr(1));
      h->Lines.push_back(hunkLine{'-', text, hasNewline, false, false});
      h->ChangeList.push_back(contentChange{std::string(contentChangeDelete), std::move(text), {}});
    } else if (HasPrefix(line, " ")) {
      h->Lines.push_back(hunkLine{' ', std::string(line.substr(1)), hasNewline, false, false});
      h->ChangeList.push_back(contentChange{{}, std::string(line), std::string(line)});
    } else if (line == "~") {
      h->ChangeList.push_back(contentChange{{}, "\n", "\n"});
    } else if (HasPrefix(line, kNoNewline)) {
      if (h->Lines.empty()) {
        fail(support::New("unexpected no-newline marker without a preceding patch line"));
        return;
      }
      h->Lines.back().HasNewline = false;
      h->ChangeList.push_back(contentChange{{}, std::string(line), std::string(line)});
    } else if (line.empty()) {
      h->ChangeList.push_back(contentChange{});
    } else {
      fail(Errorf("unexpected hunk line %q", line));
    }
  }

  // Marks the empty line that stands for the remainder after a final line break, so that the
  // applier can match it against the content's own end.
  static void markEOFMarkers(hunk& h) {
    std::int64_t oldSeen = 0;
    std::int64_t newSeen = 0;
    for (hunkLine& l : h.Lines) {
      bool oldSide = l.Kind == ' ' || l.Kind == '-';
      bool newSide = l.Kind == ' ' || l.Kind == '+';
      if (oldSide) ++oldSeen;
      if (newSide) ++newSeen;
      bool blank = l.Text.empty() || l.Text == "\r";
      l.OldEOF = l.HasNewline && blank && oldSide && oldSeen == h.CountOld;
      l.NewEOF = l.HasNewline && blank && newSide && newSeen == h.CountNew;
    }
  }

  // What the lines of the open hunk add up to, against its header.
  struct Tally {
    bool open = false;
    bool wordDiff = false;  // "~" lines: the counts follow other rules
    std::int64_t oldLines = 0, newLines = 0;
    std::int64_t trailingBlanks = 0;  // empty lines at the end, which may be the patch's own
    std::string header;
    std::size_t errorsAtStart = 0;  // a hunk with errors of its own is not counted as well
  };
  void Count(std::string_view line) {
    if (!tally_.open) return;
    if (HasPrefix(line, "~")) tally_.wordDiff = true;
    const bool blank = line.empty();
    const bool oldSide = blank || HasPrefix(line, " ") || HasPrefix(line, "-");
    const bool newSide = blank || HasPrefix(line, " ") || HasPrefix(line, "+");
    tally_.oldLines += oldSide;
    tally_.newLines += newSide;
    tally_.trailingBlanks = blank ? tally_.trailingBlanks + 1 : 0;
  }
  // A hunk must hold as many lines of each side as its header says: a cut patch or one edited
  // by hand would otherwise apply as something else.
  void CheckCounts(const hunk& h) {
    if (!tally_.open || tally_.wordDiff || errs_.size() != tally_.errorsAtStart) return;
    const std::int64_t oldNoBlanks = tally_.oldLines - tally_.trailingBlanks;
    const std::int64_t newNoBlanks = tally_.newLines - tally_.trailingBlanks;
    if (oldNoBlanks > h.CountOld || newNoBlanks > h.CountNew) {
      fail(Errorf("hunk %q holds more lines than its header says (%d old, %d new)", tally_.header, oldNoBlanks,
                  newNoBlanks));
    } else if (tally_.oldLines < h.CountOld || tally_.newLines < h.CountNew) {
      fail(Errorf("hunk %q ends early: its header says %d old and %d new lines, it holds %d and %d", tally_.header,
                  h.CountOld, h.CountNew, tally_.oldLines, tally_.newLines));
    }
  }

  void finalizeCurrentHunk() {
    if (hunk* h = currentHunk()) {
      markEOFMarkers(*h);
      CheckCounts(*h);
    }
    tally_ = {};
  }

  std::vector<fileDiff> files_;
  std::vector<support::Error> errs_;
  parseState state_ = parseState::stateHeader;
  // Whether the current hunk's change list holds a change with a type; kept here so that the
  // word-diff rule for "~" lines stays linear.
  bool hunkHasTypedChange_ = false;
  Tally tally_;
};

// Cuts after every "\n", keeping it; a final empty piece is dropped.
std::vector<std::string_view> splitLinesPreserveNewline(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    out.push_back(text.substr(start, end - start));
    start = end;
  }
  return out;
}

std::string QuoteList(const changeList& list) {
  if (list.empty()) return "gitdiff.changeList(nil)";
  std::string out = "gitdiff.changeList{";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    out += "gitdiff.contentChange{Type:" + support::Quote(list[i].Type) + ", From:" + support::Quote(list[i].From) +
           ", To:" + support::Quote(list[i].To) + "}";
  }
  return out + "}";
}

std::string QuoteList(const std::vector<binaryPatch>& list) {
  if (list.empty()) return "[]gitdiff.binaryPatch(nil)";
  std::string out = "[]gitdiff.binaryPatch{";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    out += support::Sprintf("gitdiff.binaryPatch{Type:%s, Count:%d, Content:%s}", support::Quote(list[i].Type),
                            list[i].Count, support::Quote(list[i].Content));
  }
  return out + "}";
}

}  // namespace

parseResult parse(std::string_view text) {
  parser p;
  for (std::string_view piece : splitLinesPreserveNewline(text)) {
    bool nl = !piece.empty() && piece.back() == '\n';
    if (nl) piece.remove_suffix(1);
    p.VisitLine(piece, nl);
  }
  if (!text.empty() && text.back() == '\n') p.VisitLine({}, false);
  return p.Finish();
}

significantChangeResult SignificantChange(std::string_view diff, const changePredicate& predicate) {
  parseResult parsed = parse(diff);
  if (!parsed.Errors.empty()) {
    return {true, {}, Errorf("failed to parse diff: %w", parsed.Errors.front())};
  }
  for (fileDiff& f : parsed.Files) {
    contentChange fresh;
    if (significance s = predicate(f, fresh); s.Significant) return {true, std::move(s.Reason), {}};
    for (const hunk& h : f.Hunks) {
      contentChange scratch;
      for (const contentChange& c : h.ChangeList) {
        scratch = c;
        if (significance s = predicate(f, scratch); s.Significant) return {true, std::move(s.Reason), {}};
      }
    }
  }
  return {};
}

std::string GoString(const hunk& h) {
  return support::Sprintf("gitdiff.Hunk{ChangeList:%s, StartLineNumberOld:%d, CountOld:%d, StartLineNumberNew:%d, "
                          "CountNew:%d}",
                          QuoteList(h.ChangeList), h.StartLineNumberOld, h.CountOld, h.StartLineNumberNew, h.CountNew);
}

std::string GoString(const fileDiff& f) {
  std::string hunks;
  if (f.Hunks.empty()) {
    hunks = "[]gitdiff.Hunk(nil)";
  } else {
    hunks = "[]gitdiff.Hunk{";
    for (size_t i = 0; i < f.Hunks.size(); ++i) {
      if (i > 0) hunks += ", ";
      hunks += GoString(f.Hunks[i]);
    }
    hunks += "}";
  }
  return support::Sprintf("&gitdiff.FileDiff{FromFile:%s, ToFile:%s, Type:%s, IsBinary:%t, NewMode:%s, Hunks:%s, "
                          "BinaryPatch:%s}",
                          support::Quote(f.FromFile), support::Quote(f.ToFile), support::Quote(f.Type), f.IsBinary,
                          support::Quote(f.NewMode), hunks, QuoteList(f.BinaryPatch));
}

}  // namespace gitdiff
