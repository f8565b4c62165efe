// The installed program answers --version without a board or a port.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"
#include "support/uploader_texts.h"

namespace qor::testing {
namespace {

TEST(Version, PrintsNameAndVersionAfterTheBanner) {
  ProgramResult f = run_uploader({"--version"});
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.out, BANNER + "qor-uploader " + QOR_VERSION + "\n");
  EXPECT_EQ(f.err, "");
}

TEST(Version, AbbreviationStillMeansVerbose) {
  // "--ver" is --verbose, so -m is still missing: a usage error, no version.
  ProgramResult f = run_uploader({"--ver"});
  EXPECT_EQ(f.status, 2);
  EXPECT_EQ(f.out.find(QOR_VERSION), std::string::npos);
  EXPECT_NE(f.err.find("the following argument is required: -m/--mode"), std::string::npos);
}

}  // namespace
}  // namespace qor::testing
