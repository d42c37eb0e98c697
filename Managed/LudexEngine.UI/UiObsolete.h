// The obsolete notice of a UI class or member, as scripts and the API updater read it through reflection;
// written after the member's line in its class declaration (first in the body for the class itself).
#pragma once

#include "Managed/Corlib/Corlib.h"

#define UI_OBSOLETE(message) \
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute, attribute->_ctor(ostrel::NewString(message)))
