/*
 * Hands the arguments and streams to RunColdeal through RunMain and returns its status.
 */
#include "coldeal.h"

int main(int argc, char** pArgv) { return RunMain(RunColdeal, argc, pArgv); }
