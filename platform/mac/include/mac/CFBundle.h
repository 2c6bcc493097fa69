// Core Foundation bundles, as far as their information strings go: a loaded module's
// bundle is found by its identifier and answers the string values of its information
// dictionary ("CFBundleGetInfoString", "CFBundleShortVersionString", ...). Bundles are
// registered by the host program that loads the module (or by a test).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "mac/CFString.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

typedef struct __CFBundle* CFBundleRef;

// The bundle of that identifier, owned by the registry (not to be released); null when none.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);  // owned by the bundle
// A value of the information dictionary (a CFStringRef owned by the bundle), or null.
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);

// Substitute controls. Identifier, keys and values are UTF-8; registering an identifier
// again replaces its dictionary.
void OzCFBundleRegister(const std::string& identifier,
                        const std::vector<std::pair<std::string, std::string>>& info);
void OzCFBundleUnregisterAll();

OZ_MAC_API_END
