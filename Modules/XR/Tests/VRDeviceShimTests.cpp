// The legacy VR device shim: single entries overridden and reset, forwarding to the previous
// device, the neutral answers without one, and the projection helpers.
#include <gtest/gtest.h>

#include "Modules/XR/VRDeviceShim.h"
#include "Testing/InstalledGlobals.h"

namespace
{
    // Its answers differ from those of the overrides below (5 against 9, and an x equal to the eye
    // index against 0.25), so a value read through the shim shows which side answered.
    class XRShimTestDevice : public IVRDevice
    {
    public:
        int32_t GetEyeTextureDimension() override { return 5; }
        int32_t GetActiveEyeTextureDimension() override { return 2; }
        bool IsActive() override { return true; }
        Rectf GetEyeViewportRect(int32_t eye) override { return Rectf(float(eye), 0.0f, 0.5f, 1.0f); }
    };

    // An override receives the entry's user pointer first. This one reads the integer at each
    // call, so the pointed-to variable must live as long as the entry is set.
    int32_t XRShimOverrideDimension(void* userData)
    {
        return *static_cast<int32_t*>(userData);
    }

    // Puts the eye index in y, where the test device puts it in x: for eye 1 the override gives y
    // 1.0 and the device gives y 0.0.
    Rectf XRShimOverrideViewport(void*, int32_t eye)
    {
        return Rectf(0.25f, float(eye), 0.25f, 0.25f);
    }
}

TEST(VRDeviceShim, AnEntryOverridesItsOwnOperationAndResettingItRestoresThePreviousDevice)
{
    XRShimTestDevice device;
    // Installed before the first SetEntry, so that the shim finds this device as its previous one
    // and forwards untouched entries to it.
    SetVRDevice(&device);
    IVRDeviceShim& shim = IVRDeviceShim::Get();
    int32_t answer = 9;
    // Entry 79 belongs to slot 80, the eye texture dimension; entry 78 to the active dimension.
    shim.SetEntry(79, VRDeviceShimEntry{reinterpret_cast<void*>(&XRShimOverrideDimension), &answer});
    // The test uses the literal 79 and the named constants side by side, so the numbering must
    // hold.
    EXPECT_EQ(kVRShimEntryGetEyeTextureDimension, 79);
    EXPECT_EQ(kVRShimEntryCallProviderHook4, 117);
    ASSERT_TRUE(shim.IsInstalled());
    IVRDevice* current = InstalledVRDevice();
    EXPECT_NE(current, &device);
    EXPECT_EQ(shim.GetPreviousDevice(), &device);
    EXPECT_EQ(GetUnderlyingVRDevice(), &device);
    EXPECT_EQ(current->GetEyeTextureDimension(), 9);
    EXPECT_EQ(current->GetActiveEyeTextureDimension(), 2);
    EXPECT_TRUE(current->IsActive());
    // No viewport entry is set yet, so x is the device's float(1); the override would give 0.25.
    EXPECT_EQ(current->GetEyeViewportRect(1).x, 1.0f);

    shim.SetEntry(kVRShimEntryGetEyeViewportRect,
        VRDeviceShimEntry{reinterpret_cast<void*>(&XRShimOverrideViewport), nullptr});
    EXPECT_EQ(current->GetEyeViewportRect(1).y, 1.0f);
    shim.ResetEntry(79);
    // The viewport entry is still set, and one remaining entry keeps the shim in front of the
    // device. Resetting the last one takes it out.
    EXPECT_TRUE(shim.IsInstalled());
    EXPECT_EQ(current->GetEyeTextureDimension(), 5);
    shim.ResetEntry(kVRShimEntryGetEyeViewportRect);
    EXPECT_FALSE(shim.IsInstalled());
    EXPECT_EQ(&GetVRDevice(), &device);
    EXPECT_EQ(GetUnderlyingVRDevice(), &device);
    // Entry 3 was not set and the shim is already out, so this reset must leave the installed
    // device alone.
    shim.ResetEntry(3);
    EXPECT_EQ(&GetVRDevice(), &device);
    // The device is a local of this test; left installed, the global pointer would dangle once the
    // test returns.
    SetVRDevice(nullptr);
}

