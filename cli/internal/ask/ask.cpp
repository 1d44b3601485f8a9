/*
 * Holds a question-and-answer chat in the terminal with an HTTP service. The loop reads a line,
 * posts it as JSON, strips and reformats the answer text and prints it with its links gathered
 * below. The session id is the only state carried between questions: each answer supplies it, and
 * the next request sends it and picks its path by it. Failures travel as error values, and the
 * loop decides which reach the caller.
 */
#include "cli/internal/ask/ask.h"

#include <re2/re2.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/log/log.h"
#include "core/auth/session.h"
#include "support/http/http.h"

namespace cli::ask {

namespace {

// Compiled once; a dot does not match a line feed and "*?" takes the shortest match.
const re2::RE2& BoldPattern() {
  static const re2::RE2 re(R"(\*\*(.*?)\*\*)", re2::RE2::Quiet);
  return re;
}
// Meant for text whose bold pairs are already gone: in "**a**" it would match each "**" as an
// empty pair.
const re2::RE2& ItalicPattern() {
  static const re2::RE2 re(R"(\*(.*?)\*)", re2::RE2::Quiet);
  return re;
}
const re2::RE2& LinkPattern() {
  static const re2::RE2 re(R"(\[\(?(.*?)\)?\]\((https?:\/\/[^\s]+)\))", re2::RE2::Quiet);
  return re;
}

// Groups are copies and stay usable after the searched text changes; Begin and End are byte
// offsets that hold only for the text as searched.
struct Match {
  std::size_t Begin = 0, End = 0;
  std::vector<std::string> Groups;  // 0 is the whole match
};

// Every non-overlapping match, left to right.
std::vector<Match> FindAll(std::string_view text, const re2::RE2& re) {
  std::vector<Match> out;
  const int n = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(n));
  const re2::StringPiece piece(text.data(), text.size());
  std::size_t pos = 0;
  while (pos <= text.size() && re.Match(piece, pos, text.size(), re2::RE2::UNANCHORED, groups.data(), n)) {
    Match m;
    m.Begin = static_cast<std::size_t>(groups[0].data() - text.data());
    m.End = m.Begin + groups[0].size();
    for (const auto& g : groups) m.Groups.emplace_back(g.data() == nullptr ? "" : std::string(g.data(), g.size()));
    // An empty match would be found again at the same place for ever, so the search moves on by
    // one byte.
    pos = m.End == m.Begin ? m.End + 1 : m.End;
    out.push_back(std::move(m));
  }
  return out;
}

template <class F>
std::string ReplaceAll(std::string_view text, const re2::RE2& re, F replacement) {
  std::string out;
  std::size_t pos = 0;
  for (const Match& m : FindAll(text, re)) {
    out.append(text.substr(pos, m.Begin - pos));
    out += replacement(m);
    pos = m.End;
  }
  out.append(text.substr(pos));
  return out;
}

// Works byte by byte, so in the "C" locale letters outside ASCII stay as they are. The cast is
// needed because std::toupper is undefined for negative values.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Reads one line without its line feed (and a carriage return before it). False at the end of
// input, on a read failure and for a line longer than `kMaxLineBytes`.
bool ReadLine(std::istream& in, std::string& line) {
  line.clear();
  for (;;) {
    const int c = in.get();
    // An unterminated last line is dropped as well: the input "q" gives false, "q\n" gives "q".
    if (c == std::char_traits<char>::eof()) return false;
    if (c == '\n') break;
    // Tested after the line feed, so a line of exactly `kMaxLineBytes` passes; a trailing carriage
    // return counts towards the limit.
    if (line.size() == kMaxLineBytes) return false;
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

const support::term::Style& HighlightStyle() {
  static const support::term::Style style = support::term::Style().Foreground(charm::styles::Palette.Yellow);
  return style;
}

const support::term::Style& DimmedStyle() {
  static const support::term::Style style = support::term::Style().Foreground(charm::styles::Palette.DimGrey);
  return style;
}

std::string ChatBaseURL() {
  // An empty variable counts as unset.
  if (const char* env = std::getenv("VANTOREL_SERVER_URL"); env != nullptr && *env != '\0') return env;
  return core::auth::GetServerURLs().Production;
}

std::string StripControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The carriage return is not spared: it falls under the range test below.
    if (c == '\n' || c == '\t') {
      out.push_back(text[i]);
      continue;
    }
    if (c < 0x20 || c == 0x7f) continue;
    // U+0080..U+009F in UTF-8: C2 80..C2 9F (CSI among them).
    if (c == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Bold must go first, since the italic pattern would eat the double asterisks and nothing would be
// capitalised. For "***x***" the bold pass turns "***x**" into "*X", which leaves "*X*", and the
// italic pass gives "X".
std::string processMarkdown(std::string_view text) {
  std::string bold = ReplaceAll(text, BoldPattern(), [](const Match& m) { return Upper(m.Groups[1]); });
  return ReplaceAll(bold, ItalicPattern(), [](const Match& m) { return m.Groups[1]; });
}

void printWithFootnotes(const support::Context& ctx, const std::string& answer) {
  const log::Logger logger = log::From(ctx);
  std::string text = processMarkdown(answer);
  const std::vector<Match> links = FindAll(text, LinkPattern());
  if (links.empty()) {
    logger.Print(text);
    return;
  }
  // `labels` keeps the order of first appearance, which the sorted map loses; the map keeps the
  // last address given for a label.
  std::vector<std::string> labels;
  std::map<std::string, std::string> addresses;
  for (const Match& m : links) {
    const std::string& label = m.Groups[1];
    // Has to precede the assignment below, after which the label would always be found.
    if (!addresses.contains(label)) labels.push_back(label);
    addresses[label] = m.Groups[2];
    // Searched by content because earlier replacements have shifted the offsets stored in the
    // match.
    if (std::size_t at = text.find(m.Groups[0]); at != std::string::npos) {
      text.replace(at, m.Groups[0].size(), "[" + label + "]");
    }
  }
  logger.Printf("\n%s", text);
  logger.PrintfStyled(HighlightStyle(), "\nReferences:");
  for (const std::string& label : labels) logger.PrintfStyled(DimmedStyle(), "[%s]: %s\n", label, addresses[label]);
}

support::Result<std::pair<std::string, std::string>> makeHTTPRequest(const support::Context& ctx, const std::string& url,
                                                                      const std::string& sessionID,
                                                                      const std::string& message) {
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  if (!sessionID.empty()) payload["session_id"] = sessionID;
  payload["Message"] = message;
  std::string body;
  // dump() throws on text that is not valid UTF-8, which a typed line may contain.
  try {
    body = payload.dump();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(support::Errorf("encode question: %s", std::string(e.what())));
  }
  support::http::Client client({.Timeout = kRequestTimeout, .MaxBodyBytes = kMaxAnswerBytes});
  support::http::Request req{.Method = "POST", .URL = url, .Body = std::move(body), .Ctx = ctx};
  req.Header.Set("Content-Type", "application/json");
  auto res = client.Do(req);
  if (!res) return std::unexpected(res.error());
  if (res->StatusCode < 200 || res->StatusCode > 299) {
    return std::unexpected(support::Errorf("chat service answered %s", res->Status));
  }
  const nlohmann::json answer = nlohmann::json::parse(res->Body, nullptr, false);
  if (answer.is_discarded()) return std::unexpected(support::New("decode answer: the chat service's answer is not JSON"));
  ChatResponse decoded;
  // A body of plain `null` passes as an answer with both fields empty.
  if (!answer.is_null()) {
    if (!answer.is_object()) return std::unexpected(support::New("decode answer: the chat service's answer is no JSON object"));
    // A missing or null member leaves its field empty; a value of another type than string is an
    // error.
    for (auto [member, field] : {std::pair{"ChatSessionID", &decoded.SessionID}, std::pair{"Message", &decoded.Message}}) {
      auto it = answer.find(member);
      if (it == answer.end() || it->is_null()) continue;
      if (!it->is_string()) return std::unexpected(support::Errorf("decode answer: member %q is no text", std::string(member)));
      *field = it->get<std::string>();
    }
  }
  return std::pair{std::move(decoded.SessionID), StripControlCharacters(decoded.Message)};
}

support::Result<std::string> Ask(const support::Context& ctx, const std::string& message, const std::string& sessionID) {
  const std::string url = ChatBaseURL() + std::string(sessionID.empty() ? kStartChatPath : kContinueChatPath);
  auto answer = makeHTTPRequest(ctx, url, sessionID, message);
  if (!answer) {
    // Logged here and also returned, so the chat loop adds its own line about the same failure.
    log::From(ctx).Errorf("An error occurred, ending chat: %v", answer.error());
    return std::unexpected(answer.error());
  }
  printWithFootnotes(ctx, answer->second);
  return answer->first;
}

support::Error RunChatSession(const support::Context& ctx, const std::string& firstMessage, const std::string& sessionID,
                              std::istream& in, std::ostream& promptOut) {
  const log::Logger logger = log::From(ctx);
  logger.Info("Entering interactive chat session, type exit or use ctrl + c to close.");
  logger.PrintStyled(DimmedStyle(), "Example: How do I override a method name in my OpenAPI document?");

  std::string session = sessionID;
  if (!firstMessage.empty()) {
    logger.Info("\nProcessing your question, this may take a minute...");
    // The given `sessionID` plays no part here: a first message opens a new chat, whose id then
    // replaces it.
    auto id = Ask(ctx, firstMessage, "");
    if (!id) {
      logger.Errorf("An error occurred while processing question, ending chat: %v", id.error());
      return id.error();
    }
    session = *id;
  }

  std::string line;
  for (;;) {
    // The prompt ends without a line feed, so it is flushed to be visible before the read blocks.
    promptOut << HighlightStyle().Render("> ") << std::flush;
    if (!ReadLine(in, line)) return {};
    // An exact comparison: " exit", "EXIT" and an empty line are sent as questions.
    if (line == "exit") {
      logger.Info("Exiting chat session.");
      return {};
    }
    logger.Info("Processing your question, this may take a minute...");
    auto id = Ask(ctx, line, session);
    if (!id) {
      logger.Errorf("An error occurred: %v\n", id.error());
      // Unlike a failed first message, a failure here is only logged and the caller sees a normal
      // end.
      return {};
    }
    // Taken afresh from each answer; if it is empty, the next question starts a new chat.
    session = *id;
  }
}

support::Error RunInteractiveChatSession(const support::Context& ctx, const std::string& firstMessage,
                                         const std::string& sessionID) {
  return RunChatSession(ctx, firstMessage, sessionID, std::cin, std::cout);
}

}  // namespace cli::ask
