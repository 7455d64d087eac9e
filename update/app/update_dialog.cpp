#include "update/app/update_dialog.h"

#include "platform/resources.h"
#include "update/app/about_dialog.h"
#include "update/app/skin_layout.h"
#include "update/app/update_strings.h"
#include "update/app/update_timers.h"
#include "update/res/resource.h"

namespace {

const char kCloseText[] = "닫기";

// Mouse coordinates arrive as 16-bit halves and may be negative: 0xFFFF has to become -1, not
// 65535.
int SignedWord(unsigned word) { return static_cast<short>(static_cast<unsigned short>(word)); }

}  // namespace

UpdateDialog::UpdateDialog() : m_hIcon(platform::LoadProgramIcon(IDR_MAINFRAME)) { RegisterUpdateStrings(); }

int UpdateDialog::DoModal() { return platform::Dialog::DoModal(IDD_UPDATE_DIALOG); }

void UpdateDialog::DoDataExchange() { m_progress.Attach(platform::ControlHandle(Handle(), IDC_PROGRESS)); }

bool UpdateDialog::OnInitDialog() {
  platform::Dialog::OnInitDialog();
  DoDataExchange();
  const std::string about = platform::LoadResourceString(IDS_ABOUTBOX);
  if (!about.empty()) platform::AppendSystemMenuItem(Handle(), IDM_ABOUTBOX, about);
  platform::SetWindowIcon(Handle(), m_hIcon, true);
  platform::SetWindowIcon(Handle(), m_hIcon, false);
  // No caption: the title shows in the task bar and the task switcher only.
  platform::SetWindowTitle(Handle(), "타르보 업데이트");
  m_brush.Create(255, 255, 255);
  m_progress.SetRange(0, 100);
  m_progress.SetStep(1);
  platform::SetControlText(Handle(), IDC_MESSAGE, m_strMessage);
  LayOutSkin();
  platform::CenterOnWorkArea(Handle());
  // The template's default button, where Enter goes until the focus moves.
  platform::FocusControl(Handle(), IDC_UPDATE);
  m_pObserver = std::make_shared<DialogObserver>(Handle());
  m_pJob = std::make_shared<UpdateJob>(m_pObserver, m_mode, m_pInfo);
  return true;
}

// The template is laid out in dialog units, which grow with the font, not
// with the display: at every scale the window, the skin and the controls
// are placed from the skin's own pixels instead.
void UpdateDialog::LayOutSkin() {
  m_nDpi = platform::WindowDpi(Handle());
  platform::ShowScaledBitmap(Handle(), IDC_SKIN, IDB_SKIN, skin::Scaled(skin::kWidth, m_nDpi),
                             skin::Scaled(skin::kHeight, m_nDpi));
  for (const skin::Part& part : skin::kParts) {
    const skin::Box box = skin::Scaled(part.box, m_nDpi);
    platform::PlaceControl(Handle(), part.id, box.x, box.y, box.width, box.height);
  }
  platform::SetClientSize(Handle(), skin::Scaled(skin::kWidth, m_nDpi), skin::Scaled(skin::kHeight, m_nDpi));
}

void UpdateDialog::ShowReports() {
  if (!m_pObserver) return;
  for (const DialogObserver::Report& report : m_pObserver->Take()) {
    switch (report.kind) {
      case DialogObserver::Report::kProgress: m_progress.SetPos(report.percent); break;
      case DialogObserver::Report::kStatus: platform::SetControlText(Handle(), IDC_MESSAGE, report.end.text); break;
      case DialogObserver::Report::kOutcome: ShowOutcome(report.end); break;
    }
  }
}

