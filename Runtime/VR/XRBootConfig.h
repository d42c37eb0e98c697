// The boot configuration key that names a library for XR to load before the engine starts.
#pragma once

#define XR_PRE_INIT_LIBRARY_KEY "xrsdk-pre-init-library"

// The library named by the key's first value, or null when the key is absent or has no value.
const char* GetXRPreInitLibraryName();
