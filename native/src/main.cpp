/*
 * Hands the command line to the native app's run function and returns its exit status.
 */
#include "app/app_main.h"

int main(int argc, char** argv) {
  return zanli::run_native_app(argc, argv);
}
