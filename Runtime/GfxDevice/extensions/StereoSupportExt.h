// The device's stereo state: per-eye matrices, viewports and scissors, the two images of the
// per-eye constant buffer that stereo shaders read, and single-pass stereo (both eyes drawn from
// one submission). The device-specific half is ISinglePassStereoImpl.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class GfxBuffer;
class VertexDeclaration;
struct DrawBuffersRange;

// Kinds of SetStereoMatrix and GetStereoMatrix.
enum StereoMatrixKind : int32_t
{
    kStereoMatrixProjection = 0,
    kStereoMatrixView = 1,
    kStereoMatrixViewProjection = 3,  // read only
    kStereoMatrixKind4 = 4,
    kStereoMatrixCameraToWorld = 5,
    kStereoMatrixKind16 = 16,
    kStereoMatrixKind17 = 17,
};

// Byte offsets in a stereo constant image; eye 1's entry follows eye 0's (64 bytes on for
// matrices, 16 for vectors).
enum StereoImageOffset : uint32_t
{
    kStereoImageProjection = 0,
    kStereoImageView = 128,
    kStereoImageInverseView = 256,
    kStereoImageViewProjection = 384,
    kStereoImageKind16 = 512,
    kStereoImageKind17 = 640,
    kStereoImageKind4 = 768,
    kStereoImageCameraToWorld = 896,
    kStereoImageCameraPosition = 1024,
    kStereoImageScaleOffset = 1056,
    kStereoImageSize = 1088,
};

struct StereoConstantImage
{
    uint8_t bytes[kStereoImageSize];
};

// What a device does for single-pass stereo. The default does nothing.
class ISinglePassStereoImpl
{
public:
    virtual ~ISinglePassStereoImpl() = default;
    virtual void ApplyViewport(const RectInt& /*rect*/) {}
    virtual void EnableScissor() {}
    virtual void ApplyScissorRect(const RectInt& /*rect*/) {}
    virtual void SetStereoConstants(int /*eye*/, bool /*bindOnly*/) {}
    virtual void CreateStereoConstantBuffer(int /*imageIndex*/, int32_t /*nameID*/, int /*size*/,
        const StereoConstantImage& /*image*/)
    {
    }
    virtual void UploadStereoConstantBuffer(int /*imageIndex*/, const StereoConstantImage& /*image*/) {}
    virtual void SetStereoConstantMatrix(int /*imageIndex*/, uint32_t /*offset*/, const Matrix4x4f& /*matrix*/) {}
    virtual void SetStereoConstantVector(int /*imageIndex*/, uint32_t /*offset*/, const Vector4f& /*vector*/) {}
    virtual void DrawBuffersForStereo(GfxBuffer* /*indexBuffer*/, GfxBuffer* const* /*vertexBuffers*/,
        const uint32_t* /*strides*/, int /*streamCount*/, const DrawBuffersRange* /*ranges*/, int /*rangeCount*/,
        VertexDeclaration* /*vertexDecl*/, bool /*eyeHidden*/)
    {
    }

    bool usesInstancedEyeIndices = false;
};

class DefaultGfxDeviceImpl : public ISinglePassStereoImpl
{
};

class StereoSupportExt
{
public:
    StereoSupportExt();

    // Run by the device reset; a concrete device runs it again with itself as impl.
    void InitializeStereo(GfxDevice* owner, ISinglePassStereoImpl* impl = nullptr);
    GfxDevice* GetOwner() const { return m_Owner; }
    ISinglePassStereoImpl& GetImpl() const { return *m_Impl; }

    // While enabled, the device's view and projection setters forward to both eyes.
    void SetStereoEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsStereoEnabled() const { return m_Enabled; }

    // A mirror only keeps the stored values and the view-projections derived from them: its
    // setters call nothing on the owner (a threaded client, whose real device gets the same calls).
    void SetMirrorOnly(bool mirrorOnly) { m_MirrorOnly = mirrorOnly; }

    void SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix);
    void GetStereoMatrix(int eye, int kind, Matrix4x4f& outMatrix) const;
    void UpdateStereoViewProjectionMatrix(int eye);
    void SetStereoViewport(int eye, const RectInt& rect);
    void SetStereoScissorRects(const RectInt* rects);
    void SetSinglePassStereo(int mode);
    // The per-eye state of a single-pass mode, set again after a render-target change (which puts
    // the device's viewport back to the whole target) or a change of mode.
    void OnSetRenderTargets(int mode);
    void PushStereoState();
    void PopStereoState();

    // Hooks the devices call.
    void UploadMonoProjection();
    void UploadMonoViewMatrices();
    void UploadMonoViewProjection();
    // After the device's invert-projection flag changed: the mono projection and view-projection go
    // up again and, in a single-pass mode, each eye's projection is flipped to match.
    void OnInvertProjectionChanged();
    void StereoBeforeDraw();
    void StereoAfterDraw();
    void SwitchToOtherEye();
    void DrawStereo(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int streamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl);
    bool IsStereoEyeActive(int eye, int mask, bool swap) const;
    // A clear in double-wide stereo with the eyes' scissors on is made once per active eye, each
    // within its own rectangle, starting with the current eye (as a draw is); otherwise once.
    void ClearStereo(void (*clear)(void* data), void* data);

    int GetCurrentEye() const { return m_CurrentEye; }
    const StereoConstantImage& GetImage(int index) const { return index == 0 ? m_MonoImage : m_EyesImage; }
    const RectInt& GetEyeViewport(int eye) const { return m_EyeViewports[eye]; }
    size_t GetSavedImageCount() const { return m_SavedImages.size(); }

private:
    StereoConstantImage& ImageFor(int eye) { return eye == kStereoscopicEyeBoth ? m_MonoImage : m_EyesImage; }
    void WriteMatrix(int eye, uint32_t baseOffset, const Matrix4x4f& matrix, bool upload);
    void WriteVector(int eye, uint32_t baseOffset, const Vector4f& vector, bool upload);
    Matrix4x4f ReadMatrix(int eye, uint32_t baseOffset);
    void SetRawView(int e, const Matrix4x4f& matrix);

    StereoConstantImage m_MonoImage;
    StereoConstantImage m_EyesImage;
    dynamic_array<StereoConstantImage> m_SavedImages;
    RectInt m_EyeViewports[2];
    RectInt m_EyeScissors[2];
    Matrix4x4f m_DeviceProjection[2];
    Matrix4x4f m_View[2];
    Matrix4x4f m_ViewProjection[2];
    Matrix4x4f m_Kind16[2];
    Matrix4x4f m_Kind17[2];
    Matrix4x4f m_Kind4[2];
    Matrix4x4f m_Kind5[2];
    Matrix4x4f m_Projection[2];  // as passed
    int32_t m_CurrentEye;
    ISinglePassStereoImpl* m_Impl;
    GfxDevice* m_Owner;
    bool m_Enabled;
    bool m_OtherEyeHidden;
    bool m_MirrorOnly;
};
