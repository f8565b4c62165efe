// The installed program answers --version without a board or a port.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Finished {
  std::string out;
  int status = -1;
};

Finished run_uploader(const std::string& arguments) {
  Finished finished;
  std::string command = std::string(QOR_UPLOADER_PATH) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return finished;
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) finished.out.append(buffer, n);
  int raw = pclose(pipe);
  if (WIFEXITED(raw)) finished.status = WEXITSTATUS(raw);
  return finished;
}

TEST(Version, PrintsNameAndVersionAfterTheBanner) {
  Finished f = run_uploader("--version");
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.out, std::string("#=#=#=#=#=#=# QOR Uploader #=#=#=#=#=#=#=#=#=#=#\n") +
                       "qor-uploader " + QOR_VERSION + "\n");
}

TEST(Version, AbbreviationStillMeansVerbose) {
  // "--ver" is --verbose, so -m is still missing: a usage error, no version.
  Finished f = run_uploader("--ver");
  EXPECT_EQ(f.status, 2);
  EXPECT_EQ(f.out.find(QOR_VERSION), std::string::npos);
}

}  // namespace
