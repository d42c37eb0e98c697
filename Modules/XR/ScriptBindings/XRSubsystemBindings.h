// The XR subsystem manager's managed side: the hooks that keep the managed descriptor and instance
// lists of "LudexEngine.XRModule.dll" current, and the internal calls that managed code reaches the
// manager through.
#pragma once

// Installs the hooks (`SetXRManagedHooks`) and the session kind's tracking-state handler. Each hook
// does nothing while no script manager has the XR module assembly loaded.
void InstallXRScriptingHooks();
