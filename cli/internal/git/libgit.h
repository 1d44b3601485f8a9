// libgit2 plumbing shared by the git packages of the CLI: library start-up, the last error as an
// error value, and owners for the library's objects. Include only from .cpp files.
#pragma once

#include <git2.h>

#include <memory>
#include <string>

#include "support/errors.h"

namespace cli::git::lib {

// Starts the library once per process.
void Init();

// The library's last error for a failed call, as an error value.
support::Error LastError(int code);

// "40 hex digits" of an object id.
std::string Hex(const git_oid& oid);

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

using Reference = Owned<git_reference, git_reference_free>;
using Object = Owned<git_object, git_object_free>;
using Commit = Owned<git_commit, git_commit_free>;
using Tree = Owned<git_tree, git_tree_free>;
using Remote = Owned<git_remote, git_remote_free>;
using Index = Owned<git_index, git_index_free>;
using StatusList = Owned<git_status_list, git_status_list_free>;
using Signature = Owned<git_signature, git_signature_free>;
using Diff = Owned<git_diff, git_diff_free>;
using Config = Owned<git_config, git_config_free>;

}  // namespace cli::git::lib
