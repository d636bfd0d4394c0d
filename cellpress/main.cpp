/*
 * Hands the process's arguments to RunMain to run RunCellpress.
 */
#include "cellpress.h"

int main(int argc, char** pArgv) { return RunMain(RunCellpress, argc, pArgv); }
