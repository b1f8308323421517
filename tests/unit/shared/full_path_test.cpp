// Full paths of DOS names: the spelling found on disk, links resolved, and
// for a new file the path it would get, all from the current folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "full_path.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

TEST(FullPath, ResolvesAgainstTheCurrentFolder) {
  ScratchDir dir;
  fs::create_directory(dir / "Sub");
  WriteFileBytes(dir / "pic.gif", "x");
  WriteFileBytes(dir / "Sub/Deep.Gif", "x");
  fs::create_symlink(dir / "pic.gif", dir / "link.gif");
  WorkingDir inside(dir.path());
  const std::string here = fs::canonical(dir.path()).string();
  struct Case {
    const char* name;
    std::string expected;
  };
  // clang-format off
  const Case cases[] = {
      {"PIC.GIF", here + "/pic.gif"},
      {".\\SUB\\DEEP.GIF", here + "/Sub/Deep.Gif"},
      {"sub/../PIC.GIF", here + "/pic.gif"},
      {"LINK.GIF", here + "/pic.gif"},
      {"NEW.LOG", here + "/NEW.LOG"},
      {"SUB\\NEW.LOG", here + "/Sub/NEW.LOG"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FullPath(c.name), c.expected);
  }
  EXPECT_EQ(FullPath((dir / "pic.gif")), here + "/pic.gif");
}

}  // namespace
