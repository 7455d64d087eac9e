#pragma once
// What a transfer tells whoever shows it. The engine calls these on its
// worker's thread (and on the thread that starts it or ticks its watchdog); an
// implementation publishes or posts and returns at once: the engine never
// waits for a display.
#include <cstdint>
#include <string>

#include "filecourier/rate_stats.h"

enum class TransferBox {
  Error,       // a failure of the transfer
  Completion,  // a send whose last acknowledgement has come
};

// What the end of a transfer changes beside its status and its box.
enum class TransferEnd {
  Stopped,   // nothing moves any more: the watchdog stops
  Closable,  // the cancel button becomes the close button
  Sent,      // the whole file went: full bar, final figures, close button
  Received,  // the whole file is saved: as Sent, and the buttons that open it
};

class TransferObserver {
 public:
  // The transfer waits for its peer: the watchdog counts from now.
  virtual void Waiting() = 0;
  // The transfer entered the state (transfer.h); its status text follows.
  virtual void StateEntered(int state) = 0;
  // The bar's position, 0..100; only changes are told, and a display may
  // show the latest of several.
  virtual void Progress(int percent) = 0;
  // Amount, time left and speed, at most once a second.
  virtual void Figures(const RateTexts& texts) = 0;
  // A send's file size, once it is read.
  virtual void SizeKnown(std::uint64_t size) = 0;
  // A receive has begun to connect: its receive button goes.
  virtual void Connecting() = 0;
  virtual void Ended(TransferEnd end) = 0;
  // Shown by the display's own thread; nobody waits for the user's answer.
  virtual void Box(TransferBox kind, const std::string& text) = 0;
  // One IRC line for the chat host (the send's offer).
  virtual void HostLine(const char* line) = 0;

 protected:
  ~TransferObserver() = default;
};
