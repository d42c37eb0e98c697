// The built-in blit materials: made once from their shader and kept, then destroyed by clearing, and
// forgotten by the engine's shutdown; the order of a camera's image filters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

// Exercises the image filter and blit code against recording graphics devices and small VR device
// stubs. Tests that need such a device install it through the global setter, run a blit, read back
// what the device recorded and reinstall the previous one before the local object goes out of
// scope. Helpers in the anonymous namespaces serve the tests after them: filter records, property
// indices and render targets are built there. Kept blit materials are global state, so tests that
// count on a fresh one clear them first. The shutdown check runs in a child process, because it
// tears the engine down and exits.
TEST(ImageFiltersTest, ABlitMaterialIsMadeOnceAndClearingDestroysIt)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // An earlier test in the same process may have left a kept material; without this the pointer
    // below could be that one and not one made from the shader created next.
    ImageFilters::ClearBlitMaterials();
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    Material* first = ImageFilters::GetBlitMaterial(kBlitMaterialCopy);
    ASSERT_NE(first, nullptr);
    // The ID is read while the material is alive. After clearing, the pointer dangles and may no
    // longer be followed.
    const int32_t id = first->GetInstanceID();
    EXPECT_EQ(ImageFilters::GetBlitMaterial(kBlitMaterialCopy), first) << "kept, not made again";
    ImageFilters::ClearBlitMaterials();
    // Looking the ID up shows that the material itself is gone, not merely that the cache dropped
    // its pointer.
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>::FromInstanceID(id)), nullptr);
    // Clearing destroys the material only; the shader belongs to the test and needs its own
    // destruction.
    Object::DestroyObject(blit);
}

namespace
{
    // The bodies stay empty because the ordering test never renders. The two differ in address
    // alone, which is what separates two records of one component.
    void FilterA(Object*, RenderTexture*, RenderTexture*) {}
    void FilterB(Object*, RenderTexture*, RenderTexture*) {}

    // Builds a record without registering it. The command-buffer flag is off unless a test asks
    // for it, so a single flagged record can be followed through the counts.
    ImageFilter MakeFilter(Object* filter, ImageFilterFunction render, int32_t kind, bool commandBuffers = false)
    {
        ImageFilter record;
        record.filter = filter;
        record.render = render;
        record.kind = kind;
        record.usesCommandBuffer = commandBuffers;
        return record;
    }

    // Labels each record as owner name, dot, kind, with a trailing b for FilterB: a Skybox on
    // "Cam" of kind 1 with FilterB reads "Cam.1b". Components of one object get the same label, so
    // a test has to compare filter pointers as well to tell them apart.
    std::vector<std::string> ListedNames(const dynamic_array<ImageFilter>& list)
    {
        std::vector<std::string> names;
        for (const ImageFilter& f : list)
        {
            // The cast gives null for an object that is not a component, such as a material, and
            // the label then falls back to "other".
            const Component* component = dynamic_cast<Component*>(f.filter);
            names.push_back(std::string(component != nullptr ? component->GetGameObject().GetName() : "other") + "." +
                std::to_string(f.kind) + (f.render == &FilterB ? "b" : ""));
        }
        return names;
    }
}

