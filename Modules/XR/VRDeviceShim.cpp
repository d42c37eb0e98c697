/*
 * Puts a shim in front of the current VR device so that single operations can be redirected
 * through a table of functions with user data. SetEntry installs the shim on first use, and
 * ResetEntry uninstalls it once the active table equals the default one again. Default entries
 * forward to the device that was current at installation, or to a neutral device if none was
 * registered. The tables and the shim live from Install to Uninstall, which waits for the render
 * thread before freeing them.
 */
#include "Modules/XR/VRDeviceShim.h"

#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    RuntimeStatic<IVRDeviceShim, true> s_VRDeviceShimStatic(kMemVR, 16);
    // Kept outside the class because the default entries are static functions that ignore their
    // user data and find the device here. Null means that no registered device was present at
    // installation.
    IVRDevice* s_VRShimPreviousDevice = nullptr;
    // Answers every operation with its neutral answer.
    IVRDevice s_VRShimNeutralDevice;

    // The default entry of an operation: the previous device's operation, or the neutral answer.
    template<auto Operation>
    struct VRShimDefaultOf;
    template<typename Result, typename... Arguments, Result (IVRDevice::*Operation)(Arguments...)>
    struct VRShimDefaultOf<Operation>
    {
        static Result Call(void*, Arguments... arguments)
        {
            IVRDevice& device = s_VRShimPreviousDevice ? *s_VRShimPreviousDevice : s_VRShimNeutralDevice;
            return (device.*Operation)(arguments...);
        }
    };

    // Calls an entry with its user data in front of the operation's arguments.
    template<auto Operation>
    struct VRShimCallOf;
    template<typename Result, typename... Arguments, Result (IVRDevice::*Operation)(Arguments...)>
    struct VRShimCallOf<Operation>
    {
        // Refers to the entry in the active table, so a replaced entry takes effect at the next
        // call.
        const VRDeviceShimEntry& entry;
        Result operator()(Arguments... arguments) const
        {
            // Entries store untyped pointers, so each function must be non-null and match its
            // operation's signature with the user data as an extra first parameter.
            return reinterpret_cast<VRDeviceShimFunction<Operation>>(entry.function)(entry.userData, arguments...);
        }
    };

    void FillDefaultVRShimTable(VRDeviceShimTable& table)
    {
        // Clears the user data too: ResetEntry compares whole tables byte by byte, so defaults
        // must not contain stray values.
        std::memset(&table, 0, sizeof(table));
#define LUDEX_VR_SHIM_DEFAULT(entry, Result, Name, Parameters, Arguments, Neutral) \
    table.entries[(entry)].function = reinterpret_cast<void*>(&VRShimDefaultOf<&IVRDevice::Name>::Call);
        LUDEX_VR_DEVICE_OPERATIONS(LUDEX_VR_SHIM_DEFAULT)
#undef LUDEX_VR_SHIM_DEFAULT
    }
}

// The arguments are the operation's parenthesized argument list.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define LUDEX_VR_SHIM_DEFINE(entry, Result, Name, Parameters, Arguments, Neutral) \
    Result VRDeviceShim::Name Parameters \
    { \
        return VRShimCallOf<&IVRDevice::Name>{m_Table->entries[(entry)]} Arguments; \
    }
LUDEX_VR_DEVICE_OPERATIONS(LUDEX_VR_SHIM_DEFINE)
#undef LUDEX_VR_SHIM_DEFINE
// NOLINTEND(bugprone-macro-parentheses)

void VRDeviceShim::DisplaySettingsChanged()
{
    // Has no table entry, so it cannot be redirected; it goes straight to the previous device, if
    // there is one.
    if (s_VRShimPreviousDevice)
        s_VRShimPreviousDevice->DisplaySettingsChanged();
}

IVRDeviceShim& IVRDeviceShim::Get()
{
    return *s_VRDeviceShimStatic.Get();
}

IVRDeviceShim::~IVRDeviceShim()
{
    if (IsInstalled())
        Uninstall();
}

