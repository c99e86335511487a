#include "command/command.h"

int main(int argc, char** argv) { return kx::command_main(argc, argv); }
