/*
 * Keeps the matrices, viewports and scissor rectangles of both eyes and feeds them to the shaders
 * of a single-pass stereo draw. Matrices are stored twice: as raw per-eye values that can be read
 * back, and inside two constant images, one mono and one holding both eyes, whose changes are
 * passed on to the implementation object. InitializeStereo must come first, since most methods do
 * nothing without an owner device. The owner's stereo mode and active-eye mask then decide whether
 * a draw is issued once, or once per eye with a switch of viewport, scissor and constants in
 * between. StereoBeforeDraw and StereoAfterDraw bracket a draw and must see the same mode and
 * mask.
 */
#include "Runtime/GfxDevice/extensions/StereoSupportExt.h"

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/extensions/RenderingExtensions.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    const int kStereoExtensionQuery = 8;
    const char* const kStereoLogSource = "./Runtime/GfxDevice/extensions/StereoSupportExt";

    // Built on first use and shared by every StereoSupportExt that was given no implementation of
    // its own.
    DefaultGfxDeviceImpl& GetDefaultStereoImpl()
    {
        static DefaultGfxDeviceImpl s_Impl;
        return s_Impl;
    }

    void LogStereo(int line, const char* message)
    {
        LUDEX_LOG_AT(kLogModeError, kStereoLogSource, line, "%s", message);
    }

    Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        Matrix4x4f out;
        MultiplyMatrices4x4(a, b, out);
        return out;
    }

    // The both-eyes value has no raw storage of its own: it shares slot 0 with the left eye.
    int EyeSlot(int eye)
    {
        return eye == kStereoscopicEyeBoth ? 0 : eye;
    }

    // A constant buffer's handle: its size above its name.
    uint64_t StereoBufferKey(const char* name, uint32_t size)
    {
        // The size is widened before the shift so its bits survive, and the name goes through
        // uint32_t so a negative id cannot spill into the upper half. Size 16 with id 5 gives
        // 0x0000001000000005.
        return (static_cast<uint64_t>(size) << 32) | static_cast<uint32_t>(PropertyIdFromName(name));
    }

    // Falls back to the owner when the real device is the null one, so the raw projection still
    // gets converted.
    GfxDevice& ProjectionDevice(GfxDevice& owner)
    {
        return IsNullRealGfxDevice() ? owner : GetRealGfxDevice();
    }
}

StereoSupportExt::StereoSupportExt()
    : m_SavedImages(kMemDynamicArray)
    , m_CurrentEye(kStereoscopicEyeBoth)
    , m_Impl(&GetDefaultStereoImpl())
    , m_Owner(nullptr)
    , m_Enabled(false)
    , m_OtherEyeHidden(false)
    , m_MirrorOnly(false)
{
    // The images are zeroed as a whole because they are later copied and uploaded as raw bytes.
    std::memset(&m_MonoImage, 0, sizeof(m_MonoImage));
    std::memset(&m_EyesImage, 0, sizeof(m_EyesImage));
    for (int e = 0; e < 2; ++e)
    {
        m_EyeViewports[e] = m_EyeScissors[e] = RectInt();
        // Built zeroed: an eye's matrices are all zeros until they are set.
        for (Matrix4x4f* matrices :
            {m_DeviceProjection, m_View, m_ViewProjection, m_Kind16, m_Kind17, m_Kind4, m_Kind5, m_Projection})
            std::memset(static_cast<void*>(&matrices[e]), 0, sizeof(Matrix4x4f));
    }
}

