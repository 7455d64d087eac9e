// The real Update.exe under Wine where a path or the code page would mislead
// it: a second updater that reaches the install folder by a second drive
// letter ends as a second updater does, touches nothing, and the first pass
// completes truthfully; and a pass played back after a failing row gives the
// registry back byte for byte, Korean names and text that CP949 cannot hold
// included (read and compared here through the W calls).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "e2e/update_dialog_view.h"
#include "support/folder_alias.h"
// After windows.h, which e2e_world.h brings.
#include <shlwapi.h>

namespace {

using namespace e2e::dialog;
using e2e::IsUpdateDialog;
using e2e::Process;
using State = std::map<std::string, std::string>;

const char kAlreadyRunning[] = "이미 업데이트가 진행 중입니다. 잠시후에 다시 실행하여 주십시요.";
const wchar_t kScriptKey[] = L"Software\\Tarvo\\E2EHolds";

bool IsAlreadyRunningBox(HWND window) {
  return e2e::StaticTexts(window).find(kAlreadyRunning) != std::string::npos && GetDlgItem(window, IDOK) != nullptr;
}

std::string Hex(const void* bytes, std::size_t size) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<const unsigned char*>(bytes)[i];
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Every key and value below the key, names and data as the W calls give them.
void AddKeys(HKEY root, const std::wstring& path, State& state) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  const std::string where = Hex(path.data(), path.size() * 2);
  state["key " + where] = "";
  std::vector<wchar_t> name(16384);
  std::vector<BYTE> data(1 << 16);
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type = 0;
    const LONG status = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) {
      state["error " + where] = std::to_string(status);
      break;
    }
    state["value " + where + ":" + Hex(name.data(), nameLength * 2)] = std::to_string(type) + "=" + Hex(data.data(), size);
  }
  std::vector<std::wstring> children;
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.emplace_back(name.data(), nameLength);
  }
  RegCloseKey(key);
  for (const std::wstring& child : children) AddKeys(root, path + L"\\" + child, state);
}

State Registry() {
  State state;
  AddKeys(HKEY_CURRENT_USER, kScriptKey, state);
  return state;
}

void SetText(const std::wstring& path, const std::wstring& name, const std::wstring& text) {
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key, nullptr));
  RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

