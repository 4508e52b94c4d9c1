/*
 * Hands the command line to KornalisMain and returns its exit code.
 */
#include "app/appmain.h"

int main(int argc, char **argv)
{
    return KornalisMain(argc, argv);
}
