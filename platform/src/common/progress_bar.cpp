#include "platform/window.h"

namespace platform {

void ProgressBar::SetRange(int low, int high) {
  SendWindowMessage(m_hWnd, kMsgProgressSetRange, 0, MakeLong(static_cast<unsigned>(low), static_cast<unsigned>(high)));
}

void ProgressBar::SetPos(int position) {
  SendWindowMessage(m_hWnd, kMsgProgressSetPos, static_cast<std::uintptr_t>(position), 0);
}

void ProgressBar::SetStep(int step) {
  SendWindowMessage(m_hWnd, kMsgProgressSetStep, static_cast<std::uintptr_t>(step), 0);
}

int ProgressBar::GetPos() const {
  return static_cast<int>(SendWindowMessage(m_hWnd, kMsgProgressGetPos, 0, 0));
}

void ProgressBar::StepIt() { SendWindowMessage(m_hWnd, kMsgProgressStepIt, 0, 0); }

}  // namespace platform
