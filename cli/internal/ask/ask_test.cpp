/*
 * Drives whole chats against a scripted local service and checks three sides of each: the requests
 * that arrived, the text the logger wrote and the prompts shown. The fixture points the base
 * address at the fake through the environment and feeds the typed lines from a string. The
 * Markdown rewriting is also tested directly, without a service.
 */
#include "cli/internal/ask/ask.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "cli/internal/ask/ask_test_util.h"
#include "cli/internal/log/log.h"

namespace {

namespace ask = cli::ask;
using ask::testing::Answer;
using ask::testing::FakeChat;

// A chat against a fake service, its logger's output captured.
class Chat : public ::testing::Test {
 protected:
  // The variable is process-wide; left set, it would point later tests at a server that is gone.
  void TearDown() override { ::unsetenv("VANTOREL_SERVER_URL"); }
  // The logger's writer captures `this`, so the returned context must not be used after the
  // fixture is gone.
  support::Context Context(FakeChat& chat) {
    ::setenv("VANTOREL_SERVER_URL", chat.URL().c_str(), 1);
    auto logger = cli::log::New().WithWriter([this](std::string_view s) { output_ += s; });
    return cli::log::WithLogger(support::Context{}, logger);
  }
  // `prompt_` starts empty on each run, but `output_` keeps growing; a test with several runs
  // clears it before looking for new text.
  support::Error Run(FakeChat& chat, const std::string& first, const std::string& session, const std::string& input) {
    std::istringstream in(input);
    prompt_.str("");
    return ask::RunChatSession(Context(chat), first, session, in, prompt_);
  }
  std::string output_;
  std::ostringstream prompt_;
};

TEST_F(Chat, FirstMessageStartsAndTheLoopContinuesWithTheSessionID) {
  FakeChat chat({{200, Answer("s1", "first answer")}, {200, Answer("s2", "second")}, {200, Answer("s3", "third")}});
  // Four requests result: "hello", " exit", "EXIT" without its carriage return, and the empty
  // line. The exact "exit" then ends the chat, so "not sent" stays unread. The session "ignored"
  // must not show up, because a first message opens a new chat.
  ASSERT_FALSE(Run(chat, "hello", "ignored", " exit\nEXIT\r\n\nexit\nnot sent\n"));
  auto reqs = chat.Requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].Path, "/v1/inkeep/start-chat");
  EXPECT_EQ(reqs[0].Body.dump(), R"({"Message":"hello"})");
  EXPECT_EQ(reqs[1].Path, "/v1/inkeep/continue-chat");
  EXPECT_EQ(reqs[1].Body.dump(), R"({"session_id":"s1","Message":" exit"})");
  EXPECT_EQ(reqs[2].Body.dump(), R"({"session_id":"s2","Message":"EXIT"})");
  // The third scripted answer gave "s3", showing that the id follows the latest answer rather than
  // the first.
  EXPECT_EQ(reqs[3].Body.dump(), R"({"session_id":"s3","Message":""})");
  for (const auto& r : reqs) {
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.ContentType, "application/json");
    EXPECT_FALSE(r.HasCredentials);
  }
  EXPECT_NE(output_.find("Entering interactive chat session, type exit or use ctrl + c to close."), std::string::npos);
  EXPECT_NE(output_.find("Example: How do I override a method name in my OpenAPI document?"), std::string::npos);
  EXPECT_NE(output_.find("first answer"), std::string::npos);
  EXPECT_NE(output_.find("Exiting chat session."), std::string::npos);
  EXPECT_EQ(prompt_.str(), "> > > > ");  // the fourth line is "exit"
}

// With an empty first message nothing is sent before the loop, so the typed "q" is the first
// request and carries the given id, if there is one.
TEST_F(Chat, WithoutFirstMessageTheGivenSessionIDDecidesThePath) {
  const struct {
    std::string session, path, body;
  } cases[] = {
      {"given", "/v1/inkeep/continue-chat", R"({"session_id":"given","Message":"q"})"},
      {"", "/v1/inkeep/start-chat", R"({"Message":"q"})"},
  };
  for (const auto& c : cases) {
    FakeChat chat({{200, Answer("next", "a")}});
    ASSERT_FALSE(Run(chat, "", c.session, "q\n"));  // the end of input ends the chat
    auto reqs = chat.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].Path, c.path);
    EXPECT_EQ(reqs[0].Body.dump(), c.body);
  }
}

