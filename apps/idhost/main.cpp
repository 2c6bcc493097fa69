/*
 * Hands the command line and the standard streams to IdHostMain.
 */
#include <iostream>

#include "idhost/IdHost.h"

int main(int argc, char** argv) { return IdHostMain(argc, argv, std::cout, std::cerr); }
