#pragma once
// A test dialog whose handlers are set by each test.
#include <functional>

#include "platform/dialog.h"

namespace tarvo_test {

class ScriptedDialog : public platform::Dialog {
 public:
  std::function<void(ScriptedDialog&)> onInit;
  // Returns true when it took the command; otherwise the base class routes it.
  std::function<bool(ScriptedDialog&, int id, int notification)> onCommand;
  std::function<void(ScriptedDialog&, unsigned id)> onTimer;
  std::function<bool(ScriptedDialog&, unsigned, std::uintptr_t, std::intptr_t, std::intptr_t&)> onMessage;
  // Replaces OnOK when set.
  std::function<void(ScriptedDialog&)> onOk;

  using platform::Dialog::IsModal;

 protected:
  bool OnInitDialog() override {
    if (onInit) onInit(*this);
    return true;
  }
  void OnCommand(int id, int notification) override {
    if (onCommand && onCommand(*this, id, notification)) return;
    platform::Dialog::OnCommand(id, notification);
  }
  void OnOK() override {
    if (onOk) {
      onOk(*this);
    } else {
      platform::Dialog::OnOK();
    }
  }
  void OnTimer(unsigned id) override {
    if (onTimer) onTimer(*this, id);
  }
  bool OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) override {
    return onMessage && onMessage(*this, message, wParam, lParam, result);
  }
};

}  // namespace tarvo_test
