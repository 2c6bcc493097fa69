// The QuarkXPress substitute is one shared library per process: the host program and the
// XTension module it loads see one set of documents, callbacks, dialogs and host records.
// It is built with hidden symbols; its public headers open their declarations with
// OZ_XP_API_BEGIN and close them with OZ_XP_API_END, and what lies between is exported.
#pragma once

#define OZ_XP_API_BEGIN _Pragma("GCC visibility push(default)")
#define OZ_XP_API_END _Pragma("GCC visibility pop")