TEST(VRDeviceShim, WithoutAPreviousDeviceTheDefaultsAnswerNeutrally)
{
    SetVRDevice(nullptr);
    IVRDeviceShim& shim = IVRDeviceShim::Get();
    int32_t answer = 1;
    shim.SetEntry(kVRShimEntryGetMirrorMode,
        VRDeviceShimEntry{reinterpret_cast<void*>(&XRShimOverrideDimension), &answer});
    IVRDevice* device = InstalledVRDevice();
    // A single entry is enough to install the shim, even with no device behind it.
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetMirrorMode(), 1);
    const Rectf viewport = device->GetEyeViewportRect(0);
    EXPECT_EQ(viewport.x, 0.0f);
    EXPECT_EQ(viewport.width, 1.0f);
    EXPECT_EQ(viewport.height, 1.0f);
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(device->GetStereoViewMatrix(nullptr, 0), Matrix4x4f::identity));
    EXPECT_TRUE(device->CanChangePauseState(0, 1));
    EXPECT_EQ(device->GetUserPresence(), -1);
    EXPECT_EQ(device->GetOcclusionMeshScale(), 1.0f);
    EXPECT_EQ(device->CallProviderHook5(), 2);
    EXPECT_EQ(device->GetEyeTextureDesc().width, 256);
    EXPECT_EQ(device->GetEyeTextureDesc().flags, 130);
    EXPECT_EQ(device->GetNodeRotation(0).w, 1.0f);
    EXPECT_TRUE(device->GetDeviceName().empty());
    EXPECT_EQ(GetUnderlyingVRDevice(), nullptr);
    shim.ResetEntry(kVRShimEntryGetMirrorMode);
    // GetVRDevice returns a reference, so with nothing installed it still yields an object, and
    // callers have to ask IsRegistered.
    EXPECT_FALSE(GetVRDevice().IsRegistered());
}

TEST(VRDeviceShim, ProjectionsConvertToMatrices)
{
    LudexXRProjection zero = {};
    // Type 0 reads the half angles. All of them zero describe a frustum without width or height,
    // which is answered with identity.
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(LudexXRProjectionToMatrix(zero, 0.1f, 100.0f), Matrix4x4f::identity));
    LudexXRProjection other = {};
    // Type 2 is neither half angles (0) nor a matrix (1), so it falls back to identity too.
    other.type = 2;
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(LudexXRProjectionToMatrix(other, 0.1f, 100.0f), Matrix4x4f::identity));

    LudexXRProjection angles = {};
    angles.data.halfAngles = {-1.0f, 1.0f, 1.0f, -1.0f};
    Matrix4x4f expected;
    // The half angles act as slopes multiplied by the near distance: -1 times 0.5 gives -0.5 for
    // the left and bottom planes, and 1 times 0.5 gives 0.5 for the others.
    expected.SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 10.0f);
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(LudexXRProjectionToMatrix(angles, 0.5f, 10.0f), expected));

    LudexXRProjection matrix = {};
    matrix.type = 1;
    for (int i = 0; i < 16; ++i)
        matrix.data.matrix[i] = float(i);
    // The sixteen values keep their order. A transposed copy would have 13 at index 7.
    EXPECT_EQ(LudexXRProjectionToMatrix(matrix, 0.5f, 10.0f).m_Data[7], 7.0f);

    EXPECT_TRUE(ApproximatelyEqualRect(Rectf(0, 0, 1, 1), Rectf(0.001f, 0, 1, 1), 0.01f));
    EXPECT_FALSE(ApproximatelyEqualRect(Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1.1f), 0.01f));
}
