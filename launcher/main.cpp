// Entry point: everything lives in the launcher library so tests can drive it in-process.
#include "tarnwick.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show)
{
    return tarnwick_main(show);
}
