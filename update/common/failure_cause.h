#pragma once
// A failure reason with the system's cause in front, as the outcome report and
// the dialog show it: "disk full (system error 112): the file could not be
// opened"; the reason as it is when the status is a success.
#include <string>

#include "platform/status.h"

std::string WithCause(const std::string& reason, const platform::Status& cause);
// With the first failure of a platform call that this thread met since its
// step began (platform::ClearNotedFailure).
std::string WithNotedCause(const std::string& reason);
