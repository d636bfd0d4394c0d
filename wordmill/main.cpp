/*
 * Hands the command line to RunMain with WORDMILL's entry point.
 */
#include "wordmill.h"

int main(int argc, char** pArgv) { return RunMain(RunWordmill, argc, pArgv); }
