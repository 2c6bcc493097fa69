// The entry point of the Strandex module.
#include "threads/StrandexPlugIn.h"

namespace {
StrandexPlugIn gStrandex;
}

StrandexPlugIn* GetPlugIn() { return &gStrandex; }

OZ_PLUGIN_ENTRY(&gStrandex)
