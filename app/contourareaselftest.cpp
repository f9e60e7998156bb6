#include "app/contourareaselftest.h"

#include <cstdio>

int runContourAreaProjectBenchmark()
{
    std::fputs("The contour-area benchmark is not built yet.\n", stderr);
    return 1;
}

int runContourAreaDialogSmoke()
{
    std::fputs("The contour-area dialog self-test is not built yet.\n", stderr);
    return 1;
}
