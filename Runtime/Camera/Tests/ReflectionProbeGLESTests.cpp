// Cube-map filters and realtime probes on the OpenGL ES device: the blurred mip chain read back and
// compared with a CPU model of the filter (point samples, 8-bit results at every step), the
// blend's weight, and a realtime probe capturing a six-sided sky into its six faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    struct Rgba
    {
        float c[4];
    };

    // A cube of RGBA values per mip, face and texel, as the GPU stores them (8 bits a channel).
    struct CpuCube
    {
        int size = 0;
        // levels[mip][face][y * s + x]
        std::vector<std::vector<std::vector<Rgba>>> levels;

        // Halves the size down to 1, so 32 gives six levels: 32, 16, 8, 4, 2 and 1. The size
        // should be a power of two, as Size() shifts in the same way.
        explicit CpuCube(int n) : size(n)
        {
            for (int s = n; s >= 1; s >>= 1)
                levels.push_back(std::vector<std::vector<Rgba>>(6, std::vector<Rgba>(size_t(s) * s)));
        }
        int Size(int mip) const { return size >> mip; }
    };

    // Clamps to 0..1 and rounds to the nearest of 255 steps, as an 8-bit channel does: 0.5 becomes
    // 128/255, about 0.502.
    float Quantize(float v)
    {
        return std::round(std::min(std::max(v, 0.0f), 1.0f) * 255.0f) / 255.0f;
    }

    // Blends the four face corners at the texel's centre; for size 2 the first texel sits at 0.25.
    // The result is not normalized. Coordinates outside the face are allowed and run on along its
    // plane, which Bilinear uses at the edges.
    Vector3f TexelDirection(int face, int x, int y, int size)
    {
        const float fx = (float(x) + 0.5f) / float(size);
        const float fy = (float(y) + 0.5f) / float(size);
        const Vector3f* c = kCubeFaceCorners[face];
        return c[0] * ((1 - fx) * (1 - fy)) + c[1] * (fx * (1 - fy)) + c[2] * (fx * fy) + c[3] * ((1 - fx) * fy);
    }

    // The face and texel a direction samples with point filtering.
    Rgba PointSample(const CpuCube& cube, int mip, const Vector3f& d)
    {
        const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
        int face;
        float ma, sc, tc;
        // The cube map face selection of OpenGL: the largest component picks the face, and the
        // other two, with the signs of that face, become its coordinates. On a tie x wins over y,
        // and y over z.
        if (ax >= ay && ax >= az)
            face = d.x > 0 ? 0 : 1, ma = ax, sc = d.x > 0 ? -d.z : d.z, tc = -d.y;
        else if (ay >= az)
            face = d.y > 0 ? 2 : 3, ma = ay, sc = d.x, tc = d.y > 0 ? d.z : -d.z;
        else
            face = d.z > 0 ? 4 : 5, ma = az, sc = d.z > 0 ? d.x : -d.x, tc = -d.y;
        const int s = cube.Size(mip);
        // Maps -1..1 to 0..s. With s = 4 a ratio of 0.5 gives texel 3, and a ratio of exactly 1
        // gives 4, which the clamp brings back to 3.
        const int x = std::min(std::max(int(std::floor((sc / ma + 1) * 0.5f * float(s))), 0), s - 1);
        const int y = std::min(std::max(int(std::floor((tc / ma + 1) * 0.5f * float(s))), 0), s - 1);
        return cube.levels[size_t(mip)][size_t(face)][size_t(y) * size_t(s) + size_t(x)];
    }

    // The blur shader's filter: the mean of 6 x 6 source texels around the direction.
    void BlurMip(CpuCube& cube, int mip)
    {
        const int s = cube.Size(mip);
        for (int face = 0; face < 6; ++face)
            for (int y = 0; y < s; ++y)
                for (int x = 0; x < s; ++x)
                {
                    const Vector3f d = TexelDirection(face, x, y, s);
                    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
                    // u and v are the two axes that span the face plane: z and y for an x face, x
                    // and z for a y face, x and y for a z face.
                    Vector3f u(1, 0, 0), v(0, 1, 0);
                    if (ax >= ay && ax >= az)
                        u = Vector3f(0, 0, 1);
                    else if (ay >= az)
                        v = Vector3f(0, 0, 1);
                    // Scaled so that the largest component is 1 or -1, which makes the face 2
                    // units wide. The source level has 2s texels across it, so one source texel is
                    // 1/s wide.
                    const Vector3f p = d / std::max(ax, std::max(ay, az));
                    Rgba sum = {{0, 0, 0, 0}};
                    for (int i = -3; i < 3; ++i)
                        for (int j = -3; j < 3; ++j)
                        {
                            // The target's centre lies on a corner between four source texels, so
                            // offsets of 0.5, 1.5 and 2.5 texels hit source centres exactly. Past
                            // an edge, the changed largest component makes PointSample switch to
                            // the neighbouring face.
                            const Vector3f q = p + (u * (float(i) + 0.5f) + v * (float(j) + 0.5f)) / float(s);
                            const Rgba sample = PointSample(cube, mip - 1, q);
                            for (int k = 0; k < 4; ++k)
                                sum.c[k] += sample.c[k];
                        }
                    Rgba& out = cube.levels[size_t(mip)][size_t(face)][size_t(y) * size_t(s) + size_t(x)];
                    // Rounded at each level, because the GPU stores each mip in 8 bits and filters
                    // the next one from the rounded values.
                    for (int k = 0; k < 4; ++k)
                        out.c[k] = Quantize(sum.c[k] / 36.0f);
                }
    }

    // A smooth pattern that tells the faces apart.
    Rgba Pattern(const Vector3f& d)
    {
        // Each channel stays between 0.05 and 0.95, so the clamp in Quantize never flattens the
        // pattern.
        const Vector3f n = Normalize(d);
        return {{Quantize(0.5f + 0.45f * n.x), Quantize(0.5f + 0.45f * n.y), Quantize(0.5f + 0.45f * n.z), 1.0f}};
    }

    RenderTexture* CubeTarget(int size, bool mips)
    {
        RenderTexture* rt = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        rt->Reset();
        rt->SetWidth(size);
        rt->SetHeight(size);
        rt->SetColorFormat(8);
        rt->SetDepthFormat(0);
        rt->SetDimension(kTexDimCUBE);
        rt->SetMipMap(mips);
        // The mips are allocated but not generated by the texture itself, so what is read back
        // from them is the filter's work.
        rt->SetAutoGenerateMips(false);
        // An ASSERT returns without a value and so cannot be used in a function that returns a
        // pointer. The caller owns the texture.
        EXPECT_TRUE(rt->Create());
        return rt;
    }

    struct CubeFilterGLESTest : GfxDeviceGLESTest
    {
        void SetUp() override
        {
            GfxDeviceGLESTest::SetUp();
            // Without a device no shader is loaded, and each test checks m_Device again and skips.
            if (m_Device == nullptr)
                return;
            ObjectModelTests::EnsureObjectModelStarted();
            // The order matters: CopyCubeTexture takes the copy shader as shaders[1].
            for (const ShaderFixtureWriter& writer :
                {MakeCubeBlendShader(), MakeCubeCopyShader(), MakeCubeBlurShader()})
            {
                Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
                ASSERT_TRUE(shader->IsSupported());
                shaders.push_back(shader);
            }
        }
        void TearDown() override
        {
            // Nothing made on this device may outlive it.
            if (ReflectionProbes* manager = GetReflectionProbesManager())
                manager->ReleaseRenderContexts(true);
            if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
                pool->CleanupAll();
            // The cached filter and blit materials use shaders that are destroyed further down, so
            // they go first.
            ClearCubemapFilterMaterials();
            ImageFilters::ClearBlitMaterials();
            // Materials are among these objects, so they are destroyed before the shaders they
            // were made from.
            for (Object* o : objects)
                Object::DestroyObject(o);
            for (Shader* shader : shaders)
                Object::DestroyObject(shader);
            GfxDeviceGLESTest::TearDown();
        }
        // The source: a cube texture holding the pattern, drawn into the target's mip 0.
        void FillWithPattern(RenderTexture& target, CpuCube& model)
        {
            // The source has the target's size, so the copy maps texel to texel.
            const int n = target.GetWidth();
            Cubemap* source = static_cast<Cubemap*>(
                Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
            objects.push_back(source);
            ASSERT_TRUE(source->InitCubemap(n, n, GetTextureGraphicsFormat(kTexFormatRGBA32, false), 0, 1));
            for (int face = 0; face < 6; ++face)
            {
                ImageReference level;
                ASSERT_TRUE(source->GetWritableImageReference(&level, face, 0));
                for (int y = 0; y < n; ++y)
                    for (int x = 0; x < n; ++x)
                    {
                        // The value is already rounded to 8 bits. The byte written to the texture
                        // and the model's value are therefore the same number, and the copy can be
                        // checked for a difference of 0.
                        const Rgba value = Pattern(TexelDirection(face, x, y, n));
                        model.levels[0][size_t(face)][size_t(y) * size_t(n) + size_t(x)] = value;
                        for (int k = 0; k < 4; ++k)
                            level.image[(y * n + x) * 4 + k] = uint8_t(std::lround(value.c[k] * 255.0f));
                    }
            }
            source->SetFilterMode(kTexFilterNearest);
            // The writes above reach only the image in memory; the texture has to be uploaded
            // before the copy draws from it.
            source->Apply(false, false);
            CopyCubeTexture(*source, target);
        }
        // Copies the cube texture into the target's mip 0 with the copy shader.
        void CopyCubeTexture(Cubemap& source, RenderTexture& target)
        {
            Material* copy = Material::CreateMaterial(shaders[1], 0);
            objects.push_back(copy);
            copy->SetTexture(FastPropertyName("_MainTex").index, &source);
            // A negative result means that the pass could not be set, and drawing with it would
            // prove nothing.
            ASSERT_GE(copy->SetPassWithShader(0, GetGlobalPassContext(), 0), 0);
            ShaderPropertySheet state(kMemTempAlloc);
            DeviceMatricesState matrices(*m_Device);
            LoadFullScreenOrthoMatrix(*m_Device, -1.0f, 100.0f);
            for (int face = 0; face < 6; ++face)
                DrawCubeFace(*m_Device, state, target, 0, face, 0.5f);
            // Leaves no render target bound, so that later code cannot draw into the cube by
            // accident.
            RenderTexture::SetActive(nullptr);
        }
        std::vector<uint8_t> ReadFace(RenderTexture& cube, int mip, int face)
        {
            RenderTexture::SetActive(&cube, mip, face);
            // The read covers the whole mip: a 32-wide cube gives 4 x 4 pixels at mip 3, with four
            // bytes each.
            const int s = cube.GetWidth() >> mip;
            std::vector<uint8_t> pixels = ReadPixels(s, s);
            RenderTexture::SetActive(nullptr);
            return pixels;
        }
        // The largest channel difference of the mip against the model, in 1/255 steps.
        int MaxDifference(RenderTexture& cube, const CpuCube& model, int mip)
        {
            int worst = 0;
            const int s = model.Size(mip);
            for (int face = 0; face < 6; ++face)
            {
                const std::vector<uint8_t> pixels = ReadFace(cube, mip, face);
                for (int i = 0; i < s * s; ++i)
                    for (int k = 0; k < 3; ++k)
                    {
                        const int expected = int(
                            std::lround(model.levels[size_t(mip)][size_t(face)][size_t(i)].c[k] * 255));
                        worst = std::max(worst, std::abs(int(pixels[size_t(i) * 4 + k]) - expected));
                    }
            }
            return worst;
        }

        std::vector<Shader*> shaders;
        std::vector<Object*> objects;
    };
}

