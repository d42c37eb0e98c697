// Single-pass stereo on the OpenGL ES device: the stereo support drives viewports and scissors of
// the current context, keeps its two constant images in the device's constant-buffer list and has
// each draw made for one eye or, instanced, for both.
#include <algorithm>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#ifndef GL_BACK_LEFT
#define GL_BACK_LEFT 0x0402
#define GL_BACK_RIGHT 0x0403
#endif

namespace
{
    // Packs the size into the upper 32 bits and the name into the lower 32, so one name with two
    // sizes gives two keys. Name 7 with size 256 gives 0x0000010000000007. The inner casts to
    // uint32_t keep a negative name from spreading its sign bits over the size half.
    uint64_t ConstantBufferKeyGLES(int32_t nameID, int size)
    {
        return (static_cast<uint64_t>(static_cast<uint32_t>(size)) << 32) | static_cast<uint32_t>(nameID);
    }
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    // Comes after the base call, so that the stereo support works from the state that call leaves
    // behind. The projection and view-projection overrides keep the same order.
    m_StereoSupport.UploadMonoViewMatrices();
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    m_StereoSupport.UploadMonoProjection();
}

void GfxDeviceGLES::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    m_StereoSupport.UploadMonoViewProjection();
}

void GfxDeviceGLES::AfterDrawCall()
{
    m_StereoSupport.StereoAfterDraw();
}

void GfxDeviceGLES::ApplyViewport(const RectInt& rect)
{
    // With no frame buffer the rectangle is dropped, not remembered for later.
    if (FrameBufferGLES* frameBuffer = GetFrameBuffer())
        frameBuffer->SetViewport(RectGLES{rect.x, rect.y, rect.width, rect.height});
}

void GfxDeviceGLES::EnableScissor()
{
    // The eyes' rectangles only cut when the test is on.
    if (!m_DeviceState.scissorEnabled)
        m_Api.Enable(kCapScissorTest);
    // The flag mirrors the GL state, so repeated calls issue the GL enable once.
    m_DeviceState.scissorEnabled = true;
}

void GfxDeviceGLES::ApplyScissorRect(const RectInt& rect)
{
    if (FrameBufferGLES* frameBuffer = GetFrameBuffer())
        frameBuffer->SetScissor(RectGLES{rect.x, rect.y, rect.width, rect.height});
}

void GfxDeviceGLES::SetStereoConstants(int eye, bool bindOnly)
{
    m_DeviceState.constantBuffers.UploadAndBind(m_Api, eye, bindOnly);
}

void GfxDeviceGLES::CreateStereoConstantBuffer(int imageIndex, int32_t nameID, int size,
    const StereoConstantImage& image)
{
    // There are two images, 0 and 1, and any other index is ignored here and in the setters below.
    if (imageIndex < 0 || imageIndex > 1)
        return;
    // The index found here is what the upload and set methods below write through, so an image has
    // to be created before they are called for it.
    m_StereoConstantBufferIndex[imageIndex] = m_DeviceState.constantBuffers.FindOrCreate(
        ConstantBufferKeyGLES(nameID, size), image.bytes, static_cast<uint32_t>(size));
}

void GfxDeviceGLES::UploadStereoConstantBuffer(int imageIndex, const StereoConstantImage& image)
{
    // Rewrites the image from its start, always with kStereoImageSize bytes.
    if (imageIndex >= 0 && imageIndex <= 1)
        m_DeviceState.constantBuffers.SetData(m_StereoConstantBufferIndex[imageIndex], 0, image.bytes,
            kStereoImageSize);
}

void GfxDeviceGLES::SetStereoConstantMatrix(int imageIndex, uint32_t offset, const Matrix4x4f& matrix)
{
    // 64 bytes are the sixteen floats of one matrix; the vector version writes four floats, 16
    // bytes.
    if (imageIndex >= 0 && imageIndex <= 1)
        m_DeviceState.constantBuffers.SetData(m_StereoConstantBufferIndex[imageIndex], offset, matrix.GetPtr(), 64);
}

void GfxDeviceGLES::SetStereoConstantVector(int imageIndex, uint32_t offset, const Vector4f& vector)
{
    if (imageIndex >= 0 && imageIndex <= 1)
        m_DeviceState.constantBuffers.SetData(m_StereoConstantBufferIndex[imageIndex], offset, vector.GetPtr(), 16);
}

void GfxDeviceGLES::SetStereoConstantBuffers(int32_t leftName, int32_t rightName, int32_t baseName, int size)
{
    m_DeviceState.constantBuffers.LinkStereo(static_cast<uint32_t>(leftName), static_cast<uint32_t>(rightName),
        static_cast<uint32_t>(baseName), static_cast<uint32_t>(size));
}

void GfxDeviceGLES::RegisterStereoConstantBuffers(const char* leftName, const char* rightName, const char* monoName,
    int size)
{
    // Turns the three names into property ids and links them as SetStereoConstantBuffers does.
    SetStereoConstantBuffers(PropertyIdFromName(leftName), PropertyIdFromName(rightName), PropertyIdFromName(monoName),
        size);
}

void GfxDeviceGLES::DrawBuffersForStereo(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
    const uint32_t* strides, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
    VertexDeclaration* vertexDecl, bool)
{
    // The draw call takes one vertex bound for all the ranges, so the largest count wins: counts
    // of 24, 100 and 60 give 100, and no ranges give 0.
    uint32_t maxVertices = 0;
    for (int r = 0; r < rangeCount; ++r)
        maxVertices = std::max(maxVertices, ranges[r].vertexCount);
    // Only a stride of 4 selects 32-bit indices. Any other stride, or no index buffer, passes 2.
    const int indexSize = indexBuffer ? (indexBuffer->GetDesc().stride == 4 ? 4 : 2) : 2;
    // Instanced stereo takes the eye from the instance, so every draw holds both eyes' instances (a
    // hidden eye's collapse under its zero matrices).
    DrawRanges(indexBuffer, indexSize, vertexBuffers, strides, streamCount, ranges, rangeCount, vertexDecl, maxVertices,
        m_State.singlePassStereoMode == 2);
}

void GfxDeviceGLES::SelectStereoBackBuffer(int eye)
{
    // Eye 0 is the left one; every other value selects the right.
    const GLenum buffer = eye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT;
    m_Api.SetDrawBuffers(1, &buffer);
    // Remembered so that StereoEyeEnded puts GL_BACK back only after a selection.
    m_StereoBackBufferSelected = true;
}

void GfxDeviceGLES::StereoEyeEnded(int)
{
    // Without a selection the draw buffers are left alone, since they may belong to another
    // target.
    if (!m_StereoBackBufferSelected)
        return;
    const GLenum buffer = GL_BACK;
    m_Api.SetDrawBuffers(1, &buffer);
    m_StereoBackBufferSelected = false;
}
