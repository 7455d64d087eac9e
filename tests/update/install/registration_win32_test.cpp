// REGIST and UNREGIST rows with the system's own regsvr32 and a real component
// (marker_component.dll, built beside this program).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/registry.h"
#include "runner_fixture.h"
#include "support/registry_fixture.h"
#include "support/scratch.h"
#include "update/document/update_info.h"

namespace {

// regsvr32 runs on its own; wait for its effect, with a generous bound.
bool WaitForMarker(const std::string& key, bool present) {
  for (int i = 0; i < 600; ++i) {
    if (tarvo_test::KeyPresent(platform::RegistryRoot::CurrentUser, key) == present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class RegistrationTest : public RunnerTest {
 protected:
  void TearDown() override {
    platform::RegistryHandle(platform::RegistryRoot::CurrentUser).DeleteTree(marker_);
    _putenv_s("TARVO_TEST_MARKER", "");
    RunnerTest::TearDown();
  }
  std::string marker_;
};

TEST_F(RegistrationTest, RegisterThenUnregister) {
  // The component goes to a folder with a long name and a space, which the
  // short form of the path takes care of.
  const std::string folder = "Shared Components";
  std::error_code ec;
  std::filesystem::create_directories(tarvo_test::ToNative(Installed(folder)), ec);
  std::filesystem::copy_file(tarvo_test::ToNative(program_ + "\\marker_component.dll"),
                             tarvo_test::ToNative(Installed(folder + "\\Marker Component.dll")), ec);
  ASSERT_FALSE(ec) << ec.message();
  const std::string name = tarvo_test::UniqueName("marker");
  marker_ = "Software\\TarvoTest\\" + name;
  ASSERT_EQ(_putenv_s("TARVO_TEST_MARKER", name.c_str()), 0);

  UpdateInfo& info = RunScript("[FILES]\nREGIST=" + Target() + "\\" + folder + ",Marker Component.dll\n");
  EXPECT_TRUE(IsDone(info.m_aFiles, 0));
  EXPECT_TRUE(Finish());
  EXPECT_TRUE(WaitForMarker(marker_, true)) << "the component was not registered";

  UpdateInfo& again = RunScript("[FILES]\nUNREGIST=" + Target() + "\\" + folder + ",Marker Component.dll\n");
  EXPECT_TRUE(IsDone(again.m_aFiles, 0));
  EXPECT_TRUE(Finish());
  EXPECT_TRUE(WaitForMarker(marker_, false)) << "the component was not unregistered";
}

TEST_F(RegistrationTest, MissingComponentStillCountsAsDone) {
  UpdateInfo& info = RunScript("[FILES]\nREGIST=" + Target() + ",none.dll\nUNREGIST=" + Target() + ",none.dll\n");
  EXPECT_TRUE(IsDone(info.m_aFiles, 0));
  EXPECT_TRUE(IsDone(info.m_aFiles, 1));
}

}  // namespace
