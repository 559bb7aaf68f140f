#pragma once

namespace zanli {

// zanli-ai-native from start to end: start-up, the run loop, the orderly exit. Returns the exit
// status (0 on every orderly exit).
int run_native_app(int argc, char** argv);

}  // namespace zanli