void StereoSupportExt::InitializeStereo(GfxDevice* owner, ISinglePassStereoImpl* impl)
{
    // A null implementation leaves the current one in place, which after construction is the
    // shared default.
    if (impl)
        m_Impl = impl;
    m_Owner = owner;
    // Each image holds two scale vectors 16 bytes apart, one per eye. The mono image repeats the
    // same vector; the eyes image halves x for both and sets the third component to 0 for the left
    // eye and 0.5 for the right.
    const Vector4f monoScale(1, 1, 0, 0);
    std::memcpy(m_MonoImage.bytes + kStereoImageScaleOffset, &monoScale, 16);
    std::memcpy(m_MonoImage.bytes + kStereoImageScaleOffset + 16, &monoScale, 16);
    const Vector4f leftScale(0.5f, 1, 0, 0), rightScale(0.5f, 1, 0.5f, 0);
    std::memcpy(m_EyesImage.bytes + kStereoImageScaleOffset, &leftScale, 16);
    std::memcpy(m_EyesImage.bytes + kStereoImageScaleOffset + 16, &rightScale, 16);
    // The images are passed along at creation, so their scale vectors must be filled in before
    // this point. Buffer 0 is the mono image and buffer 1 the image of both eyes, the same numbers
    // WriteMatrix uses.
    m_Impl->CreateStereoConstantBuffer(0, PropertyIdFromName("LudexStereoGlobals"), kStereoImageSize, m_MonoImage);
    m_Impl->CreateStereoConstantBuffer(1, PropertyIdFromName("LudexStereoGlobals_LeftRight"), kStereoImageSize,
        m_EyesImage);
    // Without an owner the two constant buffers exist, but nothing is registered and the stereo
    // state is not reset.
    if (owner == nullptr)
        return;
    owner->RegisterStereoConstantBuffers("LudexStereoGlobals_LeftRight", "LudexStereoGlobals_LeftRight",
        "LudexStereoGlobals", kStereoImageSize);
    if (m_Impl->usesInstancedEyeIndices)
    {
        const float zeros[8] = {};
        // Four floats per eye: the first group carries index 0 and the second index 1. The mono
        // buffer of the same 32 bytes stays all zeros.
        const float indices[8] = {0, 0, 0, 0, 1, 1, 1, 1};
        owner->UpdateConstantBuffer(StereoBufferKey("LudexStereoEyeIndices", sizeof(zeros)), zeros, sizeof(zeros));
        owner->UpdateConstantBuffer(StereoBufferKey("LudexStereoEyeIndices_LeftRight", sizeof(indices)), indices,
            sizeof(indices));
        owner->RegisterStereoConstantBuffers("LudexStereoEyeIndices_LeftRight", "LudexStereoEyeIndices_LeftRight",
            "LudexStereoEyeIndices", 32);
    }
    else
    {
        if (owner->GetRenderer() != 21)
        {
            int32_t block[4] = {};
            owner->UpdateConstantBuffer(StereoBufferKey("LudexStereoEyeIndex", sizeof(block)), block, sizeof(block));
            owner->UpdateConstantBuffer(StereoBufferKey("LudexEyeIndex_Left", sizeof(block)), block, sizeof(block));
            // The block is reused: the mono and left buffers were written with 0 in its first
            // integer, and the right one now gets 1.
            block[0] = 1;
            owner->UpdateConstantBuffer(StereoBufferKey("LudexEyeIndex_Right", sizeof(block)), block, sizeof(block));
        }
        owner->RegisterStereoConstantBuffers("LudexEyeIndex_Left", "LudexEyeIndex_Right", "LudexStereoEyeIndex", 16);
    }
    owner->SetSinglePassStereo(0);
    m_CurrentEye = kStereoscopicEyeBoth;
    // The mask has bit 0 for the left eye and bit 1 for the right, so 3 activates both.
    owner->SetStereoActiveEye(3);
}

// Updates the CPU image first, then optionally the implementation's copy at the same offset. The
// both-eyes value goes to image 0 at the base offset; a single eye goes to image 1, with the right
// eye's matrix 64 bytes after the left's. With a base of 128, left is written at 128 and right at
// 192.
void StereoSupportExt::WriteMatrix(int eye, uint32_t baseOffset, const Matrix4x4f& matrix, bool upload)
{
    const int image = eye == kStereoscopicEyeBoth ? 0 : 1;
    const uint32_t offset = baseOffset + (eye == kStereoscopicEyeRight ? 64 : 0);
    std::memcpy(ImageFor(eye).bytes + offset, matrix.m_Data, 64);
    if (upload)
        m_Impl->SetStereoConstantMatrix(image, offset, matrix);
}

