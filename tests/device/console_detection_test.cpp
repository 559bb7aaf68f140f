// Which console and which firmware the app finds itself on, and what it reads to tell.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "device/consoles.h"
#include "device/device_profile.h"
#include "device/firmware_manners.h"
#include "device/wifi_status.h"
#include "input/input_event.h"
#include "support/temp_dir.h"

namespace zanli::test {
namespace {

// device_profile_from reads only the clues it is given, and the rows show the order. A TrimUI name
// decides even against H700 clues. Next comes a muOS board name: tui-brick and tui-spoon name
// TrimUI consoles, rg35xx-plus and rgcubexx-h name H700, and an unknown board falls through to the
// compatible list. An Anbernic tree model, spaces and all, marks H700. Only then does the last
// field decide, in any letter case, with smart pro when nothing is given.
TEST(ConsoleDetection, TheTrimUIFileDecidesThenMuOSThenTheDeviceTreeThenTheVariable) {
  struct Case {
    const char* name;
    DeviceClues clues;
    std::string_view expected;
  };
  // A NUL-separated list. The explicit length of 43 keeps the embedded NULs, where a plain literal
  // would stop at the first.
  const std::string compatible("anbernic,rg35xx-plus\0allwinner,sun50i-h700\0", 43);
  const std::vector<Case> cases{
      {"stock Brick, H700 clues aside",
       {"TrimUI Brick", "rg35xx-plus", "Anbernic RG35XX Plus", compatible, nullptr},
       "brick"},
      {"stock Smart Pro",
       {"TrimUI Smart Pro", std::nullopt, std::nullopt, std::nullopt, "brick"},
       "smart pro"},
      {"muOS on an RG35XX Plus",
       {std::nullopt, "rg35xx-plus\n", std::nullopt, std::nullopt, nullptr},
       "h700"},
      {"muOS on an RG CubeXX",
       {std::nullopt, "rgcubexx-h", std::nullopt, std::nullopt, nullptr},
       "h700"},
      {"muOS on a Brick",
       {std::nullopt, "tui-brick", std::nullopt, std::nullopt, nullptr},
       "brick"},
      {"muOS on a Smart Pro",
       {std::nullopt, "tui-spoon", std::nullopt, std::nullopt, "brick"},
       "smart pro"},
      {"unknown muOS board, H700 tree",
       {std::nullopt, "rg-something", std::nullopt, compatible, nullptr},
       "h700"},
      {"Knulli: the tree's model",
       {std::nullopt, std::nullopt, "Anbernic RG40XX V", std::nullopt, nullptr},
       "h700"},
      {"model with a space",
       {std::nullopt, std::nullopt, "Anbernic RG 34XX H", std::nullopt, nullptr},
       "h700"},
      {"another board's tree",
       {std::nullopt, std::nullopt, "linux,dummy-virt", std::string("linux,dummy-virt\0", 17),
        "Brick"},
       "brick"},
      {"nothing at all", {}, "smart pro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(device_profile_from(c.clues).name, c.expected);
  }
}

TEST(ConsoleDetection, FilesAreReadUnderTheSysroot) {
  {
    // IsolatedEnvironment points file reads at a fresh sysroot, so each block sees only the files
    // it writes. Profiles are compared by address, since the description functions hand back the
    // same object.
    IsolatedEnvironment env;
    env.sysroot().write("opt/muos/device/config/board/name", "rg40xx-h\n");
    EXPECT_EQ(&detect_device_profile(), &h700_description());
  }
  {
    IsolatedEnvironment env;
    // A compatible list naming another H700 board is enough when no muOS name is present.
    env.sysroot().write("proc/device-tree/compatible",
                        std::string("anbernic,rg35xx-sp\0allwinner,sun50i-h700\0", 41));
    EXPECT_EQ(&detect_device_profile(), &h700_description());
  }
}

TEST(ConsoleDetection, ZanliConsoleNamesTheConsoleOnlyInSimulatorMode) {
  // description_by_name ignores letter case and knows the spelling smartpro; an unknown or empty
  // name gives nullptr.
  EXPECT_EQ(description_by_name("H700"), &h700_description());
  EXPECT_EQ(description_by_name("smartpro"), &smart_pro_description());
  EXPECT_EQ(description_by_name("Brick"), &brick_description());
  EXPECT_EQ(description_by_name("rg35xx"), nullptr);
  EXPECT_EQ(description_by_name(""), nullptr);

  IsolatedEnvironment env;
  // TRIMUI_DEVICE names brick here, which is what detection finds whenever ZANLI_CONSOLE is
  // refused or ignored.
  env.set("TRIMUI_DEVICE", "brick");
  env.set("TRIMUI_SIMULATOR", "");
  env.set("ZANLI_CONSOLE", "h700");
  // No frame buffer to open: simulator mode.
  EXPECT_EQ(&startup_device_profile(), &h700_description());
  env.set("ZANLI_CONSOLE", "smartpro");
  EXPECT_EQ(&startup_device_profile(), &smart_pro_description());

  // A name that is no console is said, and the console is detected.
  env.set("ZANLI_CONSOLE", "gameboy");
  // The notice goes to stdout, which is captured so its exact wording can be compared.
  testing::internal::CaptureStdout();
  EXPECT_EQ(&startup_device_profile(), &brick_description());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Native] ZANLI_CONSOLE=gameboy names no console (brick, smartpro, h700); detecting "
            "it.\n");

