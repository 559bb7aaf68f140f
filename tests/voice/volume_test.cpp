#include "voice/volume.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "config/overrides.h"
#include "device/consoles.h"
#include "process/run_tool.h"
#include "support/temp_dir.h"
#include "voice_fixture.h"

namespace zanli {
namespace {

using test::IsolatedEnvironment;
using test::read_all;
using test::ToolStandIns;

// The firmware below the sysroot: its settings file, its tools and the speaker's mute switch.
struct Firmware {
  IsolatedEnvironment env;
  ToolStandIns tools{env, test::original_path()};

  Firmware() {
    // tinymix only logs its arguments, so no real mixer is touched.
    tools.add("tinymix");
    std::filesystem::create_directories(env.sysroot().path() + "/sys/class/speaker");
    std::filesystem::create_directories(env.sysroot().path() + "/usr/trimui/osd");
    tools.add_at(env.sysroot().path() + "/usr/trimui/osd/show_volume_msg.sh", "indicator");
  }
  std::string system_json() const { return env.sysroot().path() + "/mnt/UDISK/system.json"; }
  void set_system_json(const std::string& text) const {
    env.sysroot().write("mnt/UDISK/system.json", text);
  }
  void set_systemval(const std::string& prints) {
    std::filesystem::create_directories(env.sysroot().path() + "/usr/trimui/bin");
    // The given text goes inside printf's single quotes, becoming what systemval prints.
    tools.add_at(env.sysroot().path() + "/usr/trimui/bin/systemval", "systemval",
                 "printf '" + prints + "'");
  }
  std::string mute() const { return read_all(env.sysroot().path() + "/sys/class/speaker/mute"); }
  std::vector<std::string> calls(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& line : tools.log()) {
      // The prefix must be the name plus |, so a run with no arguments, logged as the bare name,
      // is not counted.
      if (line.rfind(name + "|", 0) == 0) out.push_back(line);
    }
    return out;
  }
};

TEST(ReadSystemVolume, FirmwareFileThenToolThenDefault) {
  struct Case {
    std::optional<std::string> system_json;
    std::optional<std::string> systemval;
    int volume;
  };
  // Expected: an integer vol from 0 to 20 wins, and 25 is capped at 20. Otherwise systemval's
  // output is used with whitespace trimmed, so " 12\n" gives 12 and 99 is capped at 20. When
  // neither gives a usable number (-4, "twelve", no tool), the result is 10.
  const std::vector<Case> cases = {
      {R"({"vol": 7, "other": true})", std::nullopt, 7},
      {R"({"vol": 25})", std::nullopt, 20},
      {R"({"vol": -1})", "5", 5},
      {R"({"vol": 7.5})", " 12\n", 12},
      {R"({"vol": "7"})", "+3", 3},
      {"[1, 2]", "4", 4},
      {"not json", "99", 20},
      {std::nullopt, " 12\n", 12},
      {std::nullopt, "twelve", 10},
      {std::nullopt, "-4", 10},
      {std::nullopt, std::nullopt, 10},
  };
  for (const auto& c : cases) {
    Firmware firmware;
    if (c.system_json) firmware.set_system_json(*c.system_json);
    if (c.systemval) firmware.set_systemval(*c.systemval);
    EXPECT_EQ(read_system_volume(), c.volume)
        << c.system_json.value_or("(none)") << " / " << c.systemval.value_or("(none)");
  }
}

TEST(SpeakerLevel, LouderAsVolumeRises) {
  // Lower levels are louder: volume 1 is level 36 and volume 20 is level 0, mostly two apart.
  const int expected[] = {36, 34, 32, 30, 28, 26, 24, 22, 20, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1, 0};
  for (int v = 1; v <= 20; ++v) EXPECT_EQ(speaker_level(v), expected[v - 1]) << v;
}

// The codec controls the speaker needs, as tinymix is asked for them: the level first, then
// the path. A wrong control number or value in the console's description shows here.
TEST(SpeakerVolumeScript, SetsTheSpeakerControlsOfTheCodec) {
  // The eight path controls on card 0 that follow the level command for any non-zero volume.
  const std::vector<std::string> path = {
      "tinymix|-D|0|set|6|31", "tinymix|-D|0|set|7|240|240",  "tinymix|-D|0|set|9|0",
      "tinymix|-D|0|set|10|1", "tinymix|-D|0|set|13|1",       "tinymix|-D|0|set|14|1",
      "tinymix|-D|0|set|15|1", "tinymix|-D|0|set|16|255|255",
  };
  for (int volume : {1, 10, 20}) {
    Firmware firmware;
    // The firmware's marker sits in a folder whose name the shell must keep as one word.
    firmware.env.set("ZANLI_TMP_DIR", firmware.env.tmp().file("a b'c"));
    // The muted marker must be removed and the mute switch written 0 once a volume is set.
    firmware.env.tmp().write("a b'c/system/muted", "1");
    ASSERT_TRUE(run_shell(speaker_volume_script(volume)));
    std::vector<std::string> expected = {"tinymix|-D|0|set|3|" +
                                         std::to_string(speaker_level(volume))};
    expected.insert(expected.end(), path.begin(), path.end());
    EXPECT_EQ(firmware.calls("tinymix"), expected) << volume;
    EXPECT_EQ(firmware.mute(), "0\n");
    EXPECT_FALSE(std::filesystem::exists(firmware.env.tmp().file("a b'c/system/muted")));
  }
  Firmware firmware;
  // Volume 0 sets only level 63, skips the path controls and writes 1 to the mute switch.
  ASSERT_TRUE(run_shell(speaker_volume_script(0)));
  EXPECT_EQ(firmware.calls("tinymix"), std::vector<std::string>{"tinymix|-D|0|set|3|63"});
  EXPECT_EQ(firmware.mute(), "1\n");
}

// Every fact the speaker script uses comes from the console the app chose.
TEST(SpeakerVolumeScript, FollowsTheChosenConsole) {
  Firmware firmware;
  std::filesystem::create_directories(firmware.env.sysroot().path() + "/sys/class/amp");
  DeviceDescription other = smart_pro_description();
  other.mixer_card = "1";
  other.speaker.level_control = "21";
  // With this span, volume 15 is expected to set level 5 on control 21.
  other.speaker.level_span = 20;
  other.speaker.path_on = {{"22", {"5", "6"}}};
  other.firmware.speaker_mute = "/sys/class/amp/mute";
  other.firmware.muted_marker = "amp_muted";
  firmware.env.tmp().write("amp_muted", "1");
  choose_device(other);
  // The result is kept and the default console restored before the assertion, so a failure cannot
  // leave later tests on this console.
  const bool ran = static_cast<bool>(run_shell(speaker_volume_script(15)));
  choose_device(smart_pro_description());
  ASSERT_TRUE(ran);
  EXPECT_EQ(firmware.calls("tinymix"),
            (std::vector<std::string>{"tinymix|-D|1|set|21|5", "tinymix|-D|1|set|22|5|6"}));
  EXPECT_EQ(read_all(firmware.env.sysroot().path() + "/sys/class/amp/mute"), "0\n");
  EXPECT_FALSE(std::filesystem::exists(firmware.env.tmp().file("amp_muted")));
}

TEST(ApplySpeakerVolume, SetsLevelOrMutes) {
  for (int volume : {1, 10, 20}) {
    Firmware firmware;
    firmware.set_system_json(R"({"vol": )" + std::to_string(volume) + "}");
    firmware.env.tmp().write("system/muted", "1");
    apply_speaker_volume();
    EXPECT_EQ(firmware.mute(), "0\n");
    EXPECT_FALSE(std::filesystem::exists(firmware.env.tmp().file("system/muted")));
    const auto calls = firmware.calls("tinymix");
    // Nine calls: the level command, then the eight path controls.
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls[0], "tinymix|-D|0|set|3|" + std::to_string(speaker_level(volume)));
    EXPECT_EQ(calls[8], "tinymix|-D|0|set|16|255|255");
  }
  Firmware muted;
  muted.set_system_json(R"({"vol": 0})");
  apply_speaker_volume();
  EXPECT_EQ(muted.mute(), "1\n");
  EXPECT_EQ(muted.calls("tinymix"), std::vector<std::string>{"tinymix|-D|0|set|3|63"});
}

