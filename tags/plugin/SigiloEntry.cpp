// The entry point of the Sigilo module.
#include "tags/SigilumPlugIn.h"

namespace {
SigilumPlugIn gSigilum;
}

OZ_PLUGIN_ENTRY(&gSigilum)
