// The documentation chat behind `vantorel ask`: questions typed in the terminal go to the
// platform's chat service, answers come back as Markdown and are printed with bold text in
// capitals, italics plain and the addresses of links listed as references below the answer.
//
//   support::Error err = ask::RunInteractiveChatSession(ctx, firstQuestion, "");
//
// The service's base address is VANTOREL_SERVER_URL when set, else the platform's production
// endpoint; the questions go to "/v1/inkeep/start-chat" (a new chat) and
// "/v1/inkeep/continue-chat" (with the chat's session id), as JSON, without credentials. Each
// exchange is bound to the caller's context and to `kRequestTimeout`; an answer larger than
// `kMaxAnswerBytes` or with a status outside 2xx is an error. Control characters in the
// service's text (escape sequences among them) are removed before anything is printed, so an
// answer cannot drive the terminal.
//
// Output goes through the context's logger (cli/internal/log); the prompt goes to standard
// output. Thread-safety: one chat per thread; the patterns are compiled once and shared.
#pragma once

#include <chrono>
#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "support/context.h"
#include "support/errors.h"
#include "support/term/term.h"

namespace cli::ask {

// The body of a question: "session_id" (left out when empty), then "Message".
struct RequestPayload {
  std::string SessionID;
  std::string Message;
};
// The body of an answer: "ChatSessionID" and "Message" (missing members are empty).
struct ChatResponse {
  std::string SessionID;
  std::string Message;
};

inline constexpr std::string_view kStartChatPath = "/v1/inkeep/start-chat";
inline constexpr std::string_view kContinueChatPath = "/v1/inkeep/continue-chat";
// Answers can take a minute or more to be composed: generous, but no exchange waits for ever.
inline constexpr std::chrono::minutes kRequestTimeout{5};
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{4} << 20;
// The longest question line read; a longer line ends the chat as the end of input does.
inline constexpr std::size_t kMaxLineBytes = 65535;

// Yellow accents and grey notes of the chat.
const support::term::Style& HighlightStyle();
const support::term::Style& DimmedStyle();

// VANTOREL_SERVER_URL when set, else the production endpoint of the platform.
std::string ChatBaseURL();

// Reads questions from standard input until "exit" or the end of input; the first message,
// when given, is asked first in a new chat.
support::Error RunInteractiveChatSession(const support::Context& ctx, const std::string& firstMessage,
                                         const std::string& sessionID);
// The same conversation over the given input and prompt output.
support::Error RunChatSession(const support::Context& ctx, const std::string& firstMessage, const std::string& sessionID,
                              std::istream& in, std::ostream& promptOut);

// One question and its printed answer; gives the chat's session id from the answer.
support::Result<std::string> Ask(const support::Context& ctx, const std::string& message, const std::string& sessionID);

// One exchange with the chat service: (session id, answer text).
support::Result<std::pair<std::string, std::string>> makeHTTPRequest(const support::Context& ctx, const std::string& url,
                                                                      const std::string& sessionID,
                                                                      const std::string& message);

// Prints an answer: its Markdown cleaned and its links turned into numbered-by-label references.
void printWithFootnotes(const support::Context& ctx, const std::string& answer);

// Text between double asterisks in upper case, then text between single asterisks plain.
std::string processMarkdown(std::string_view text);

// The text without control characters (C0 but tab and line feed, DEL, C1), so that it cannot
// move the cursor, recolour or retitle the terminal.
std::string StripControlCharacters(std::string_view text);

}  // namespace cli::ask
