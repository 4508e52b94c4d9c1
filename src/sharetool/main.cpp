#include "sharetool/sharetoolmain.h"

int main(int argc, char **argv)
{
    return ShareToolMain(argc, argv);
}
