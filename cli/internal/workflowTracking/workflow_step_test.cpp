/*
 * Checks the step tree from outside: statuses after adding, skipping and failing steps, the text
 * and Mermaid forms, the log lines, the listener and the announcements. Roots write their log to
 * the fixture's `Sink`, where tests can search it. Tests that pass a queue start a `FakeView`
 * before the first change, because the queue is unbuffered and a writer waits until its message is
 * taken. `Finalize` ends that view's thread, and the tests call `Wait` before they read what it
 * collected.
 */
#include "cli/internal/workflowTracking/workflow_step.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/term/form.h"
#include "cli/internal/charm/styles/styles.h"
#include "support/term/term.h"

namespace wt = cli::workflowTracking;
namespace lg = cli::log;
namespace term = support::term;

namespace {

// Collects what a logger writes; safe for several writing threads.
struct Sink {
  // Held through a shared pointer, so a logger's writer can outlive the `Sink` it came from.
  struct State {
    std::mutex mu;
    std::string text;
  };
  std::shared_ptr<State> st = std::make_shared<State>();
  lg::Logger Logger() const {
    // The writer captures this copy of the pointer rather than `this`, which keeps the state alive
    // for as long as the writer exists.
    auto s = st;
    return lg::New().WithWriter([s](std::string_view t) {
      std::lock_guard lock(s->mu);
      s->text.append(t);
    });
  }
  std::string Text() const {
    std::lock_guard lock(st->mu);
    return st->text;
  }
};

class StepTest : public ::testing::Test {
 protected:
  // Clears the CI variable and selects the plain ASCII renderer, so expected strings depend
  // neither on the machine nor on a renderer left by another test.
  void SetUp() override {
    ::unsetenv("GITHUB_ACTIONS");
    term::SetDefaultRenderer({term::Profile::Ascii, true});
  }
  // All roots of one test share `sink`, so their log text accumulates in a single string.
  wt::WorkflowStepPtr Root(std::optional<wt::UpdateQueue> q = std::nullopt) {
    return wt::WorkflowStep::NewWorkflowStep("Workflow", sink.Logger(), std::move(q));
  }
  Sink sink;
};

// Receives every message of a queue on a thread of its own, drawing the tree after each one.
struct FakeView {
  // The thread captures `this` and starts in the constructor, so the object must stay in place
  // until the thread has ended.
  explicit FakeView(wt::UpdateQueue q, wt::WorkflowStepPtr root) : queue(std::move(q)) {
    done = std::async(std::launch::async, [this, root] {
      while (std::optional<wt::UpdateMsg> m = queue.Receive()) {
        if (auto* s = std::get_if<wt::StatusMsg>(&*m)) {
          std::lock_guard lock(mu);
          statuses.push_back(s->String());
          // Takes the tree's mutex while the writer may have only just handed over its message. A
          // writer that still held the tree while sending would block here.
          drawings.push_back(root->PrettyString());
          // Anything but "updated" is the closing message. After it nobody receives, so a test
          // must not change the tree through its queue once it has finalised it.
          if (*s != wt::StatusUpdated) return;
        } else if (auto* p = std::get_if<wt::PromptRequestMsg>(&*m)) {
          (void)p->RespCh.Send(answer);
        }
      }
    });
  }
  // True means the thread has ended, after which `drawings` can be read without `mu`. False means
  // the closing message did not arrive within 30 seconds.
  bool Wait() { return done.wait_for(std::chrono::seconds(30)) == std::future_status::ready; }
  std::vector<std::string> Statuses() {
    std::lock_guard lock(mu);
    return statuses;
  }

