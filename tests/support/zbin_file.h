// A Z-bin file made for a test: 'Z' and the given record stream, in a fresh
// temporary file that is removed when the object goes.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "base/bytes.h"

namespace qor::testing {

class ZbinFile {
 public:
  explicit ZbinFile(const Bytes& records) {
    char name[] = "/tmp/qor-zbin-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot create a Z-bin file");
    ::close(fd);
    path_ = name;
    std::ofstream file(path_, std::ios::binary);
    file.put('Z');
    file.write(reinterpret_cast<const char*>(records.data()),
               static_cast<std::streamsize>(records.size()));
  }
  ~ZbinFile() { std::remove(path_.c_str()); }
  ZbinFile(const ZbinFile&) = delete;
  ZbinFile& operator=(const ZbinFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace qor::testing
