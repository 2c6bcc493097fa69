// The XTension's walks over a document: what they find of picture files named by links.
#pragma once
#include "mac/Files.h"
#include "mac/MacTypes.h"

// Finds the picture file a link names and writes its location into the host's picture
// path record (ozlib_fsspec2pathh; the handle grows to fit): an absolute path as it is; a
// relative one in the document's folder (when it has one: a cleared spec means never
// saved), else in each folder directly inside the descriptor's folder, in the order the
// file system lists them (aliases of folders resolved). With `fuzzy`, and a path without
// ':', a folder whose files do not hold the name offers the file with the shortest name
// that contains it, ignoring case. The file found is resolved as an alias and must not be
// a folder. 1 when a file was found and written, else 0.
SInt16 tbxd_picturepath2handle(Handle pathrecord, ConstStr255Param path, const FSSpec* docfolder,
                               const FSSpec* ddfolder, Boolean fuzzy);
