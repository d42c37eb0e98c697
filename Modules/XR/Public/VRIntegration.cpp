/*
 * Keeps one table of VR integration functions for the whole process, built on first use and
 * replaced whole.
 */
#include "Modules/XR/Public/VRIntegration.h"

namespace
{
    VRIntegrationFunctions& Functions()
    {
        static VRIntegrationFunctions functions;
        return functions;
    }
}

const VRIntegrationFunctions& GetVRIntegrationFunctions()
{
    return Functions();
}

void SetVRIntegrationFunctions(const VRIntegrationFunctions& functions)
{
    Functions() = functions;
}
