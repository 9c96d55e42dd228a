// The fuzz targets' inputs in the ordinary build: every saved crash or hang
// (fuzz/regressions/<target>/) goes through the same entry point the fuzzer
// used, and the seeds show that each entry point reaches its reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/entry_points.h"
#include "tests/support/allocation_probe.h"

namespace {

namespace fs = std::filesystem;
using fuzz_entry::outcome;

const fs::path kFuzzDir = fs::path(NUBREL_SOURCE_DIR) / "fuzz";

// What one input may make a reader hold at once, whatever the input claims:
// far above what any of the program's own pictures or descriptions need.
constexpr std::int64_t kPeakBudget = 64ll << 20;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

outcome RunEntry(const std::string& target, std::span<const std::uint8_t> bytes) {
  if (target == "description") return fuzz_entry::ReadDescription(bytes);
  if (target == "jpeg") return fuzz_entry::DecodeJpeg(bytes);
  if (target == "icon") return fuzz_entry::ReadIcon(bytes);
  if (target == "bus") return fuzz_entry::ReadBusMessages(bytes);
  ADD_FAILURE() << "no fuzz target named " << target;
  return outcome::refused;
}

std::string Trim(std::string s) {
  const auto first = s.find_first_not_of(" \t");
  const auto last = s.find_last_not_of(" \t\r");
  return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// fuzz/known-faults.txt: target -> the inputs of faults not fixed yet.
std::map<std::string, std::set<std::string>> KnownFaults() {
  std::map<std::string, std::set<std::string>> open;
  std::ifstream in(kFuzzDir / "known-faults.txt");
  for (std::string line; std::getline(in, line);) {
    if (Trim(line).empty() || Trim(line)[0] == '#') continue;
    // Fields are separated by " | "; a pattern may hold a bare | itself.
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
      const std::size_t bar = line.find(" | ", at);
      fields.push_back(Trim(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at)));
      if (bar == std::string::npos) break;
      at = bar + 3;
    }
    if (fields.size() >= 3) open[fields[0]].insert(fields[1]);
  }
  return open;
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string TestName(const std::string& target, const fs::path& file) {
  std::string name = target + "_" + file.filename().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// One saved input: it must end in the reader's own exception or be accepted
// (any other exception escapes the entry point and fails the test; a crash
// or a sanitizer report ends the binary), and stay within the budget.
class SavedInput : public ::testing::Test {
 public:
  SavedInput(std::string target, fs::path file) : target_(std::move(target)), file_(std::move(file)) {}
  void TestBody() override {
    const std::vector<std::uint8_t> bytes = ReadBytes(file_);
    ASSERT_FALSE(bytes.empty()) << file_;
    alloc_probe::peak_scope scope;
    RunEntry(target_, bytes);
    EXPECT_LE(scope.peak_growth(), kPeakBudget)
        << file_.filename() << " (" << bytes.size() << " bytes) made the " << target_
        << " reader hold " << scope.peak_growth() << " bytes at once";
  }

 private:
  std::string target_;
  fs::path file_;
};

// Registers one test per saved input; those of faults still open are
// DISABLED_ so that main stays green, and run with --gtest_also_run_disabled_tests.
const bool kRegistered = [] {
  const auto open = KnownFaults();
  for (const std::string target : {"description", "jpeg", "icon", "bus"}) {
    for (const fs::path& file : FilesIn(kFuzzDir / "regressions" / target)) {
      const bool is_open = open.count(target) && open.at(target).count(file.filename().string());
      const std::string name = (is_open ? "DISABLED_" : "") + TestName(target, file);
      ::testing::RegisterTest("FuzzRegression", name.c_str(), nullptr, nullptr,
                              __FILE__, __LINE__, [target, file]() -> ::testing::Test* {
                                return new SavedInput(target, file);
                              });
    }
  }
  return true;
}();

TEST(FuzzInputs, EveryKnownFaultNamesASavedInput) {
  for (const auto& [target, files] : KnownFaults()) {
    for (const std::string& file : files) {
      EXPECT_TRUE(fs::is_regular_file(kFuzzDir / "regressions" / target / file))
          << "fuzz/known-faults.txt names " << target << "/" << file << ", which is not saved";
    }
  }
}

// The seeds each entry point must take or refuse: were the harness to refuse
// everything (a wrong root class, pictures it cannot make), the fuzzers would
// only ever exercise the first error path.
struct SeedCase {
  const char* target;
  const char* file;
  outcome expected;
};

TEST(FuzzInputs, SeedsReachTheirReaders) {
  const SeedCase cases[] = {
      {"description", "Form1-built.form", outcome::accepted},
      {"description", "hand-made-all-values.form", outcome::accepted},
      {"description", "Form1-as-stored.form", outcome::refused},  // picture(...) is expanded at build time
      {"description", "hand-made-nested.form", outcome::refused},
      {"description", "hand-made-bad-hex.form", outcome::refused},
      {"jpeg", "face1.jpg", outcome::accepted},
      {"jpeg", "face6.jpg", outcome::accepted},
      {"jpeg", "gray-8x8.jpg", outcome::accepted},
      {"jpeg", "rgb-progressive-17x9.jpg", outcome::accepted},
      {"jpeg", "rgb-restart-24x16.jpg", outcome::accepted},
      {"jpeg", "rgb-1x1.jpg", outcome::accepted},
      {"jpeg", "face1-cut.jpg", outcome::refused},
      {"icon", "nubrel.ico", outcome::accepted},
      {"icon", "bpp1-3x2.ico", outcome::accepted},
      {"icon", "bpp4-5x3.ico", outcome::accepted},
      {"icon", "bpp24-2x2.ico", outcome::accepted},
      {"icon", "bpp32-no-mask-3x3.ico", outcome::accepted},
      {"icon", "bpp32-old-style-2x2.ico", outcome::accepted},
      {"icon", "two-entries.ico", outcome::accepted},
      {"icon", "png-entry.ico", outcome::refused},
      {"bus", "replies-and-a-signal.bin", outcome::accepted},
      {"bus", "big-endian-reply.bin", outcome::accepted},
      {"bus", "reply-cut.bin", outcome::refused},
      {"bus", "accessible-calls-and-an-unknown-field.bin", outcome::accepted},
  };
  for (const SeedCase& c : cases) {
    const fs::path path = kFuzzDir / "corpus" / c.target / c.file;
    const auto bytes = ReadBytes(path);
    ASSERT_FALSE(bytes.empty()) << path;
    EXPECT_EQ(RunEntry(c.target, bytes), c.expected) << c.target << "/" << c.file;
  }
}

// Every file of every seed corpus goes through its entry point too.
TEST(FuzzInputs, EverySeedEndsInAcceptanceOrTheReadersException) {
  for (const std::string target : {"description", "jpeg", "icon", "bus"}) {
    const auto files = FilesIn(kFuzzDir / "corpus" / target);
    EXPECT_FALSE(files.empty()) << "no seeds for " << target;
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.string());
      alloc_probe::peak_scope scope;
      RunEntry(target, ReadBytes(file));
      EXPECT_LE(scope.peak_growth(), kPeakBudget);
    }
  }
}

}  // namespace
