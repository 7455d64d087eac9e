#pragma once
// The bytes of one file of the build's signing sample (tests/tools/make_signing_sample.py).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "signing_sample.h"
#include "support/scratch.h"

inline std::string Sample(const std::string& name) {
  std::string path = std::string(TARVO_SIGNING_SAMPLE) + "\\" + name;
  std::optional<std::string> bytes = tarvo_test::ReadFile(path);
  if (!bytes) ADD_FAILURE() << "missing " << path;
  return bytes.value_or(std::string());
}
