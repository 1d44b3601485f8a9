// `.genignore`: files in a generated output directory that the generator must not write.
//
// Every `.genignore` below the output directory holds patterns in the `.gitignore` language,
// in this dialect: "?" and "." are literal characters, other regular-expression characters
// ("[", "+", "(", "|", "{", ...) keep their regular-expression meaning, "*" is any run of
// characters but "/", "**/", "/**/" and "/**" span folder levels, a leading "/" anchors, a
// trailing "/" covers everything below, "!" negates, "\#" and "\!" start with a literal
// character, and a pattern such as "dir/*.ts" counts as anchored. Each pattern is matched
// against the whole path from the output directory, also in nested files. Within one file
// the last matching pattern decides; between files, the one nearest the root that ignores a
// path wins, so a deeper file cannot un-ignore. Override patterns of the target (regular
// expressions) un-ignore what they match.
//
// A pattern that is not a valid regular expression after translation fails the load, naming
// the file and the line.
//
//   auto rules = Ignore::NewIgnoreFromRoot(outDir);
//   if (rules && rules->ShouldIgnore("src/custom.ts")) skip();
//
// Thread-safety: loaded once; then `ShouldIgnore` may be called from any number of threads.
// `AddIgnoreOverride` is called before rendering starts.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/fs/fs.h"

namespace re2 {
class RE2;
}

namespace generator::filetracking {

struct ignorePattern {
  std::shared_ptr<const re2::RE2> Pattern;
  bool Negate = false;
};
using ignoreList = std::vector<ignorePattern>;

// Translates one line; no pattern for blank and comment lines.
support::Result<std::optional<ignorePattern>> compileIgnoreLine(std::string_view line);
// The regular expression a line becomes (empty for no pattern); exposed for tests.
std::string ignoreLineExpression(std::string_view line, bool& negate);

class Ignore {
 public:
  static support::Result<std::shared_ptr<Ignore>> NewIgnoreFromRoot(std::string_view root,
                                                                    support::fs::FS& fs = support::fs::OS());
  support::Error AddGenIgnoreFile(std::string_view root, std::string_view relativePath,
                                  support::fs::FS& fs = support::fs::OS());
  bool ShouldIgnore(std::string_view path) const;
  void AddIgnoreOverride(std::string pattern);
  bool HasIgnoredFiles() const { return !ignores_.empty(); }

 private:
  std::map<std::string, ignoreList, std::less<>> ignores_;
  std::set<std::string> override_;
  std::vector<std::shared_ptr<const re2::RE2>> overrideCompiled_;  // the valid overrides
};

}  // namespace generator::filetracking