  wt::UpdateQueue queue;
  // The outcome sent for every prompt. Tests set it before asking; left empty, it stands for a
  // completed form.
  support::Error answer;
  std::mutex mu;
  std::vector<std::string> statuses;
  std::vector<std::string> drawings;
  // Declared last so that it is destroyed first: a future from `std::async` waits for its thread
  // in its destructor, while the members that thread uses still exist.
  std::future<void> done;
};

std::shared_ptr<term::Form> MakeForm() {
  auto confirm = term::NewConfirm();
  confirm->Title("Go on?");
  return std::make_shared<term::Form>(std::vector<std::shared_ptr<term::Group>>{term::NewGroup({confirm})});
}

std::string S(const wt::WorkflowStepPtr& s) { return s->GetStatus().String(); }

TEST_F(StepTest, AddingAChildClosesOnlyARunningSibling) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*mark)(wt::WorkflowStep&);
    const char* want;
  };
  const Case cases[] = {
      {"running", [](wt::WorkflowStep&) {}, "success"},
      {"skipped", [](wt::WorkflowStep& s) { s.Skip("not needed"); }, "skipped"},
      {"failed", [](wt::WorkflowStep& s) { s.Fail(); }, "failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = Root();
    auto first = root->NewSubstep("first");
    auto grandchild = first->NewSubstep("inner");
    // The three marks reach differently far: `Fail` also fails "inner", the last leaf, while
    // `Skip` changes only "first" and leaves "inner" running.
    c.mark(*first);
    // This call triggers the closing under test: it settles "first" only if it is still running.
    auto second = root->NewSubstep("second");
    EXPECT_EQ(S(first), c.want);
    EXPECT_EQ(S(second), "running");
    // A running descendant of the closed sibling closes with it.
    if (std::string(c.name) == "running") {
      EXPECT_EQ(S(grandchild), "success");
    }
  }
}

TEST_F(StepTest, FailMarksOnlyTheLastLeavesWhileFailWorkflowFailsEveryRunningStep) {
  // The tree of the example: root -> A -> (a1, a2), all running.
  auto root = Root();
  auto a = root->NewSubstep("A");
  auto a1 = a->NewSubstep("a1");
  // AddSubstep closes a1; the listener's direct status puts it back to running.
  auto chan = support::task::Channel<lg::Msg>(8);
  // Closes a1 with "success", which the Pending message below then reverses: the listener finds a1
  // by name under A and sets it to "running".
  auto a2 = a->NewSubstep("a2");
  std::thread listener([&] { a->ListenForSubsteps(chan); });
  (void)chan.Send(lg::Msg{"", lg::MsgType::Step,
                          std::make_shared<lg::StepMsg>(lg::StepMsg{"x", {"a1"}, lg::StepStatus::Pending})});
  // Closing ends the listener's loop, and the join makes sure the status has been applied before
  // it is checked.
  chan.Close();
  listener.join();
  ASSERT_EQ(S(a1), "running");
  ASSERT_EQ(S(a2), "running");

  // The search passes through A because A has children, skips a1 because it is not last, and fails
  // a2. Then the root fails, as it was still running.
  root->Fail();
  EXPECT_EQ(S(a2), "failed");
  EXPECT_EQ(S(root), "failed");
  EXPECT_EQ(S(a), "running");
  EXPECT_EQ(S(a1), "running");
  std::string log = sink.Text();
  EXPECT_NE(log.find("Step Failed: a2"), std::string::npos);
  EXPECT_NE(log.find("Step Failed: Workflow"), std::string::npos);
  EXPECT_EQ(log.find("Step Failed: A\n"), std::string::npos);
  EXPECT_EQ(log.find("Step Failed: a1"), std::string::npos);

  // Picks up what `Fail` left running, here A and a1.
  root->FailWorkflowWithoutNotifying();
  for (const auto& s : {root, a, a1, a2}) EXPECT_EQ(S(s), "failed") << s->Name();

  // A finished childless step: nothing changes and nothing is logged.
  std::string before = sink.Text();
  auto done = Root();
  done->Succeed();
  // With no child to fail and a status other than "running", `Fail` has nothing to mark, so the
  // log must match the text saved before.
  done->Fail();
  EXPECT_EQ(S(done), "success");
  EXPECT_EQ(sink.Text(), before);
}

TEST_F(StepTest, LogLines) {
  auto root = Root();
  auto child = root->NewSubstep("Fetching");
  child->Skip("frozen");
  EXPECT_NE(sink.Text().find("\n» Fetching...\n"), std::string::npos);
  EXPECT_NE(sink.Text().find("Step skipped: Fetching (reason: frozen)"), std::string::npos);
  EXPECT_EQ(child->StatusExplanation(), "frozen");
  // A name with a Markdown marker is shown as written.
  root->NewSubstep("a*b*c");
  // The asterisks must survive the logger's formatting, which is what escaping the name is for.
  EXPECT_NE(sink.Text().find("» a*b*c..."), std::string::npos);
}

