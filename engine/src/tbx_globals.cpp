// The engine front's globals.
#include "engine/tbx.h"

// Constant-initialized, so null or zero before the constructor of any global runs.
tbxdd_tuple* tbx_ddtuplep = nullptr;
tbxio_state* tbx_iostates[4] = {};
ozlog_state* tbx_logstatep = nullptr;
uint32_t tbx_taggerchangehints = 0;
Str255 tbx_defaultodbclibnamecache = {0};
