#pragma once
// Drives a dialog that runs on another thread as a user would, in both builds:
// natively through the headless runtime, under Wine with real window messages
// (posted input that the dialog's own loop and dialog manager handle).
//
// Input is handled in the order given; it may still be on its way when a call
// returns, so tests wait for its effect with WaitUntil.
#include <chrono>
#include <functional>

#include "platform/dialog.h"

namespace tarvo_test::ui {

// The dialog's window once it exists (0 after the limit).
platform::WindowHandle WaitForWindow(const platform::Dialog& dialog);
// False when the button is missing, hidden or disabled: a user could not press it.
bool PressButton(platform::WindowHandle dialog, int id);
// Enter or Escape on the dialog's focused control.
bool PressKey(platform::WindowHandle dialog, unsigned key);
// A left click at a client point of the dialog.
bool ClickAt(platform::WindowHandle dialog, int x, int y);
// Polls the condition until it holds or the (generous) limit passes.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::milliseconds(15000));

}  // namespace tarvo_test::ui
