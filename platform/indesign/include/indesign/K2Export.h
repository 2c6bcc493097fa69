// The one export macro of the host substitute's shared library: it is built with hidden
// symbols (inlines too), and only what is marked K2_API is its interface to the host
// program and the plug-ins.
#pragma once
#define K2_API __attribute__((visibility("default")))
