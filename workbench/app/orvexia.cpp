// The workbench's main block.
#include "startup.h"

int main(int argc, char **argv) { return RunWorkbench(argc, argv); }