TEST(ImageFiltersTest, FiltersAreOrderedByKindThenComponentOrderAndReplacedWhenAddedAgain)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // The list of component names ends with a null pointer. Transform lands at index 0 and Camera
    // at 1; the skybox and the GUI layer added next follow them, and that is the order the sort is
    // checked against.
    GameObject& go = CreateGameObject("Cam", "Transform", "Camera", nullptr);
    Component* transform = go.GetComponentAtIndex(0);
    Component* camera = go.GetComponentAtIndex(1);
    Component* sky = AddComponent(go, TypeOf<Skybox>());
    Component* layer = AddComponent(go, TypeOf<GUILayer>());
    ASSERT_NE(nullptr, sky);
    ASSERT_NE(nullptr, layer);
    // A material is an Object but no Component, so it has no place on the game object to sort by.
    Object* loose = ObjectModelTests::NewTestObject<Material>();

    ImageFilters filters;
    EXPECT_FALSE(filters.HasImageFilters());
    // Registered out of component order; the after-scale kind sorts after the normal one.
    filters.AddImageFilter(MakeFilter(layer, &FilterA, kImageFilterNormal));
    filters.AddImageFilter(MakeFilter(transform, &FilterA, kImageFilterAfterScale));
    // The only record here with the command-buffer flag, so HasCommandBufferFilters depends on it
    // alone.
    filters.AddImageFilter(MakeFilter(sky, &FilterA, kImageFilterNormal, true));
    // Opaque filters are kept in a list of their own, so this record must be missing from the
    // normal list checked below.
    filters.AddImageFilter(MakeFilter(camera, &FilterA, kImageFilterOpaque));
    // A filter that is not a component sorts first among its kind.
    filters.AddImageFilter(MakeFilter(loose, &FilterA, kImageFilterNormal));
    // Same component, another function: a record of its own, after the first (equal keys keep
    // their registration order).
    filters.AddImageFilter(MakeFilter(sky, &FilterB, kImageFilterNormal));
    // Kind decides before component order: the transform is component 0 but has kind 2, so it
    // comes last, behind the loose material, the sky's two records and the layer, all of kind 1.
    EXPECT_EQ((std::vector<std::string>{"other.1", "Cam.1", "Cam.1b", "Cam.1", "Cam.2"}),
        ListedNames(filters.GetNormalFilters()));
    // Entries 1 and 3 both read "Cam.1", so the pointers settle that the sky precedes the layer
    // although the layer was registered first.
    EXPECT_EQ(sky, filters.GetNormalFilters()[1].filter);
    EXPECT_EQ(layer, filters.GetNormalFilters()[3].filter);
    EXPECT_EQ((std::vector<std::string>{"Cam.0"}), ListedNames(filters.GetOpaqueFilters()));
    EXPECT_TRUE(filters.HasCommandBufferFilters());

    // Added again as opaque: it leaves the normal list, and its command-buffer count with it.
    filters.AddImageFilter(MakeFilter(sky, &FilterA, kImageFilterOpaque));
    EXPECT_FALSE(filters.HasCommandBufferFilters());
    // Five records less the sky's FilterA one. Its FilterB record counts as a different filter and
    // stays.
    EXPECT_EQ(4u, filters.GetNormalFilters().size());
    EXPECT_EQ((std::vector<std::string>{"Cam.0", "Cam.0"}), ListedNames(filters.GetOpaqueFilters()));
    EXPECT_EQ(camera, filters.GetOpaqueFilters()[0].filter);

    // Tries each object with both functions, including pairs that were never added such as the
    // transform with FilterB, so removing an unknown pair must do no harm. The records go before
    // the objects they point to are destroyed.
    for (Object* f : std::initializer_list<Object*>{transform, camera, sky, layer, loose})
        for (ImageFilterFunction render : {&FilterA, &FilterB})
            filters.RemoveImageFilter(f, render);
    EXPECT_FALSE(filters.HasImageFilters());
    Object::DestroyObject(loose);
    DestroyObjectHighLevel(&go);
}

namespace
{
    // Gives the index of a property name, the same number a property sheet reports through
    // GetNameCode, so recorded vectors can be looked up by name.
    int32_t Id(const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property.index;
    }

