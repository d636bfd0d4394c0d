/*
 * Passes the arguments and RunRankfile to RunMain, returning its status.
 */
#include "rankfile.h"

int main(int argc, char** pArgv) { return RunMain(RunRankfile, argc, pArgv); }
