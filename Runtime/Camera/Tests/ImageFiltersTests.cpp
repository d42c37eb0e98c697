// The built-in blit materials: made once from their shader and kept, then destroyed by clearing;
// the order of a camera's image filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

TEST(ImageFiltersTest, ABlitMaterialIsMadeOnceAndClearingDestroysIt)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ImageFilters::ClearBlitMaterials();
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    Material* first = ImageFilters::GetBlitMaterial(kBlitMaterialCopy);
    ASSERT_NE(first, nullptr);
    const int32_t id = first->GetInstanceID();
    EXPECT_EQ(ImageFilters::GetBlitMaterial(kBlitMaterialCopy), first) << "kept, not made again";
    ImageFilters::ClearBlitMaterials();
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>::FromInstanceID(id)), nullptr);
    Object::DestroyObject(blit);
}

namespace
{
    void FilterA(Object*, RenderTexture*, RenderTexture*) {}
    void FilterB(Object*, RenderTexture*, RenderTexture*) {}

    ImageFilter MakeFilter(Object* filter, ImageFilterFunction render, int32_t kind, bool commandBuffers = false)
    {
        ImageFilter record;
        record.filter = filter;
        record.render = render;
        record.kind = kind;
        record.usesCommandBuffer = commandBuffers;
        return record;
    }

    std::vector<std::string> ListedNames(const dynamic_array<ImageFilter>& list)
    {
        std::vector<std::string> names;
        for (const ImageFilter& f : list)
        {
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
    GameObject& go = CreateGameObject("Cam", "Transform", "Camera", nullptr);
    Component* transform = go.GetComponentAtIndex(0);
    Component* camera = go.GetComponentAtIndex(1);
    Component* sky = AddComponent(go, TypeOf<Skybox>());
    Component* layer = AddComponent(go, TypeOf<GUILayer>());
    ASSERT_NE(nullptr, sky);
    ASSERT_NE(nullptr, layer);
    Object* loose = ObjectModelTests::NewTestObject<Material>();

    ImageFilters filters;
    EXPECT_FALSE(filters.HasImageFilters());
    // Registered out of component order; the after-scale kind sorts after the normal one.
    filters.AddImageFilter(MakeFilter(layer, &FilterA, kImageFilterNormal));
    filters.AddImageFilter(MakeFilter(transform, &FilterA, kImageFilterAfterScale));
    filters.AddImageFilter(MakeFilter(sky, &FilterA, kImageFilterNormal, true));
    filters.AddImageFilter(MakeFilter(camera, &FilterA, kImageFilterOpaque));
    // A filter that is not a component sorts first among its kind.
    filters.AddImageFilter(MakeFilter(loose, &FilterA, kImageFilterNormal));
    // Same component, another function: a record of its own, after the first (equal keys keep
    // their registration order).
    filters.AddImageFilter(MakeFilter(sky, &FilterB, kImageFilterNormal));
    EXPECT_EQ((std::vector<std::string>{"other.1", "Cam.1", "Cam.1b", "Cam.1", "Cam.2"}),
        ListedNames(filters.GetNormalFilters()));
    EXPECT_EQ(sky, filters.GetNormalFilters()[1].filter);
    EXPECT_EQ(layer, filters.GetNormalFilters()[3].filter);
    EXPECT_EQ((std::vector<std::string>{"Cam.0"}), ListedNames(filters.GetOpaqueFilters()));
    EXPECT_TRUE(filters.HasCommandBufferFilters());

    // Added again as opaque: it leaves the normal list, and its command-buffer count with it.
    filters.AddImageFilter(MakeFilter(sky, &FilterA, kImageFilterOpaque));
    EXPECT_FALSE(filters.HasCommandBufferFilters());
    EXPECT_EQ(4u, filters.GetNormalFilters().size());
    EXPECT_EQ((std::vector<std::string>{"Cam.0", "Cam.0"}), ListedNames(filters.GetOpaqueFilters()));
    EXPECT_EQ(camera, filters.GetOpaqueFilters()[0].filter);

    for (Object* f : std::initializer_list<Object*>{transform, camera, sky, layer, loose})
        for (ImageFilterFunction render : {&FilterA, &FilterB})
            filters.RemoveImageFilter(f, render);
    EXPECT_FALSE(filters.HasImageFilters());
    Object::DestroyObject(loose);
    DestroyObjectHighLevel(&go);
}

namespace
{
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
            RecordingGfxDevice::SetShaderPropertiesCopied(sheet);
            for (int i = sheet.GetVectorsBegin(); i < sheet.GetVectorsEnd(); ++i)
                vectors.push_back({sheet.GetNameCode(i), sheet.GetVectorAt(i)});
        }
        bool HasRandomWriteTargets() const override { return randomWrite; }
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
    material->SetTextureScaleAndOffset(Id("_Detail"), Vector2f(3, 3), Vector2f(0.5f, 0.5f));

    ShaderPassContext context;
    ImageFilters::BlitMaterial(context, nullptr, nullptr, 0, *material, 0, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(1u, device.CountOf("SetShaderPropertiesCopied"));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), device.Find(Id("_Detail_ST")));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), device.Find(Id("_CameraDepthTexture_ST")));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), device.Find(Id("_LastCameraDepthNormalsTexture_ST")));
    EXPECT_EQ(0u, device.CountOf("SetRenderTargets")) << "flag 1 not given";

    device.randomWrite = true;
    ImageFilters::BlitMaterial(context, nullptr, nullptr, 0, *material, 0, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_EQ(1u, device.CountOf("SetRenderTargets"));

    Object::DestroyObject(material);
    Object::DestroyObject(blit);
    SetGfxDevice(previous);
}