void IVRDeviceShim::Install()
{
    m_Default = LUDEX_NEW(VRDeviceShimTable, kMemVR)();
    FillDefaultVRShimTable(*m_Default);
    m_Active = LUDEX_NEW(VRDeviceShimTable, kMemVR)();
    // Starting as an exact copy lets ResetEntry recognise by comparison that no override remains.
    std::memcpy(m_Active, m_Default, sizeof(VRDeviceShimTable));
    m_Shim = LUDEX_NEW(VRDeviceShim, kMemVR)(m_Active);
    // Read before SetVRDevice, since afterwards the current device is the shim itself.
    IVRDevice& previous = GetVRDevice();
    s_VRShimPreviousDevice = previous.IsRegistered() ? &previous : nullptr;
    SetVRDevice(m_Shim);
}

void IVRDeviceShim::Uninstall()
{
    // Another device may have been made current meanwhile; only the shim is replaced.
    if (&GetVRDevice() == m_Shim)
        SetVRDevice(s_VRShimPreviousDevice);
    // Render-thread events queued before answer through the shim's table: they run before it goes.
    if (!IsNullGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        device.WaitOnCPUFence(device.InsertCPUFence());
    }
    // Cleared only after the fence, because queued events may still reach the previous device
    // through the default entries.
    s_VRShimPreviousDevice = nullptr;
    LUDEX_DELETE(m_Shim, kMemVR);
    LUDEX_DELETE(m_Active, kMemVR);
    LUDEX_DELETE(m_Default, kMemVR);
    m_Shim = nullptr;
    m_Active = nullptr;
    m_Default = nullptr;
}

void IVRDeviceShim::SetEntry(int entryIndex, const VRDeviceShimEntry& entry)
{
    // Checked before installing, so an invalid index does not put a shim in place.
    if (entryIndex < 0 || entryIndex >= kVRDeviceOperationCount)
        return;
    if (!IsInstalled())
        Install();
    m_Active->entries[entryIndex] = entry;
}

void IVRDeviceShim::ResetEntry(int entryIndex)
{
    if (!IsInstalled() || entryIndex < 0 || entryIndex >= kVRDeviceOperationCount)
        return;
    m_Active->entries[entryIndex] = VRDeviceShimEntry{m_Default->entries[entryIndex].function, nullptr};
    // With entries 3 and 5 overridden, resetting 3 leaves the shim installed and resetting 5
    // removes it. Uninstall frees both tables, so neither may be used after this.
    if (std::memcmp(m_Active, m_Default, sizeof(VRDeviceShimTable)) == 0)
        Uninstall();
}

IVRDevice* IVRDeviceShim::GetPreviousDevice() const
{
    return s_VRShimPreviousDevice;
}

// Answers the device behind the shim, or the current one when no shim is installed; null if no
// device is registered.
IVRDevice* GetUnderlyingVRDevice()
{
    IVRDevice& current = GetVRDevice();
    if (!current.IsRegistered())
        return nullptr;
    if (s_VRDeviceShimStatic.IsInitialized() && IVRDeviceShim::Get().IsInstalled())
        return IVRDeviceShim::Get().GetPreviousDevice();
    return &current;
}

// Type 1 carries a finished matrix, which ignores the planes; type 0 carries four extents; any
// other type gives identity.
Matrix4x4f LudexXRProjectionToMatrix(const LudexXRProjection& projection, float nearPlane, float farPlane)
{
    Matrix4x4f result = Matrix4x4f::identity;
    if (projection.type == 1)
    {
        std::memcpy(result.m_Data, projection.data.matrix, sizeof(result.m_Data));
        return result;
    }
    if (projection.type != 0)
        return result;
    const auto& t = projection.data.halfAngles;
    const float epsilon = 1e-4f;
    // Four extents of about zero would make a frustum without width or height, so identity is
    // returned instead.
    if (std::fabs(t.left) <= epsilon && std::fabs(t.right) <= epsilon && std::fabs(t.top) <= epsilon &&
        std::fabs(t.bottom) <= epsilon)
        return result;
    // The values act as tangents, not angles: times the near distance they give the edges on the
    // near plane. A left of -1 with a near plane of 0.1 becomes -0.1.
    result.SetFrustum(t.left * nearPlane, t.right * nearPlane, t.bottom * nearPlane, t.top * nearPlane, nearPlane,
        farPlane);
    return result;
}

// The tolerance is absolute, inclusive and applied to each component separately: with 0.01, x
// values of 0.5 and 0.505 match, while 0.5 and 0.52 do not.
bool ApproximatelyEqualRect(const Rectf& a, const Rectf& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
        std::fabs(a.width - b.width) <= tolerance && std::fabs(a.height - b.height) <= tolerance;
}
