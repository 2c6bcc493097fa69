/*
 * Hands the command line and the standard streams to XpHostMain.
 */
#include <iostream>

#include "xphost/XpHost.h"

int main(int argc, char** argv) { return XpHostMain(argc, argv, std::cout, std::cerr); }
