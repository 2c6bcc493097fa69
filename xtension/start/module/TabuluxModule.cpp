// Tabulux.xnt: the XTension as the host loads it. Everything it is made of comes from its
// layers' archives; the one symbol it shows the host is XTActivateCallback (Tabulux.map).
#include "xtension/tbxentry.h"
