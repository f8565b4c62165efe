// Here the file is watched by polling its size and modification time.
// Windows has no dependable sign that a writer has finished with a file (its
// change notifications report writes, not the closing of the handle), so a
// change is taken as settled only after the quiet time.
#include "sys/file_watcher.h"

namespace qor {

std::unique_ptr<FileWatcher> make_file_watcher(const std::string& path) {
  return make_polling_file_watcher(path);
}

}  // namespace qor
