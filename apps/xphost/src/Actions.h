// xphost's actions: one table serves both the dispatch of a script line and --help (the
// grammar, the numbers and the run are the script layer's, hostscript/HostScript.h).
//
// A topic keeps its actions in a table of its own source file and returns it from one
// function, listed once in XpHost.cpp's XpHostActionGroups:
//
//   namespace {
//   bool ImportTags(XpHostCall& c) { ... return c.Fail("import-tags: ..."); }
//   const XpHostAction kActions[] = {
//       {"import-tags", "BOX PATH", "reads a tag file into the box's story", kNeedsDocument, ImportTags},
//   };
//   }  // namespace
//   XpHostActionGroup TagActions() { return {"tagged text:", kActions}; }
#pragma once
#include <span>
#include <string>

#include "hostscript/HostScript.h"
#include "mac/Files.h"
#include "xpress/XPLayout.h"
#include "xpress/XPStrings.h"
#include "xtension/tbxlib.h"

// What an action is given (the words, the output, the error of ScriptCall) and the front
// document: never kXPNoDoc for kNeedsDocument.
struct XpHostCall : ScriptCall {
  XPDocRef doc;
  bool HasDocument() const { return doc != kXPNoDoc; }
};

using XpHostAction = ScriptAction<XpHostCall>;
using XpHostActionGroup = ScriptActionGroup<XpHostCall>;

// ---- What the topics share (XpHost.cpp).
// The box named by word i: its place in the front document's list (1 = first made).
bool BoxAt(const XpHostCall& c, size_t i, boxid* box);
// s (UTF-8) as a Pascal string in the system encoding (Mac Roman) of at most max bytes:
// empty when it fits, else why not (nothing is cut or replaced).
std::string SetP(UInt8* p, const std::string& s, size_t max);
// The link of NAME=VALUE words from `from` on (key, field, dd, price, flags, sub, keytype,
// and place when placement): false with the reason, also for a link tagged text could not
// carry as typed.
bool LinkOptions(const XpHostCall& c, size_t from, bool placement, tbx_keyfield* k);
// A Pascal string of the system encoding in UTF-8.
std::string P(const UInt8* p);
// A length as the listings print it.
std::string Num(Fixed f);
std::string Utf8(const std::u16string& s);
std::u16string Utf16(const std::string& s);
// The folder of a POSIX path and the volume's name of its last name (OzNameFromPOSIXName);
// false with the reason when either is not there.
bool FolderAndName(const std::string& path, FSRef* folder, HFSUniStr255* name, std::string* error);
// The FSSpec of a POSIX path: an existing file's, or a new one's in a folder that exists
// (a new file's name must fit a spec's 63 bytes of Mac Roman); false with the reason.
bool SpecFor(const std::string& path, FSSpec* spec, std::string* error);
// The units of a host string, which is destroyed; none for a null one.
std::u16string TakeQX(QXStringRef s);

// Every group, in the order --help shows them (XpHost.cpp).
std::span<const XpHostActionGroup> XpHostActionGroups();

// ---- The groups. One line per topic here and one in XpHostActionGroups.
XpHostActionGroup DocumentActions();  // XpHost.cpp
XpHostActionGroup TagActions();       // XpHostTags.cpp
XpHostActionGroup WalkActions();      // XpHostWalk.cpp
