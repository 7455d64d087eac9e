#pragma once
// The steps of an update, in their order; the dialog's bar and message follow them.
constexpr int kStepDownload = 0;
constexpr int kStepUnpack = 1;
constexpr int kStepInstall = 2;
constexpr int kStepFinish = 3;
