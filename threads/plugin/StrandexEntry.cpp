// The entry point of the Strandex module.
#include "threads/StrandexPlugIn.h"

namespace {
StrandexPlugIn gStrandex;
}

OZ_PLUGIN_ENTRY(&gStrandex)
