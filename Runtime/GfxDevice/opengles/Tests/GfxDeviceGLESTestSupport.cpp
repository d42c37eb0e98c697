/*
 * Runs tests against a complete OpenGL ES device and lets them check the pixels it produces. The
 * fixture starts the device, and its helpers create programs, buffers and render targets that it
 * keeps in lists until TearDown destroys them through that same device. A typical test binds a
 * ColorTarget, selects a program with UseProgram, draws, and compares the result of ReadPixels.
 * The free functions read and write PNG files, read back a texture level and make test bytes.
 */
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Testing/LogCapture.h"

// One source holds both stages, chosen by the VERTEX and FRAGMENT defines. Positions are already
// in clip space, so x and y from -1 to 1 span the viewport. The output is a product, so a zero
// _Tint gives transparent black whatever the vertex colours are.
const char* const kColorProgramSourceGLES = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
out mediump vec4 vs_COLOR0;
void main()
{
    gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0);
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Tint;
in mediump vec4 vs_COLOR0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vs_COLOR0 * _Tint;
}
#endif
)";

// Appends one 20-byte entry: a 16-bit index, a 16-bit count of 1 and four floats. Entries must all
// be added before Finish, which writes the end of the list.
ValuesBlockGLES& ValuesBlockGLES::Vector(uint16_t index, float x, float y, float z, float w)
{
    const uint16_t header[2] = {index, 1};
    const float values[4] = {x, y, z, w};
    const uint8_t* h = reinterpret_cast<const uint8_t*>(header);
    const uint8_t* v = reinterpret_cast<const uint8_t*>(values);
    m_Bytes.insert(m_Bytes.end(), h, h + 4);
    m_Bytes.insert(m_Bytes.end(), v, v + 16);
    return *this;
}

// Closes the block with one end word for the loose values, one for each constant buffer and four
// for the remaining sections, so two constant buffers add 7 words, or 28 bytes. The pointer refers
// to m_Bytes and is good only while this object lives and is not appended to.
const uint8_t* ValuesBlockGLES::Finish(size_t constantBuffers)
{
    const uint32_t end = 0xFFFF, none = 0, bufferEnd = 0xFFFFFFFFu;
    auto put = [this](uint32_t word) {
        const uint8_t* w = reinterpret_cast<const uint8_t*>(&word);
        m_Bytes.insert(m_Bytes.end(), w, w + 4);
    };
    put(end);
    for (size_t i = 0; i < constantBuffers; ++i)
        put(end);
    put(none);       // textures
    put(bufferEnd);  // buffers
    put(none);       // samplers
    put(none);       // overrides
    return m_Bytes.data();
}

void GfxDeviceGLESTest::SetUp()
{
    std::string reason;
    // Saved ahead of anything that can skip, because TearDown restores the colour space even when
    // no device was made.
    m_SavedColorSpace = GetActiveColorSpace();
    if (m_SavedColorSpace == kColorSpaceUninitialized)
        SetActiveColorSpace(kColorSpaceGamma);
    m_Device = StartTestDeviceGLES(m_SavedCaps, reason);
    if (m_Device == nullptr)
        GTEST_SKIP() << reason;
    m_ColorProgram = CreateProgram(kColorProgramSourceGLES);
}

void GfxDeviceGLESTest::TearDown()
{
    SetActiveColorSpace(m_SavedColorSpace);
    if (m_Device == nullptr)
        return;
    LogCapture quiet;
    for (RenderSurfaceHandle& surface : m_Surfaces)
    {
        // The id is read while the surface object still exists; it is freed separately, after the
        // surface that uses it.
        const TextureID id = surface.object->textureID;
        m_Device->DestroyRenderSurface(surface);
        m_Device->FreeTextureID(id);
    }
    for (GfxBuffer* buffer : m_Buffers)
        m_Device->DeleteBuffer(buffer);
    for (GlslGpuProgramGLES* program : m_Programs)
        m_Device->DestroyGpuProgram(program);
    for (GpuProgramParameters* parameters : m_Parameters)
        m_Device->DestroyGpuProgramParameters(parameters);
    // Comes last, since everything above is destroyed through the device.
    StopTestDeviceGLES(m_Device, m_SavedCaps);
}

GlslGpuProgramGLES* GfxDeviceGLESTest::CreateProgram(const char* source)
{
    GpuProgramCreateRecord record;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    // The terminating zero is left out; the array's size alone gives the length of the source.
    data.resize_uninitialized(std::strlen(source));
    if (!data.empty())
        std::memcpy(data.data(), source, data.size());
    GpuProgram* program = m_Device->CreateGpuProgram(GetGraphicsCaps().supportedShaderTypes[0], data, record);
    // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded here
    // and null returned below.
    EXPECT_NE(program, nullptr);
    if (program == nullptr)
        return nullptr;
    // Both lists grow together, so a program and its parameters share an index; Parameters relies
    // on this.
    m_Programs.push_back(static_cast<GlslGpuProgramGLES*>(program));
    m_Parameters.push_back(record.parameters);
    record.parameters = nullptr;
    return static_cast<GlslGpuProgramGLES*>(program);
}

