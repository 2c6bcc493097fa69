// Launch Services: opening a URL with the user's default handler (a web browser). Nothing
// is opened here; every URL handed over is recorded, in order.
#pragma once
#include <string>
#include <vector>

#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

enum : OSStatus { kLSApplicationNotFoundErr = -10814 };

// Opens the URL (UTF-8); noErr, or kLSApplicationNotFoundErr while opens are made to fail.
OSStatus OzLSOpenURL(const std::string& url);

// Substitute controls.
const std::vector<std::string>& OzOpenedURLs();
void OzLSFailOpens(bool fail);
void OzClearOpenedURLs();

OZ_MAC_API_END
