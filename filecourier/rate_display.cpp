// The amount, time-left and speed fields: refreshed at most once a second, and
// only while blocks arrive, so that a fast transfer does not spend its time
// redrawing text.
#include "filecourier/size_format.h"
#include "filecourier/transfer_dialog.h"

void TransferDialog::ShowFigures(const RateTexts& texts) {
  SetFieldText(kIdSpeedField, texts.speed);
  SetFieldText(kIdAmountField, texts.amount);
  SetFieldText(kIdTimeLeftField, texts.timeLeft);
}

// The periods show what moved until their last second; the end shows the whole.
void TransferDialog::ShowFinalFigures() {
  SetFieldText(kIdAmountField, FormatSize(m_transfer.m_nFileSize));
  SetFieldText(kIdTimeLeftField, "0 초");
}
