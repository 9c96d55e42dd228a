// The AT-SPI module as the program loads it: one entry point, which hands
// out a connection only to a caller of the same interface.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/atspi/bridge_module.h"

namespace atspi = platform::atspi;

namespace {

TEST(AtspiModuleTest, TheEntryTakesOnlyItsOwnInterface) {
  void* module = ::dlopen(NUBREL_ATSPI_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  const auto entry = reinterpret_cast<atspi::module_entry_function>(::dlsym(module, atspi::module_entry));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry("0000000000000000"), nullptr);
  EXPECT_EQ(entry(nullptr), nullptr);
  const std::unique_ptr<atspi::bus_connection> c(entry(atspi::module_interface));
  ASSERT_NE(c, nullptr);
  // Told of no bus: not attached, and nobody listening.
  EXPECT_FALSE(c->attached());
  EXPECT_FALSE(c->connected());
}

}  // namespace
