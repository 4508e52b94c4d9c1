/*
 * Entry point: passes argc and argv to ShareToolMain and returns its result.
 */
#include "sharetool/sharetoolcontext.h"

int main(int argc, char **argv)
{
    return kx::sharetool::ShareToolMain(argc, argv);
}