// Works as WriteMatrix does, except that the right eye's vector lies 16 bytes after the left's.
void StereoSupportExt::WriteVector(int eye, uint32_t baseOffset, const Vector4f& vector, bool upload)
{
    const int image = eye == kStereoscopicEyeBoth ? 0 : 1;
    const uint32_t offset = baseOffset + (eye == kStereoscopicEyeRight ? 16 : 0);
    std::memcpy(ImageFor(eye).bytes + offset, &vector, 16);
    if (upload)
        m_Impl->SetStereoConstantVector(image, offset, vector);
}

// Reads the CPU image, not the implementation's copy. StereoAfterDraw depends on this to recover
// matrices that were overwritten with zeros for a draw.
Matrix4x4f StereoSupportExt::ReadMatrix(int eye, uint32_t baseOffset)
{
    Matrix4x4f matrix;
    std::memcpy(matrix.m_Data, ImageFor(eye).bytes + baseOffset + (eye == kStereoscopicEyeRight ? 64 : 0), 64);
    return matrix;
}

// The product uses the device projection stored at this moment. Setting a projection does not
// refresh it, so set the projection before the view, or call UpdateStereoViewProjectionMatrix
// afterwards.
void StereoSupportExt::SetRawView(int e, const Matrix4x4f& matrix)
{
    m_View[e] = matrix;
    m_ViewProjection[e] = Multiply(m_DeviceProjection[e], m_View[e]);
}

// Stores the matrix in two steps, first in the raw per-eye arrays and then in the constant image.
// The view-projection kind has no case in either switch because it is derived from the other two;
// passing it is logged as unsupported.
void StereoSupportExt::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    if (eye < 0 || eye > kStereoscopicEyeBoth || m_Owner == nullptr)
        return;
    const int e = EyeSlot(eye);
    const bool keepsGLDepth = GetGraphicsCaps().keepsGLDepthRange;
    const bool invert = m_Owner->GetInvertProjectionMatrix();

    // The raw per-eye matrices.
    switch (kind)
    {
        case kStereoMatrixProjection:
            // The matrix is kept as given for GetStereoMatrix, while the copy beside it is
            // converted in place and used for the products.
            m_Projection[e] = matrix;
            m_DeviceProjection[e] = matrix;
            ProjectionDevice(*m_Owner).CalculateDeviceProjectionMatrix(m_DeviceProjection[e], keepsGLDepth, invert);
            break;
        case kStereoMatrixView: SetRawView(e, matrix); break;
        case kStereoMatrixKind4: m_Kind4[e] = matrix; break;
        case kStereoMatrixCameraToWorld: m_Kind5[e] = matrix; break;
        case kStereoMatrixKind16: m_Kind16[e] = matrix; break;
        case kStereoMatrixKind17: m_Kind17[e] = matrix; break;
        default: LogStereo(__LINE__, "Trying to set an unsupported stereo matrix."); break;
    }
    if (eye == kStereoscopicEyeBoth && m_Enabled)
    {
        for (int both = 0; both < 2; ++both)
            SetRawView(both, matrix);
    }

    // The constant image.
    switch (kind)
    {
        case kStereoMatrixProjection:
        {
            // The image gets the owner's own conversion, which can come from a different device
            // than the raw copy's. The conversion works in place, so it needs a copy of the const
            // argument.
            Matrix4x4f adjusted = matrix;
            m_Owner->CalculateDeviceProjectionMatrix(adjusted, keepsGLDepth, invert);
            WriteMatrix(eye, kStereoImageProjection, adjusted, true);
            break;
        }
        case kStereoMatrixView:
        {
            Matrix4x4f inverse;
            InvertMatrix3x4(matrix, inverse);
            WriteMatrix(eye, kStereoImageView, matrix, true);
            WriteMatrix(eye, kStereoImageInverseView, inverse, true);
            WriteMatrix(eye, kStereoImageViewProjection, ReadMatrix(eye, kStereoImageViewProjection), true);
            // With m_MirrorOnly set the product is refreshed in this object directly; otherwise
            // the request goes through the owner.
            if (m_MirrorOnly)
                UpdateStereoViewProjectionMatrix(eye);
            else
                m_Owner->UpdateStereoViewProjectionMatrix(static_cast<StereoscopicEye>(eye));
            break;
        }
        case kStereoMatrixCameraToWorld:
        {
            WriteMatrix(eye, kStereoImageCameraToWorld, matrix, true);
            const Vector3f position = matrix.GetPosition();
            // The camera position is taken from the same matrix, so the two cannot disagree in the
            // image. Its w is 1, marking a point.
            WriteVector(eye, kStereoImageCameraPosition, Vector4f(position.x, position.y, position.z, 1), true);
            break;
        }
        case kStereoMatrixKind4: WriteMatrix(eye, kStereoImageKind4, matrix, true); break;
        case kStereoMatrixKind16: WriteMatrix(eye, kStereoImageKind16, matrix, true); break;
        case kStereoMatrixKind17: WriteMatrix(eye, kStereoImageKind17, matrix, true); break;
        default: LogStereo(__LINE__, "Invalid param to SetStereoMatrix()"); break;
    }
}

