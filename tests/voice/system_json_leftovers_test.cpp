#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/temp_dir.h"
#include "voice/volume.h"

namespace zanli {
namespace {

// A volume change killed mid-write leaves a temporary copy beside the firmware's file; the
// next start removes it, but not one young enough to be another writer's change under way.
TEST(SystemJsonLeftovers, OldTemporaryCopiesGoAtStart) {
  test::IsolatedEnvironment env;
  const std::string system_json = env.sysroot().write("mnt/UDISK/system.json", "{\"vol\":7}");
  const std::string old_copy = env.sysroot().write("mnt/UDISK/system.json.tmp-a1b2c3", "{");
  const std::string young_copy = env.sysroot().write("mnt/UDISK/system.json.tmp-d4e5f6", "{");
  std::filesystem::last_write_time(
      old_copy, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
  remove_system_json_leftovers();
  EXPECT_FALSE(std::filesystem::exists(old_copy));
  EXPECT_TRUE(std::filesystem::exists(young_copy));
  EXPECT_TRUE(std::filesystem::exists(system_json));
}

}  // namespace
}  // namespace zanli