void UpdateDialog::ShowOutcome(const PassEnd& end) {
  // The end's position is there before its text is.
  m_progress.SetPos(end.installed ? 100 : 0);
  platform::SetControlText(Handle(), IDC_MESSAGE, end.text);
  if (end.installed) {
    platform::StartTimer(Handle(), kCloseTimer, kCloseDelayMs);
  } else {
    // A failure stays on the screen until the user closes it.
    platform::SetControlText(Handle(), platform::kIdCancel, kCloseText);
    platform::FocusControl(Handle(), platform::kIdCancel);
  }
  m_outcomeShown.Set();
}

// Enter reaches here only when no button has the focus: it never ends the dialog.
void UpdateDialog::OnOK() {}

void UpdateDialog::OnCancel() {
  // The job learns of it now, not when the dialog's loop has ended: a pass
  // that has not yet been decided is played back.
  if (m_pJob) m_pJob->Cancel();
  m_brush.Delete();
  platform::Dialog::OnCancel();
}

void UpdateDialog::OnCommand(int id, int notification) {
  if (id == IDC_UPDATE && notification == platform::kButtonClicked) {
    OnUpdateButton();
    return;
  }
  platform::Dialog::OnCommand(id, notification);
}

void UpdateDialog::OnUpdateButton() {
  // One job per dialog: the button stays disabled from here on. The focus goes
  // to Cancel first, so that the keyboard still reaches the dialog.
  platform::StartTimer(Handle(), kStartTimer, kStartDelayMs);
  platform::FocusControl(Handle(), platform::kIdCancel);
  platform::EnableControl(Handle(), IDC_UPDATE, false);
}

void UpdateDialog::OnTimer(unsigned id) {
  if (id == kStartTimer) {
    platform::StopTimer(Handle(), kStartTimer);
    if (m_pJob) m_pJob->Start();
    ShowReports();
  } else if (id == kCloseTimer) {
    platform::StopTimer(Handle(), kCloseTimer);
    m_brush.Delete();
    EndDialog(platform::kIdOk);
  }
}

void UpdateDialog::OnLButtonDown(int x, int y) {
  if (skin::InCloseBox(x, y, m_nDpi)) {
    OnCancel();
  } else if (skin::InTitleStrip(y, m_nDpi)) {
    platform::StartWindowDrag(Handle(), x, y);
  }
}

bool UpdateDialog::OnCtlColor(unsigned message, platform::DeviceContext dc, std::intptr_t& result) {
  // With no brush the control gets the default colours. Both ways of closing delete the brush
  // before they end the dialog.
  if (message != platform::kMsgCtlColorStatic || !m_brush.Handle()) return false;
  platform::SetTransparentBackground(dc);
  result = static_cast<std::intptr_t>(m_brush.Handle());
  return true;
}

bool UpdateDialog::OnSysCommand(unsigned command) {
  // Windows uses the low four bits of a system command itself, so they are masked off before the
  // compare.
  if ((command & 0xFFF0) != IDM_ABOUTBOX) return false;
  AboutDialog about;
  about.DoModal(Handle());
  return true;
}

bool UpdateDialog::OnPaint() { return platform::PaintMinimizedIcon(Handle(), m_hIcon); }

bool UpdateDialog::OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) {
  result = 0;
  switch (message) {
    case platform::kMsgSysCommand:
      return OnSysCommand(static_cast<unsigned>(wParam));
    case DialogObserver::kMsgReports:
      ShowReports();
      return true;
    case platform::kMsgPaint:
      return OnPaint();
    case platform::kMsgQueryDragIcon:
      result = static_cast<std::intptr_t>(m_hIcon);
      return true;
    case platform::kMsgLButtonDown:
      OnLButtonDown(SignedWord(platform::LowWord(static_cast<std::uintptr_t>(lParam))),
                    SignedWord(platform::HighWord(static_cast<std::uintptr_t>(lParam))));
      return false;  // the default handling follows
    default:
      if (message >= platform::kMsgCtlColorFirst && message <= platform::kMsgCtlColorLast) {
        return OnCtlColor(message, static_cast<platform::DeviceContext>(wParam), result);
      }
      return false;
  }
}