std::wstring Repeat(const std::wstring& text, int times) {
  std::wstring out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// An install of version 1.0 in a folder of the test's choosing, offered 1.1.
void PrepareInstall(const std::string& folder, const std::string& script) {
  ASSERT_TRUE(CopyFileA(e2e::WinePath(E2E_UPDATE_EXE).c_str(), (folder + "\\Update.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(e2e::WinePath(E2E_CLIENT_EXE).c_str(), (folder + "\\Tarvo.exe").c_str(), FALSE));
  e2e::ClearInstallKey();
  e2e::SetInstalled("VerMain", "1.0");
  tarvo_test::WriteFile(folder + "\\Tarvo.dll", "program 1.0");
  e2e::PutOnServer("holds\\program.zip", e2e::MakeZip({{"Tarvo.dll", "program 1.1"}}));
  e2e::PutOnServer("UpdateInfo_279.php", "[Main]\r\nVERSION=1.1\r\nDOWNLOADURL=" + e2e::ServerUrl("holds/program.zip") +
                                             "\r\n[END]\r\n[FILES]\r\nCOPY=<TARGETDIR>,Tarvo.dll\r\n" + script);
}

class Holds : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(probe_.Start()) << "no listener on " E2E_PROBE_HOST ":80"; }
  void TearDown() override { SHDeleteKeyW(HKEY_CURRENT_USER, kScriptKey); }
  e2e::ProbeListener probe_;
};

// While one updater holds the folder (at its dialog), a second one started
// through the other drive letter ends: in the background with exit code 1, in
// the foreground after telling the user. Neither plays back or removes what
// lies in the folder's backup. The first pass then completes, truthfully, and
// a killed holder leaves the folder free for the next one.
TEST_F(Holds, ASecondDriveLetterMeetsTheFirstUpdatersLock) {
  tarvo_test::FolderAlias alias;
  ASSERT_FALSE(alias.Path().empty()) << "no second drive letter (the drive_alias fixture)";
  const std::string folder = alias.Folder();
  PrepareInstall(folder, "");

  e2e::TextRecorder recorder;  // before the start: the updater takes its log's name along
  Process first(folder + "\\Update.exe", "");
  HWND dialog = e2e::WaitForDialogOf(first, IsUpdateDialog, kQuick);
  ASSERT_NE(nullptr, dialog);
  // What a live pass keeps there: a second updater that played it back would remove it.
  tarvo_test::WriteFile(folder + "\\UpdateBackup\\kept", "a backup of the first pass");

  Process background(alias.Path() + "\\Update.exe", "/background");
  EXPECT_EQ(1u, background.WaitForExit(kQuick));
  Process foreground(alias.Path() + "\\Update.exe", "");
  HWND box = e2e::WaitForDialogOf(foreground, IsAlreadyRunningBox, kQuick);
  ASSERT_NE(nullptr, box) << "the second updater did not tell the user";
  EXPECT_EQ(nullptr, e2e::WaitForDialogOf(foreground, IsUpdateDialog, 0)) << "a second updater offered the update";
  EXPECT_TRUE(e2e::ClickButton(box, IDOK));
  EXPECT_EQ(1u, foreground.WaitForExit(kQuick));
  EXPECT_EQ("a backup of the first pass", tarvo_test::ReadFile(folder + "\\UpdateBackup\\kept").value_or("<gone>"));
  tarvo_test::RemoveTree(folder + "\\UpdateBackup");

  ASSERT_TRUE(recorder.Attach(dialog));
  ASSERT_TRUE(e2e::ClickButton(dialog, kUpdateButton));
  EXPECT_EQ(0u, first.WaitForExit(kQuick));
  EXPECT_EQ((std::vector<std::string>{kDownloading, kUnpacking, kInstalling, kFinished}), recorder.Texts());
  EXPECT_EQ("program 1.1", tarvo_test::ReadFile(folder + "\\Tarvo.dll").value_or("<missing>"));
  EXPECT_EQ("1.1", e2e::Installed("VerMain"));
  EXPECT_FALSE(tarvo_test::Exists(folder + "\\Update.lock")) << "the lock outlived its updater";

  // A holder that is killed leaves the folder free, by either path. (An
  // install of 1.0 again: without the pass's settle file, which under Wine
  // would put its 1.1 back as a row the disk lost.)
  tarvo_test::RemoveTree(folder + "\\UpdateBackup");
  e2e::SetInstalled("VerMain", "1.0");
  Process killed(folder + "\\Update.exe", "");
  ASSERT_NE(nullptr, e2e::WaitForDialogOf(killed, IsUpdateDialog, kQuick));
  killed.Kill();
  EXPECT_FALSE(tarvo_test::Exists(folder + "\\Update.lock")) << "a killed updater left its lock file";
  Process next(alias.Path() + "\\Update.exe", "");
  EXPECT_NE(nullptr, e2e::WaitForDialogOf(next, IsUpdateDialog, kQuick)) << "the folder stayed locked";
}

// ADDVAL, DELVAL and DELKEY over values with Korean names, a sub-key whose
// Korean name is longer than 256 bytes in CP949, and text that CP949 cannot
// hold; then a row that fails. The pass is played back: the registry is as
// before, value for value and byte for byte, and the old files stay.
TEST_F(Holds, APlayedBackPassGivesTheRegistryBackExactly) {
  tarvo_test::ScratchFolder install;
  const std::wstring foreign = L"C:\\Users\\Zo\u00EB\\\u0E01\u0E02 \U0001F600";
  const std::wstring tree = std::wstring(kScriptKey) + L"\\Tree";
  const std::wstring longKey = tree + L"\\" + Repeat(L"\uC11C\uBC84\uC8FC\uC18C", 50);  // 200 Hangul
  SHDeleteKeyW(HKEY_CURRENT_USER, kScriptKey);
  SetText(kScriptKey, L"\uC124\uC815\uAC12", L"\uCF1C\uC9D0");  // 설정값 = 켜짐
  SetText(kScriptKey, L"\uC11C\uBC84\uC8FC\uC18C", L"http://127.0.0.1/");  // 서버주소
  SetText(kScriptKey, L"Path", foreign);
  SetText(tree, L"\uC124\uC815\uAC12", L"\uCF1C\uC9D0");
  SetText(tree, L"\uC11C\uBC84\uC8FC\uC18C", foreign);
  SetText(tree, Repeat(L"\uAC12", 120), L"a long Korean name");
  SetText(tree, L"Zo\u00EB \U0001F600", foreign);
  SetText(longKey, L"\uC124\uC815\uAC12", foreign);
  SetText(tree + L"\\\u0E01\u0E02", L"Path", foreign);
  const State before = Registry();
  ASSERT_EQ(13u, before.size()) << "the tree as made";

  const std::string key = "HKCU\\Software\\Tarvo\\E2EHolds";
  PrepareInstall(install.Path(), "[REGISTRY]\r\nADDVAL=" + key + ",Path,C:\\Users\\new\r\nADDVAL=" + key +
                                     ",설정값,꺼짐\r\nDELVAL=" + key + ",서버주소\r\nDELKEY=" + key +
                                     "\\Tree\r\nDELKEY=HKCU\r\n");
  e2e::TextRecorder recorder;  // before the start: the updater takes its log's name along
  Process update(install.Join("Update.exe"), "");
  HWND dialog = e2e::WaitForDialogOf(update, IsUpdateDialog, kQuick);
  ASSERT_NE(nullptr, dialog);
  ASSERT_TRUE(recorder.Attach(dialog));
  ASSERT_TRUE(e2e::ClickButton(dialog, kUpdateButton));
  EXPECT_EQ(0u, update.WaitForExit(kQuick));
  const std::vector<std::string> texts = recorder.Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(e2e::dialog::IsNotFinished(texts.back())) << "the row that fails (DELKEY of a root) failed the pass";
  EXPECT_EQ(before, Registry());
  EXPECT_EQ("program 1.0", tarvo_test::ReadFile(install.Join("Tarvo.dll")).value_or("<missing>"));
  EXPECT_EQ("1.0", e2e::Installed("VerMain"));
  EXPECT_FALSE(e2e::PassLeftOver(install.Path()));
}

}  // namespace
