#pragma once
// An observer that shows nothing: the fuzz targets drive the engine bare,
// with no dialog and no window.
#include "filecourier/transfer_observer.h"

class QuietObserver final : public TransferObserver {
 public:
  void Waiting() override {}
  void StateEntered(int) override {}
  void Progress(int) override {}
  void Figures(const RateTexts&) override {}
  void SizeKnown(std::uint64_t) override {}
  void Connecting() override {}
  void Ended(TransferEnd) override {}
  void Box(TransferBox, const std::string&) override {}
  void HostLine(const char*) override {}
};
