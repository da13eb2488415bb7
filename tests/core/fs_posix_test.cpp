// The POSIX side of the platform layer.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "errors.h"
#include "platform/fs.h"
#include "testsupport.h"

namespace tessaloom::platform {
namespace {

namespace fs = std::filesystem;
using namespace test;

class FsTest : public TempDirTest {};

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // An empty optional unsets the variable, while an empty string sets it to nothing; the tests
  // need both. The old value is copied because a later setenv may invalidate what getenv returned.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(FsTest, WriteFileAtomicallyReplacesTheFileAndKeepsItsMode) {
  const std::string path = dir_ / "tool.ini";
  WriteFileAtomically(path, "first");
  EXPECT_EQ(ReadFile(path), "first");
  // With the common umask of 022 a new file gets 0644, so 0640 shows that the mode was carried
  // over from the replaced file.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  WriteFileAtomically(path, "second\r\n");
  EXPECT_EQ(ReadFile(path), "second\r\n");
  EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0640));
  EXPECT_EQ(Names(dir_.path), std::set<std::string>{"tool.ini"});
}

TEST_F(FsTest, WriteFileAtomicallyRefusesAReadOnlyFileEvenForRoot) {
  const std::string path = dir_ / "tool.ini";
  WriteFile(path, "old");
  // Root may open a file for writing whatever its mode, so the refusal can't depend on such an
  // open failing.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  try {
    WriteFileAtomically(path, "new");
    FAIL() << "a read-only file was replaced";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to create file \"" + path + "\"");
  }
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(Names(dir_.path), std::set<std::string>{"tool.ini"});
}

TEST_F(FsTest, WriteFileAtomicallyRefusesWhatIsNoRegularFile) {
  fs::create_directory(dir_ / "dir");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  EXPECT_THROW(WriteFileAtomically(dir_ / "dir", "x"), EFCreateError);
  // A blocking open of a FIFO for writing waits for a reader, and none comes here: the call must
  // refuse instead of hanging.
  EXPECT_THROW(WriteFileAtomically(dir_ / "fifo", "x"), EFCreateError);
  EXPECT_THROW(WriteFileAtomically(dir_ / "missing/tool.ini", "x"), EFCreateError);
  EXPECT_TRUE(fs::is_directory(dir_ / "dir"));
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
}

TEST_F(FsTest, ShortWriteRaisesStreamWriteErrorAndKeepsTheOldFile) {
  const std::string path = dir_ / "filters.txt";
  WriteFile(path, "old content");
  {
    // A file size limit makes write(2) stop short, as a full disk would.
    const FileSizeLimit diskFull(16);
    // The 1000 bytes exceed the limit of 16, while the 11 bytes of old content were written before
    // it applied.
    try {
      WriteFileAtomically(path, std::string(1000, 'x'));
      ADD_FAILURE() << "a short write went unnoticed";
    } catch (const EWriteError& e) {
      EXPECT_EQ(std::string(e.what()), "Stream write error");
    }
  }
  EXPECT_EQ(ReadFile(path), "old content");
  // The partly written new content must leave no second file behind either.
  EXPECT_EQ(Names(dir_.path), std::set<std::string>{"filters.txt"});
}

TEST_F(FsTest, WriteFileAtomicallyWritesThroughASymbolicLink) {
  fs::create_directory(dir_ / "real");
  WriteFile(dir_ / "real/tool.ini", "old");
  // The target is relative to the link's own directory. Renaming a new file onto the link's path
  // would replace the link and leave real/tool.ini old, which the checks below would catch.
  fs::create_symlink("real/tool.ini", dir_ / "tool.ini");
  WriteFileAtomically(dir_ / "tool.ini", "new");
  EXPECT_TRUE(fs::is_symlink(dir_ / "tool.ini"));
  EXPECT_EQ(ReadFile(dir_ / "real/tool.ini"), "new");
}

