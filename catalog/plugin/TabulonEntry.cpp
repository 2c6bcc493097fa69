// The entry point of the Tabulon module.
#include "catalog/TabulonPlugIn.h"

namespace {
TabulonPlugIn gTabulon;
}

OZ_PLUGIN_ENTRY(&gTabulon)
