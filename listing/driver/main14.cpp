/*
 * Starts the program as revision 14 and returns the shared entry point's exit status.
 */
#include "driver/driver.h"

int main(int argc, char** argv) { return kx::program_main(kx::Revision::R14, argc, argv); }
