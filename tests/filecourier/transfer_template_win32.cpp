#include "filecourier/dialog_run.h"

namespace tarvo_test {
// The test programs carry the program's own resources (filecourier.rc).
void RegisterTransferDialogTemplate() {}
}  // namespace tarvo_test
