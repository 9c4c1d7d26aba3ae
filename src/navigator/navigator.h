// The Navigator, the heads-up layout switcher. Until its own issue fills it,
// it keeps only whether it is shown and pinned, and records what the shell
// asked of it, so the global input paths can be driven and checked.
#pragma once

#include <string>
#include <vector>

namespace tessellon {

class Navigator {
 public:
  bool isPresented() const { return presented_; }
  bool isPinned() const { return pinned_; }

  // Shows the Navigator; pinned, it stays open without any key held.
  void present(bool pinned) {
    presented_ = true;
    pinned_ = pinned;
    calls_.push_back(pinned ? "present(pinned: true)" : "present(pinned: false)");
  }
  // Applies the selection and hides; filled by the Navigator's issue.
  void commitAndHide() {
    presented_ = false;
    calls_.push_back("commitAndHide");
  }
  // Hides without applying; filled by the Navigator's issue.
  void cancelAndHide() {
    presented_ = false;
    calls_.push_back("cancelAndHide");
  }
  // Steps the selection; filled by the Navigator's issue.
  void cycleLayout(int by, bool wrap) {
    calls_.push_back("cycleLayout(" + std::to_string(by) + (wrap ? ", wrap)" : ")"));
  }
  void cycleWindow(int by) { calls_.push_back("cycleWindow(" + std::to_string(by) + ")"); }
  void cycleAppGroup() { calls_.push_back("cycleAppGroup"); }
  // Follows a display topology change; filled by the Navigator's issue.
  void refreshAfterScreenConfigurationChange() {
    calls_.push_back("refreshAfterScreenConfigurationChange");
  }
  // Lights the toolbar's switch buttons from the current switches; filled by the Navigator's issue.
  void updateToolbarStates() { calls_.push_back("updateToolbarStates"); }
  // Lets the panel ignore the key event of a press a hot key already handled.
  void noteCarbonHUDKeyHandled() { calls_.push_back("noteCarbonHUDKeyHandled"); }

  // What the shell asked of the Navigator so far, in order.
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  bool presented_ = false;
  bool pinned_ = false;
  std::vector<std::string> calls_;
};

}  // namespace tessellon
