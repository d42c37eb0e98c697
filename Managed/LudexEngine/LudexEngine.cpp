// "LudexEngine.dll": the engine's facade assembly. It holds no classes; lookups in it fall through
// to the module assemblies listed after it (the scripting manager's first-assembly rule).
#include "Platform/Ostrel/OstrelDeclare.h"

OSTREL_ASSEMBLY("LudexEngine.dll")
