// The amount, time-left and speed fields: refreshed at most once a second, and
// only while blocks arrive, so that a fast transfer does not spend its time
// redrawing text.
#include "filecourier/size_format.h"
#include "filecourier/transfer_dialog.h"

void TransferDialog::StartRatePeriod(RateDirection direction) { ::StartRatePeriod(RateRecord(direction)); }

void TransferDialog::UpdateRate(RateDirection direction, std::uint32_t bytes) {
  RateTexts texts;
  if (!AdvanceRate(RateRecord(direction), bytes, m_transfer.m_nTransferred, m_transfer.m_nFileSize, texts)) {
    return;
  }
  SetFieldText(kIdSpeedField, texts.speed);
  SetFieldText(kIdAmountField, texts.amount);
  SetFieldText(kIdTimeLeftField, texts.timeLeft);
}

// The periods show what moved until their last second; the end shows the whole.
void TransferDialog::ShowFinalFigures() {
  SetFieldText(kIdAmountField, FormatSize(m_transfer.m_nFileSize));
  SetFieldText(kIdTimeLeftField, "0 초");
}
