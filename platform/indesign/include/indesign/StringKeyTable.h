// String-key tables: plug-ins name their user-visible texts (command names, say) by string
// keys ("43A1cSetTag") and give the texts in a string-list resource whose items are pairs,
// a key then its text. A translatable host string holding a key is translated to the text
// of the first loaded plug-in's table that has it, unless the host's own translator
// (OzSetStringTranslator) knows the key.
#pragma once
#include "indesign/PMString.h"
#include "indesign/IDTypes.h"
#include "indesign/K2Export.h"

// Adds the plug-in's table (a string list in its resource file); looked up while it is loaded.
K2_API void K2AddStringKeyTable(PluginID plugIn, ResID table);
// The text of key; false when no loaded plug-in's table has it.
K2_API bool K2LookupStringKey(const PMString& key, PMString* text);
