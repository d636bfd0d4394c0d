/*
 * Passes RunGridleaf and the command-line arguments to RunMain, whose result becomes the process
 * exit status.
 */
#include "gridleaf.h"

int main(int argc, char** pArgv) { return RunMain(RunGridleaf, argc, pArgv); }
