// The XR module's start-up: the subsystem manager hooked into the engine's global callbacks, the
// built-in subsystem kinds, the pre-initialisation object, the trace and statistics stores.
#pragma once

// Runs once per module initialisation (the module's initialise callback guards it).
void InitializeXRModule();
bool IsXRModuleInitialized();
