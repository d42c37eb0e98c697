/*
 * Returns the boot config's first value for the pre-init library key, or null without that key.
 */
#include "Runtime/VR/XRBootConfig.h"

#include "Runtime/Utilities/BootConfig.h"

const char* GetXRPreInitLibraryName()
{
    BootConfigData& config = GetBootConfig();
    if (!config.HasKey(XR_PRE_INIT_LIBRARY_KEY))
        return nullptr;
    return config.GetValue(XR_PRE_INIT_LIBRARY_KEY, 0);
}
