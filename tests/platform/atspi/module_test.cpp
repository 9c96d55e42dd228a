// Loading the AT-SPI module: only a file nobody else could have put there
// is loaded, its code runs only then, a module of another interface version
// is unloaded again, and the real one answers across the C boundary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/atspi/module_file.h"
#include "platform/atspi/module_loader.h"

namespace atspi = platform::atspi;
namespace a11y = platform::a11y;
namespace fs = std::filesystem;

namespace {

bool mapped(const std::string& part) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

const char* mark() { return std::getenv("NUBREL_TEST_MODULE_RAN"); }

// A folder of the test's own in the build tree, which the checks trust as
// long as the build tree is the user's.
class ModuleLoadingTest : public testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("NUBREL_TEST_MODULE_RAN");
    fs::create_directories(NUBREL_TEST_SCRATCH);
    std::string why;
    const int fd = atspi::open_trusted(std::string(NUBREL_TEST_SCRATCH) + "/.", why);
    // "." is no file: refused for that, or for the folders above.
    ASSERT_LT(fd, 0);
    if (why.find("its folder") != std::string::npos) {
      GTEST_SKIP() << "the build tree itself is not trusted here (" << why << ")";
    }
    dir_ = fs::path(NUBREL_TEST_SCRATCH) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    fs::permissions(dir_, fs::perms(0755));
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
    ::unsetenv("NUBREL_TEST_MODULE_RAN");
  }
  // The planted module copied to `to`, of mode 0644.
  static void plant(const fs::path& to) {
    fs::copy_file(NUBREL_PLANTED_MODULE_FILE, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms(0644));
  }

  fs::path dir_;
};

struct refusal {
  const char* name;
  std::function<fs::path(const fs::path& dir)> make;  // gives the module's path
  const char* why;  // in what is said
};

const refusal kRefusals[] = {
    {"a file writable by everyone",
     [](const fs::path& d) {
       fs::copy_file(NUBREL_PLANTED_MODULE_FILE, d / "atspi.so");
       fs::permissions(d / "atspi.so", fs::perms(0666));
       return d / "atspi.so";
     },
     "it is writable by every user"},
    {"a file writable by its group",
     [](const fs::path& d) {
       fs::copy_file(NUBREL_PLANTED_MODULE_FILE, d / "atspi.so");
       fs::permissions(d / "atspi.so", fs::perms(0664));
       return d / "atspi.so";
     },
     "it is writable by its group"},
    {"a FIFO",
     [](const fs::path& d) {
       EXPECT_EQ(::mkfifo((d / "atspi.so").c_str(), 0644), 0);
       return d / "atspi.so";
     },
     "it is not a regular file"},
    {"a folder",
     [](const fs::path& d) {
       fs::create_directory(d / "atspi.so");
       return d / "atspi.so";
     },
     "it is not a regular file"},
    {"a symbolic link to a good file",
     [](const fs::path& d) {
       fs::copy_file(NUBREL_PLANTED_MODULE_FILE, d / "real.so");
       fs::permissions(d / "real.so", fs::perms(0644));
       fs::create_symlink("real.so", d / "atspi.so");
       return d / "atspi.so";
     },
     "it is a symbolic link"},
    {"a good file in a folder writable by everyone",
     [](const fs::path& d) {
       fs::create_directory(d / "open");
       fs::permissions(d / "open", fs::perms(0777));
       fs::copy_file(NUBREL_PLANTED_MODULE_FILE, d / "open" / "atspi.so");
       fs::permissions(d / "open" / "atspi.so", fs::perms(0644));
       return d / "open" / "atspi.so";
     },
     "writable by every user"},
    {"a good file below a sticky folder writable by everyone, reached with ..",
     [](const fs::path& d) {
       fs::create_directories(d / "tmp" / "bin");
       fs::create_directories(d / "tmp" / "lib");
       fs::permissions(d / "tmp", fs::perms(01777));
       fs::copy_file(NUBREL_PLANTED_MODULE_FILE, d / "tmp" / "lib" / "atspi.so");
       fs::permissions(d / "tmp" / "lib" / "atspi.so", fs::perms(0644));
       return d / "tmp" / "bin" / ".." / "lib" / "atspi.so";
     },
     "/tmp is writable by every user"},
    {"no file", [](const fs::path& d) { return d / "atspi.so"; }, "No such file"},
};

