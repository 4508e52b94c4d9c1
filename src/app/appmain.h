#pragma once
// Start-up of the main program; main() only forwards to it so that tests can run it.
int KornalisMain(int argc, char **argv);
