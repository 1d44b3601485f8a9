// Remote transfers through the git library for the CI handle: fetch and push on "origin" with
// basic authentication ("gen" and the token), answered once per connection and only for the git
// host. Internal to this package.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/errors.h"

struct git_repository;
struct git_remote;

namespace cli::ci::git {

struct RemoteAuth {
  std::string Token;  // empty: unauthenticated
  std::string Host;   // the only host the token is given to
};

// The object id (40 hex digits) the remote advertises for `ref`, or empty when it has none.
support::Result<std::string> RemoteRefHash(git_repository* repo, const RemoteAuth& auth, const std::string& ref);
// Fetches one refspec; "couldn't find remote ref <src>" when the remote lacks its source.
support::Error FetchRefspec(git_repository* repo, const RemoteAuth& auth, const std::string& refspec);
// Pushes refspecs; a rejected reference fails with "failed to push some refs: <ref>: <reason>".
support::Error PushRefspecs(git_repository* repo, const RemoteAuth& auth, const std::vector<std::string>& refspecs);

// Whether the repository has the remote "origin"; "remote not found" without one.
support::Error HasOrigin(git_repository* repo);

// Helpers shared by the package's files.
std::string GoStrings(const std::vector<std::string>& list);
std::string CleanSlashPath(std::string_view path);
std::string HostOf(std::string_view url);
// Reads the index afresh from disk: the git children we run change it behind the library.
void RefreshIndex(git_repository* repo);

}  // namespace cli::ci::git