TEST_F(CubeFilterGLESTest, BlurredMipChainMatchesTheCpuFilter)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    const int n = 32;
    RenderTexture* a = CubeTarget(n, true);
    RenderTexture* b = CubeTarget(n, true);
    objects.push_back(a);
    objects.push_back(b);
    CpuCube model(n);
    FillWithPattern(*a, model);
    // Checks the upload and the copy alone, so that a difference found later belongs to the
    // filter.
    ASSERT_EQ(0, MaxDifference(*a, model, 0));

    // No upper limit: every mip down to 1x1 is filtered from the one above, the odd ones copied
    // back from B; the last copied mip is the 1x1 one, so the chain is complete for face 5.
    LogCapture log;
    EXPECT_EQ(1, FilterCubemapMips(*a, *b, 0, 63u, 1, -1, false));
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
    for (int mip = 1; mip < int(model.levels.size()); ++mip)
    {
        // The model filters its own previous level, not the pixels read back, so rounding
        // differences can add up along the chain. The limit of two steps leaves room for that.
        BlurMip(model, mip);
        EXPECT_LE(MaxDifference(*a, model, mip), 2) << "mip " << mip;
    }
}

namespace
{
    // Trilinear filtering at a level: bilinear on each of the two mips, texels past a face edge
    // taken from the neighbouring face along the extended face plane.
    Rgba Bilinear(const CpuCube& cube, int mip, int face, const Vector3f& d)
    {
        const int s = cube.Size(mip);
        const Vector3f* c = kCubeFaceCorners[face];
        // The face coordinates of the direction: solve d / |major| = corners(fx, fy).
        const float ma = std::max(std::fabs(d.x), std::max(std::fabs(d.y), std::fabs(d.z)));
        const Vector3f p = d / ma;
        // Undoes TexelDirection: the offset from the first corner, projected on the two face edges
        // and divided by their squared lengths, gives 0..1 across and down.
        const Vector3f along = c[1] - c[0];
        const Vector3f down = c[3] - c[0];
        const float fx = Dot(p - c[0], along) / Dot(along, along);
        const float fy = Dot(p - c[0], down) / Dot(down, down);
        // Texel centres lie at half positions, hence the 0.5. With s = 4 and fx = 0.5, u is 1.5,
        // so texels 1 and 2 get half the weight each.
        const float u = fx * float(s) - 0.5f;
        const float v = fy * float(s) - 0.5f;
        // The floor matters at the left and top edge: u = -0.3 must give texel -1 with wx = 0.7,
        // where a plain cast would give 0.
        const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
        const float wx = u - float(x0), wy = v - float(y0);
        Rgba out = {{0, 0, 0, 0}};
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
            {
                const int x = x0 + i, y = y0 + j;
                // The four weights add up to 1, so the sum needs no division.
                const float w = (i ? wx : 1 - wx) * (j ? wy : 1 - wy);
                Rgba texel;
                if (x >= 0 && y >= 0 && x < s && y < s)
                    texel = cube.levels[size_t(mip)][size_t(face)][size_t(y) * size_t(s) + size_t(x)];
                else
                    texel = PointSample(cube, mip, TexelDirection(face, x, y, s));
                for (int k = 0; k < 4; ++k)
                    out.c[k] += w * texel.c[k];
            }
        return out;
    }

