/*
 * Answers the phone page's request to delete every saved chat and logs the outcome either way. The
 * folder comes from chats_folder_path, never from the request.
 */
#include "api/chats_api.h"

#include "config/chat_folder.h"
#include "log/diagnostics.h"

namespace zanli::runner {

HttpResponse answer_delete_all_chats(DaemonContext&) {
  const std::string folder = chats_folder_path();
  if (!delete_all_chat_files(folder)) {
    print_diagnostic("[Runner]", "Could not delete every saved chat in " + folder);
    return json_response(500, "{\"error\":\"Could not delete the chats\"}");
  }
  print_diagnostic("[Runner]", "Deleted all saved chats");
  return json_response(200, "{\"success\":true}");
}

}  // namespace zanli::runner
