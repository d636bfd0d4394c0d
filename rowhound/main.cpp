/*
 * Passes argc and argv with RunRowhound to RunMain, returning its status.
 */
#include "rowhound.h"

int main(int argc, char** pArgv) { return RunMain(RunRowhound, argc, pArgv); }