// Computes two products, because the raw device projection and the one in the image may have been
// converted by different devices. The raw result answers GetStereoMatrix and the image result goes
// to the shaders.
void StereoSupportExt::UpdateStereoViewProjectionMatrix(int eye)
{
    if (eye < 0 || eye > kStereoscopicEyeBoth)
        return;
    const int e = EyeSlot(eye);
    m_ViewProjection[e] = Multiply(m_DeviceProjection[e], m_View[e]);
    const Matrix4x4f viewProjection = Multiply(ReadMatrix(eye, kStereoImageProjection),
        ReadMatrix(eye, kStereoImageView));
    WriteMatrix(eye, kStereoImageViewProjection, viewProjection, true);
}

// An invalid eye or kind leaves outMatrix untouched, so callers should initialise it. The
// projection comes back as it was set, but the view-projection is built from the converted one, so
// multiplying the returned projection and view need not reproduce it.
void StereoSupportExt::GetStereoMatrix(int eye, int kind, Matrix4x4f& outMatrix) const
{
    if (eye < 0 || eye > kStereoscopicEyeBoth)
        return;
    const int e = EyeSlot(eye);
    switch (kind)
    {
        case kStereoMatrixProjection: outMatrix = m_Projection[e]; break;
        case kStereoMatrixView: outMatrix = m_View[e]; break;
        case kStereoMatrixViewProjection: outMatrix = m_ViewProjection[e]; break;
        case kStereoMatrixKind4: outMatrix = m_Kind4[e]; break;
        case kStereoMatrixCameraToWorld: outMatrix = m_Kind5[e]; break;
        case kStereoMatrixKind16: outMatrix = m_Kind16[e]; break;
        case kStereoMatrixKind17: outMatrix = m_Kind17[e]; break;
        default: LogStereo(__LINE__, "Trying to get an unsupported stereo matrix."); break;
    }
}

void StereoSupportExt::SetStereoViewport(int eye, const RectInt& rect)
{
    // Only the two eyes have viewports of their own.
    if (eye < 0 || eye > 1)
        return;
    m_EyeViewports[eye] = rect;
    // Applied at once only if mode 1 is currently drawing this eye. Otherwise the stored rectangle
    // waits until that eye is selected.
    if (m_Owner && m_Owner->GetRenderStateWords().singlePassStereoMode == 1 && eye == m_CurrentEye)
        m_Impl->ApplyViewport(rect);
}

