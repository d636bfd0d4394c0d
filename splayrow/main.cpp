#include "splayrow.h"

int main(int argc, char** argv) { return RunMain(RunSplayrow, argc, argv); }