    // Keeps the scale-offsets a blit hands the device, and answers that random-write targets are bound.
    class BlitSheetDevice : public RecordingGfxDevice
    {
    public:
        void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
        {
            // The base class records the call, and CountOf reads that record; without this line
            // the counts in the tests would stay at zero.
            RecordingGfxDevice::SetShaderPropertiesCopied(sheet);
            for (int i = sheet.GetVectorsBegin(); i < sheet.GetVectorsEnd(); ++i)
                vectors.push_back({sheet.GetNameCode(i), sheet.GetVectorAt(i)});
        }
        bool HasRandomWriteTargets() const override { return randomWrite; }
        // Returns the first match, so after two blits it still reports the value of the first. The
        // -1 vector means the name was never handed over; it cannot pass for an expected
        // scale-offset, whose parts here are 0 and 1.
        Vector4f Find(int32_t name) const
        {
            for (const auto& v : vectors)
                if (v.first == name)
                    return v.second;
            return Vector4f(-1, -1, -1, -1);
        }
        std::vector<std::pair<int32_t, Vector4f>> vectors;
        bool randomWrite = false;
    };
}

TEST(ImageFiltersTest, ABlitShowsNoTilingOfTheMaterialsOwnAndKeepsRandomWriteTargetsOffItsDestination)
{
    ObjectModelTests::EnsureObjectModelStarted();
    BlitSheetDevice device;
    GfxDevice* previous = InstalledGfxDevice();
    SetGfxDevice(&device);
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    Material* material = Material::CreateMaterial(blit, 0);
    material->SetTexture(Id("_Detail"), nullptr);
    // Tiling 3 and offset 0.5 differ from the identity, so a blit that let the material's own
    // values through would show (3, 3, 0.5, 0.5) below.
    material->SetTextureScaleAndOffset(Id("_Detail"), Vector2f(3, 3), Vector2f(0.5f, 0.5f));

    ShaderPassContext context;
    ImageFilters::BlitMaterial(context, nullptr, nullptr, 0, *material, 0, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(1u, device.CountOf("SetShaderPropertiesCopied"));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), device.Find(Id("_Detail_ST")));
    // The test never sets the camera's textures on the material, yet their scale-offsets must be
    // handed over as identity too.
    EXPECT_EQ(Vector4f(1, 1, 0, 0), device.Find(Id("_CameraDepthTexture_ST")));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), device.Find(Id("_LastCameraDepthNormalsTexture_ST")));
    EXPECT_EQ(0u, device.CountOf("SetRenderTargets")) << "flag 1 not given";

    // The next call repeats the first with the same arguments, so the one SetRenderTargets it adds
    // can only come from the device's changed answer.
    device.randomWrite = true;
    ImageFilters::BlitMaterial(context, nullptr, nullptr, 0, *material, 0, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_EQ(1u, device.CountOf("SetRenderTargets"));

    Object::DestroyObject(material);
    Object::DestroyObject(blit);
    SetGfxDevice(previous);
}

// The built-in copy draws nothing when its source is its destination, the back buffer included;
// a texture into the back buffer is drawn.
TEST(ImageFiltersTest, ACopyOntoItsOwnSourceDrawsNothing)
{
    ObjectModelTests::EnsureObjectModelStarted();
    BlitSheetDevice device;
    GfxDevice* previous = InstalledGfxDevice();
    SetGfxDevice(&device);
    ImageFilters::ClearBlitMaterials();
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->AwakeFromLoad(4);
    texture->SetWidth(8);
    texture->SetHeight(8);

    ShaderPassContext context;
    const Vector2f one(1, 1), zero(0, 0);
    ImageFilters::Blit(context, nullptr, nullptr, 0, 0, one, zero, kBlitFlagSetRenderTarget);
    ImageFilters::Blit(context, texture, texture, 0, 0, one, zero, kBlitFlagSetRenderTarget);
    // A draw hands its properties to the device, so a count of zero means that neither call drew.
    EXPECT_EQ(0u, device.CountOf("SetShaderPropertiesCopied"));
    ImageFilters::Blit(context, texture, nullptr, 0, 0, one, zero, kBlitFlagSetRenderTarget);
    // The same shader and flag now give one draw, so the zero above came from the equal source and
    // destination and not from a missing material.
    EXPECT_EQ(1u, device.CountOf("SetShaderPropertiesCopied"));

    // The copy left a kept material made from this shader; clearing it first means none outlives
    // the shader destroyed below.
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(texture);
    Object::DestroyObject(blit);
    SetGfxDevice(previous);
}

