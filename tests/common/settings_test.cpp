/*
 * Covers the settings record from text to file and back. parse_settings accepts exactly one
 * well-typed JSON object and reports an error otherwise, in two flavors, of which only Daemon
 * reads and writes temperature. format_settings writes a fixed pretty-printed layout that parses
 * back to the same record, and save_settings replaces the file through a temporary file.
 * load_settings and load_daemon_settings fall back to defaults on unusable files and apply
 * migrations, rewriting the file only for some of them; legacy key copies stay in memory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <limits>

#include "config/overrides.h"
#include "files/files.h"
#include "settings/ai_settings.h"
#include "support/temp_dir.h"

namespace zanli {
namespace {

// Both flavors are equally strict: anything but a single object whose known members have the right
// types fails, including a null for a string, a repeated known key, invalid UTF-8 and a leading
// byte order mark.
TEST(ParseSettings, RejectsWhatIsNotOneWellTypedObject) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"null", "null"},
      {"number", "42"},
      {"array", "[]"},
      {"trailing garbage", "{} x"},
      {"second object", "{}{}"},
      {"null string", R"({"provider": null})"},
      {"number for string", R"({"model": 3})"},
      {"number for boolean", R"({"voice_output": 1})"},
      {"duplicate known key", R"({"provider": "gemini", "provider": "openai"})"},
      {"not UTF-8", "{\"model\": \"\xff\"}"},
      {"byte order mark", "\xEF\xBB\xBF{}"},
      {"half written", "{\n  \"provider\": \"gem"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_settings(c.text, SettingsFlavor::App)) << c.name;
    EXPECT_FALSE(parse_settings(c.text, SettingsFlavor::Daemon)) << c.name;
  }
}

// The App flavor ignores temperature entirely, so a null, a string or an out-of-range number still
// parses. The Daemon flavor requires a number that fits a float: 1e39 and -3.5e38 lie beyond the
// float maximum of about 3.4e38.
TEST(ParseSettings, TemperatureIsTheDaemonsOnly) {
  for (const char* text : {R"({"temperature": null})", R"({"temperature": "0.7"})",
                           R"({"temperature": 1e39})", R"({"temperature": -3.5e38})"}) {
    EXPECT_TRUE(parse_settings(text, SettingsFlavor::App)) << text;
    EXPECT_FALSE(parse_settings(text, SettingsFlavor::Daemon)) << text;
  }
  auto daemon = parse_settings(R"({"temperature": 1})", SettingsFlavor::Daemon);
  ASSERT_TRUE(daemon);
  EXPECT_EQ(daemon->temperature, 1.0f);
  // Exponent notation is read as well: -0.25e1 is -2.5.
  auto negative = parse_settings(R"({"temperature": -0.25e1})", SettingsFlavor::Daemon);
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->temperature, -2.5f);
}

TEST(ParseSettings, SkipsUnknownMembersAndDefaultsMissingOnes) {
  // Unknown members are skipped whatever they hold and may repeat, unlike known keys, and a
  // provider key nested inside one sets nothing. Whitespace around the object, including CR, LF
  // and tab, is allowed.
  auto s = parse_settings(
      " \n{\"extra\": {\"provider\": [1, {\"x\": null}]}, \"extra\": 2, \"model\": \"m\"}\r\n\t",
      SettingsFlavor::App);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->model, "m");
  EXPECT_EQ(s->provider, "gemini");
  EXPECT_EQ(s->endpoint, gemini_compat_base_url());
  EXPECT_TRUE(s->voice_output);
  EXPECT_EQ(s->system_prompt, DEFAULT_SYSTEM_PROMPT);
  EXPECT_EQ(DEFAULT_SYSTEM_PROMPT.size(), 386u);
}

TEST(FormatSettings, WritesTheExactFileForm) {
  AiSettings s = default_settings();
  s.api_key = "a\"b\\c/d";
  s.system_prompt = "Trả lời\n\ttab\x01\x1f";
  s.temperature = 0.7f;
  s.voice_output = false;
  // The App output leaves temperature out although it is set; the Daemon output puts it between
  // system_prompt and theme.
  const std::string app = format_settings(s, SettingsFlavor::App);
  EXPECT_EQ(app,
            "{\n"
            "  \"provider\": \"gemini\",\n"
            "  \"api_key\": \"a\\\"b\\\\c/d\",\n"
            "  \"gemini_key\": \"\",\n"
            "  \"openrouter_key\": \"\",\n"
            "  \"openai_key\": \"\",\n"
            "  \"groq_key\": \"\",\n"
            "  \"model\": \"gemini-3.8-flash\",\n"
            "  \"endpoint\": \"" +
                gemini_compat_base_url() +
                "\",\n"
                "  \"system_prompt\": \"Trả lời\\n\\ttab\\u0001\\u001f\",\n"
                "  \"theme\": \"dark\",\n"
                "  \"voice_output\": false,\n"
                "  \"voice_lang\": \"auto\",\n"
                "  \"save_chats\": true\n"
                "}");
  const std::string daemon = format_settings(s, SettingsFlavor::Daemon);
  EXPECT_NE(daemon.find("\"system_prompt\": \"Trả lời\\n\\ttab\\u0001\\u001f\",\n"
                        "  \"temperature\": 0.7,\n  \"theme\""),
            std::string::npos);
  // What is written reads back as the same record.
  auto back = parse_settings(daemon, SettingsFlavor::Daemon);
  ASSERT_TRUE(back);
  // Only the Daemon text can read back equal, since the App text drops the temperature of 0.7.
  EXPECT_EQ(*back, s);
}

TEST(FormatSettings, TemperatureIsShortestFloatTextWithAFraction) {
  AiSettings s = default_settings();
  // Each value is written as the shortest text that reads back as the same float, with ".0" added
  // when it would otherwise look like an integer; 1e-7 comes out in exponent form. Infinity has no
  // JSON form and is written as null.
  const std::pair<float, const char*> cases[] = {
      {0.7f, "0.7"}, {1.0f, "1.0"}, {0.1f, "0.1"}, {2.5f, "2.5"}, {1e-7f, "1e-07"}};
  for (const auto& [value, text] : cases) {
    s.temperature = value;
    EXPECT_NE(format_settings_compact(s).find(std::string("\"temperature\":") + text + ","),
              std::string::npos)
        << text;
  }
  s.temperature = std::numeric_limits<float>::infinity();
  EXPECT_NE(format_settings_compact(s).find("\"temperature\":null,"), std::string::npos);
}

// Each test gets a fresh isolated environment with settings.json inside its app folder; write
// returns the path it wrote.
class SettingsFile : public ::testing::Test {
 protected:
  test::IsolatedEnvironment env;
  std::string path = env.app().file("settings.json");
  std::string write(const std::string& text) { return env.app().write("settings.json", text); }
  std::optional<std::string> content() { return read_file(path); }
  std::string write_file_in_app(const std::string& name) { return env.app().write(name, "x"); }
};

// A newly created file gets mode 0600, since the record holds API keys; replacing an existing file
// keeps the mode it already had, 0644 here.
TEST_F(SettingsFile, SaveReplacesAtomicallyWithOwnerOnlyPermission) {
  ASSERT_TRUE(save_settings(path, default_settings(), SettingsFlavor::App));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  chmod(path.c_str(), 0644);  // an existing file keeps its permission
  AiSettings changed = default_settings();
  changed.model = "gemini-3.7-flash";
  ASSERT_TRUE(save_settings(path, changed, SettingsFlavor::App));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(content(), format_settings(changed, SettingsFlavor::App));
}

TEST_F(SettingsFile, FailedSaveLeavesNoTraceAndReportsIt) {
  // A path whose parent folder is missing cannot be saved, and the save reports false.
  EXPECT_FALSE(save_settings(env.app().file("missing/settings.json"), default_settings(),
                             SettingsFlavor::App));
  // A target that cannot be replaced (a folder) keeps its place; no temporary file remains.
  const std::string folder = env.app().file("folder");
  env.app().write("folder/keep", "x");
  EXPECT_FALSE(save_settings(folder, default_settings(), SettingsFlavor::App));
  EXPECT_EQ(read_file(folder + "/keep"), "x");
  // Only the folder itself is left in the app directory, so the failed save left no temporary file
  // behind.
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(env.app().path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(SettingsFile, StaleTemporaryFilesOfCutOffSavesAreRemoved) {
  namespace fs = std::filesystem;
  const auto age = [](const std::string& file, std::chrono::seconds by) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - by);
  };
  // remove_stale_temp_files deletes only the regular file made of the settings name, ".tmp-" and a
  // six-character suffix, older than the given age. Kept are a fresh one (a save under way),
  // another base name, a seven-character suffix, a folder and the settings file itself, even
  // though it is old.
  const std::string stale = write_file_in_app("settings.json.tmp-a1B2c3");
  age(stale, std::chrono::minutes(5));
  const std::string fresh = write_file_in_app("settings.json.tmp-d4E5f6");  // a save under way
  const std::string other_file = write_file_in_app("other.json.tmp-a1B2c3");
  const std::string longer = write_file_in_app("settings.json.tmp-a1B2c3d");
  const std::string dir = env.app().file("settings.json.tmp-folder");
  fs::create_directory(dir);
  for (const std::string& file : {other_file, longer, dir}) age(file, std::chrono::minutes(5));
  write("{}");
  age(path, std::chrono::minutes(5));

  remove_stale_temp_files(path, std::chrono::minutes(1));

  EXPECT_FALSE(fs::exists(stale));
  for (const std::string& kept : {fresh, other_file, longer, dir, path}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }
  // A folder that does not exist must simply leave nothing to do.
  remove_stale_temp_files(env.app().file("missing/settings.json"), std::chrono::minutes(1));
}

// A file that cannot be parsed is left exactly as it was instead of being overwritten with
// defaults, so a hand-edited file with a mistake is not lost.
TEST_F(SettingsFile, AppLoadWithoutUsableFileGivesDefaultsAndWritesNothing) {
  EXPECT_EQ(load_settings(path), default_settings());
  EXPECT_FALSE(file_exists(path));
  for (const char* text : {"", "null", "{\"provider\": 1}"}) {
    write(text);
    EXPECT_EQ(load_settings(path), default_settings()) << text;
    EXPECT_EQ(content(), text);
  }
}

// Cases marked rewritten expect the file to equal the App format of the loaded record; the others
// expect the file byte for byte unchanged.
TEST_F(SettingsFile, AppLoadMigratesAndRepairs) {
  struct Case {
    const char* name;
    std::string file;
    bool rewritten;
    std::function<void(const AiSettings&)> check;
  };
  const std::string compat = gemini_compat_base_url();
  const std::string openai = openai_base_url();
  const std::string ok_tail = "\"endpoint\": \"" + compat + "\", \"voice_output\": false";
  // The voice_output check looks at the raw text, so the word inside the prompt counts as present
  // and nothing is written.
  const Case cases[] = {
      {"missing voice_output is added", "{\"endpoint\": \"" + compat + "\"}", true,
       [](const AiSettings& s) { EXPECT_TRUE(s.voice_output); }},
      {"voice_output mentioned only in the prompt still counts",
       "{\"system_prompt\": \"say voice_output\", \"endpoint\": \"" + compat + "\"}", false,
       [](const AiSettings& s) { EXPECT_TRUE(s.voice_output); }},
      {"old prompt replaced",
       "{\"system_prompt\": \"Use 1 to 2 short sentences.\", " + ok_tail + "}", true,
       [](const AiSettings& s) { EXPECT_EQ(s.system_prompt, DEFAULT_SYSTEM_PROMPT); }},
      {"unknown provider becomes gemini",
       "{\"provider\": \"claude\", \"model\": \"x\", " + ok_tail + "}", true,
       [](const AiSettings& s) {
         EXPECT_EQ(s.provider, "gemini");
         EXPECT_EQ(s.model, "gemini-3.8-flash");
       }},
      {"Gemini with capital gets the OpenAI-side repair",
       "{\"provider\": \"Gemini\", \"model\": \"gemini-3.8-flash\", " + ok_tail + "}", true,
       [&](const AiSettings& s) {
         // This repair compares the provider case-sensitively, so "Gemini" is not taken as gemini:
         // the spelling is kept, but the model and endpoint become OpenAI's.
         EXPECT_EQ(s.provider, "Gemini");
         EXPECT_EQ(s.model, "gpt-4o-mini");
         EXPECT_EQ(s.endpoint, openai);
       }},
      {"accepted gemini model kept", "{\"model\": \"gemini-3.5-flash-lite\", " + ok_tail + "}",
       false, [](const AiSettings& s) { EXPECT_EQ(s.model, "gemini-3.5-flash-lite"); }},
      {"legacy OpenAI key copied in memory only",
       "{\"provider\": \"openai\", \"model\": \"gpt-4o\", \"api_key\": \" sk-abc \", "
       "\"endpoint\": \"" +
           openai + "\", \"voice_output\": true}",
       false,
       [](const AiSettings& s) {
         // The key is copied trimmed into openai_key, while api_key keeps its padding and the file
         // is left unchanged.
         EXPECT_EQ(s.openai_key, "sk-abc");
         EXPECT_EQ(s.api_key, " sk-abc ");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.file);
    const AiSettings loaded = load_settings(path);
    c.check(loaded);
    if (c.rewritten) {
      EXPECT_EQ(content(), format_settings(loaded, SettingsFlavor::App));
    } else {
      EXPECT_EQ(content(), c.file);
    }
  }
}

TEST_F(SettingsFile, AppWriteDropsTemperature) {
  // The unknown provider forces a rewrite, and the App format leaves out temperature.
  write("{\"temperature\": 0.2, \"provider\": \"claude\"}");
  load_settings(path);
  EXPECT_EQ(content()->find("temperature"), std::string::npos);
}

TEST_F(SettingsFile, MigrationOnlyWriteHappensBeforeTheKeyCopy) {
  // Only the voice_output migration writes; the legacy key copy that follows stays in memory.
  const std::string file =
      "{\"api_key\": \"AIzaSyX\", \"endpoint\": \"" + gemini_compat_base_url() + "\"}";
  write(file);
  const AiSettings loaded = load_settings(path);
  // The AIzaSy key lands in gemini_key in memory only; the stored file keeps gemini_key empty and
  // gains voice_output.
  EXPECT_EQ(loaded.gemini_key, "AIzaSyX");
  auto stored = parse_settings(*content(), SettingsFlavor::App);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->gemini_key, "");
  EXPECT_TRUE(stored->voice_output);
}

TEST_F(SettingsFile, DaemonLoadCopiesLegacyKeyAndRepairsOnlyTheRetiredModel) {
  struct Case {
    std::string api_key, existing_target_field;
    std::string AiSettings::*target;
  };
  // The legacy key's prefix picks its slot: AIzaSy goes to Gemini, sk-or-v1 to OpenRouter, gsk_ to
  // Groq and any other sk- to OpenAI. gemini-2.0-flash is not retired and stays.
  const Case cases[] = {
      {"AIzaSyK", "", &AiSettings::gemini_key}, {"sk-or-v1-K", "", &AiSettings::openrouter_key},
      {"gsk_K", "", &AiSettings::groq_key},     {"sk-proj-K", "", &AiSettings::openai_key},
      {"sk-K", "", &AiSettings::openai_key},
  };
  for (const auto& c : cases) {
    write("{\"api_key\": \"" + c.api_key + "\", \"model\": \"gemini-2.0-flash\"}");
    const AiSettings s = load_daemon_settings(path);
    EXPECT_EQ(s.*c.target, c.api_key) << c.api_key;
    EXPECT_EQ(s.model, "gemini-2.0-flash");
  }
  // OpenRouter's key also starts like an OpenAI key: with its own slot taken it goes on.
  write(R"({"api_key": "sk-or-K", "openrouter_key": "old"})");
  EXPECT_EQ(load_daemon_settings(path).openai_key, "sk-or-K");

  const std::string retired = R"({"model": "gemini-2.5-flash", "temperature": 1})";
  write(retired);
  const AiSettings repaired = load_daemon_settings(path);
  // The retired gemini-2.5-flash is the one model repaired, and the rewrite uses the Daemon
  // format, so the temperature of 1 is written back as 1.0.
  EXPECT_EQ(repaired.model, "gemini-3.8-flash");
  EXPECT_EQ(content(), format_settings(repaired, SettingsFlavor::Daemon));
  EXPECT_NE(content()->find("\"temperature\": 1.0,"), std::string::npos);
}

}  // namespace
}  // namespace zanli
