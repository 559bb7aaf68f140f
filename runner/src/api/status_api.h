#pragma once

#include "daemon/daemon_state.h"
#include "http/http_message.h"

namespace zanli::runner {

HttpResponse answer_status(DaemonContext& context);

}  // namespace zanli::runner
