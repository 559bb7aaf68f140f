/*
 * Builds the shared tmp-folder paths from ZANLI_TMP_DIR and writes the restart marker, ignoring a
 * failed write.
 */
#include "config/shared_files.h"

#include "config/overrides.h"
#include "files/files.h"

namespace zanli {

std::string restart_marker_path() {
  return tmp_path(RESTART_MARKER_NAME);
}

void write_restart_marker() {
  (void)write_file(restart_marker_path(), "1");
}

std::string command_file_path() {
  return tmp_path(COMMAND_FILE_NAME);
}

}  // namespace zanli
