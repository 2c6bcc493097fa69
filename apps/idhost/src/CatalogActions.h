// The catalog plug-in's idhost actions (CatalogActions.cpp).
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

// The actions' lines of idhost --help.
const char* CatalogActionsHelp();
// Runs the action w[0] when it is one of them (*handled true): false with *error set when
// it failed. *handled false: not a catalog action.
bool RunCatalogAction(const std::vector<std::string>& w, std::ostream& out, std::string* error, bool* handled);
