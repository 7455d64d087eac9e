#pragma once
// The updater's application object.
#include <string>

class UpdateApp {
 public:
  int m_bBackground = 0;      // 1 when "/background" is on the command line
  std::string m_strInfoText;  // the update information document as received
};