TEST_F(StepTest, TextForms) {
  auto root = Root();
  EXPECT_EQ(root->PrettyString(), "Workflow - running");
  EXPECT_EQ(root->LastStepToString(), "running: Workflow");

  auto src = root->NewSubstep("Source");
  auto fetch = src->NewSubstep("Fetch");
  auto lint = src->NewSubstep("Lint");
  lint->Skip("disabled");
  // Adding Target closes Source. Fetch was already closed when Lint arrived, and Lint keeps
  // "skipped" because only running steps are closed.
  auto tgt = root->NewSubstep("Target");
  auto gen = tgt->NewSubstep("Generate");
  // Marks Generate alone. A step does not know its parent, so Target and the root stay "running".
  gen->Fail();
  EXPECT_EQ(root->PrettyString(),
            "Workflow - running\n"
            "└─Source - success\n"
            "  └─Fetch - success\n"
            "  └─Lint - skipped (disabled)\n"
            "└─Target - running\n"
            "  └─Generate - failed");
  EXPECT_EQ(root->LastStepToString(), "failed: Workflow -> Target -> Generate");
  // Depth counts from the step that is asked, so Generate has no leading spaces here but two in
  // the root's text.
  EXPECT_EQ(tgt->PrettyString(), "Target - running\n└─Generate - failed");

  // Styled: titles bold in the status colour (skipped not bold), the status italic.
  term::SetDefaultRenderer({term::Profile::TrueColor, true});
  std::string styled = root->PrettyString();
  term::SetDefaultRenderer({term::Profile::Ascii, true});
  // The expected fragments are rendered with an explicit colour renderer, since the default is
  // already back to plain text.
  term::Renderer r{term::Profile::TrueColor, true};
  auto colour = [](const support::term::AdaptiveColor& c) { return term::Style().Foreground(c); };
  EXPECT_NE(styled.find(colour(cli::charm::styles::Palette.Blue).Bold().Render(r, "Workflow")), std::string::npos);
  EXPECT_NE(styled.find(colour(cli::charm::styles::Palette.Green).Italic().Render(r, " - success")),
            std::string::npos);
  // The indentation and branch mark are part of the styled title, so they belong inside the
  // rendered fragment.
  EXPECT_NE(styled.find(colour(cli::charm::styles::Palette.Grey).Render(r, "  └─Lint")), std::string::npos);
  EXPECT_NE(styled.find(colour(cli::charm::styles::Palette.Red).Bold().Render(r, "  └─Generate")),
            std::string::npos);
}

