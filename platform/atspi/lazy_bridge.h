// The program's accessibility bridge on Linux. It follows whether
// accessibility is on (session_status, or AT_SPI_BUS_ADDRESS when set) and
// loads the AT-SPI module only once it is, so that a user without a screen
// reader pays for neither sd-bus nor the libraries it brings. The module
// stays loaded from then on; the accessibility bus is left when
// accessibility goes off and joined again when it comes back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/accessibility.h"
#include "platform/atspi/module_loader.h"
#include "platform/atspi/session_status.h"

namespace platform::atspi {

class lazy_bridge final : public a11y::bridge {
 public:
  lazy_bridge() = default;
  ~lazy_bridge() override;
  lazy_bridge(const lazy_bridge&) = delete;
  lazy_bridge& operator=(const lazy_bridge&) = delete;

  void start(a11y::tree& t) override;
  bool connected() const override;
  wait_source source() override;
  void dispatch() override;
  void changed(const a11y::change& c) override;

 private:
  // A descriptor in the set the loop waits on when both the status and the
  // module have one.
  struct watched {
    int descriptor = -1;
    std::uint32_t events = 0;
  };

  void connect(const std::string& address);
  bool load();
  // Whether the module's connection to the accessibility bus is open.
  bool attached() const;
  wait_source module_source();
  void watch(watched& w, const wait_source& s);

  a11y::tree* tree_ = nullptr;
  session_status status_;
  // The loaded module's functions and its one connection, over the tree
  // as it asks it; all null until accessibility first goes on.
  std::unique_ptr<module_tree> module_tree_;
  const nubrel_atspi_module* module_ = nullptr;
  nubrel_atspi_connection* connection_ = nullptr;
  bool load_failed_ = false;
  bool was_attached_ = false;
  int both_ = -1;  // an epoll set of the two
  watched status_watched_;
  watched module_watched_;
};

}  // namespace platform::atspi
