#pragma once
// The program's one window: dialog 129, which shows the transfer and holds its
// record. Set-up and the engine fill and drive it; the display half (states,
// fields, buttons, boxes, the dialog's own message answers) lives beside it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "filecourier/display_queue.h"
#include "filecourier/rate_stats.h"
#include "filecourier/transfer.h"
#include "filecourier/transfer_observer.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/net.h"
#include "platform/window.h"

// Controls of dialog 129.
constexpr int kIdDialog = 129;
constexpr int kIdIcon = 128;
constexpr int kIdReceiveButton = 1;    // "받기", later "열기"
constexpr int kIdCloseButton = 2;      // "취소", later "닫기"
constexpr int kIdPeerLabel = 1000;
constexpr int kIdAmountLabel = 1001;
constexpr int kIdSaveFolderLabel = 1002;
constexpr int kIdOpenFolderButton = 1003;
constexpr int kIdProgress = 1043;
constexpr int kIdPeerField = 1314;
constexpr int kIdFileField = 1315;
constexpr int kIdSizeField = 1316;
constexpr int kIdSaveFolderField = 1317;
constexpr int kIdAmountField = 1318;
constexpr int kIdTimeLeftField = 1319;
constexpr int kIdSpeedField = 1320;
constexpr int kIdStatusField = 1321;

constexpr unsigned kWatchdogTimerId = 1;
// Holds the bar back so that it moves at most about 30 times a second.
constexpr unsigned kProgressTimerId = 2;
constexpr unsigned kProgressIntervalMs = 33;
// The engine's reports wait in the display queue (display_queue.h); this
// message, posted when the queue stops being empty, has the dialog's thread
// show them.
constexpr unsigned kMsgTransferEvents = platform::kMsgUser + 1;

// Modeless: the program's message loop hands its messages to the dialog manager,
// so Tab, Enter and Escape work. It is its transfer's observer: the engine's
// reports are queued and shown by the dialog's own thread (dialog_observer.cpp).
class TransferDialog : public platform::Dialog, private TransferObserver {
 public:
  TransferDialog() { m_transfer.m_pObserver = this; }

  // --- display (dialog_status.cpp, dialog_controls.cpp, rate_display.cpp, transfer_dialog.cpp) ---

  // Stores the state and shows its status text; a repeated state does nothing.
  void SetState(int state);
  // Shows the state's status text (a state without one leaves it alone).
  void ShowStatus(int state);
  // Shows the figures of a speed period that ended.
  void ShowFigures(const RateTexts& texts);
  // The figures of a whole transfer: all of the file moved, no time left.
  void ShowFinalFigures();

  // Button 2 (and Escape): the program ends with code 2, whatever runs.
  void OnCloseButton();
  // Destroys the dialog and ends the message loop with the code.
  void EndProgram(int code);
  // Button 1003: opens the save folder once a receive is done.
  void OnOpenFolder();
  // The dialog's own answers.
  std::intptr_t OnCopyData();  // handled, 0, no effect
  std::intptr_t OnClose();     // handled, 0: the title bar's close does nothing
  void OnDestroy();            // socket library clean-up

  // Centres the dialog on the work area and gives it icon 128, large and small.
  void PrepareWindow();
  // Field, button and progress helpers; callable from either thread.
  void SetFieldText(int id, const std::string& text);  // any control: fields, labels, buttons
  std::string FieldText(int id) const;
  void ShowControl(int id, bool show);
  bool IsControlVisible(int id) const;
  void SetCaption(const std::string& text);
  void SetProgressRange();           // 0..100
  void SetProgress(int percent);
  void StartWatchdogTimer();         // id 1, 1000 ms; a running one restarts
  void StopWatchdogTimer();

  // Boxes owned by the dialog, shown by its own thread (the engine's requests
  // come through the display queue); they return when the user closes them.
  // Once the dialog is gone they show nothing.
  void ShowErrorBox(const std::string& text);       // "Kelvora File Send", error icon
  void ShowCompletionBox(const std::string& text);  // "켈보라 1:1 파일 전송", no icon


  // One IRC line to the chat host (host_link.cpp).
  void SendHostLine(const char* line);

  // --- set-up (transfer_setup.cpp) ---

  int SetUpFromCommandLine();  // WM_INITDIALOG; 0 only when the sockets do not start
  void OnReceiveButton();
  // Nothing the engine told is waiting to be shown (tests wait for this).
  bool DisplayIdle() const { return m_events.Idle(); }

 protected:
  // Where the dialog's messages go (transfer_dialog.cpp).
  bool OnInitDialog() override;
  void OnCommand(int id, int notification) override;
  void OnTimer(unsigned id) override;
  bool OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                 std::intptr_t& result) override;

 private:
  // TransferObserver (dialog_observer.cpp): each report becomes a display
  // step; the bar's position is published and drawn at its own pace.
  void Waiting() override;
  void StateEntered(int state) override;
  void Progress(int percent) override;
  void Figures(const RateTexts& texts) override;
  void SizeKnown(std::uint64_t size) override;
  void Connecting() override;
  void Ended(TransferEnd end) override;
  void Box(TransferBox kind, const std::string& text) override;
  void HostLine(const char* line) override;
  // Runs the step now on the dialog's thread when nothing waits before it;
  // queues it otherwise. A box waits for the user.
  void Show(std::function<void()> step, bool waitsForUser = false);
  void DrawProgress();
  void ShowEnd(TransferEnd end);

  DisplayQueue m_events;
  std::atomic<int> m_nPublishedPercent{-1};
  std::atomic<bool> m_bProgressQueued{false};
  int m_nDrawnPercent = -1;          // the dialog's thread only
  std::uint32_t m_dwLastDrawn = 0;   // tick count of the last draw
  bool m_bDrawnOnce = false;
  bool m_bProgressTimer = false;

 public:
  // The window handle and the loop registration live in platform::Dialog.
  char m_szCmdLine[kCmdLineBytes] = {};
  int m_bAutoStart = 0;
  platform::NetSession m_netSession;  // the socket library, started by set-up, stopped on destroy
  DccTransfer m_transfer;
};
