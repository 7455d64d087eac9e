#pragma once
#include "platform/dialog.h"

// The About box: template 100, nothing of its own.
class AboutDialog : public platform::Dialog {
 public:
  int DoModal(platform::WindowHandle owner);
};