const GpuProgramParameters& GfxDeviceGLESTest::Parameters(GlslGpuProgramGLES* program) const
{
    for (size_t i = 0; i < m_Programs.size(); ++i)
    {
        if (m_Programs[i] == program)
            return *m_Parameters[i];
    }
    // A program this fixture did not create, null included, gets a shared empty set instead of a
    // failure.
    static GpuProgramParameters s_Empty;
    return s_Empty;
}

void GfxDeviceGLESTest::UseProgram(GlslGpuProgramGLES* program, const uint8_t* values)
{
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    const uint8_t* data[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    parameters[kShaderVertex] = &Parameters(program);
    // Declared outside the expression because data points into its bytes, which must last until
    // SetShadersThreadable returns.
    ValuesBlockGLES empty;
    data[kShaderVertex] = values ? values : empty.Finish(Parameters(program).GetConstantBuffers().size());
    m_Device->SetShadersThreadable(programs, parameters, data);
}

GfxBuffer* GfxDeviceGLESTest::VertexBuffer(const std::vector<float>& floats, uint32_t stride)
{
    GfxBufferDesc desc;
    desc.size = floats.size() * sizeof(float);
    desc.stride = stride;
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* buffer = m_Device->CreateBuffer(desc);
    m_Device->UpdateBuffer(buffer, floats.data(), 0);
    m_Buffers.push_back(buffer);
    return buffer;
}

// Besides creating the surface, this makes it the current render target with a viewport covering
// it, so later draws go there. With several targets, the one made last is current.
RenderSurfaceBase* GfxDeviceGLESTest::ColorTarget(int width, int height, int samples, int format, uint32_t flags)
{
    const TextureID id = m_Device->CreateTextureID();
    RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(id, width, height, samples, 1, -1, 2,
        static_cast<uint32_t>(format), flags);
    m_Surfaces.push_back(surface);
    m_Device->SetRenderTargets(MakeRenderPassSetup(surface.object, nullptr));
    m_Device->SetViewport(RectInt(0, 0, width, height));
    return surface.object;
}

std::vector<uint8_t> GfxDeviceGLESTest::ReadPixels(int width, int height)
{
    // Bytes that the readback does not write stay 0xCD, which tells them apart from cleared black.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0xCD);
    ImageReference image(width, height, width * 4, kTexFormatRGBA32, pixels.data());
    EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, width, height, 0, 0));
    return pixels;
}

void GfxDeviceGLESTest::DrawColoredTriangles(const std::vector<float>& vertices)
{
    GfxBuffer* buffer = VertexBuffer(vertices, 24);
    VertexChannelsInfo layout = {};
    // Each vertex is six floats, 24 bytes: x and y at offset 0, then four colour components at
    // offset 8. Eighteen floats make three vertices, one triangle.
    layout.channels[0] = ChannelInfo{0, 0, 0, 2};
    layout.channels[3] = ChannelInfo{0, 8, 0, 4};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    DrawBuffersRange range = {};
    range.topology = kTopologyTriangles;
    range.vertexCount = static_cast<uint32_t>(vertices.size() / 6);
    const uint32_t strides[1] = {24};
    // With culling off, a test may list its triangles in either winding.
    GfxRasterState noCull = MakeDefaultRasterDescriptionGLES();
    noCull.cullMode = kCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(noCull));
    m_Device->DrawBuffers(nullptr, &buffer, strides, 1, &range, 1, declaration);
}

bool WritePngRGBA(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels)
{
    png_image image;
    // libpng's simplified API needs the structure zeroed and its version set before the first
    // call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), width * 4, nullptr) != 0;
}

bool ReadPngRGBA(const std::string& path, int& width, int& height, std::vector<uint8_t>& pixels)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Set after the header is read, which fills in the file's own format. It makes libpng convert
    // to RGBA, and PNG_IMAGE_SIZE below depends on it: 4 by 2 pixels give 32 bytes.
    image.format = PNG_FORMAT_RGBA;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.assign(PNG_IMAGE_SIZE(image), 0);
    const bool read = png_image_finish_read(&image, nullptr, pixels.data(), width * 4, nullptr) != 0;
    png_image_free(&image);
    return read;
}

// Width and height are those of the level, not of the texture: level 2 of a 64 by 64 texture is 16
// by 16. The attachment target limits this to plain 2D textures, and an id without a record
// returns every byte as 0xCD.
std::vector<uint8_t> ReadTextureLevel(ApiGLES& api, TextureID id, int level, int width, int height)
{
    const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0xCD);
    if (record == nullptr)
        return pixels;
    // Raw GL behind the shadow's back; the read binding the shadow knows is put back.
    const FramebufferNameGLES previous = api.GetFramebufferBinding(1);
    GLuint framebuffer = 0;
    api.glGenFramebuffers(1, &framebuffer);
    api.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->texture, level);
    api.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Without this the driver's binding would differ from the one the shadow holds, and a later
    // bind could be skipped as unchanged.
    api.glBindFramebuffer(GL_READ_FRAMEBUFFER, previous.name == kInvalidNameGLES ? 0 : previous.name);
    api.glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

std::vector<uint8_t> PatternBytes(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    // The sum wraps at 256: seed 10 gives 10, 47, 84, and at index 7, 269 becomes 13. As 37 is
    // odd, the pattern repeats only after 256 bytes, so shifted data shows up.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 37);
    return bytes;
}
