// The file systems the document transforms read and write through, each kept to one folder.
//
// `ConfinedFS` serves reference resolution: it opens a path only when it lies inside its
// folder, so that a `$ref` of a document cannot lead the transform to read files elsewhere
// ("../../etc/passwd", an absolute path). Over the operating system's file system it opens
// below a descriptor of the folder and follows no link out of it (`system::FolderFS`); over any
// other file system (an in-memory one, a caller's own) it checks the path lexically and hands it
// on as given.
//
//   auto fs = std::make_shared<ConfinedFS>("specs", nullptr);
//   fs->Open("specs/common.yaml");        // read
//   fs->Open("specs/../secret.yaml");     // "open specs/../secret.yaml: leads outside the folder specs"
//
// `isPlainFileName` tells a name that can only ever be one entry of a folder; `WriteInFolder`
// writes such a name into a folder without following a link.
//
// Thread-safety: `ConfinedFS` holds settings and a descriptor and may be used from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "openapi/system/system.h"
#include "support/errors.h"

namespace openapi::openapi {

class ConfinedFS final : public system::VirtualFS {
 public:
  // `inner` null: the operating system's files, opened below the folder's descriptor.
  ConfinedFS(std::string folder, std::shared_ptr<system::VirtualFS> inner,
             system::FileSystemOptions options = {});
  support::Result<std::unique_ptr<support::fs::File>> Open(std::string_view path) override;
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;       // as given, cleaned
  std::string absolute_;     // made absolute
  std::shared_ptr<system::VirtualFS> inner_;
  std::unique_ptr<system::FolderFS> os_;
};

// The folder that reads are kept to for a document at `location` (a path or URL): `root` when
// given, else the folder of `location` ("." for a bare file name or an empty location). Empty
// for a URL location without a root: nothing on disk is read then.
std::string confinementFolder(std::string_view location, std::string_view root);

// The file system that reads go through: `given` confined to `folder` (the operating system's
// file system when `given` is null or is `system::FileSystem`); with an empty folder, one that
// refuses every file.
std::shared_ptr<system::VirtualFS> confinedReader(const std::string& folder, std::shared_ptr<system::VirtualFS> given);

// Whether `name` is one plain path element: not empty, not "." or "..", no "/" or "\", no NUL.
bool isPlainFileName(std::string_view name);

// Writes `data` as the file `name` (a plain file name) of `folder`, with mode `perm`. Through
// the operating system (`fs` null or `system::FileSystem`) the folder is made when missing and
// the file is opened below its descriptor without following a link; through another file
// system, `WriteFile` of the joined path.
support::Error WriteInFolder(system::WritableVirtualFS* fs, const std::string& folder, const std::string& name,
                             std::string_view data, std::uint32_t perm);

}  // namespace openapi::openapi
