/*
 * Gives the headless runtime the control list of the transfer dialog, so that tests can open it
 * without a resource file.
 */
#include <vector>

#include "filecourier/dialog_run.h"
#include "platform/headless.h"

namespace tarvo_test {

// The controls of filecourier/res/filecourier.rc, dialog 129, with their texts
// and first visibility.
void RegisterTransferDialogTemplate() {
  // "Static" marks fields that set-up has yet to fill, so a test can tell an untouched field from
  // one set to empty. The false at the end makes a control start hidden.
  const std::vector<platform::headless::ControlSpec> controls = {
      {kIdReceiveButton, "받기"},
      {kIdCloseButton, "취소"},
      {kIdPeerLabel, "보낸 사람 : "},
      {kIdSaveFolderLabel, "저장 폴더 : "},
      {kIdProgress, ""},
      {kIdAmountLabel, "받은 양 : "},
      {kIdPeerField, "Static"},
      {kIdFileField, "Static"},
      {kIdSizeField, "Static"},
      {kIdSaveFolderField, "Static"},
      {kIdAmountField, "Static"},
      {kIdTimeLeftField, "Static"},
      {kIdSpeedField, "Static"},
      {kIdStatusField, "Static"},
      {kIdOpenFolderButton, "폴더 열기", false},
  };
  platform::headless::RegisterTemplate(kIdDialog, controls);
}

}  // namespace tarvo_test
