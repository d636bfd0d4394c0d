#include "coldeal.h"

int main(int argc, char** argv) { return RunMain(RunColdeal, argc, argv); }