TEST_F(StepTest, FinalizeMessages) {
  struct Case {
    bool success;
    std::vector<std::string> want;
    const char* leaf;
  };
  const Case cases[] = {{true, {"updated", "succeeded"}, "success"}, {false, {"updated", "failed"}, "failed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.success);
    wt::UpdateQueue q;
    auto root = Root(q);
    FakeView view(q, root);
    auto leaf = root->NewSubstep("leaf");
    root->Finalize(c.success);
    ASSERT_TRUE(view.Wait());
    std::vector<std::string> got = view.Statuses();
    ASSERT_GE(got.size(), 2u);
    // Only the last two messages are compared, because adding the leaf has already sent an
    // "updated" of its own.
    EXPECT_EQ(std::vector<std::string>(got.end() - 2, got.end()), c.want);
    EXPECT_EQ(S(leaf), c.leaf);
    EXPECT_EQ(S(root), c.leaf);
  }
  // Without a queue nothing is sent and nothing blocks.
  auto root = Root();
  root->Finalize(false);
  EXPECT_EQ(S(root), "failed");
}

// The message text stays empty: for this type the listener reads only the attached `StepMsg`.
lg::Msg StepMessage(std::string id, std::vector<std::string> path, lg::StepStatus st) {
  return lg::Msg{"", lg::MsgType::Step, std::make_shared<lg::StepMsg>(lg::StepMsg{std::move(id), std::move(path), st})};
}

TEST_F(StepTest, ListenerMessages) {
  struct Case {
    const char* name;
    std::vector<lg::Msg> msgs;
    const char* want;  // the listening step's text form
  };
  // Some rows depend on earlier messages. Test's arrival closes Lint as "success" before the skip
  // overrides it; lint's arrival closes the pending tsc; and the path {"Other"} is ignored because
  // ID "1" is already bound to Compile.
  const Case cases[] = {
      {"group title trimmed", {{"::group::  Build SDK  ", lg::MsgType::Github, nullptr}},
       "Gen - running\n└─Build SDK - running"},
      {"other github lines ignored", {{"::endgroup::", lg::MsgType::Github, nullptr}, {"plain", lg::MsgType::Github, nullptr}},
       "Gen - running"},
      {"studio text as is", {{" Compile ", lg::MsgType::Studio, nullptr}}, "Gen - running\n└─ Compile  - running"},
      {"skip an existing child",
       {{"::group::Lint", lg::MsgType::Github, nullptr}, {"::group::Test", lg::MsgType::Github, nullptr},
        {"::group:: Lint ", lg::MsgType::StepSkipped, nullptr}},
       "Gen - running\n└─Lint - skipped (skipped)\n└─Test - running"},
      {"skip creates a missing child", {{"Docs", lg::MsgType::StepSkipped, nullptr}},
       "Gen - running\n└─Docs - skipped (skipped)"},
      {"step path walked and created",
       {StepMessage("1", {"Compile", "tsc"}, lg::StepStatus::Pending),
        StepMessage("2", {"Compile", "lint"}, lg::StepStatus::Failed)},
       "Gen - running\n└─Compile - running\n  └─tsc - success\n  └─lint - failed"},
      {"same id changes one step",
       {StepMessage("1", {"Compile"}, lg::StepStatus::Pending), StepMessage("1", {"Other"}, lg::StepStatus::Success)},
       "Gen - running\n└─Compile - success"},
      {"skipped status", {StepMessage("1", {"Publish"}, lg::StepStatus::Skipped)},
       "Gen - running\n└─Publish - skipped"},
      {"empty path and absent step ignored",
       {StepMessage("1", {}, lg::StepStatus::Success), {"x", lg::MsgType::Step, nullptr}}, "Gen - running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = Root();
    auto gen = root->NewSubstep("Gen");
    support::task::Channel<lg::Msg> ch;  // unbuffered, as the generation stage makes it
    std::thread listener([&] { gen->ListenForSubsteps(ch); });
    // Each send returns once the listener has taken the message, which may be before it has been
    // applied; the join below covers the last one.
    for (const lg::Msg& m : c.msgs) ASSERT_FALSE(ch.Send(m));
    ch.Close();
    listener.join();
    EXPECT_EQ(gen->PrettyString(), c.want);
  }
}

TEST_F(StepTest, ListenerNotifiesEachStatusChange) {
  wt::UpdateQueue q;
  auto root = Root(q);
  FakeView view(q, root);
  support::task::Channel<lg::Msg> ch;
  std::thread listener([&] { root->ListenForSubsteps(ch); });
  ASSERT_FALSE(ch.Send(StepMessage("1", {"A"}, lg::StepStatus::Pending)));  // add + status
  ASSERT_FALSE(ch.Send(StepMessage("1", {"A"}, lg::StepStatus::Success)));  // status
  ch.Close();
  listener.join();
  // Finalising after the join fixes the order: no listener message can follow the closing one.
  root->Finalize(true);
  ASSERT_TRUE(view.Wait());
  // Creating A and setting its status give two "updated", the second message one, and `Finalize`
  // one more before "succeeded".
  EXPECT_EQ(view.Statuses(), (std::vector<std::string>{"updated", "updated", "updated", "updated", "succeeded"}));
  // A drawing shows at least the change just announced (the writer may already be past it).
  EXPECT_NE(view.drawings[0].find("└─A - "), std::string::npos);
  // The third shows A's success; the root may already have finished when it is drawn.
  EXPECT_TRUE(view.drawings[2] == "Workflow - running\n└─A - success" ||
              view.drawings[2] == "Workflow - success\n└─A - success")
      << view.drawings[2];
}

TEST_F(StepTest, WritersOnSeveralThreadsWithAViewDrawingAfterEachNotification) {
  constexpr int kWriters = 6;
  constexpr int kSteps = 40;
  wt::UpdateQueue q;
  auto root = Root(q);
  FakeView view(q, root);
  std::vector<wt::WorkflowStepPtr> parents;
  for (int w = 0; w < kWriters; ++w) parents.push_back(root->NewSubstep("source " + std::to_string(w)));
  // A writer that announced a change while holding the tree would deadlock with the view
  // drawing that tree; the watchdog turns such a hang into a failure.
  auto work = std::async(std::launch::async, [&] {
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; i < kSteps; ++i) {
          // Every writer also adds under the shared root, as referenced sources do.
          auto s = (i % 4 == 0) ? root->NewSubstep("shared") : parents[w]->NewSubstep("step " + std::to_string(i));
          if (i % 3 == 0) s->Skip("because");
          // For i = 0, 15 and 30 the step has just been skipped, and `Fail` leaves it so.
          if (i % 5 == 0) s->Fail();
          (void)s->LastStepToString();
        }
      });
    }
    // A listener changes a sub-tree at the same time.
    support::task::Channel<lg::Msg> ch;
    std::thread listener([&] { parents[0]->ListenForSubsteps(ch); });
    for (int i = 0; i < kSteps; ++i) {
      // Only seven IDs and paths occur, so the 40 messages create "gen" and seven steps below it,
      // then keep changing those.
      EXPECT_FALSE(ch.Send(StepMessage(std::to_string(i % 7), {"gen", "step " + std::to_string(i % 7)},
                                       i % 2 ? lg::StepStatus::Success : lg::StepStatus::Pending)));
    }
    ch.Close();
    listener.join();
    for (std::thread& t : writers) t.join();
    // Runs after all writers have been joined, because the view stops receiving at the closing
    // status and a later announcement would wait.
    root->Finalize(true);
  });
  if (work.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "step tree writers deadlocked with the view\n");
    // Returning from the test would not help: the future's destructor would wait for the blocked
    // threads, so the process is ended instead.
    std::abort();
  }
  ASSERT_TRUE(view.Wait()) << "the view did not receive the final status";

  std::vector<std::string> got = view.Statuses();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), "succeeded");
  // Every drawing is a whole tree: one well-formed line per step, never fewer than before.
  std::size_t lastLines = 0;
  for (const std::string& d : view.drawings) {
    // Counting starts at one because the last line has no newline after it.
    std::size_t lines = 1;
    std::size_t start = 0;
    for (std::size_t nl = d.find('\n'); ; nl = d.find('\n', start)) {
      std::string line = d.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      // Every step prints its status on its line, so a line without one would mean a torn drawing.
      EXPECT_TRUE(line.find(" - running") != std::string::npos || line.find(" - success") != std::string::npos ||
                  line.find(" - failed") != std::string::npos || line.find(" - skipped") != std::string::npos)
          << line;
      if (nl == std::string::npos) break;
      ++lines;
      start = nl + 1;
    }
    // Steps are only ever added, so a later drawing cannot have fewer lines than an earlier one.
    EXPECT_GE(lines, lastLines);
    lastLines = lines;
  }
  // Root, the writers' parents and their children, the shared steps, the listener's steps.
  std::size_t want = 1 + kWriters + kWriters * kSteps + 1 + 7;  // "gen" and its 7 steps
  // That is 1 + 6 + 240 + 1 + 7 = 255 lines. The last drawing follows the closing message, when
  // every step exists.
  EXPECT_EQ(lastLines, want);
  EXPECT_EQ(root->PrettyString().find(" - running"), std::string::npos);
}

