#pragma once
// The update dialog's timers: the button starts the first step after a short
// delay, and the finish step closes the dialog after its completion text showed.
constexpr unsigned kStartTimer = 1001;
constexpr unsigned kStartDelayMs = 100;
constexpr unsigned kCloseTimer = 1009;
constexpr unsigned kCloseDelayMs = 500;
