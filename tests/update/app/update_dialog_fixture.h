#pragma once
// The dialog tests' world: archives on the loopback HTTP server, the update
// folder beside this test program (where the downloads land and step 3
// removes), and an install folder there that the documents' COPY rows fill.
#include <gtest/gtest.h>

#include <string>

class UpdateDialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Serves one of the test archives (opt.zip, dat.zip, broken.zip) under a
  // name of its own; its address.
  std::string Serve(const std::string& archive);
  // An address the server answers with 404.
  std::string Missing() const;

  // "<program folder>\Update\".
  std::string UpdateFolder() const { return update_; }
  // A file below the install folder.
  std::string Installed(const std::string& relative) const { return install_ + "\\" + relative; }
  // The install row "COPY=<TARGETDIR>\<install name>,<file>".
  std::string CopyRow(const std::string& file) const;

  std::string update_;
  std::string install_;
  std::string installName_;
};
