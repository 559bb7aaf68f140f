#pragma once

#include <string>

#include "daemon/daemon_state.h"
#include "http/http_message.h"

namespace zanli::runner {

// "Delete all chats" on the phone page: every saved conversation in the app folder's chats
// folder is removed (other files there are left alone). 200 {"success":true} once they are
// gone, 500 when one could not be removed.
HttpResponse answer_delete_all_chats(DaemonContext& context);

}  // namespace zanli::runner