TEST_F(StepTest, RunPrompt) {
  // With a view, the form goes to it and its answer comes back.
  for (const support::Error& answer : {support::Error(), wt::ErrUserAborted}) {
    wt::UpdateQueue q;
    auto root = Root(q);
    FakeView view(q, root);
    // Must be set before the prompt is sent, since the view's thread reads it when the request
    // arrives.
    view.answer = answer;
    auto form = MakeForm();
    // The new step shares the root's queue, so the view first receives the "updated" for adding it
    // and then the form.
    support::Error err = root->NewSubstep("ask")->RunPrompt(form);
    EXPECT_EQ(static_cast<bool>(err), static_cast<bool>(answer));
    if (answer) {
      EXPECT_TRUE(support::Is(err, wt::ErrUserAborted));
    }
    // Sends the closing status that ends the view's thread; otherwise `Wait` would time out.
    root->Finalize(true);
    ASSERT_TRUE(view.Wait());
  }
  // Without a queue, and with no step at all, the form runs directly: here there is no
  // terminal, so running it fails instead of blocking.
  auto form = MakeForm();
  EXPECT_TRUE(static_cast<bool>(Root()->RunPrompt(form)));
  EXPECT_TRUE(static_cast<bool>(wt::RunPrompt(nullptr, form)));
  EXPECT_EQ(wt::NewSubstep(nullptr, "x"), nullptr);
}

}  // namespace

