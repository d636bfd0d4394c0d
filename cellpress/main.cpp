#include "cellpress.h"

int main(int argc, char** argv) { return RunMain(RunCellpress, argc, argv); }
