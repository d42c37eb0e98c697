// Nothing references this file: its class reaches the type registry through its static
// registration alone (a test checks that it does).
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/TypeManager.h"

LUDEX_IMPLEMENT_ABSTRACT_CLASS(EditorExtension, Object, 18, "")