TEST_F(Chat, AnswersPrintWithFootnotes) {
  // Two links share the label "Docs", one of them in parentheses, to show that both shrink to
  // "[Docs]" and leave a single reference.
  FakeChat chat({{200, Answer("s", "Use **bold words** and *this*: see [Docs](https://a.example/x) or "
                                 "[(Docs)](https://a.example/y), also [Guide](http://g.example/z).")},
                 {200, Answer("s", "no links, just **one**")}});
  ASSERT_FALSE(Run(chat, "", "", "q1\nq2\n"));
  EXPECT_NE(output_.find("\nUse BOLD WORDS and this: see [Docs] or [Docs], also [Guide].\n"), std::string::npos) << output_;
  // The blank line after each reference comes from two line feeds: one in the format string and
  // one added by the logger.
  EXPECT_NE(output_.find("\nReferences:\n[Docs]: https://a.example/y\n\n[Guide]: http://g.example/z\n\n"), std::string::npos)
      << output_;
  EXPECT_EQ(output_.find("https://a.example/x"), std::string::npos) << "a later link of the same label replaces the address";
  EXPECT_NE(output_.find("no links, just ONE"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("References:", output_.find("no links")), std::string::npos) << output_;
}

TEST_F(Chat, FailuresEndTheChat) {
  // The first message failing fails the command; one failing in the loop ends it quietly.
  FakeChat failing({{500, R"({"ChatSessionID":"","Message":""})"}});
  // Both log lines are expected, one from Ask and one from the session, besides the returned
  // error.
  support::Error err = Run(failing, "first", "", "never read\n");
  EXPECT_EQ(err.Message(), "chat service answered 500 Internal Server Error");
  EXPECT_NE(output_.find("An error occurred, ending chat: chat service answered 500 Internal Server Error"), std::string::npos);
  EXPECT_NE(output_.find("An error occurred while processing question, ending chat: chat service answered 500"),
            std::string::npos);
  EXPECT_EQ(failing.Requests().size(), 1u);

  output_.clear();
  FakeChat notJSON({{200, Answer("s", "fine")}, {200, "<html>oops</html>"}});
  // The second answer is no JSON, so the chat stops without an error and "three" is never sent:
  // two requests.
  EXPECT_FALSE(Run(notJSON, "", "", "one\ntwo\nthree\n"));
  EXPECT_EQ(notJSON.Requests().size(), 2u);
  EXPECT_NE(output_.find("An error occurred: decode answer: "), std::string::npos) << output_;

  output_.clear();
  // The message alone fills the limit, so the JSON around it takes the body over. As it answers a
  // first message, the error is returned.
  FakeChat huge({{200, Answer("s", std::string(ask::kMaxAnswerBytes, 'x'))}});
  EXPECT_TRUE(Run(huge, "big", "", ""));
  EXPECT_EQ(output_.find("xxxx"), std::string::npos);

  // A line longer than the reader takes ends the chat as the end of input does.
  FakeChat quiet({{200, Answer("s", "a")}});
  EXPECT_FALSE(Run(quiet, "", "", std::string(ask::kMaxLineBytes + 1, 'q') + "\n"));
  EXPECT_TRUE(quiet.Requests().empty());
  FakeChat fits({{200, Answer("s", "a")}});
  // Exactly 65535 bytes are accepted and sent; one more, as above, sends nothing.
  EXPECT_FALSE(Run(fits, "", "", std::string(ask::kMaxLineBytes, 'q') + "\n"));
  EXPECT_EQ(fits.Requests().size(), 1u);
}

TEST_F(Chat, ControlCharactersNeverReachTheTerminal) {
  // The literal is split after "\x9b" because a hex escape takes in every hex digit that follows,
  // and "1" is one.
  FakeChat chat({{200, Answer("s", "\x1b[2J\x1b]0;pwned\x07safe\r\x1b[31mred\xc2\x9b" "1m text\x7f\tend\n[L](https://x/\x1b[1m)")}});
  ASSERT_FALSE(Run(chat, "", "", "q\n"));
  EXPECT_EQ(output_.find('\x1b'), std::string::npos) << output_;
  EXPECT_EQ(output_.find('\x07'), std::string::npos);
  EXPECT_EQ(output_.find("\xc2\x9b"), std::string::npos);
  // Only the control bytes go; the printable rest of each sequence, such as "[2J", stays as
  // ordinary text.
  EXPECT_NE(output_.find("[2J]0;pwnedsafe[31mred1m text\tend\n[L]"), std::string::npos) << output_;
  // The address is cut from text already stripped, so the escape byte inside it is gone too.
  EXPECT_NE(output_.find("[L]: https://x/[1m"), std::string::npos) << output_;
}

// In the case with a line feed the bold pattern finds nothing, and the italic pass then removes
// each "**" as an empty pair. The lone asterisk in "a * b" has no partner and stays.
TEST(ChatMarkdown, ProcessMarkdown) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"**bold** and *it*", "BOLD and it"},
      {"**a** **b**", "A B"},
      {"*one* *two*", "one two"},
      {"**not\nbold**", "not\nbold"},  // no match across lines: both "*" pairs stay single-line
      {"a * b", "a * b"},
      {"***x***", "X"},
      {"ünï **abc**", "ünï ABC"},
  };
  for (const auto& c : cases) EXPECT_EQ(ask::processMarkdown(c.in), c.out) << c.in;
}

}  // namespace
