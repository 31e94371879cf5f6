// main() for benchmarks without Qt's application object.
#include "floor_ratios.h"

int main(int argc, char **argv)
{
    return brewnest::bench::run_with_floor_ratios(argc, argv);
}
