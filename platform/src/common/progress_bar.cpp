/*
 * Turns each call into one message to m_hWnd: range, position and step are sent, while PostPos
 * posts the same position message that SetPos sends. Both range limits share one parameter.
 */
#include "platform/window.h"

namespace platform {

void ProgressBar::SetRange(int low, int high) {
  SendWindowMessage(m_hWnd, kMsgProgressSetRange, 0, MakeLong(static_cast<unsigned>(low), static_cast<unsigned>(high)));
}

void ProgressBar::SetPos(int position) {
  SendWindowMessage(m_hWnd, kMsgProgressSetPos, static_cast<std::uintptr_t>(position), 0);
}

void ProgressBar::PostPos(int position) {
  PostWindowMessage(m_hWnd, kMsgProgressSetPos, static_cast<std::uintptr_t>(position), 0);
}

void ProgressBar::SetStep(int step) {
  SendWindowMessage(m_hWnd, kMsgProgressSetStep, static_cast<std::uintptr_t>(step), 0);
}

}  // namespace platform