// Reads two rectangles, left then right, so the array must hold both even when stereo is off.
void StereoSupportExt::SetStereoScissorRects(const RectInt* rects)
{
    m_Impl->EnableScissor();
    m_EyeScissors[0] = rects[0];
    m_EyeScissors[1] = rects[1];
    // Outside single-pass stereo the left eye's rectangle applies.
    m_Impl->ApplyScissorRect(m_EyeScissors[m_CurrentEye < 2 ? m_CurrentEye : 0]);
}

void StereoSupportExt::SetSinglePassStereo(int mode)
{
    if (m_Owner == nullptr)
        return;
    const int previous = m_Owner->GetRenderStateWords().singlePassStereoMode;
    if (previous == mode)
        return;
    // Mode 1 replaced the viewport with an eye's own, so leaving it for mode 0 has to bring back
    // the owner's.
    if (mode == 0 && previous == 1)
        m_Impl->ApplyViewport(m_Owner->GetViewport());
    OnSetRenderTargets(mode);
    m_Owner->StoreSinglePassStereoMode(mode);
}

// Restarts the eye sequence: mode 0 selects both eyes, and any other mode begins at the left one.
// Mode 1 also applies the left viewport, since SwitchToOtherEye may have left the right one in
// place.
void StereoSupportExt::OnSetRenderTargets(int mode)
{
    if (mode == 0)
        m_CurrentEye = kStereoscopicEyeBoth;
    else if (mode == 1)
    {
        m_Impl->ApplyViewport(m_EyeViewports[0]);
        m_CurrentEye = kStereoscopicEyeLeft;
    }
    else
        m_CurrentEye = kStereoscopicEyeLeft;
}

// Saves the eyes image alone. The mono image, the raw matrices and the viewports are not part of
// the saved state.
void StereoSupportExt::PushStereoState()
{
    m_SavedImages.push_back(m_EyesImage);
}

void StereoSupportExt::PopStereoState()
{
    // An unmatched pop keeps the current image.
    if (m_SavedImages.empty())
        return;
    m_EyesImage = m_SavedImages.back();
    m_SavedImages.pop_back();
    // The implementation still holds the values written since the push, so the whole buffer is
    // uploaded again.
    m_Impl->UploadStereoConstantBuffer(1, m_EyesImage);
}

// The owner's built-in parameter is copied without conversion, unlike the matrix in
// SetStereoMatrix. The owner must therefore have updated its parameters before this call.
void StereoSupportExt::UploadMonoProjection()
{
    if (m_Owner)
        WriteMatrix(kStereoscopicEyeBoth, kStereoImageProjection,
            m_Owner->GetBuiltinParamValues().GetMatrixParam(kShaderMatProj), true);
}

void StereoSupportExt::UploadMonoViewMatrices()
{
    if (m_Owner == nullptr)
        return;
    const BuiltinShaderParamValues& params = m_Owner->GetBuiltinParamValues();
    WriteMatrix(kStereoscopicEyeBoth, kStereoImageView, params.GetMatrixParam(kShaderMatView), true);
    WriteMatrix(kStereoscopicEyeBoth, kStereoImageInverseView, params.GetMatrixParam(kShaderMatInvView), true);
    // The view-projection depends on the view, so it is refreshed along with it.
    UploadMonoViewProjection();
}

void StereoSupportExt::UploadMonoViewProjection()
{
    if (m_Owner)
        WriteMatrix(kStereoscopicEyeBoth, kStereoImageViewProjection,
            m_Owner->GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj), true);
}

// The mono matrices are read again from the owner, but the eye matrices are flipped in place. Each
// call toggles the sign, so it must run once per actual change: a row value of 1.5 becomes -1.5,
// and a second call turns it back to 1.5.
void StereoSupportExt::OnInvertProjectionChanged()
{
    UploadMonoProjection();
    UploadMonoViewProjection();
    if (m_Owner == nullptr || m_Owner->GetRenderStateWords().singlePassStereoMode == 0)
        return;
    for (int eye = kStereoscopicEyeLeft; eye <= kStereoscopicEyeRight; ++eye)
    {
        // Columns 1 to 3 of the second row flip, as in the device's own projection.
        Matrix4x4f projection = ReadMatrix(eye, kStereoImageProjection);
        for (int column = 1; column < 4; ++column)
            projection.Get(1, column) = -projection.Get(1, column);
        const Matrix4x4f viewProjection = Multiply(projection, ReadMatrix(eye, kStereoImageView));
        // The raw copy is replaced by the flipped matrix from the image, so that both
        // view-projection products follow the same orientation.
        m_DeviceProjection[eye] = projection;
        m_ViewProjection[eye] = Multiply(m_DeviceProjection[eye], m_View[eye]);
        WriteMatrix(eye, kStereoImageProjection, projection, true);
        WriteMatrix(eye, kStereoImageViewProjection, viewProjection, true);
    }
}

