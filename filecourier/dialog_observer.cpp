// The dialog as its transfer's observer. A report from the engine becomes a
// step that the dialog's own thread runs: at once when it is that thread and
// nothing waits, otherwise through the display queue and one posted message.
// So a worker never waits for a repaint, a box or the user.
#include <utility>

#include "filecourier/size_format.h"
#include "filecourier/transfer_dialog.h"
#include "platform/tick_count.h"
#include "platform/window.h"

void TransferDialog::Show(std::function<void()> step, bool waitsForUser) {
  if (m_events.RunNowIfIdle(step, waitsForUser)) return;
  if (m_events.Push(std::move(step), waitsForUser) && Handle()) {
    platform::PostWindowMessage(Handle(), kMsgTransferEvents, 0, 0);
  }
}

void TransferDialog::Waiting() {
  Show([this] { StartWatchdogTimer(); });
}

// The text of the state the transfer is in when the step runs: a report that
// waited behind a later one never brings back an older status.
void TransferDialog::StateEntered(int) {
  Show([this] { ShowStatus(m_transfer.m_nState); });
}

// The latest position only: a worker moving faster than the bar repaints
// queues one draw at a time.
void TransferDialog::Progress(int percent) {
  m_nPublishedPercent = percent;
  if (m_bProgressQueued.exchange(true)) return;
  Show([this] {
    m_bProgressQueued = false;
    DrawProgress();
  });
}

// At most one draw per interval; a later position waits for the progress
// timer, which draws whatever is latest then.
void TransferDialog::DrawProgress() {
  const int percent = m_nPublishedPercent;
  if (percent < 0 || percent == m_nDrawnPercent) return;
  const std::uint32_t now = platform::TickCount();
  if (m_bDrawnOnce && percent != 100 && now - m_dwLastDrawn < kProgressIntervalMs) {
    if (!m_bProgressTimer) m_bProgressTimer = platform::StartTimer(Handle(), kProgressTimerId, kProgressIntervalMs);
    return;
  }
  if (m_bProgressTimer) {
    platform::StopTimer(Handle(), kProgressTimerId);
    m_bProgressTimer = false;
  }
  m_bDrawnOnce = true;
  m_dwLastDrawn = now;
  m_nDrawnPercent = percent;
  SetProgress(percent);
}

void TransferDialog::Figures(const RateTexts& texts) {
  Show([this, texts] { ShowFigures(texts); });
}

void TransferDialog::SizeKnown(std::uint64_t size) {
  Show([this, size] { SetFieldText(kIdSizeField, FormatSize(size)); });
}

void TransferDialog::Connecting() {
  Show([this] { ShowControl(kIdReceiveButton, false); });
}

void TransferDialog::Ended(TransferEnd end) {
  Show([this, end] { ShowEnd(end); });
}

void TransferDialog::ShowEnd(TransferEnd end) {
  StopWatchdogTimer();
  if (end == TransferEnd::Stopped) return;
  SetFieldText(kIdCloseButton, "닫기");
  if (end == TransferEnd::Closable) return;
  m_nPublishedPercent = 100;
  DrawProgress();
  ShowFinalFigures();
  if (end != TransferEnd::Received) return;
  ShowControl(kIdOpenFolderButton, true);
  SetFieldText(kIdReceiveButton, "열기");
  ShowControl(kIdReceiveButton, true);
  // Enter closes: opening what arrived takes a deliberate press.
  platform::FocusControl(Handle(), kIdCloseButton);
}

void TransferDialog::Box(TransferBox kind, const std::string& text) {
  Show([this, kind, text] {
    if (kind == TransferBox::Completion)
      ShowCompletionBox(text);
    else
      ShowErrorBox(text);
  }, true);
}

void TransferDialog::HostLine(const char* line) {
  const std::string copy = line;
  Show([this, copy] { SendHostLine(copy.c_str()); });
}
