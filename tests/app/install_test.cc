// `make install` as a packager meets it: the install script puts a stripped program, the
// manual page and the three completion scripts under a staging prefix. And the feed of
// `make run` (and `make run-fresh`, which starts it from an empty run/).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/command_line.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace dz::testing {
namespace {

TEST(Install, PutsAStrippedProgramItsManualPageAndCompletionsUnderThePrefix) {
  TempDir dir;
  const std::string prefix = dir.PathOf("stage/usr");
  int status = -1;
  const std::string out =
      RunShell(std::string("'") + DIZORUZ_SOURCE_DIR + "/scripts/install.sh' '" + DIZORUZ_BINARY +
                   "' '" + prefix + "' 2>&1",
               &status);
  ASSERT_EQ(status, 0) << out;
  const std::string program = prefix + "/bin/dizoruz";
  EXPECT_EQ(RunShell("'" + program + "' --version"), std::string(VersionText()) + "\n");
  // No symbol table and no debug information are left.
  const std::string sections = RunShell("readelf -S -W '" + program + "'");
  EXPECT_NE(sections.find(".text"), std::string::npos) << sections;
  EXPECT_EQ(sections.find(".symtab"), std::string::npos);
  EXPECT_EQ(sections.find(".debug_"), std::string::npos);
  EXPECT_LT(std::filesystem::file_size(program), std::filesystem::file_size(DIZORUZ_BINARY));
  EXPECT_EQ(RunShell("cmp '" + prefix + "/share/man/man1/dizoruz.1' '" + DIZORUZ_SOURCE_DIR +
                     "/docs/dizoruz.1' && echo same"),
            "same\n");
  for (const char* shell : {"bash", "zsh", "fish"}) {
    const std::string installed =
        std::string(shell) == "bash"  ? "/share/bash-completion/completions/dizoruz"
        : std::string(shell) == "zsh" ? "/share/zsh/site-functions/_dizoruz"
                                      : "/share/fish/vendor_completions.d/dizoruz.fish";
    EXPECT_EQ(ReadWholeFile(prefix + installed),
              RunShell(std::string("'") + DIZORUZ_BINARY + "' completion " + shell))
        << shell;
  }
  // The bash script loads in bash and completes.
  EXPECT_EQ(RunShell("bash --norc -c 'source \"" + prefix +
                     "/share/bash-completion/completions/dizoruz\"; COMP_WORDS=(dizoruz vers); "
                     "COMP_CWORD=1; _dizoruz; echo \"${COMPREPLY[*]}\"'"),
            "version\n");
}

// `make run` names its feed folder relative to the source tree, as run/diskettes.
TEST(MakeRun, SampleImagesAreMadeIntoARelativeFolder) {
  TempDir dir;
  int status = -1;
  const std::string out = RunShell("cd '" + dir.Path() + "' && '" + DIZORUZ_SOURCE_DIR +
                                       "/scripts/make-sample-images.sh' run/diskettes 2>&1",
                                   &status);
  ASSERT_EQ(status, 0) << out;
  for (const char* image :
       {"BUDGET.img", "GAMES.img", "LETTERS.img", "RECIPES.zip", "TAXES.imd", "USBSTICK.img"}) {
    EXPECT_TRUE(dir.Exists(std::string("run/diskettes/") + image)) << image;
  }
}

}  // namespace
}  // namespace dz::testing
