// The Mac OS substitute is one shared library per process, built with hidden symbols. Its
// public headers open their declarations with OZ_MAC_API_BEGIN and close them with
// OZ_MAC_API_END: what lies between is the library's API and is exported; everything
// else it holds stays inside it.
#pragma once

#define OZ_MAC_API_BEGIN _Pragma("GCC visibility push(default)")
#define OZ_MAC_API_END _Pragma("GCC visibility pop")
