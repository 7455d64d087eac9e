#pragma once
// The steps of an update, in their order; the dialog's bar and message follow them.
enum class UpdateStep { kDownload, kUnpack, kInstall, kFinish };
