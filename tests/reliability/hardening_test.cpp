// The built program carries the hardening Debian gives its packages:
// position-independent, full RELRO, stack protector and _FORTIFY_SOURCE.
// Told from readelf (binutils), as a packager's check would.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace {

#ifdef NUBREL_PROGRAM

std::string Readelf(const std::string& options) {
  const std::string command = "readelf -W " + options + " '" NUBREL_PROGRAM "' 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command << ":\n" << out;
  } else {
    ADD_FAILURE() << "cannot run " << command;
  }
  return out;
}

bool Has(const std::string& text, const char* pattern) {
  return std::regex_search(text, std::regex(pattern));
}

TEST(Hardening, ProgramIsPositionIndependent) {
  EXPECT_TRUE(Has(Readelf("-h"), R"(Type:\s+DYN)")) << "not a shared-object type executable";
  EXPECT_TRUE(Has(Readelf("-d"), R"(\(FLAGS_1\).*\bPIE\b)")) << "DF_1_PIE is not set";
}

TEST(Hardening, ProgramHasFullRelro) {
  EXPECT_TRUE(Has(Readelf("-l"), R"(\bGNU_RELRO\b)")) << "no GNU_RELRO segment";
  const std::string dynamic = Readelf("-d");
  EXPECT_TRUE(Has(dynamic, R"(\(BIND_NOW\)|\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b)"))
      << "symbols are bound lazily:\n" << dynamic;
}

TEST(Hardening, ProgramUsesTheStackProtector) {
  EXPECT_TRUE(Has(Readelf("--dyn-syms"), R"(\b__stack_chk_fail\b)"));
}

#if NUBREL_PROGRAM_FORTIFIED
TEST(Hardening, ProgramIsBuiltWithFortifySource) {
  // Any of glibc's checked variants (__memcpy_chk, __snprintf_chk, ...);
  // __stack_chk_fail does not end in _chk and so does not count.
  const std::string syms = Readelf("--dyn-syms");
  EXPECT_TRUE(Has(syms, R"(\b__[a-z0-9_]+_chk\b)")) << "no __*_chk function is imported:\n" << syms;
}
#endif

#endif  // NUBREL_PROGRAM

}  // namespace