TEST_F(FsTest, ReadWholeFileTellsMissingFromUnreadable) {
  std::string content = "untouched";
  EXPECT_FALSE(ReadWholeFile(dir_ / "missing", content));
  // A missing parent directory counts as a missing file: false, not an exception.
  EXPECT_FALSE(ReadWholeFile(dir_ / "missing/below", content));

  const std::string big(200000, 'b');
  WriteFile(dir_ / "big", big);
  ASSERT_TRUE(ReadWholeFile(dir_ / "big", content));
  EXPECT_EQ(content, big);

  fs::create_directory(dir_ / "dir");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  // On Linux a directory opens for reading and fails only when read, yet it must be reported with
  // the same open error as the FIFO.
  for (const char* name : {"dir", "fifo"}) {
    SCOPED_TRACE(name);
    try {
      ReadWholeFile(dir_ / name, content);  // a FIFO must not wait for a writer
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + (dir_ / name) + "\"");
    }
  }
}

TEST_F(FsTest, SettingsDirectoryIsTheExecutablesWhenWritable) {
  // The result ends in exactly one slash, whether or not the argument had one.
  EXPECT_EQ(SettingsDirectory(dir_.path, "tessaloom.ini"), dir_.path + "/");
  EXPECT_EQ(SettingsDirectory(dir_.path + "/", "tessaloom.ini"), dir_.path + "/");
}

TEST_F(FsTest, SettingsDirectoryFallsBackToTheUserConfigDirectory) {
  // A directory that does not exist stands in for one the user cannot write to.
  const std::string exeDir = dir_ / "not-there";
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", dir_ / "xdg");
    EXPECT_EQ(SettingsDirectory(exeDir, "tessaloom.ini"), (dir_ / "xdg") + "/tessaloom/");
    EXPECT_TRUE(fs::is_directory(dir_ / "xdg/tessaloom"));
  }
  ScopedEnv home("HOME", dir_.path);
  // Unset, empty and relative values all count as no setting, so the directory comes from HOME.
  // HOME stays set for the whole loop, while each pass restores XDG_CONFIG_HOME at its end.
  for (const std::optional<std::string>& xdg :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative/dir")}) {
    ScopedEnv env("XDG_CONFIG_HOME", xdg);
    EXPECT_EQ(SettingsDirectory(exeDir, "tessaloom.ini"), dir_ / ".config/tessaloom/");
  }
  EXPECT_TRUE(fs::is_directory(dir_ / ".config/tessaloom"));
}

TEST_F(FsTest, SettingsDirectoryOfAnInstalledProgramIsTheUserConfigDirectory) {
  // <prefix>/bin is writable here, as every directory is for root.
  ScopedEnv xdg("XDG_CONFIG_HOME", dir_ / "xdg");
  const std::string bin = dir_ / "prefix/bin/", userDir = (dir_ / "xdg") + "/tessaloom/";
  const struct {
    const char* name;
    bool desktopEntry, iniBeside;
    std::string expected;
  } cases[] = {
      {"installed", true, false, userDir},
      {"installed, used portably", true, true, bin},
      {"copied into a bin directory", false, false, bin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty tree. Otherwise the ini file of the second case would still
    // be there in the third, which must get bin only because no desktop entry exists.
    fs::remove_all(dir_ / "prefix");
    fs::create_directories(bin);
    fs::create_directories(dir_ / "prefix/share/applications");
    if (c.desktopEntry) WriteFile(dir_ / "prefix/share/applications/tessaloom.desktop", "");
    if (c.iniBeside) WriteFile(bin + "tessaloom.ini", "");
    // The desktop entry beside bin marks an installed program and sends settings to the user's
    // directory, but an ini file next to the executable takes precedence, as the second case
    // shows.
    EXPECT_EQ(SettingsDirectory(bin, "tessaloom.ini"), c.expected);
  }
}

}  // namespace
}  // namespace tessaloom::platform
#endif
