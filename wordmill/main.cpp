#include "wordmill.h"

int main(int argc, char** argv) { return RunMain(RunWordmill, argc, argv); }
