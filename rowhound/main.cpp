#include "rowhound.h"

int main(int argc, char** argv) { return RunMain(RunRowhound, argc, argv); }
