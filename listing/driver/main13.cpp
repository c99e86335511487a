/*
 * Starts the program as revision 13 and returns the shared entry point's exit status.
 */
#include "driver/driver.h"

int main(int argc, char** argv) { return korvex::listing::program_main(korvex::listing::Revision::R13, argc, argv); }