void StereoSupportExt::StereoBeforeDraw()
{
    if (m_Owner == nullptr)
        return;
    const GfxDeviceRenderStateWords& words = m_Owner->GetRenderStateWords();
    const int mode = words.singlePassStereoMode;
    const int mask = words.stereoActiveEye;
    // In modes 2 and 3 one draw serves both eyes, so an inactive eye has to be suppressed through
    // its constants. Zero matrices send its vertices to a single point, leaving triangles without
    // area.
    if ((mode == 2 || mode == 3) && mask != 3)
    {
        m_OtherEyeHidden = mask != 1;
        const int hidden = mask == 1 ? kStereoscopicEyeRight : kStereoscopicEyeLeft;
        Matrix4x4f zero;
        zero.SetZero();
        // These writes bypass WriteMatrix on purpose: the CPU image must keep the real matrices
        // for StereoAfterDraw. With mask 1 the right eye is hidden, so the offset grows by 64;
        // with mask 2 it is the left and nothing is added.
        m_Impl->SetStereoConstantMatrix(1, kStereoImageProjection + hidden * 64, zero);
        m_Impl->SetStereoConstantMatrix(1, kStereoImageViewProjection + hidden * 64, zero);
        if (mask == 2)
        {
            // When just the right eye is active, its viewport and scissor rectangle take the place
            // of the left eye's until StereoAfterDraw puts those back.
            m_Impl->ApplyViewport(m_EyeViewports[1]);
            if (m_Owner->IsScissorEnabled())
                m_Impl->ApplyScissorRect(m_EyeScissors[1]);
        }
    }
    else if (mode == 1 && (m_Owner->GetRenderer() == 21 || m_Owner->GetRenderer() == kGfxRendererMetal) &&
        m_CurrentEye < 2)
        m_Impl->ApplyViewport(m_EyeViewports[m_CurrentEye]);
    m_Impl->SetStereoConstants(m_CurrentEye, false);
}

void StereoSupportExt::StereoAfterDraw()
{
    if (m_Owner == nullptr)
        return;
    const GfxDeviceRenderStateWords& words = m_Owner->GetRenderStateWords();
    const int mode = words.singlePassStereoMode;
    const int mask = words.stereoActiveEye;
    // The same test as in StereoBeforeDraw, so the restore runs exactly when matrices were zeroed.
    // If mode or mask changed in between, the wrong eye could be restored or none at all.
    if ((mode != 2 && mode != 3) || mask == 3)
        return;
    m_OtherEyeHidden = true;
    const int hidden = mask == 1 ? kStereoscopicEyeRight : kStereoscopicEyeLeft;
    m_Impl->SetStereoConstantMatrix(1, kStereoImageProjection + hidden * 64,
        ReadMatrix(hidden, kStereoImageProjection));
    m_Impl->SetStereoConstantMatrix(1, kStereoImageViewProjection + hidden * 64,
        ReadMatrix(hidden, kStereoImageViewProjection));
    if (mask == 2)
    {
        m_Impl->ApplyViewport(m_EyeViewports[0]);
        if (m_Owner->IsScissorEnabled())
            m_Impl->ApplyScissorRect(m_EyeScissors[0]);
    }
}

