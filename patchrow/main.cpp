#include "patchrow.h"

int main(int argc, char** argv) { return RunMain(RunPatchrow, argc, argv); }
