/*
 * Passes argc and argv with RunSplayrow to RunMain, returning its status.
 */
#include "splayrow.h"

int main(int argc, char** pArgv) { return RunMain(RunSplayrow, argc, pArgv); }