    Rgba Trilinear(const CpuCube& cube, float level, int face, const Vector3f& d)
    {
        const int last = int(cube.levels.size()) - 1;
        // A remapped level can be below 0, as the last test shows, and then reads mip 0.
        level = std::min(std::max(level, 0.0f), float(last));
        const int low = int(std::floor(level));
        // At the last level both samples come from the same mip, so nothing past the chain is
        // read. Otherwise, level 2.25 takes three quarters of mip 2 and one quarter of mip 3.
        const int high = std::min(low + 1, last);
        const float t = level - float(low);
        const Rgba a = Bilinear(cube, low, face, d);
        const Rgba b = Bilinear(cube, high, face, d);
        Rgba out;
        for (int k = 0; k < 4; ++k)
            out.c[k] = a.c[k] + (b.c[k] - a.c[k]) * t;
        return out;
    }

    // The caller owns the texture and has to keep it alive as long as a material uses it.
    Texture2D* SolidTexture(const uint8_t rgb[3])
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(2, 2, kTexFormatRGBA32, 0);
        SharedTextureData* data = texture->AcquireSharedTextureData();
        // Steps through the whole buffer four bytes at a time, one RGBA texel per step.
        for (uint64_t i = 0; i < data->m_ImageSize; i += 4)
        {
            for (int k = 0; k < 3; ++k)
                data->m_Data[i + uint64_t(k)] = rgb[k];
            data->m_Data[i + 3] = 255;
        }
        data->Release();
        texture->SetFilterMode(kTexFilterNearest);
        // Comes after the bytes are written, as it sends them to the device.
        texture->UploadTexture();
        return texture;
    }
}