namespace
{
    // One draw of a blit: the device's stereo state and the scale-offsets it was handed.
    struct StereoBlitDraw
    {
        // Mode is 0 for off, 1 for side by side and 2 for instanced. The eyes form a bit mask: 1
        // is eye 0, 2 is eye 1 and 3 is both.
        int mode, activeEyes;
        bool keyword;
        Vector4f mainST, detailST;
    };

    // Takes its snapshot at the moment the properties are handed over, while the draw's stereo
    // state is in force. Read after the blit, the device would show only the restored state.
    class StereoBlitDevice : public RecordingGfxDevice
    {
    public:
        void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
        {
            RecordingGfxDevice::SetShaderPropertiesCopied(sheet);
            // The -1 vectors remain when the sheet lacks a name, so a scale-offset that was never
            // sent cannot pass for an identity one. Without a context the keyword reads as off.
            StereoBlitDraw draw{GetSinglePassStereo(), GetStereoActiveEye(),
                context != nullptr && context->keywords.IsEnabled(keyword), Vector4f(-1, -1, -1, -1),
                Vector4f(-1, -1, -1, -1)};
            for (int i = sheet.GetVectorsBegin(); i < sheet.GetVectorsEnd(); ++i)
            {
                if (sheet.GetNameCode(i) == Id("_MainTex_ST"))
                    draw.mainST = sheet.GetVectorAt(i);
                if (sheet.GetNameCode(i) == Id("_Detail_ST"))
                    draw.detailST = sheet.GetVectorAt(i);
            }
            draws.push_back(draw);
        }
        // Has to point at the context given to the blit, because the keyword state is read from
        // there.
        const ShaderPassContext* context = nullptr;
        // Set per case, since instanced drawing uses another keyword than side-by-side drawing.
        int keyword = kSinglePassStereoKeyword;
        std::vector<StereoBlitDraw> draws;
    };

    // Eyes side by side, the left half for eye 0; reported in the side-by-side mode only, unless
    // `everyMode`.
    class SideBySideVRDevice : public IVRDevice
    {
    public:
        // Squeezes the rectangle into one half: x 0 with width 1 becomes x 0, width 0.5 for eye 0
        // and x 0.5, width 0.5 for eye 1. On refusal the output is left untouched.
        bool AdjustViewportForEye(int32_t eye, int32_t mode, const Rectf& in, Rectf* out) override
        {
            if (mode != 1 && !everyMode)
                return false;
            *out = Rectf((in.x + float(eye)) * 0.5f, in.y, in.width * 0.5f, in.height);
            return true;
        }
        bool everyMode = false;
        bool IsSinglePassStereo() override { return true; }
        // Eye 1 reports null even when eye 0 has a texture, so a shared texture that holds both
        // eyes is known through eye 0 alone.
        Texture* GetEyeTexture(int32_t eye) override { return eye == 0 ? eyeTexture : nullptr; }
        Texture* eyeTexture = nullptr;
    };

    // Makes a 32 by 16 target that the caller must destroy. The tests pass VR usage 2 for targets
    // that hold both eyes and 0 for ordinary ones; more than one slice turns the target into a 2D
    // array.
    RenderTexture* MakeBlitTarget(int vrUsage, int slices)
    {
        RenderTexture* rt = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        rt->AwakeFromLoad(4);
        rt->SetWidth(32);
        rt->SetHeight(16);
        rt->SetVRUsage(vrUsage);
        if (slices > 1)
        {
            rt->SetDimension(kTexDim2DArray);
            rt->SetVolumeDepth(slices);
        }
        return rt;
    }

