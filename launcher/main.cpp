// Entry point: everything lives in the launcher library so tests can drive it in-process.
#include "tarnwick.h"

// args holds only the arguments: the program's own path, which may hold "--build", is not in it.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR args, int show)
{
    return tarnwick_main(args, show);
}