TEST_F(CubeFilterGLESTest, RealtimeProbeCapturesTheSkyIntoSixFacesAndConvolvesItsMips)
{
    if (m_Device == nullptr)
        GTEST_SKIP();
    ScopedScreenGLES screen(32, 32);
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, 32, 32));
    // Keeps the result so that the clean-up at the end can undo just what was added here.
    RenderSettings* ownSettings = AddManagerIfMissingGLES(GetRenderSettingsPtr(), kRenderSettings);
    RenderSettings& settings = *GetRenderSettingsPtr();
    Material* const previousSky = settings.GetSkyboxMaterial();
    ReflectionProbes::Initialize();
    GraphicsCaps& caps = GetGraphicsCaps();
    // The device caps and the sky are global state, so the old values are kept and put back at the
    // end of the test.
    const bool hadMips = caps.hasCubemapMipRendering;
    caps.hasCubemapMipRendering = true;
    const GraphicsFormat ldr = caps.defaultFormats[0];
    caps.defaultFormats[0] = GraphicsFormat(8);

    ShaderFixtureWriter skyWriter = MakeSkyboxSixSidedShader();
    Shader* skyShader = LoadShaderAssetForTest(skyWriter, skyWriter.MakePlatformBlobs({kBuiltinShaderPlatform}));
    shaders.push_back(skyShader);
    Material* sky = Material::CreateMaterial(skyShader, 0);
    objects.push_back(sky);
    // The sky's faces +Z, -Z, +X, -X, +Y, -Y; cube face f looks at sky face kSkyOfFace[f].
    const uint8_t colors[6][3] = {{200, 20, 20}, {20, 200, 20}, {20, 20, 200}, {200, 200, 20}, {20, 200, 200},
        {200, 20, 200}};
    const char* const faces[6] = {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"};
    for (int f = 0; f < 6; ++f)
    {
        Texture2D* texture = SolidTexture(colors[f]);
        objects.push_back(texture);
        sky->SetTexture(FastPropertyName(faces[f]).index, texture);
    }
    settings.SetSkyboxMaterial(sky);
    // The cube render copies each face in with the blit shader.
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    // Handed to the fixture, which keeps the shader alive through the render and destroys it in
    // TearDown.
    shaders.push_back(blit);
    // Cube faces run +X, -X, +Y, -Y, +Z, -Z, while the sky table starts with the z pair. Face 0
    // thus takes entry 2, the {20, 20, 200} texture, and face 4 takes entry 0.
    const int kSkyOfFace[6] = {2, 3, 4, 5, 0, 1};

    GameObject& go = CreateGameObject("Probe", "Transform", nullptr);
    ReflectionProbe& probe = *static_cast<ReflectionProbe*>(AddComponent(go, TypeOf<ReflectionProbe>()));
    probe.SetMode(kReflectionProbeRealtime);
    // The probe renders only when asked, so the single RenderProbe call below makes the one
    // capture that is tested.
    probe.SetRefreshMode(kReflectionProbeRefreshViaScripting);
    probe.SetResolution(32);
    probe.SetHDR(false);
    LogCapture log;
    // Without time slicing the six faces and the filtered mips are all done by the one Update that
    // follows, and the texture can be checked straight away.
    probe.RenderProbe(kReflectionProbeNoTimeSlicing, 0, false);
    GetReflectionProbesManager()->Update();
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
    ASSERT_TRUE(probe.realtimeTextureValid);
    RenderTexture* result = probe.GetRealtimeTexture();
    ASSERT_NE(nullptr, result);
    ASSERT_TRUE(result->GetMipMap());

    // Mip 0: each face holds the sky in its direction.
    const int n = 32;
    // Mip 0 of the model is taken from the pixels read back, not from the sky colours. A small
    // error in the capture is then not counted against the filtering.
    CpuCube captured(n);
    for (int face = 0; face < 6; ++face)
    {
        const std::vector<uint8_t> pixels = ReadFace(*result, 0, face);
        int worst = 0;
        for (int i = 0; i < n * n; ++i)
        {
            Rgba& texel = captured.levels[0][size_t(face)][size_t(i)];
            for (int k = 0; k < 4; ++k)
                texel.c[k] = float(pixels[size_t(i) * 4 + size_t(k)]) / 255.0f;
            // Each face shows a single sky colour, so all its texels are compared with the same
            // three bytes.
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(int(pixels[size_t(i) * 4 + size_t(k)]) - colors[kSkyOfFace[face]][k]));
        }
        EXPECT_LE(worst, 2) << "face " << face;
    }
    // The filtered chain of the capture, then each mip re-sampled at its remapped level.
    for (int mip = 1; mip < int(captured.levels.size()); ++mip)
        BlurMip(captured, mip);
    // A second loop, because Trilinear may read two neighbouring levels and the whole blurred
    // chain has to exist first. Mip 2 of a 32-wide cube, for one, is sampled at level 1.985,
    // between mips 1 and 2.
    for (int mip = 1; mip < int(captured.levels.size()); ++mip)
    {
        const int s = n >> mip;
        const float level = CubemapRemapLevel(n, mip);
        int worst = 0;
        for (int face = 0; face < 6; ++face)
        {
            const std::vector<uint8_t> pixels = ReadFace(*result, mip, face);
            for (int y = 0; y < s; ++y)
                for (int x = 0; x < s; ++x)
                {
                    // The expected value is not rounded to 8 bits until the comparison, as the
                    // blend between two mips happens at full precision.
                    const Rgba expected = Trilinear(captured, level, face, TexelDirection(face, x, y, s));
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst,
                            std::abs(int(pixels[size_t(y * s + x) * 4 + size_t(k)]) -
                                int(std::lround(expected.c[k] * 255.0f))));
                }
        }
        // The 1x1 faces are filtered across their seams by the device.
        EXPECT_LE(worst, s == 1 ? 12 : 4) << "mip " << mip << " level " << level;
    }

    // The probe goes first, while the caps and the sky it was rendered with are still in place.
    // The settings manager goes last, because the skybox is put back through it.
    DestroyObjectHighLevel(&go);
    caps.hasCubemapMipRendering = hadMips;
    caps.defaultFormats[0] = ldr;
    ReleaseSkyboxBuffers();
    settings.SetSkyboxMaterial(previousSky);
    RemoveManagerGLES(ownSettings, kRenderSettings);
}