namespace {

TEST_F(StepTest, MermaidDiagram) {
  const std::string head = "```mermaid\nflowchart LR\n";
  const std::string tail =
      "\nclassDef error stroke:#CE262A,color:#CE262A\nclassDef success stroke:#63AC67,color:#63AC67\n"
      "classDef running stroke:#293D53,color:#293D53\nclassDef skipped stroke:#D3D3D3,color:#D3D3D3\n```\n";
  // A root without children yields only the header and the class definitions; the root itself is
  // not drawn.
  EXPECT_EQ(Root()->ToMermaidDiagram().value(), head + tail);

  auto root = Root();
  auto a = root->NewSubstep("A");
  auto b = root->NewSubstep("B");  // closes A
  b->NewSubstep("b1");
  auto b2 = b->NewSubstep("b2");  // closes b1
  b2->Fail();
  {
    // The explanation of a failed step, as a reason would give it.
    support::task::Channel<lg::Msg> ch(4);
    (void)ch.Send(lg::Msg{"c", lg::MsgType::StepSkipped, nullptr});
    ch.Close();
    // The channel has room for the message and is already closed, so the listener can run on this
    // thread: it drains the buffer and returns. Skipping the missing "c" creates it, which closes
    // B.
    root->ListenForSubsteps(ch);
  }
  // B is "success" although b2 below it failed, because closing B changes only running steps.
  // Numbers follow the order of drawing: A 1, B 2, b1 3, b2 4, c 5. Siblings are linked only
  // inside a subgraph, hence no edge between 1, 2 and 5.
  EXPECT_EQ(root->ToMermaidDiagram().value(),
            head +
                "1(\"A\"):::success\n"
                "subgraph 2 [\"B\"]\n"
                "3(\"b1\"):::success\n"
                "3 --> 4\n"
                "4(\"b2 - failed\"):::error\n"
                "end\n"
                "class 2 success\n"
                "5(\"c - skipped (skipped)\"):::skipped\n" +
                tail);
}

TEST_F(StepTest, MermaidNumbersFollowWholeSubtrees) {
  auto root = Root();
  auto p = root->NewSubstep("P");
  auto x = p->NewSubstep("X");
  x->NewSubstep("x1");
  x->NewSubstep("x2");
  // Adding Y closes X and the still running x2, so both show "success", while P has no later
  // sibling to close it and stays "running".
  auto y = p->NewSubstep("Y");
  y->Skip("not needed");
  std::string d = root->ToMermaidDiagram().value();
  // X is 2 with x1 and x2 as 3 and 4, so the edge after X leads to Y as 5.
  EXPECT_NE(d.find("subgraph 1 [\"P\"]\nsubgraph 2 [\"X\"]\n3(\"x1\"):::success\n3 --> 4\n4(\"x2\"):::success\nend\n"
                   "class 2 success\n2 --> 5\n5(\"Y - skipped (not needed)\"):::skipped\nend\nclass 1 running\n"),
            std::string::npos)
      << d;
}

}  // namespace