    // Exact comparison is enough, because the expected parts 0, 0.5 and 1 are held by a float
    // without rounding.
    bool SameVector(const Vector4f& a, const Vector4f& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
}

// Into a texture that holds both VR eyes side by side a blit draws each eye on its own, every pass in
// order, under single-pass stereo with its keyword: the material's textures get the eye's half, and
// so does the source when it is an eye texture. Into two slices it draws both eyes at once, instanced;
// between ordinary textures single pass is off for the draw. The device's stereo state and the
// keywords come back after each blit.
TEST(ImageFiltersTest, BlitsIntoBothVREyesDrawEachEyeOrBothSlicesAndPutTheStereoStateBack)
{
    ObjectModelTests::EnsureObjectModelStarted();
    StereoBlitDevice device;
    GfxDevice* previous = InstalledGfxDevice();
    SetGfxDevice(&device);
    IVRDevice* previousVR = InstalledVRDevice();
    SideBySideVRDevice vr;
    SetVRDevice(&vr);
    ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderBlitCopy);
    SerializedSubShader& subShader = writer.GetParsedForm().m_SubShaders[0];
    // Doubles the pass before the shader is created, so a blit of every pass gives two draws where
    // one pass would give one.
    subShader.m_Passes.push_back(subShader.m_Passes[0]);
    Shader* twoPasses = writer.CreateShader();
    Material* material = Material::CreateMaterial(twoPasses, 0);
    // Gives the material a texture besides the source, so its scale-offset can show the eye's half
    // while the source stays whole.
    material->SetTexture(Id("_Detail"), nullptr);
    RenderTexture* plain = MakeBlitTarget(0, 1);
    RenderTexture* other = MakeBlitTarget(0, 1);
    RenderTexture* sideBySide = MakeBlitTarget(2, 1);
    RenderTexture* slices = MakeBlitTarget(2, 2);
    // A second target for both eyes, needed once the side-by-side texture serves as the source.
    RenderTexture* eyes = MakeBlitTarget(2, 1);
    ShaderPassContext context;
    device.context = &context;