// change_volume steps the stored volume and keeps it within 0..20. It rewrites system.json only
// when it holds an object, shows the new value on the indicator and applies it to the speaker.
TEST(ChangeVolume, StoresShowsAndApplies) {
  {
    // At 20 VolumeUp stays 20; the file is rewritten with sorted keys and two-space indent.
    Firmware firmware;
    firmware.set_system_json(R"({"vol": 20, "lang": "en", "bright": 5})");
    change_volume(+1);
    EXPECT_EQ(read_all(firmware.system_json()),
              "{\n  \"bright\": 5,\n  \"lang\": \"en\",\n  \"vol\": 20\n}");
    EXPECT_EQ(firmware.calls("indicator"), std::vector<std::string>{"indicator|20"});
    EXPECT_EQ(firmware.calls("tinymix").at(0), "tinymix|-D|0|set|3|0");
  }
  {
    Firmware firmware;
    firmware.set_system_json(R"({"vol": 1})");
    change_volume(-1);
    EXPECT_EQ(read_all(firmware.system_json()), "{\n  \"vol\": 0\n}");
    EXPECT_EQ(firmware.calls("indicator"), std::vector<std::string>{"indicator|0"});
    EXPECT_EQ(firmware.mute(), "1\n");
  }
  {
    // Not an object: left alone; the tool's value decides what the indicator shows.
    Firmware firmware;
    firmware.set_system_json("[1, 2]");
    firmware.set_systemval(" 12\n");
    change_volume(+1);
    EXPECT_EQ(read_all(firmware.system_json()), "[1, 2]");
    EXPECT_EQ(firmware.calls("indicator"), std::vector<std::string>{"indicator|13"});
  }
  {
    // No file: nothing is created, and the speaker keeps the level read back from the tool.
    Firmware firmware;
    firmware.set_systemval(" 12\n");
    change_volume(-1);
    EXPECT_FALSE(std::filesystem::exists(firmware.system_json()));
    EXPECT_EQ(firmware.calls("indicator"), std::vector<std::string>{"indicator|11"});
    // The indicator shows 11, but the first tinymix call sets the level for 12, the value read
    // back from the tool.
    EXPECT_EQ(firmware.calls("tinymix").at(0),
              "tinymix|-D|0|set|3|" + std::to_string(speaker_level(12)));
  }
}

}  // namespace
}  // namespace zanli
