/*
 * Passes the arguments and standard streams to runCli, whose result becomes the exit status.
 */
#include <iostream>

#include "tools/pounceo-devserver/Cli.h"

int main(int argc, char** argv) { return devserver::runCli(argc, argv, std::cout, std::cerr); }
