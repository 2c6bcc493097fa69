// Core Foundation bundles: a loaded module's bundle is found by its identifier and answers
// the string values of its information dictionary ("CFBundleGetInfoString",
// "CFBundleShortVersionString", ...); such bundles are registered by the host program that
// loads the module (or by a test). Bundles on disk (frameworks) are made from their folder
// and give the entry points of their executable.
//
// A bundle folder ("iODBC.framework") holds a text file "Info" of "key=value" lines; its
// "CFBundleExecutable" names the shared library: a path relative to the bundle folder, or
// a bare library name the dynamic loader finds among the system's libraries (a system
// framework standing for one that the system's packages install, as iODBC's
// "libiodbc.so.2").
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "mac/CFString.h"
#include "mac/CFURL.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

typedef struct __CFBundle* CFBundleRef;

// The bundle of that identifier, owned by the registry (not to be released); null when none.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);
// A value of the information dictionary (a CFStringRef owned by the bundle), or null.
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);

// A bundle made from its folder, released with CFRelease; null when the folder is no bundle.
CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);
// Loads the executable (RTLD_LOCAL); false when there is none or it cannot be loaded.
Boolean CFBundleLoadExecutable(CFBundleRef bundle);
// The entry point of that name, loading the executable first; null when there is none.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);

// Substitute controls. Identifier, keys and values are UTF-8; registering an identifier
// again replaces its dictionary.
void OzCFBundleRegister(const std::string& identifier,
                        const std::vector<std::pair<std::string, std::string>>& info);
void OzCFBundleUnregisterAll();

OZ_MAC_API_END
