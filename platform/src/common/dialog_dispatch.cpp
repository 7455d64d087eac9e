// How a dialog's messages reach its handlers; the same on both halves.
#include "platform/dialog.h"

namespace platform {

// True means the message was handled and result holds the answer.
bool Dialog::HandleWindowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                 std::intptr_t& result) {
  switch (message) {
    case kMsgInitDialog:
      result = OnInitDialog() ? 1 : 0;
      return true;
    case kMsgCommand:
      // One wParam carries both halves: 0x00010002 gives id 2 and notification 1.
      OnCommand(static_cast<int>(LowWord(wParam)), static_cast<int>(HighWord(wParam)));
      result = 0;
      return true;
    case kMsgTimer:
      OnTimer(static_cast<unsigned>(wParam));
      result = 0;
      return true;
    default:
      return OnMessage(message, wParam, lParam, result);
  }
}

// Enter and Escape arrive here as ids 1 and 2; a subclass that overrides this must pass them on to
// keep OnOK and OnCancel working.
void Dialog::OnCommand(int id, int notification) {
  (void)notification;
  if (id == kIdOk) {
    OnOK();
  } else if (id == kIdCancel) {
    OnCancel();
  }
}

void Dialog::OnOK() {
  // Without a modal loop there is nothing to end, so a modeless dialog stays open.
  if (m_bModal) EndDialog(kIdOk);
}

void Dialog::OnCancel() {
  if (m_bModal) EndDialog(kIdCancel);
}

bool Dialog::OnMessage(unsigned, std::uintptr_t, std::intptr_t, std::intptr_t&) { return false; }

}  // namespace platform
