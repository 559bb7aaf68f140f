/*
 * Builds mixer tool arguments; tinymix_command joins tinymix_args' words with single spaces and no
 * quoting.
 */
#include "voice/mixer_commands.h"

namespace zanli {

std::vector<std::string> tinymix_args(const std::string& card, const MixerSetting& setting) {
  std::vector<std::string> args = {"-D", card, "set", setting.control};
  // Every value follows the control, so a two-value setting gives -D card set control v1 v2.
  args.insert(args.end(), setting.values.begin(), setting.values.end());
  return args;
}

std::string tinymix_command(const std::string& card, const MixerSetting& setting) {
  std::string command = "tinymix";
  for (const std::string& word : tinymix_args(card, setting)) command += " " + word;
  return command;
}

std::vector<std::string> amixer_args(const NamedMixerSetting& setting) {
  return {"sset", setting.name, setting.value};
}

}  // namespace zanli
