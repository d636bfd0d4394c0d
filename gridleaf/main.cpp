#include "gridleaf.h"

int main(int argc, char** argv) { return RunMain(RunGridleaf, argc, argv); }