// The numbers follow x = 2 size (mip / 6)^1.9. With e as the whole part of log2(x), the level is e
// - 1 plus the fraction (x - 2^e) / 2^e, a straight line between powers of two.
TEST(CubemapRemapLevels, LevelsFollowTheRoughnessCurve)
{
    // 128: x = 256 (1/6)^1.9 = 8.507, so 2 + 0.507 / 8.
    EXPECT_NEAR(2.063f, CubemapRemapLevel(128, 1), 1e-3f);
    // Mip 7 of a 128-wide cube is the 1x1 one, beyond the six steps of the curve, and its level is
    // exactly that last mip.
    EXPECT_FLOAT_EQ(7.0f, CubemapRemapLevel(128, 7));
    // Here x = 64 (2/6)^1.9 = 7.937, so 1 + 3.937 / 4, which is within the tolerance.
    EXPECT_NEAR(1.985f, CubemapRemapLevel(32, 2), 1e-3f);
    // 16: x = 32 (1/6)^1.9 = 1.063, so -1 + 0.063 (no clamp at 0); under one texel the level stays -1.
    EXPECT_NEAR(-0.937f, CubemapRemapLevel(16, 1), 1e-3f);
    // Here x = 16 (1/6)^1.9 = 0.532, which is below 1.
    EXPECT_FLOAT_EQ(-1.0f, CubemapRemapLevel(8, 1));
    // The exponent never passes 8.
    EXPECT_NEAR(7.0f + (2.0f * 2048.0f * std::pow(5.0f / 6.0f, 1.9f) - 256.0f) / 256.0f, CubemapRemapLevel(2048, 5),
        1e-3f);
}
