#include "update/common/failure_cause.h"

std::string WithCause(const std::string& reason, const platform::Status& cause) {
  if (cause.ok()) return reason;
  return reason.empty() ? cause.Text() : cause.Text() + ": " + reason;
}

std::string WithNotedCause(const std::string& reason) { return WithCause(reason, platform::NotedFailure()); }
