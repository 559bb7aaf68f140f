// Which console the app runs on, and the descriptions it chooses from.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "device/consoles.h"
#include "device/device_profile.h"
#include "input/input_event.h"
#include "support/temp_dir.h"

namespace zanli::test {
namespace {

// What tells the two consoles apart.
struct Console {
  std::string_view name;
  int width;
  int height;

  bool operator==(const Console&) const = default;
};

Console console_of(const DeviceDescription& device) {
  return {device.name, device.width, device.height};
}

// The contents of the device file decide whenever the file exists, even when it is empty, and
// TRIMUI_DEVICE is read only when there is no file. Matching ignores case and a trailing newline,
// and anything unrecognised falls back to the Smart Pro.
TEST(DeviceProfile, DeviceFileDecidesAndTheVariableOnlyWhenItIsMissing) {
  const Console brick{"brick", 1024, 768};
  const Console smart_pro{"smart pro", 1280, 720};
  struct Case {
    std::optional<std::string> file;
    const char* env;
    Console expected;
  };
  // The literal in the seventh case is split because a hex escape keeps reading hex digits, so
  // writing "\xffck" would make the c part of the escape.
  const std::vector<Case> cases{
      {"TrimUI BRICK\n", nullptr, brick},
      {"trimui brick pro", "smartpro", brick},
      {"TrimUI Smart Pro", "brick", smart_pro},
      {"", "brick", smart_pro},
      {std::nullopt, "Brick", brick},
      {std::nullopt, "smart pro", smart_pro},
      {std::nullopt,
       "bri\xff"
       "ck",
       smart_pro},
      {std::nullopt, nullptr, smart_pro},
  };
  for (const Case& c : cases) {
    // Each failure is labelled with its file contents and variable, so a failing row of the table
    // can be found.
    SCOPED_TRACE(c.file.value_or("(no file)") + " / " + (c.env ? c.env : "(unset)"));
    EXPECT_EQ(console_of(device_profile_from(c.file, c.env)), c.expected);
  }
}

// The variable names one console and the file under the sysroot names the other. The file wins.
// Comparing addresses shows that the profile returned is the shared description itself.
TEST(DeviceProfile, FileIsReadUnderTheSysroot) {
  IsolatedEnvironment env;
  env.set("TRIMUI_DEVICE", "brick");
  env.sysroot().write("etc/trimui_device.txt", "TrimUI Smart Pro");
  EXPECT_EQ(&detect_device_profile(), &smart_pro_description());
}

// Only an exact "1" or "true" in any case forces the simulator. Padding, other truthy words and an
// unset variable do not.
TEST(Simulator, OnlyOneAndTrueInAnyCaseForceIt) {
  for (const char* yes : {"1", "true", "TRUE", "True"}) EXPECT_TRUE(simulator_forced(yes)) << yes;
  for (const char* no : {"yes", "0", "", " true", "2", "on"}) {
    EXPECT_FALSE(simulator_forced(no)) << no;
  }
  EXPECT_FALSE(simulator_forced(nullptr));
}

// The button set only has to cover all twenty codes, so one button may have several keys. A key
// code may appear only once per table.
TEST(KeyTable, EveryButtonHasAKeyAndNoKeyIsTwoButtons) {
  using B = ButtonCode;
  const std::set<B> every_button = {B::Up,       B::Down,       B::Left,      B::Right, B::A,
                                    B::B,        B::X,          B::Y,         B::L1,    B::R1,
                                    B::L2,       B::R2,         B::Select,    B::Start, B::Menu,
                                    B::VolumeUp, B::VolumeDown, B::Backspace, B::Space, B::Power};
  for (const DeviceDescription* device :
       {&brick_description(), &smart_pro_description(), &h700_description()}) {
    SCOPED_TRACE(device->name);
    std::set<std::uint16_t> keys;
    std::set<B> buttons;
    for (const KeyMapping& mapping : device->keys) {
      // insert reports false for a key that is already in the set, which marks the duplicate.
      EXPECT_TRUE(keys.insert(mapping.key).second) << "key " << mapping.key << " twice";
      buttons.insert(mapping.button);
    }
    EXPECT_EQ(buttons, every_button);
  }
}

// The chosen device is shared global state. Each choice replaces the whole key table, so keys from
// the previous console stop resolving.
TEST(ChosenDevice, KeysComeFromTheChosenConsole) {
  EXPECT_EQ(&chosen_device(), &smart_pro_description());
  EXPECT_EQ(button_for_key(305), ButtonCode::A);

  DeviceDescription other = smart_pro_description();
  other.keys = {{30, ButtonCode::A}};
  choose_device(other);
  EXPECT_EQ(button_for_key(30), ButtonCode::A);
  EXPECT_EQ(button_for_key(305), std::nullopt);

  // choose_device returns the description it was given.
  EXPECT_EQ(&choose_device(brick_description()), &brick_description());
  EXPECT_EQ(button_for_key(305), ButtonCode::A);
  // This restores the default so later tests see the Smart Pro again.
  choose_device(smart_pro_description());
}

}  // namespace
}  // namespace zanli::test