// Toggles the eye and brings viewport, scissor and constants along. It does not switch back, so
// the next draw starts with the eye that was drawn last.
void StereoSupportExt::SwitchToOtherEye()
{
    m_CurrentEye = m_CurrentEye == kStereoscopicEyeLeft ? kStereoscopicEyeRight : kStereoscopicEyeLeft;
    m_Impl->ApplyViewport(m_EyeViewports[m_CurrentEye]);
    if (m_Owner && m_Owner->IsScissorEnabled())
        m_Impl->ApplyScissorRect(m_EyeScissors[m_CurrentEye]);
    m_Impl->SetStereoConstants(m_CurrentEye, true);
}

// Chooses between one draw call and one per eye. Mode 1 normally takes two calls; the other modes
// up to 3 take one, and a mode above 3 draws nothing.
void StereoSupportExt::DrawStereo(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
    int streamCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl)
{
    if (m_Owner == nullptr)
        return;
    const int mode = m_Owner->GetRenderStateWords().singlePassStereoMode;
    const int mask = m_Owner->GetRenderStateWords().stereoActiveEye;
    if (mode > 3)
        return;
    // An extension may draw both eyes of mode 1 at once.
    const bool extensionDrawsBoth = mode == 1 && mask == 3 &&
        RenderingExtensionCallbacks::Query(kStereoExtensionQuery, RenderingExtensionCallbacks::kQueryAny);
    if (mode == 1 && !extensionDrawsBoth)
    {
        // Each active eye is drawn, starting with the current one.
        if (mask & (1 << m_CurrentEye))
            m_Impl->DrawBuffersForStereo(indexBuffer, vertexBuffers, strides, streamCount, ranges, rangeCount,
                vertexDecl, false);
        const int other = m_CurrentEye == kStereoscopicEyeLeft ? kStereoscopicEyeRight : kStereoscopicEyeLeft;
        // With mask 3 and the left eye current, the order is left, switch, right; the following
        // draw then goes right, switch, left. Starting with the current eye saves a switch per
        // draw. With mask 1 and the right eye current, the first draw is skipped and the switch
        // comes before the only one.
        if (mask & (1 << other))
        {
            SwitchToOtherEye();
            m_Impl->DrawBuffersForStereo(indexBuffer, vertexBuffers, strides, streamCount, ranges, rangeCount,
                vertexDecl, false);
        }
        return;
    }
    m_Impl->DrawBuffersForStereo(indexBuffer, vertexBuffers, strides, streamCount, ranges, rangeCount, vertexDecl,
        mode == 2 && m_OtherEyeHidden);
}

// Clears per eye only in mode 1 with scissoring on, where SwitchToOtherEye applies the other eye's
// rectangle between the calls. In every other case the callback runs exactly once, whatever the
// mask says.
void StereoSupportExt::ClearStereo(void (*clear)(void* data), void* data)
{
    if (m_Owner == nullptr || m_Owner->GetRenderStateWords().singlePassStereoMode != 1 || !m_Owner->IsScissorEnabled())
    {
        clear(data);
        return;
    }
    const int mask = m_Owner->GetRenderStateWords().stereoActiveEye;
    if (mask & (1 << m_CurrentEye))
        clear(data);
    const int other = m_CurrentEye == kStereoscopicEyeLeft ? kStereoscopicEyeRight : kStereoscopicEyeLeft;
    if (mask & (1 << other))
    {
        SwitchToOtherEye();
        clear(data);
    }
}

// Outside mode 1, or without an owner, every eye counts as active and the mask is ignored. An eye
// other than the left is treated as the right one.
bool StereoSupportExt::IsStereoEyeActive(int eye, int mask, bool swap) const
{
    if (m_Owner == nullptr || m_Owner->GetRenderStateWords().singlePassStereoMode != 1)
        return true;
    int bit = eye == kStereoscopicEyeLeft ? 1 : 2;
    // Swapping exchanges the two mask bits: the left eye with mask 1 is active normally, but with
    // swap it tests bit value 2 and is not.
    if (swap)
        bit = bit == 1 ? 2 : 1;
    return (mask & bit) != 0;
}
