// The local pose of a tracked node for the VR and XR code: the XR input devices first, then the
// backup tracking provider (the legacy VR input) when one is set.
#pragma once

#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class IXRInputBackupTrackingProvider
{
public:
    virtual ~IXRInputBackupTrackingProvider() = default;
    virtual Vector3f GetLocalPosition(int32_t node) = 0;
    virtual Quaternionf GetLocalRotation(int32_t node) = 0;

protected:
    IXRInputBackupTrackingProvider() = default;
    IXRInputBackupTrackingProvider(const IXRInputBackupTrackingProvider&) = default;
    IXRInputBackupTrackingProvider& operator=(const IXRInputBackupTrackingProvider&) = default;
};

struct XRInputBackupTrackingProviderHolder
{
    IXRInputBackupTrackingProvider* provider = nullptr;
};

XRInputBackupTrackingProviderHolder& GetBackupTrackingProviderHolder();
void SetBackupTrackingProvider(IXRInputBackupTrackingProvider* provider);
// Clears the holder only when it holds this provider.
void ClearBackupTrackingProvider(IXRInputBackupTrackingProvider* provider);

// Nodes 6 and above are not single nodes: a warning and the zero vector (identity rotation).
Vector3f GetLocalPosition(XRInputBackupTrackingProviderHolder& holder, int32_t node);
Quaternionf GetLocalRotation(XRInputBackupTrackingProviderHolder& holder, int32_t node);
