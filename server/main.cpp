/*
 * Hands arguments and output streams to runCli, whose result becomes the exit status.
 */
#include <iostream>

#include "server/Cli.h"

int main(int argc, char** argv) { return server::runCli(argc, argv, std::cout, std::cerr); }
