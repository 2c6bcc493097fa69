/*
 * Gives two registration hooks empty bodies and answers the session query with null.
 */
#include "HostClasses.h"
#include "K2Internal.h"
void k2::RegisterDocumentClasses() {}
void k2::RegisterApplicationClasses() {}
ISubject* k2::QuerySessionSubject() { return nullptr; }
