// The accessibility model: the application's forms and their controls as
// the tree of nodes a screen reader reads through the platform's bridge,
// and the changes the bridge is told of after each event.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/accessibility.h"

class TControl;
class TForm;

// Where the tree's forms come from, and who handles what a reader's request
// raises.
class TAccessibleHost {
 public:
  // The forms whose windows exist, in the order a reader walks them.
  virtual std::vector<TForm*> AccessibleForms() const = 0;
  virtual std::string AccessibleApplicationName() const = 0;
  virtual platform::rect ClientOnScreen(const TForm& form) = 0;
  // Whether the form takes the user's input now (not while another form is
  // modal): a reader's requests are refused where the keyboard and mouse
  // are.
  virtual bool AcceptsInput(const TForm& form) const = 0;
  virtual void HandleException(std::exception_ptr failure) = 0;

 protected:
  ~TAccessibleHost() = default;
};

class TAccessibleTree final : public platform::a11y::tree {
 public:
  explicit TAccessibleTree(TAccessibleHost& host);
  ~TAccessibleTree();

  // Takes the bridge and has it start following the platform's setting.
  void Start(std::unique_ptr<platform::a11y::bridge> bridge);
  bool Started() const { return bridge_ != nullptr; }
  platform::a11y::bridge* Bridge() const { return bridge_.get(); }
  // The bridge's connection woke the loop: lets it handle what came, carries
  // out the readers' requests, then publishes what they changed.
  void Dispatch();
  // Tells the bridge what changed since the last time, when a reader may be
  // listening; costs nothing otherwise. The first time after the bridge
  // connects, it tells which window is active and what has the focus, so a
  // reader that came later hears where the user is.
  void Publish();

  // tree
  bool describe(platform::a11y::node_id id, platform::a11y::node& out) override;
  bool request_action(platform::a11y::node_id id, int index) override;
  bool request_focus(platform::a11y::node_id id) override;

 private:
  struct Seen {
    std::string name;
    std::string description;
    unsigned states = 0;
    std::vector<platform::a11y::node_id> children;
  };
  // The control of node `id`, or none.
  TControl* Find(platform::a11y::node_id id) const;
  // Whether a reader may act on `control` now: its form takes input.
  bool Actionable(const TControl& control) const;
  Seen Look(const TControl& control) const;
  void PerformRequests();

  TAccessibleHost& host_;
  std::unique_ptr<platform::a11y::bridge> bridge_;
  bool was_connected_ = false;
  std::map<platform::a11y::node_id, Seen> seen_;
  std::vector<platform::a11y::node_id> seen_forms_;
  std::vector<std::pair<platform::a11y::node_id, int>> actions_;
  std::vector<platform::a11y::node_id> focus_requests_;
};
