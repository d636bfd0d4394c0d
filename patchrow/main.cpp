/*
 * Hands RunPatchrow and the process's arguments to RunMain, whose result is the exit status.
 */
#include "patchrow.h"

int main(int argc, char** pArgv) { return RunMain(RunPatchrow, argc, pArgv); }
