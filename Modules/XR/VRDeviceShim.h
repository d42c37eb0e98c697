// The legacy VR device shim: XR code overrides single operations of the current VR device. The
// shim installs itself as the current device on the first override and answers every operation
// from its table; an untouched entry forwards to the device that was current before it.
#pragma once

#include "Modules/XR/XRProviderInterface.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/VR/VRDevice.h"

// An entry function gets the entry's user data in place of the device, then the operation's own
// arguments, and answers the operation's result.
struct VRDeviceShimEntry
{
    void* function;
    void* userData;
};

struct VRDeviceShimTable
{
    VRDeviceShimEntry entries[kVRDeviceOperationCount];
};

// The entry function type of an operation: VRDeviceShimFunction<&IVRDevice::GetEyeViewportRect>.
template<auto Operation>
struct VRDeviceShimFunctionOf;
template<typename Result, typename... Arguments, Result (IVRDevice::*Operation)(Arguments...)>
struct VRDeviceShimFunctionOf<Operation>
{
    typedef Result (*Type)(void* userData, Arguments...);
};
template<auto Operation>
using VRDeviceShimFunction = typename VRDeviceShimFunctionOf<Operation>::Type;

class VRDeviceShim : public IVRDevice
{
public:
    explicit VRDeviceShim(const VRDeviceShimTable* table) : m_Table(table) {}
#define LUDEX_VR_SHIM_DECLARE(entry, Result, Name, Parameters, Arguments, Neutral) Result Name Parameters override;
    LUDEX_VR_DEVICE_OPERATIONS(LUDEX_VR_SHIM_DECLARE)
#undef LUDEX_VR_SHIM_DECLARE
    // Not an entry of the table: forwards to the previous device.
    void DisplaySettingsChanged() override;

private:
    const VRDeviceShimTable* m_Table;
};

class IVRDeviceShim
{
public:
    IVRDeviceShim() = default;
    virtual ~IVRDeviceShim();
    IVRDeviceShim(const IVRDeviceShim&) = delete;
    IVRDeviceShim& operator=(const IVRDeviceShim&) = delete;

    static IVRDeviceShim& Get();

    // Installs the shim when needed, then sets the entry.
    void SetEntry(int entryIndex, const VRDeviceShimEntry& entry);
    // Restores the default entry; uninstalls the shim once the table equals the default table.
    void ResetEntry(int entryIndex);
    bool IsInstalled() const { return m_Active != nullptr; }
    IVRDevice* GetPreviousDevice() const;

private:
    void Install();
    void Uninstall();

    VRDeviceShimTable* m_Active = nullptr;
    VRDeviceShimTable* m_Default = nullptr;
    VRDeviceShim* m_Shim = nullptr;
};

// The entry index of each operation.
enum VRDeviceShimEntryIndex
{
#define LUDEX_VR_SHIM_INDEX(entry, Result, Name, Parameters, Arguments, Neutral) kVRShimEntry##Name = (entry),
    LUDEX_VR_DEVICE_OPERATIONS(LUDEX_VR_SHIM_INDEX)
#undef LUDEX_VR_SHIM_INDEX
};

// The device behind the shim while it is installed, else the current device (null when none).
IVRDevice* GetUnderlyingVRDevice();

// A display projection as a matrix for these clip distances.
Matrix4x4f LudexXRProjectionToMatrix(const LudexXRProjection& projection, float nearPlane, float farPlane);
bool ApproximatelyEqualRect(const Rectf& a, const Rectf& b, float tolerance);
