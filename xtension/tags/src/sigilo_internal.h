// What the scanner's sources share among themselves.
#pragma once
#include "xtension/sigilo.h"

// Disposes of the tabs of every live entry of the attribute and object stacks and empties
// both stacks (their storage stays).
void sigilo_clearstacks(sigilo_scanner* s);