// Made with chown, which only root may do.
const refusal kFilesOfAnotherUser[] = {
    {"a file of another user",
     [](const fs::path& d) {
       fs::copy_file(NUBREL_PLANTED_MODULE_FILE, d / "atspi.so");
       fs::permissions(d / "atspi.so", fs::perms(0644));
       EXPECT_EQ(::chown((d / "atspi.so").c_str(), 65534, 65534), 0);
       return d / "atspi.so";
     },
     "it belongs to user 65534"},
    {"a good file in a folder of another user",
     [](const fs::path& d) {
       fs::create_directory(d / "theirs");
       fs::copy_file(NUBREL_PLANTED_MODULE_FILE, d / "theirs" / "atspi.so");
       fs::permissions(d / "theirs" / "atspi.so", fs::perms(0644));
       EXPECT_EQ(::chown((d / "theirs").c_str(), 65534, 65534), 0);
       return d / "theirs" / "atspi.so";
     },
     "theirs belongs to user 65534"},
};

// Each case in a folder of its own: refused, said why, and nothing of it
// run or left mapped.
template <std::size_t N>
void ExpectRefused(const fs::path& dir, const refusal (&cases)[N]) {
  for (const refusal& r : cases) {
    SCOPED_TRACE(r.name);
    const fs::path case_dir = dir / std::to_string(&r - cases);
    fs::create_directory(case_dir);
    fs::permissions(case_dir, fs::perms(0755));
    const fs::path path = r.make(case_dir);
    std::string why;
    EXPECT_EQ(atspi::load_module(path.string(), why), nullptr);
    EXPECT_NE(why.find(r.why), std::string::npos) << why;
    EXPECT_EQ(mark(), nullptr) << "the module's constructor ran";
    EXPECT_FALSE(mapped(case_dir.string()));
  }
}

TEST_F(ModuleLoadingTest, WhatAnotherUserCouldHavePlacedIsNeitherLoadedNorRun) {
  ExpectRefused(dir_, kRefusals);
}

TEST_F(ModuleLoadingTest, AFileOrFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another user can be made only by root";
  ExpectRefused(dir_, kFilesOfAnotherUser);
}

TEST_F(ModuleLoadingTest, OnlyAModuleOfRootOrTheUserWithOneWritableByThemAloneIsLoaded) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another user can be made only by root";
  // The same file of another user, refused; then the user's own, loaded
  // (so the refusal above is the checks' doing, not the file's).
  plant(dir_ / "atspi.so");
  ASSERT_EQ(::chown((dir_ / "atspi.so").c_str(), 65534, 65534), 0);
  std::string why;
  EXPECT_EQ(atspi::load_module((dir_ / "atspi.so").string(), why), nullptr);
  EXPECT_EQ(mark(), nullptr);
  ASSERT_EQ(::chown((dir_ / "atspi.so").c_str(), ::geteuid(), ::getegid()), 0);
  EXPECT_EQ(atspi::load_module((dir_ / "atspi.so").string(), why), nullptr);
  EXPECT_STREQ(mark(), "planted");
  // It says no version: unloaded again.
  EXPECT_NE(why.find("no interface version"), std::string::npos) << why;
  EXPECT_FALSE(mapped(dir_.string()));
}

TEST_F(ModuleLoadingTest, AModuleOfAnotherInterfaceVersionIsUnloadedUncalled) {
  std::string why;
  EXPECT_EQ(atspi::load_module(NUBREL_OTHER_VERSION_MODULE_FILE, why), nullptr);
  EXPECT_NE(why.find("version 999"), std::string::npos) << why;
  EXPECT_FALSE(mapped(fs::path(NUBREL_OTHER_VERSION_MODULE_FILE).filename().string()));
}

// A tree of one application node, counting what the module asks.
class one_node_tree final : public a11y::tree {
 public:
  bool describe(a11y::node_id id, a11y::node& out) override {
    if (id != a11y::root_node) return false;
    out = {};
    out.kind = a11y::role::application;
    out.name = "app";
    return true;
  }
  bool request_action(a11y::node_id, int) override { return false; }
  bool request_focus(a11y::node_id) override { return false; }
};

TEST_F(ModuleLoadingTest, TheRealModuleOpensAConnectionAcrossTheBoundary) {
  std::string why;
  const nubrel_atspi_module* module = atspi::load_module(NUBREL_ATSPI_MODULE_FILE, why);
  ASSERT_NE(module, nullptr) << why;
  EXPECT_EQ(module->version, NUBREL_ATSPI_ABI_VERSION);
  one_node_tree tree;
  atspi::module_connection c(*module, tree);
  ASSERT_TRUE(c.valid());
  // Told of no bus: not attached, and nobody listening.
  EXPECT_FALSE(c.attached());
  EXPECT_FALSE(c.connected());
  // A bus that is not there leaves it so, and nothing thrown crosses.
  c.connect_to("unix:path=" + (dir_ / "no-bus").string());
  c.dispatch();
  EXPECT_FALSE(c.attached());
  c.disconnect();
  // A tree of another size is another interface: no connection.
  nubrel_atspi_tree other{};
  other.size = sizeof other + 8;
  EXPECT_EQ(module->open(&other), nullptr);
}

}  // namespace
