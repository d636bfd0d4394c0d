#include "rankfile.h"

int main(int argc, char** argv) { return RunMain(RunRankfile, argc, argv); }
