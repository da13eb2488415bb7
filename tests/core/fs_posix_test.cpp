// The POSIX side of the platform layer.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "errors.h"
#include "platform/fs.h"

namespace tessaloom::platform {
namespace {

namespace fs = std::filesystem;

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessaloom-fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // The names in the directory: a failed save must leave no temporary file behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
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
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(FsTest, WriteFileAtomicallyReplacesTheFileAndKeepsItsMode) {
  const std::string path = PathOf("tool.ini");
  WriteFileAtomically(path, "first");
  EXPECT_EQ(Bytes(path), "first");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  WriteFileAtomically(path, "second\r\n");
  EXPECT_EQ(Bytes(path), "second\r\n");
  EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0640));
  EXPECT_EQ(Names(), std::vector<std::string>{"tool.ini"});
}

TEST_F(FsTest, WriteFileAtomicallyRefusesAReadOnlyFileEvenForRoot) {
  const std::string path = PathOf("tool.ini");
  Write(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  try {
    WriteFileAtomically(path, "new");
    FAIL() << "a read-only file was replaced";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to create file \"" + path + "\"");
  }
  EXPECT_EQ(Bytes(path), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"tool.ini"});
}

TEST_F(FsTest, WriteFileAtomicallyRefusesWhatIsNoRegularFile) {
  fs::create_directory(PathOf("dir"));
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0644), 0);
  EXPECT_THROW(WriteFileAtomically(PathOf("dir"), "x"), EFCreateError);
  EXPECT_THROW(WriteFileAtomically(PathOf("fifo"), "x"), EFCreateError);
  EXPECT_THROW(WriteFileAtomically(PathOf("missing/tool.ini"), "x"), EFCreateError);
  EXPECT_TRUE(fs::is_directory(PathOf("dir")));
  EXPECT_TRUE(fs::is_fifo(PathOf("fifo")));
}

TEST_F(FsTest, ShortWriteRaisesStreamWriteErrorAndKeepsTheOldFile) {
  const std::string path = PathOf("filters.txt");
  Write(path, "old content");
  // A file size limit makes write(2) stop short, as a full disk would.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  try {
    WriteFileAtomically(path, std::string(1000, 'x'));
    ADD_FAILURE() << "a short write went unnoticed";
  } catch (const EWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Stream write error");
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(Bytes(path), "old content");
  EXPECT_EQ(Names(), std::vector<std::string>{"filters.txt"});
}

TEST_F(FsTest, WriteFileAtomicallyWritesThroughASymbolicLink) {
  fs::create_directory(PathOf("real"));
  Write(PathOf("real/tool.ini"), "old");
  fs::create_symlink("real/tool.ini", PathOf("tool.ini"));
  WriteFileAtomically(PathOf("tool.ini"), "new");
  EXPECT_TRUE(fs::is_symlink(PathOf("tool.ini")));
  EXPECT_EQ(Bytes(PathOf("real/tool.ini")), "new");
}

TEST_F(FsTest, ReadWholeFileTellsMissingFromUnreadable) {
  std::string content = "untouched";
  EXPECT_FALSE(ReadWholeFile(PathOf("missing"), content));
  EXPECT_FALSE(ReadWholeFile(PathOf("missing/below"), content));

  const std::string big(200000, 'b');
  Write(PathOf("big"), big);
  ASSERT_TRUE(ReadWholeFile(PathOf("big"), content));
  EXPECT_EQ(content, big);

  fs::create_directory(PathOf("dir"));
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0644), 0);
  for (const char* name : {"dir", "fifo"}) {
    SCOPED_TRACE(name);
    try {
      ReadWholeFile(PathOf(name), content);  // a FIFO must not wait for a writer
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + PathOf(name) + "\"");
    }
  }
}

TEST_F(FsTest, SettingsDirectoryIsTheExecutablesWhenWritable) {
  EXPECT_EQ(SettingsDirectory(dir_.string(), "tessaloom.ini"), dir_.string() + "/");
  EXPECT_EQ(SettingsDirectory(dir_.string() + "/", "tessaloom.ini"), dir_.string() + "/");
}

TEST_F(FsTest, SettingsDirectoryFallsBackToTheUserConfigDirectory) {
  // A directory that does not exist stands in for one the user cannot write to.
  const std::string exeDir = PathOf("not-there");
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", PathOf("xdg"));
    EXPECT_EQ(SettingsDirectory(exeDir, "tessaloom.ini"), PathOf("xdg") + "/tessaloom/");
    EXPECT_TRUE(fs::is_directory(PathOf("xdg/tessaloom")));
  }
  ScopedEnv home("HOME", dir_.string());
  for (const std::optional<std::string>& xdg :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative/dir")}) {
    ScopedEnv env("XDG_CONFIG_HOME", xdg);
    EXPECT_EQ(SettingsDirectory(exeDir, "tessaloom.ini"), PathOf(".config/tessaloom/"));
  }
  EXPECT_TRUE(fs::is_directory(PathOf(".config/tessaloom")));
}

TEST_F(FsTest, SettingsDirectoryOfAnInstalledProgramIsTheUserConfigDirectory) {
  // <prefix>/bin is writable here, as every directory is for root.
  ScopedEnv xdg("XDG_CONFIG_HOME", PathOf("xdg"));
  const std::string bin = PathOf("prefix/bin/"), userDir = PathOf("xdg") + "/tessaloom/";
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
    fs::remove_all(PathOf("prefix"));
    fs::create_directories(bin);
    fs::create_directories(PathOf("prefix/share/applications"));
    if (c.desktopEntry) Write(PathOf("prefix/share/applications/tessaloom.desktop"), "");
    if (c.iniBeside) Write(bin + "tessaloom.ini", "");
    EXPECT_EQ(SettingsDirectory(bin, "tessaloom.ini"), c.expected);
  }
}

}  // namespace
}  // namespace tessaloom::platform
#endif
