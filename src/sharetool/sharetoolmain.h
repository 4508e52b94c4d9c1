#pragma once
// Start-up of the network-share tool; main() only forwards to it.
int ShareToolMain(int argc, char **argv);
