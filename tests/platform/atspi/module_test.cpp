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
#include <vector>

#include "platform/atspi/module_file.h"
#include "platform/atspi/module_loader.h"
#include "tests/support/fake_tree.h"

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
    {"a good file below a folder writable by everyone, reached with ..",
     [](const fs::path& d) {
       fs::create_directories(d / "tmp" / "bin");
       fs::create_directories(d / "tmp" / "lib");
       fs::permissions(d / "tmp", fs::perms(0777));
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

// A module below a folder others may write to: `folders` from the case's
// folder down, each with its mode (and, where root runs the test, owner),
// the module's own folder last, then the module's mode and owner.
struct folder_step {
  const char* name;
  unsigned mode;
  uid_t owner = 0;  // 0: the user running the test
};
struct open_folder_case {
  const char* name;
  std::vector<folder_step> folders;
  unsigned module_mode = 0644;
  uid_t module_owner = 0;
  const char* why;  // in what is said; "" when the module is trusted
};

const open_folder_case kOpenFolders[] = {
    {"below a sticky folder anyone may write to", {{"tmp", 01777}, {"nubrel", 0755}, {"lib", 0755}}, 0644, 0, ""},
    {"right below a sticky folder anyone may write to", {{"tmp", 01777}, {"lib", 0755}}, 0644, 0, ""},
    {"below a sticky folder its group may write to", {{"shared", 01770}, {"lib", 0755}}, 0644, 0, ""},
    {"below two sticky folders, each with a closed folder below",
     {{"tmp", 01777}, {"home", 0755}, {"scratch", 01777}, {"lib", 0755}}, 0644, 0, ""},
    {"below a folder anyone may write to, without the sticky bit",
     {{"open", 0777}, {"nubrel", 0755}, {"lib", 0755}}, 0644, 0, "open is writable by every user"},
    {"in a sticky folder anyone may write to itself", {{"tmp", 01777}}, 0644, 0, "tmp is writable by every user"},
    {"below a sticky folder, in a folder anyone may write to", {{"tmp", 01777}, {"lib", 0777}}, 0644, 0,
     "lib is writable by every user"},
    {"below a sticky folder, in a folder its group may write to", {{"tmp", 01777}, {"lib", 0775}}, 0644, 0,
     "lib is writable by its group"},
    {"below a sticky folder, below another sticky folder anyone may write to",
     {{"tmp", 01777}, {"scratch", 01777}, {"lib", 0755}}, 0644, 0, "scratch is writable by every user"},
    {"below a sticky folder, a module anyone may write to", {{"tmp", 01777}, {"lib", 0755}}, 0666, 0,
     "it is writable by every user"},
};

// Made with chown, which only root may do.
const open_folder_case kOpenFoldersOfAnotherUser[] = {
    {"below a sticky folder, a folder of another user", {{"tmp", 01777}, {"lib", 0755, 65534}}, 0644, 0,
     "lib belongs to user 65534"},
    {"below a sticky folder of another user", {{"tmp", 01777, 65534}, {"lib", 0755}}, 0644, 0,
     "tmp belongs to user 65534"},
    {"below a sticky folder, a module of another user", {{"tmp", 01777}, {"lib", 0755}}, 0644, 65534,
     "it belongs to user 65534"},
};

// Each case in a folder of its own: the module trusted, or refused with
// what is said, and then nothing of it run or left mapped.
template <std::size_t N>
void ExpectTrustedOnlyWhereSaid(const fs::path& dir, const open_folder_case (&cases)[N]) {
  for (const open_folder_case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path at = dir / ("open-" + std::to_string(&c - cases));
    fs::create_directory(at);
    fs::permissions(at, fs::perms(0755));
    for (const folder_step& f : c.folders) {
      at /= f.name;
      fs::create_directory(at);
      fs::permissions(at, fs::perms(f.mode));
      if (f.owner) {
        ASSERT_EQ(::chown(at.c_str(), f.owner, f.owner), 0);
      }
    }
    const fs::path module = at / "atspi.so";
    fs::copy_file(NUBREL_PLANTED_MODULE_FILE, module);
    fs::permissions(module, fs::perms(c.module_mode));
    if (c.module_owner) {
      ASSERT_EQ(::chown(module.c_str(), c.module_owner, c.module_owner), 0);
    }
    std::string why;
    if (!*c.why) {
      const int fd = atspi::open_trusted(module.string(), why);
      EXPECT_GE(fd, 0) << why;
      if (fd >= 0) ::close(fd);
      continue;
    }
    EXPECT_EQ(atspi::load_module(module.string(), why), nullptr);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(mark(), nullptr) << "the module's constructor ran";
    EXPECT_FALSE(mapped(module.string()));
  }
}

TEST_F(ModuleLoadingTest, AStickyFolderOthersMayWriteToIsTrustedOnlyAboveAFolderClosedToThem) {
  ExpectTrustedOnlyWhereSaid(dir_, kOpenFolders);
}

TEST_F(ModuleLoadingTest, BelowAStickyFolderNothingOfAnotherUserIsTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file or folder of another user can be made only by root";
  ExpectTrustedOnlyWhereSaid(dir_, kOpenFoldersOfAnotherUser);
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

TEST_F(ModuleLoadingTest, TheRealModuleOpensAConnectionAcrossTheBoundary) {
  std::string why;
  const nubrel_atspi_module* module = atspi::load_module(NUBREL_ATSPI_MODULE_FILE, why);
  ASSERT_NE(module, nullptr) << why;
  EXPECT_EQ(module->version, NUBREL_ATSPI_ABI_VERSION);
  // A tree of one application node.
  test_support::fake_tree tree;
  tree.add(a11y::root_node, a11y::no_node, {}, a11y::role::application, "app");
  atspi::module_tree asked(tree);
  nubrel_atspi_connection* c = module->open(asked.interface());
  ASSERT_NE(c, nullptr);
  // Told of no bus: not attached, and nobody listening.
  EXPECT_EQ(module->attached(c), 0);
  EXPECT_EQ(module->connected(c), 0);
  // A bus that is not there leaves it so, and nothing thrown crosses.
  const std::string no_bus = "unix:path=" + (dir_ / "no-bus").string();
  EXPECT_FALSE(NUBREL_ATSPI_FAILED(module->connect_to(c, atspi::text_of(no_bus))));
  EXPECT_FALSE(NUBREL_ATSPI_FAILED(module->dispatch(c)));
  EXPECT_EQ(module->attached(c), 0);
  EXPECT_FALSE(NUBREL_ATSPI_FAILED(module->disconnect(c)));
  // A change of a kind the module does not know is refused, not guessed.
  const nubrel_atspi_change unknown{.kind = NUBREL_ATSPI_CHANGE_ANNOUNCEMENT + 1, .id = a11y::root_node,
                                    .text = {}, .state = 0, .on = 0, .child = 0, .index = 0};
  EXPECT_TRUE(NUBREL_ATSPI_FAILED(module->changed(c, &unknown)));
  module->close(c);
  // A tree of another size is another interface: no connection.
  nubrel_atspi_tree other{};
  other.size = sizeof other + 8;
  EXPECT_EQ(module->open(&other), nullptr);
}

}  // namespace