    // x and y hold the scale, z and w the offset: both halves are 0.5 wide, and the right one
    // starts at 0.5.
    const Vector4f whole(1, 1, 0, 0), left(0.5f, 1, 0, 0), right(0.5f, 1, 0.5f, 0);
    struct Case
    {
        const char* what;
        RenderTexture* source;
        RenderTexture* destination;
        // Installed before the blit and expected again after it; a value other than 0 also turns
        // the keyword on beforehand.
        int modeBefore;
        int keyword;
        // Expected draws in order. Side by side that is both passes for eye 0, then both for eye
        // 1, so four entries; the other cases draw once per pass, so two.
        std::vector<StereoBlitDraw> draws;
    } cases[] = {
        {"side by side", plain, sideBySide, 0, kSinglePassStereoKeyword,
            {{1, 1, true, whole, left}, {1, 1, true, whole, left}, {1, 2, true, whole, right},
                {1, 2, true, whole, right}}},
        {"from a VR texture into an ordinary one", sideBySide, other, 0, kSinglePassStereoKeyword,
            {{0, 3, false, whole, whole}, {0, 3, false, whole, whole}}},
        {"instanced into two slices", plain, slices, 0, kStereoInstancingKeyword,
            {{2, 3, true, whole, whole}, {2, 3, true, whole, whole}}},
        {"between ordinary textures inside single pass", plain, other, 1, kSinglePassStereoKeyword,
            {{0, 3, false, whole, whole}, {0, 3, false, whole, whole}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        device.SetSinglePassStereo(c.modeBefore);
        if (c.modeBefore != 0)
            context.keywords.Enable(c.keyword);
        device.keyword = c.keyword;
        device.draws.clear();
        // Pass -1 asks for every pass of the material, here the two made above.
        ImageFilters::BlitMaterial(context, c.source, c.destination, 0, *material, -1, 0, -1, Vector2f(1, 1),
            Vector2f(0, 0));
        // Stops the test on a mismatch, since the loop below indexes the recorded draws by the
        // expected count.
        ASSERT_EQ(c.draws.size(), device.draws.size());
        for (size_t i = 0; i < c.draws.size(); ++i)
        {
            const StereoBlitDraw &want = c.draws[i], &got = device.draws[i];
            EXPECT_EQ(want.mode, got.mode) << i;
            EXPECT_EQ(want.activeEyes, got.activeEyes) << i;
            EXPECT_EQ(want.keyword, got.keyword) << i;
            EXPECT_TRUE(SameVector(want.mainST, got.mainST)) << i;
            EXPECT_TRUE(SameVector(want.detailST, got.detailST)) << i;
        }
        EXPECT_EQ(c.modeBefore, device.GetSinglePassStereo());
        // 3 is the resting mask with both eyes active; a blit that stopped at its last eye would
        // leave 2.
        EXPECT_EQ(3, device.GetStereoActiveEye());
        EXPECT_EQ(c.modeBefore != 0, context.keywords.IsEnabled(c.keyword));
        // All cases share the device and the context, so mode and keyword are switched off before
        // the next one starts.
        device.SetSinglePassStereo(0);
        context.keywords.Disable(c.keyword);
    }

    // From the device's own eye texture into both eyes: each eye reads its half of it.
    vr.eyeTexture = sideBySide;
    device.draws.clear();
    ImageFilters::BlitMaterial(context, sideBySide, eyes, 0, *material, 0, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    // Pass 0 alone gives one draw per eye. The source's own scale-offset is now halved, where the
    // first case kept it whole because its source was no eye texture.
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_TRUE(SameVector(left, device.draws[0].mainST));
    EXPECT_TRUE(SameVector(right, device.draws[1].mainST));

    // A device that reports an eye rectangle in every mode gives it to one-eye draws too: the plain
    // and the instanced blit draw eye 0 with its rectangle.
    vr.everyMode = true;
    for (RenderTexture* destination : {other, slices})
    {
        device.draws.clear();
        ImageFilters::BlitMaterial(context, plain, destination, 0, *material, 0, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
        ASSERT_EQ(1u, device.draws.size());
        // Only the material's texture takes eye 0's half. The source is not the eye texture, so
        // its scale-offset stays whole.
        EXPECT_TRUE(SameVector(left, device.draws[0].detailST));
        EXPECT_TRUE(SameVector(whole, device.draws[0].mainST));
    }

    SetVRDevice(previousVR);
    // The material stands ahead of the shader it was made from, so it is destroyed first.
    for (Object* o : std::initializer_list<Object*>{plain, other, sideBySide, slices, eyes, material, twoPasses})
        Object::DestroyObject(o);
    SetGfxDevice(previous);
}

namespace
{
    class RendererKindDevice : public RecordingGfxDevice
    {
    public:
        // Writes the inherited renderer type, so code that asks for the device kind sees the
        // chosen one while calls are still recorded as usual.
        explicit RendererKindDevice(GfxDeviceRenderer kind) { m_RendererType = kind; }
    };

    // Overrides the flipped answer alone. The installed stub is asked through a plain field, so a
    // case can change the answer without installing another device.
    class FlippedEyesVRDevice : public IVRDevice
    {
    public:
        bool AreEyeTexturesFlipped() override { return flipped; }
        bool flipped = true;
    };
}

// With a VR device that keeps its eye textures upside down on a device kind that does so, the blit's
// flip follows the eye targets and the sources' content marks, not the texel sign; an ordinary
// destination takes an eye source's mark, else the decision.
TEST(ImageFiltersTest, BlitFlipFollowsEyeTargetsAndContentMarksWhenTheVRDeviceStoresEyesFlipped)
{
    ObjectModelTests::EnsureObjectModelStarted();
    IVRDevice* previousVR = InstalledVRDevice();
    GfxDevice* previous = InstalledGfxDevice();
    FlippedEyesVRDevice vr;
    SetVRDevice(&vr);
    RenderTexture* eye = MakeBlitTarget(0, 1);
    // The eye mark is all that sets this target apart from the ordinary one, which has the same
    // size and VR usage.
    eye->SetEyeTexture(true);
    RenderTexture* eyeDestination = MakeBlitTarget(0, 1);
    eyeDestination->SetEyeTexture(true);
    RenderTexture* plain = MakeBlitTarget(0, 1);
    RenderTexture* destination = MakeBlitTarget(0, 1);

    struct Case
    {
        const char* what;
        GfxDeviceRenderer kind;
        bool vrFlipped;
        RenderTexture* source;
        bool sourceMark;
        RenderTexture* destination;
        bool flip;
        // Compared only when the destination is the ordinary texture; rows with the back buffer or
        // an eye target leave it false.
        bool destinationMark;
    } cases[] = {
        {"eye into ordinary takes the eye's mark", kGfxRendererMetal, true, eye, true, destination, false, true},
        {"eye into the back buffer", kGfxRendererMetal, true, eye, false, nullptr, true, false},
        {"flipped content into an eye", kGfxRendererMetal, true, plain, true, eyeDestination, true, false},
        {"upright content into an eye", kGfxRendererMetal, true, plain, false, eyeDestination, false, false},
        {"device stores eyes upright", kGfxRendererMetal, false, eye, false, nullptr, false, false},
        {"device kind without flipped eyes", kGfxRendererOpenGLES3x, true, eye, false, nullptr, false, false},
        {"ordinary blit marks the decision", kGfxRendererMetal, true, plain, true, destination, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The kind is fixed when the device is made, so each row gets its own. It lives for one
        // turn of the loop, which is why the previous device is reinstalled at the end of the
        // body.
        RendererKindDevice device(c.kind);
        SetGfxDevice(&device);
        vr.flipped = c.vrFlipped;
        c.source->SetContentFlipped(c.sourceMark);
        // Starts from the opposite of the expected mark, so a value left over from before cannot
        // satisfy the check.
        destination->SetContentFlipped(!c.destinationMark);
        // In the first row the answer is false, yet the destination becomes marked, because the
        // eye source's mark is carried over. In the last row the ordinary source's mark is ignored
        // and the answer itself, false, is stored.
        EXPECT_EQ(c.flip, ImageFilters::DecideBlitFlip(c.source, c.destination));
        if (c.destination == destination)
        {
            EXPECT_EQ(c.destinationMark, destination->GetContentFlipped());
        }
        EXPECT_FALSE(eyeDestination->GetContentFlipped()) << "eye targets keep their mark";
        SetGfxDevice(previous);
    }

    // A blit decides through it (its shader made for the recording device's kind).
    RecordingGfxDevice shaderDevice;
    SetGfxDevice(&shaderDevice);
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    Material* material = Material::CreateMaterial(blit, 0);
    RendererKindDevice device(kGfxRendererMetal);
    SetGfxDevice(&device);
    ShaderPassContext context;
    eye->SetContentFlipped(true);
    // Same situation as the first row: the source is marked and the destination is not, so a mark
    // found afterwards was set by the blit.
    destination->SetContentFlipped(false);
    ImageFilters::BlitMaterial(context, eye, destination, 0, *material, 0, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_TRUE(destination->GetContentFlipped());
    SetGfxDevice(previous);

    SetVRDevice(previousVR);
    for (Object* o : std::initializer_list<Object*>{eye, eyeDestination, plain, destination, material, blit})
        Object::DestroyObject(o);
}

namespace
{
    // Exit code 0 when the engine's shutdown pass forgot the kept blit and cube-map filter materials.
    [[noreturn]] void KeepFilterMaterialsThenShutDown()
    {
        ObjectModelTests::EnsureObjectModelStarted();
        // Both shaders must exist before the getters below can make materials from them. The
        // pointers are dropped because the process ends here.
        MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
        MakeBuiltinShader(kBuiltinShaderCubeCopy).CreateShader();
        // Exit code 2 tells a failed set-up from code 1, where the materials were still remembered
        // after shutdown. Without these checks an ID that was never kept would read 0 at the end
        // and look like success.
        if (ImageFilters::GetBlitMaterial(kBlitMaterialCopy) == nullptr || GetCubemapFilterMaterial(1) == nullptr ||
            ImageFilters::GetKeptBlitMaterialID(kBlitMaterialCopy) == 0 || GetKeptCubemapFilterMaterialID(1) == 0)
            std::_Exit(2);
        RunAllCleanups();
        // Compares kept IDs only and follows no material pointer after the cleanup. _Exit skips
        // static destructors and exit handlers, so nothing can run after it on the torn-down
        // engine.
        std::_Exit(ImageFilters::GetKeptBlitMaterialID(kBlitMaterialCopy) == 0 && GetKeptCubemapFilterMaterialID(1) == 0
                ? 0
                : 1);
    }
}

TEST(ImageFiltersDeathTest, EngineShutdownForgetsTheKeptBlitAndCubeMapMaterials)
{
    // In this style the child starts the test binary anew and runs this test alone, so it does not
    // inherit engine state that other tests built up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(KeepFilterMaterialsThenShutDown(), ::testing::ExitedWithCode(0), "");
}

namespace
{
    struct ChainFilterCall
    {
        RenderTexture* source;
        RenderTexture* destination;
    };
    // A filter is a plain function pointer, so its calls are gathered in a global; each case
    // clears it before rendering.
    std::vector<ChainFilterCall> s_ChainFilterCalls;
    void RecordChainFilter(Object*, RenderTexture* source, RenderTexture* destination)
    {
        s_ChainFilterCalls.push_back(ChainFilterCall{source, destination});
    }

    // Makes a square texture that the caller must destroy. Unlike MakeBlitTarget, it calls Reset
    // before waking the object.
    RenderTexture* MakeChainTexture(int size)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->AwakeFromLoad(4);
        texture->SetWidth(size);
        texture->SetHeight(size);
        return texture;
    }
}

// Without a graphics device no target can be created: the chain's temporaries still go back to the
// pool, and the destination is still the last filter's target.
TEST(ImageFiltersTest, TemporariesThatCannotBeCreatedGoBackToThePoolAndTheDestinationStays)
{
    ObjectModelTests::EnsureObjectModelStarted();
    GfxDevice* previous = InstalledGfxDevice();
    SetGfxDevice(nullptr);
    RenderTexture* source = MakeChainTexture(16);
    RenderTexture* destination = MakeChainTexture(32);
    RenderBufferManager& pool = GetRenderBufferManager();
    // The pool is shared by the whole process, so the test compares with this count and does not
    // expect zero.
    const size_t inUse = pool.GetInUseCount();

    struct Case
    {
        size_t filterCount;
        RenderTexture* destination;
        // Two filters give four entries. The two nulls in the middle are one temporary that could
        // not be created, seen as the first filter's target and then as the second one's source.
        std::vector<RenderTexture*> targets;  // each filter's (source, destination)
    };
    // Two filters into another texture; one filter into its own source, through a temporary made like it.
    const Case cases[] = {{2, destination, {source, nullptr, nullptr, destination}}, {1, source, {source, nullptr}}};
    for (const Case& c : cases)
    {
        s_ChainFilterCalls.clear();
        dynamic_array<ImageFilter> filters(kMemTempAlloc);
        for (size_t i = 0; i < c.filterCount; ++i)
            filters.push_back(MakeFilter(nullptr, &RecordChainFilter, kImageFilterNormal));
        ImageFilters::DoRender(source, c.destination, filters);
        EXPECT_EQ(inUse, pool.GetInUseCount()) << "every temporary is returned";
        // Flattens the calls into pairs, so one comparison covers their number, their order and
        // both ends of each.
        std::vector<RenderTexture*> targets;
        for (const ChainFilterCall& call : s_ChainFilterCalls)
        {
            targets.push_back(call.source);
            targets.push_back(call.destination);
        }
        EXPECT_EQ(c.targets, targets) << c.filterCount << " filters";
    }

    Object::DestroyObject(destination);
    Object::DestroyObject(source);
    SetGfxDevice(previous);
}
