/*
 * Replaces a symbolic link already at the path with a new one on construction; remove(), which the
 * destructor calls too, deletes it again after checking its target.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "sim/port_link.h"

namespace qor::sim {
namespace {

std::optional<std::string> read_link(const std::string& path) {
  char buffer[4096];
  ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  if (n < 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

PortLink::PortLink(std::optional<std::string> link, const std::string& target)
    : link_(std::move(link)), target_(target) {
  if (!link_) return;
  struct stat info {};
  if (::lstat(link_->c_str(), &info) == 0) {
    if (!S_ISLNK(info.st_mode))
      throw std::system_error(EEXIST, std::generic_category(),
                              "--link " + *link_ + " exists and is not a symbolic link");
    ::unlink(link_->c_str());
  }
  // symlink() never replaces an existing path, so the old link must be gone by now; a failed
  // unlink() surfaces here.
  if (::symlink(target_.c_str(), link_->c_str()) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot create link " + *link_);
}

PortLink::~PortLink() { remove(); }

void PortLink::remove() {
  // A path that cannot be read as a link yields nullopt, which never equals target_.
  if (link_ && read_link(*link_) == target_) ::unlink(link_->c_str());
  link_.reset();
}

}  // namespace qor::sim
