// Here the file is watched by polling its size and modification time.
#include "sys/file_watcher.h"

namespace qor {

std::unique_ptr<FileWatcher> make_file_watcher(const std::string& path) {
  return make_polling_file_watcher(path);
}

}  // namespace qor