  // On a device the console is detected, whatever the variable says.
  env.set("ZANLI_CONSOLE", "h700");
  // An fb0 under the sysroot marks a device, so ZANLI_CONSOLE is ignored. Setting TRIMUI_SIMULATOR
  // to 1 brings simulator mode back even then.
  env.sysroot().write("dev/fb0", "");
  EXPECT_EQ(&startup_device_profile(), &brick_description());
  env.set("TRIMUI_SIMULATOR", "1");
  EXPECT_EQ(&startup_device_profile(), &h700_description());
}

TEST(H700Keys, TheConsolesOwnCodesMeanItsLabels) {
  // choose_device switches the key map that button_for_key reads, so the map in force is the one
  // from the last call.
  choose_device(h700_description());
  using B = ButtonCode;
  const std::vector<std::pair<std::uint16_t, B>> labels = {
      {304, B::A},    {305, B::B},    {307, B::X},     {306, B::Y},        {308, B::L1},
      {309, B::R1},   {314, B::L2},   {315, B::R2},    {310, B::Select},   {311, B::Start},
      {354, B::Menu}, {312, B::Menu}, {116, B::Power}, {115, B::VolumeUp}, {114, B::VolumeDown}};
  for (const auto& [key, button] : labels) {
    EXPECT_EQ(button_for_key(key), button) << key;
  }
  // The TrimUI meanings of 310, 314 and 315 do not leak in.
  choose_device(brick_description());
  // Under Brick the same codes mean other buttons, and 354 means none.
  EXPECT_EQ(button_for_key(310), B::L1);
  EXPECT_EQ(button_for_key(314), B::Select);
  EXPECT_EQ(button_for_key(354), std::nullopt);
  choose_device(smart_pro_description());
  // H700 leaves volume to the firmware and has no speaker level control to drive.
  EXPECT_TRUE(h700_description().volume_by_firmware);
  EXPECT_TRUE(h700_description().speaker.level_control.empty());
}

// manners_from takes two strings that may be null. With the first null every manner stays off, and
// an empty first string does not enable menu_on_release. With "tg5040" all four turn on, and the
// suspend program is bin/suspend under the second string, or empty when the second is null.
TEST(FirmwareManners, OnlyMinUIAndNextUIAskForThem) {
  const FirmwareManners stock = manners_from(nullptr, "/mnt/SDCARD/.system/tg5040");
  EXPECT_FALSE(stock.volume_by_firmware || stock.menu_on_release || stock.power_by_app ||
               stock.watch_wifi);
  EXPECT_FALSE(manners_from("", nullptr).menu_on_release);

  const FirmwareManners nextui = manners_from("tg5040", "/mnt/SDCARD/.system/tg5040");
  EXPECT_TRUE(nextui.volume_by_firmware && nextui.menu_on_release && nextui.power_by_app &&
              nextui.watch_wifi);
  EXPECT_EQ(nextui.suspend_program, "/mnt/SDCARD/.system/tg5040/bin/suspend");
  EXPECT_EQ(manners_from("tg5040", nullptr).suspend_program, "");
}

// wifi_status_in reads a sys tree. A wlan rfkill switch that is soft- or hard-blocked gives
// Blocked, even with the interface up, while a block on another type is ignored. Otherwise a
// wireless interface's operstate gives On or Off, with dormant counting as On. No wireless
// interface gives Unknown, as does a missing directory.
TEST(WifiStatus, RadioSwitchesAndInterfacesTell) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    WifiStatus expected;
  };
  const std::vector<Case> cases{
      {"no Wi-Fi at all", {{"class/net/eth0/operstate", "up\n"}}, WifiStatus::Unknown},
      {"up",
       {{"class/net/wlan0/wireless/x", ""}, {"class/net/wlan0/operstate", "up\n"}},
       WifiStatus::On},
      {"down",
       {{"class/net/wlan0/wireless/x", ""}, {"class/net/wlan0/operstate", "down\n"}},
       WifiStatus::Off},
      {"soft-blocked (MinUI at boot)",
       {{"class/rfkill/rfkill0/type", "wlan\n"},
        {"class/rfkill/rfkill0/soft", "1\n"},
        {"class/rfkill/rfkill0/hard", "0\n"},
        {"class/net/wlan0/wireless/x", ""},
        {"class/net/wlan0/operstate", "up\n"}},
       WifiStatus::Blocked},
      {"hard-blocked",
       {{"class/rfkill/rfkill1/type", "wlan\n"}, {"class/rfkill/rfkill1/hard", "1\n"}},
       WifiStatus::Blocked},
      {"only Bluetooth blocked",
       {{"class/rfkill/rfkill0/type", "bluetooth\n"},
        {"class/rfkill/rfkill0/soft", "1\n"},
        {"class/net/wlan0/wireless/x", ""},
        {"class/net/wlan0/operstate", "dormant\n"}},
       WifiStatus::On},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own fresh directory, so no row sees another row's files.
    TempDir sys;
    for (const auto& [path, text] : c.files) sys.write(path, text);
    EXPECT_EQ(wifi_status_in(sys.path()), c.expected);
  }
  TempDir empty;
  EXPECT_EQ(wifi_status_in(empty.file("missing")), WifiStatus::Unknown);
}

}  // namespace
}  // namespace zanli::test
