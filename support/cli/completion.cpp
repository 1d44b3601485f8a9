// The built-in commands (help, completion, __complete) and the shell completion scripts.
//
// The scripts know nothing of the command tree: on every completion they run the program
// itself as `PROG __complete WORDS... CURRENT` and read one candidate per line ("value" or
// "value<TAB>description") followed by ":DIRECTIVE", the bits of `CompletionDirective`.
#include <algorithm>
#include <ostream>
#include <set>

#include "support/cli/command.h"

namespace support::cli {
namespace {

// Returns the whole string when it holds no newline, since substr takes npos as "to the end".
std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

// A shell function name made from the program's name.
std::string Ident(const std::string& name) {
  // Other characters than letters and digits become underscores, so "my-tool" and "my.tool" both
  // give "my_tool". The result is not unique to one program name.
  std::string out;
  // The cast matters: isalnum is undefined for a negative char, which bytes of a non-ASCII name
  // can be.
  for (char c : name) out.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return out;
}

// Searches on from behind each replacement, so a "to" that contains "from" is not expanded again.
// "from" must not be empty: find would match at every position and the loop would not end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

// A non-empty NoOptDefVal is the value a flag takes when it stands alone, so such a flag leaves
// the next word to others. Null counts as needing nothing, which lets callers pass a failed
// lookup.
bool NeedsValue(const Flag* f) { return f && f->NoOptDefVal.empty(); }

// Turns a flag's file extension annotation into candidates, or leaves the value to the shell's own
// completion when there is none. A leading dot is dropped, ".yaml" to "yaml", because the shell
// scripts put the dot in front themselves.
void ValueCompletion(const Flag& flag, const std::string& prefix, Completion& out) {
  auto it = flag.Annotations.find(std::string(kFileExtensionsAnnotation));
  if (it != flag.Annotations.end() && !it->second.empty()) {
    for (const std::string& ext : it->second) {
      out.Candidates.push_back({ext.starts_with(".") ? ext.substr(1) : ext, ""});
    }
    // This directive changes what the candidates mean: the scripts read them as extensions to
    // filter files by, not as words to offer.
    out.Directive = kCompleteFilterFileExt;
    return;
  }
  (void)prefix;
  out.Directive = kCompleteDefault;
}

// Rebuilds the words from COMP_LINE up to the cursor, because bash splits COMP_WORDS at "=" and
// would tear "--schema=x" apart; a trailing blank adds an empty last word. Directive bits: 1
// offers nothing, 2 adds no space, 4 forbids the fallback to files, 8 reads the candidates as
// extensions. For "--schema=sp" the files are matched against "sp". If "=" is a word break, the
// reply must leave out "--schema="; otherwise bash replaces the whole word and the reply must
// carry it.
constexpr std::string_view kBashScript = R"SH(# bash completion for @PROG@
# Load it in the current shell:  source <(@PROG@ completion bash)

__@IDENT@_complete() {
    local line="${COMP_LINE:0:COMP_POINT}"
    local -a words=()
    read -r -a words <<< "$line"
    if [[ -z "$line" || "$line" == *[[:space:]] ]]; then
        words+=("")
    fi
    local cur="${words[${#words[@]}-1]}"
    local out directive
    out=$("${words[0]}" __completeNoDesc "${words[@]:1}" 2>/dev/null) || return 0
    directive="${out##*:}"
    out="${out%:*}"
    [[ "$directive" =~ ^[0-9]+$ ]] || directive=0
    COMPREPLY=()
    if (( directive & 1 )); then
        return 0
    fi
    if (( directive & 2 )); then
        compopt -o nospace 2>/dev/null
    fi
    local candidate
    # With "=" among the word breaks bash replaces only the part after it.
    local strip="" value="$cur" prefix=""
    if [[ "$cur" == -*=* ]]; then
        value="${cur#*=}"
        if [[ "$COMP_WORDBREAKS" == *=* ]]; then
            strip="${cur%%=*}="
        else
            prefix="${cur%%=*}="
        fi
    fi
    if (( directive & 8 )); then
        compopt -o filenames 2>/dev/null
        local -a files=()
        while IFS= read -r candidate; do
            [[ -n "$candidate" ]] || continue
            mapfile -t -O "${#files[@]}" files < <(compgen -f -X "!*.${candidate}" -- "$value")
        done <<< "$out"
        mapfile -t -O "${#files[@]}" files < <(compgen -d -- "$value")
        for candidate in "${files[@]}"; do
            COMPREPLY+=("${prefix}${candidate}")
        done
        return 0
    fi
    while IFS= read -r candidate; do
        [[ -n "$candidate" && "$candidate" == "$cur"* ]] || continue
        COMPREPLY+=("${candidate#"$strip"}")
    done <<< "$out"
    if (( ${#COMPREPLY[@]} == 0 && (directive & 4) == 0 )); then
        compopt -o default 2>/dev/null
    fi
    return 0
}

complete -F __@IDENT@_complete @PROG@
)SH";

// Takes the last output line as the directive and the others as candidates, cut at the first tab.
// Colons in a value are escaped because _describe splits value and description at a colon. With
// bit 8 the lines are joined into one pattern, such as "*.(yaml|yml|json)". The closing test
// serves both ways of loading: autoloaded from fpath, the text runs as the body of the completion
// function and has to call it at once; when sourced, it registers the function with compdef.
constexpr std::string_view kZshScript = R"SH(#compdef @PROG@
# zsh completion for @PROG@
# Load it in the current shell:  source <(@PROG@ completion zsh)

_@IDENT@() {
    local out directive line value desc
    local -a lines candidates opts
    out=$("${words[1]}" @COMPLETE@ "${(@)words[2,CURRENT]}" 2>/dev/null) || return 1
    lines=("${(@f)out}")
    directive="${lines[-1]#:}"
    lines=("${(@)lines[1,-2]}")
    [[ "$directive" == <-> ]] || directive=0
    if (( directive & 1 )); then
        return 1
    fi
    if (( directive & 8 )); then
        _files -g "*.(${(j:|:)lines})"
        return
    fi
    for line in "${lines[@]}"; do
        [[ -n "$line" ]] || continue
        value="${line%%$'\t'*}"
        desc=""
        [[ "$line" == *$'\t'* ]] && desc="${line#*$'\t'}"
        value="${value//:/\\:}"
        if [[ -n "$desc" ]]; then
            candidates+=("${value}:${desc}")
        else
            candidates+=("${value}")
        fi
    done
    if (( ${#candidates} )); then
        (( directive & 2 )) && opts+=(-S '')
        _describe -t values 'completions' candidates "${opts[@]}"
    elif (( (directive & 4) == 0 )); then
        _files
    fi
}

if [[ "${funcstack[1]}" == "_@IDENT@" ]]; then
    _@IDENT@ "$@"
else
    compdef _@IDENT@ @PROG@
fi
)SH";

// Candidate lines are echoed unchanged, since fish itself reads "value<TAB>description". The
// directive's bits are taken out by arithmetic: for 4, floor(4 / 8) % 2 is 0, so there is no
// extension filter, and floor(4 / 4) % 2 is 1, so paths are not offered either. The registration
// uses -f to switch off fish's file completion, which is why the function must offer paths itself
// when there are no candidates and bit 4 is clear.
constexpr std::string_view kFishScript = R"SH(# fish completion for @PROG@
# Load it in the current shell:  @PROG@ completion fish | source

function __@IDENT@_complete
    set -l args (commandline -opc)
    set -l current (commandline -ct)
    set -l prog $args[1]
    set -e args[1]
    set -l out ($prog @COMPLETE@ $args $current 2>/dev/null)
    if test (count $out) -eq 0
        return
    end
    set -l directive (string replace -r '^:' '' -- $out[-1])
    set -e out[-1]
    if not string match -qr '^[0-9]+$' -- $directive
        set directive 0
    end
    if test (math "$directive % 2") -eq 1
        return
    end
    if test (math "floor($directive / 8) % 2") -eq 1
        for ext in $out
            __fish_complete_suffix .$ext
        end
        return
    end
    for line in $out
        echo $line
    end
    if test (count $out) -eq 0; and test (math "floor($directive / 4) % 2") -eq 0
        __fish_complete_path $current
    end
end

complete -c @PROG@ -f -a '(__@IDENT@_complete)'
)SH";

// For "my-tool" the function name is built from "my_tool", while the command being completed stays
// "my-tool". "descriptions" picks the hidden command the script calls; it has no effect on the
// bash script, which has no @COMPLETE@ mark and names __completeNoDesc itself.
std::string Fill(std::string_view script, const std::string& prog, bool descriptions) {
  std::string out = ReplaceAll(std::string(script), "@PROG@", prog);
  out = ReplaceAll(std::move(out), "@IDENT@", Ident(prog));
  return ReplaceAll(std::move(out), "@COMPLETE@", descriptions ? "__complete" : "__completeNoDesc");
}

// Builds one "completion SHELL" command. "script" receives the root command and whether
// descriptions are wanted, and is moved into Run because it is needed long after this function has
// returned.
std::unique_ptr<Command> ShellCommand(std::string shell, std::string short_help, std::string long_help,
                                      std::function<std::string(const Command&, bool)> script, bool has_descriptions) {
  auto cmd = std::make_unique<Command>(shell);
  cmd->Short = std::move(short_help);
  cmd->Long = std::move(long_help);
  cmd->Args = NoArgs();
  if (has_descriptions) cmd->Flags().Bool("no-descriptions", "", false, "disable completion descriptions");
  cmd->Run = [script = std::move(script), has_descriptions](Command& c, std::span<const std::string>) -> Error {
    bool descriptions = true;
    if (has_descriptions) {
      // The flag exists only if it was defined above, hence the guard. A failed read counts as
      // "not given", so descriptions stay on.
      auto no = c.AllFlags().GetBool("no-descriptions");
      descriptions = !(no && *no);
    }
    c.OutOrStdout() << script(c.Root(), descriptions);
    return {};
  };
  return cmd;
}

}  // namespace

// Adds the built-in commands to this command's children. A child that already has one of the names
// is kept and the built-in one left out, so a program can supply its own "help" or "completion".
void Command::AddDefaultCommands() {
  auto has = [&](std::string_view name) {
    return std::any_of(children_.begin(), children_.end(), [&](const auto& c) { return c->Name() == name; });
  };
  const std::string prog = Name();
  if (!has("completion")) {
    auto completion = std::make_unique<Command>("completion");
    completion->Short = "Generate the autocompletion script for the specified shell";
    completion->Long = "Generate the autocompletion script for " + prog +
                       " for the specified shell.\nSee each sub-command's help for details on how to use the generated script.";
    completion->Args = NoArgs();
    // The bash script asks for candidates without descriptions, so this command gets no
    // --no-descriptions flag and its callback ignores the bool.
    completion->AddCommand(ShellCommand(
        "bash", "Generate the autocompletion script for bash",
        "Generate the autocompletion script for the bash shell.\n\nTo load completions in your current shell session:\n\n\tsource <(" +
            prog + " completion bash)\n\nTo load completions for every new session, execute once:\n\n\t" + prog +
            " completion bash > /etc/bash_completion.d/" + prog + "\n\nYou will need to start a new shell for this setup to take effect.",
        [](const Command& root, bool) { return root.BashCompletionScript(); }, false));
    completion->AddCommand(ShellCommand(
        "zsh", "Generate the autocompletion script for zsh",
        "Generate the autocompletion script for the zsh shell.\n\nTo load completions in your current shell session:\n\n\tsource <(" +
            prog + " completion zsh)\n\nTo load completions for every new session, execute once:\n\n\t" + prog +
            " completion zsh > \"${fpath[1]}/_" + prog + "\"\n\nYou will need to start a new shell for this setup to take effect.",
        [](const Command& root, bool d) { return root.ZshCompletionScript(d); }, true));
    completion->AddCommand(ShellCommand(
        "fish", "Generate the autocompletion script for fish",
        "Generate the autocompletion script for the fish shell.\n\nTo load completions in your current shell session:\n\n\t" + prog +
            " completion fish | source\n\nTo load completions for every new session, execute once:\n\n\t" + prog +
            " completion fish > ~/.config/fish/completions/" + prog + ".fish\n\nYou will need to start a new shell for this setup to take effect.",
        [](const Command& root, bool d) { return root.FishCompletionScript(d); }, true));
    AddCommand(std::move(completion));
  }
  if (!has("help")) {
    auto help = std::make_unique<Command>("help [command]");
    help->Short = "Help about any command";
    help->Long = "Help provides help for any command in the application.\nSimply type " + prog +
                 " help [path to command] for full details.";
    help->Run = [](Command& c, std::span<const std::string> args) -> Error {
      std::vector<std::string> rest;
      // The search starts at the root, not at "help" itself. Words left over in "rest" name no
      // command, so the topic is unknown; the message then quotes the full path typed, and the
      // command still returns success.
      Command* target = c.Root().Find(args, &rest);
      if (!rest.empty()) {
        std::string topic;
        for (const auto& a : args) topic += (topic.empty() ? "" : " ") + a;
        c.OutOrStdout() << "Unknown help topic " << Quote(topic) << "\n" << c.Root().UsageText();
        return {};
      }
      return target->Help();
    };
    AddCommand(std::move(help));
  }
  // The two hidden commands share one body and differ in whether a tab and the description follow
  // the value.
  for (bool descriptions : {true, false}) {
    std::string name = descriptions ? "__complete" : "__completeNoDesc";
    if (has(name)) continue;
    auto complete = std::make_unique<Command>(name + " [command-line]");
    complete->Short = "Request shell completion choices for the specified command-line";
    complete->Hidden = true;
    // The words to complete often start with a dash, as in "__complete overlay apply --st". They
    // must arrive in args untouched and not be parsed as flags of this command.
    complete->DisableFlagParsing = true;
    complete->Run = [descriptions](Command& c, std::span<const std::string> args) -> Error {
      Completion result = c.Root().Complete(args);
      std::ostream& out = c.OutOrStdout();
      for (const auto& cand : result.Candidates) {
        out << cand.Value;
        // The protocol has one line per candidate, so a longer description would be read as
        // further candidates.
        if (descriptions && !cand.Description.empty()) out << '\t' << FirstLine(cand.Description);
        out << '\n';
      }
      // Written even when there are no candidates, because the scripts expect the last line to be
      // the directive.
      out << ':' << result.Directive << '\n';
      return {};
    };
    AddCommand(std::move(complete));
  }
}

// Completes the last word in the light of those before it. Find resolves the command from the
// earlier words and leaves the rest, which the loop scans for flags in use. The checks then run in
// order of precedence: the value a flag waits for, a flag name or its "=value", a subcommand, and
// last the shell's file completion. For "overlay apply --schema" followed by an empty word, the
// flag waits for a value, giving "yaml yml json" and directive 8.
Completion Command::Complete(std::span<const std::string> args) {
  // Has to come before Find and AllFlags, so that the default commands and flags can be found and
  // offered.
  InitDefaults();
  Completion result;
  const std::string to_complete = args.empty() ? std::string() : args.back();
  // The empty case is kept apart because size() - 1 would wrap around.
  std::span<const std::string> prior = args.empty() ? args : args.first(args.size() - 1);
  std::vector<std::string> rest;
  Command* cmd = Root().Find(prior, &rest);
  FlagSet& flags = cmd->AllFlags();

  // Flags already on the line, and whether the last word waits for a value.
  std::set<std::string> given;
  bool has_positional = false;
  const Flag* awaiting = nullptr;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& s = rest[i];
    // Reset for each word, so a flag stays here only if it ended the line without its value.
    awaiting = nullptr;
    if (s == "--") {
      has_positional = true;
      break;
    }
    if (s.starts_with("--")) {
      // For "--out=x" the "=" is at 5 and the count is 3, giving "out". Without "=" the count is
      // npos - 2, which substr cuts to the rest of the word.
      std::string name = s.substr(2, s.find('=') - 2);
      if (const Flag* f = flags.Lookup(name)) {
        given.insert(f->Name);
        if (s.find('=') == std::string::npos && NeedsValue(f)) {
          // The next word is this flag's value whatever it looks like, as in ParseLong. Skipping
          // it keeps it from counting as a flag or a positional word.
          if (i + 1 < rest.size()) ++i;
          else awaiting = f;
        }
      }
    } else if (s.size() > 1 && s[0] == '-') {
      // Walks a group of shorthands as ParseShortGroup does: the first letter that needs a value
      // takes the remainder of the word, or the next word if it is the last letter.
      for (std::size_t k = 1; k < s.size(); ++k) {
        const Flag* f = flags.ShorthandLookup(s[k]);
        // What follows an unknown letter may be its value, so the scan of this word stops.
        if (!f) break;
        given.insert(f->Name);
        if (NeedsValue(f)) {
          if (k + 1 == s.size()) {
            if (i + 1 < rest.size()) ++i;
            else awaiting = f;
          }
          break;
        }
      }
    } else {
      has_positional = true;
    }
  }

  // Comes first because a waiting flag takes the last word as its value even when that word starts
  // with a dash.
  if (awaiting) {
    ValueCompletion(*awaiting, "", result);
    return result;
  }
  if (to_complete.starts_with("-")) {
    std::size_t eq = to_complete.find('=');
    if (to_complete.starts_with("--") && eq != std::string::npos) {
      // For "--schema=" the "=" is at 8, so the name is the 6 characters after the dashes.
      if (const Flag* f = flags.Lookup(std::string_view(to_complete).substr(2, eq - 2))) {
        ValueCompletion(*f, to_complete.substr(0, eq + 1), result);
        return result;
      }
      result.Directive = kCompleteNoFileComp;
      return result;
    }
    flags.VisitAll([&](const Flag& f) {
      if (f.Hidden || !f.Deprecated.empty()) return;
      // A flag already on the line is not offered again, except for a list flag, which gathers
      // items from repeated use.
      if (given.contains(f.Name) && f.Val->Type() != "strings") return;
      std::string long_form = "--" + f.Name;
      if (long_form.starts_with(to_complete)) result.Candidates.push_back({long_form, f.Usage});
      // A single "-" can still become either form, so both are offered; after "--" the short form
      // is ruled out.
      if (!to_complete.starts_with("--") && !f.Shorthand.empty()) {
        std::string short_form = "-" + f.Shorthand;
        if (short_form.starts_with(to_complete)) result.Candidates.push_back({short_form, f.Usage});
      }
    });
    result.Directive = kCompleteNoFileComp;
    return result;
  }
  // Once a positional word has been given, a subcommand name can no longer follow, so the word is
  // left to file completion below.
  if (cmd->HasAvailableSubCommands() && !has_positional) {
    for (Command* c : cmd->Commands()) {
      if (!c->IsAvailableCommand()) continue;
      if (c->Name().starts_with(to_complete)) result.Candidates.push_back({c->Name(), c->Short});
    }
    result.Directive = kCompleteNoFileComp;
    return result;
  }
  result.Directive = kCompleteDefault;
  return result;
}

// Uses the root's name, so the script covers the whole program whichever command it is called on.
std::string Command::BashCompletionScript() const { return Fill(kBashScript, Root().Name(), false); }

std::string Command::ZshCompletionScript(bool descriptions) const {
  return Fill(kZshScript, Root().Name(), descriptions);
}

std::string Command::FishCompletionScript(bool descriptions) const {
  return Fill(kFishScript, Root().Name(), descriptions);
}

}  // namespace support::cli
