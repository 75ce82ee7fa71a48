/*
 * Hands the command line to runTarnwick and returns its exit code.
 */
#include "app/Startup.h"

int main(int argc, char **argv)
{
    return tarnwick::runTarnwick(argc, argv);
}
