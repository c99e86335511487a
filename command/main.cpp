/*
 * Runs the korvex command from the command line and returns its exit status.
 */
#include "command/command.h"

int main(int argc, char** argv) { return korvex::command::command_main(argc, argv); }
