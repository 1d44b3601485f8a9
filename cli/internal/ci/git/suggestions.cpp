// Suggestion pull requests, their descriptions and review comments, and issue comments.
#include <cstdio>

#include "cli/internal/ci/git/git.h"
#include "cli/internal/ci/logging/logging.h"
#include "support/format.h"

namespace cli::ci::git {

namespace logging = cli::ci::logging;

// Copies byte by byte, dropping each run from an ESC through the next "m" and putting a backslash
// before "~": "\x1b[31mred\x1b[0m ~x" becomes "red \~x". An ESC with no later "m" is copied as it
// stands.
std::string sanitizeExplanations(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b') {
      std::size_t m = text.find('m', i + 1);
      if (m != std::string_view::npos) {
        // Leaves `i` on the "m"; the loop's own increment then steps past it.
        i = m;
        continue;
      }
    }
    if (text[i] == '~') {
      // Unescaped, a pair of tildes would strike text through in GitHub's Markdown.
      out += "\\~";
    } else {
      out += text[i];
    }
  }
  return out;
}

support::Result<SuggestionPR> Git::CreateSuggestionPR(const std::string& branch, const std::string& output) const {
  std::string body = support::Sprintf("Generated OpenAPI Suggestions by Vantorel CLI.\n    Outputs changes to *%s*.", output);
  logging::Info("Creating PR");
  std::string title = "chore: 🐝 Suggest OpenAPI changes - " + env("GITHUB_WORKFLOW");
  std::string source = environment::GetSourceBranch(opts_.Env);
  // A pull request from "main" or "master" gets no bracketed suffix.
  if (source != "main" && source != "master") title += " [" + environment::SanitizeBranchName(source) + "]";
  std::string base = environment::GetTargetBaseBranch(opts_.Env);
  // The prefix is 11 characters long, so "refs/heads/main" becomes "main"; a bare branch name
  // passes unchanged.
  if (base.starts_with("refs/heads/")) base.erase(0, 11);
  std::printf("%s %s %s %s\n", body.c_str(), branch.c_str(), title.c_str(), base.c_str());
  // Flushed before the request, so the line is out even if the request fails.
  std::fflush(stdout);
  auto pr = client_.CreatePullRequest(owner(), repoName(),
                                      github::NewPullRequest{.Title = title, .Head = branch, .Base = base, .Body = body,
                                                             .MaintainerCanModify = true});
  if (!pr) return std::unexpected(support::Errorf("failed to create PR: %w", pr.error()));
  return SuggestionPR{pr->Number, pr->Head.SHA};
}

support::Error Git::WritePRBody(std::int64_t number, std::string_view text) const {
  auto pr = client_.GetPullRequest(owner(), repoName(), number);
  if (!pr) return support::Errorf("failed to get PR: %w", pr.error());
  // The edit sends the body back whole, hence the read first. Only the new text is sanitized:
  // doing it to the old body again would double the backslashes before its tildes. Calling this
  // twice appends the text twice.
  pr->Body = pr->Body + "\n\n" + sanitizeExplanations(text);
  if (auto edited = client_.EditPullRequest(owner(), repoName(), number, *pr); !edited) {
    return support::Errorf("failed to update PR: %w", edited.error());
  }
  return {};
}

support::Error Git::WritePRComment(std::int64_t number, const std::string& file, std::string_view text, int line) const {
  auto pr = client_.GetPullRequest(owner(), repoName(), number);
  if (!pr) return support::Errorf("failed to get PR: %w", pr.error());
  // The pull request is read just for its head commit, to which the comment is tied.
  github::ReviewComment c{.Body = sanitizeExplanations(text), .Path = file, .Line = line, .CommitID = pr->Head.SHA};
  if (support::Error err = client_.CreateReviewComment(owner(), repoName(), number, c)) {
    return support::Errorf("failed to create PR comment: %w", err);
  }
  return {};
}

support::Error Git::WriteIssueComment(std::int64_t number, std::string_view text) const {
  if (auto c = client_.CreateIssueComment(owner(), repoName(), number, sanitizeExplanations(text)); !c) {
    return support::Errorf("failed to create issue comment: %w", c.error());
  }
  return {};
}

support::Result<std::vector<github::IssueComment>> Git::ListIssueComments(std::int64_t number) const {
  auto list = client_.ListIssueComments(owner(), repoName(), number);
  if (!list) return std::unexpected(support::Errorf("failed to get PR comments: %w", list.error()));
  return list;
}

// `id` is the comment's own identifier, unlike the issue `number` the neighbouring methods take.
support::Error Git::DeleteIssueComment(std::int64_t id) const {
  if (support::Error err = client_.DeleteIssueComment(owner(), repoName(), id)) {
    return support::Errorf("failed to delete issue comment: %w", err);
  }
  return {};
}

}  // namespace cli::ci::git
