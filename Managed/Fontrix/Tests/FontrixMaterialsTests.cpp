// Material bookkeeping over the real engine: scale ratios and glyph padding of distance-field and
// bitmap materials, stencil copies shared by base and stencil id, stencil ids from the masks above a
// text, fallback copies released at the next pre-render, and the registry of assets by name hash.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixFontAsset.h"
#include "Managed/Fontrix/FontrixMaterialReference.h"
#include "Managed/Fontrix/FontrixMaterials.h"
#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiMasking.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Transform/RectTransform.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

using namespace UiEventTests;
using Fontrix::FNX_MaterialManager;
using Fontrix::FNX_ShaderUtilities;

namespace
{
    using ManagedMaterial = LudexEngine::Material;

    // Managed calls take System::String, so property names, keywords and object names written as C
    // literals pass through here. A new managed string is made on each call.
    ostrel::Ref<System::String> Str(const char* s)
    {
        return ostrel::NewString(s);
    }

    // Runs on top of the UI event fixture, which supplies the scene objects, the log and the
    // managed runtime. It adds three shaders that differ in the properties they declare, because
    // the code under test decides by property and keyword, not by shader name.
    class FontrixMaterialsTest : public UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            // The base fixture can skip the test. Returning here leaves the shader pointers null,
            // which is what TearDown checks before it undoes anything.
            if (IsSkipped())
                return;
            // Both device pointers are set to the test device before the first shader is created,
            // and both are put back to null in TearDown.
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            // The UI shader declares the main texture, stencil and clip properties; the distance-field
            // one adds the package's effect properties.
            ShaderFixtureWriter field = MakeBuiltinShader(kBuiltinShaderUIDefault);
            // Every effect property defaults to 0, so a test sets just the values it cares about
            // and the rest add nothing to the padding or the ratios.
            for (const char* name : {"_GradientScale", "_FaceDilation", "_OutlineWidth", "_OutlineBlur",
                     "_RegularWeight", "_BoldWeight", "_GlowShift", "_GlowOuterExtent", "_UnderlayShiftX",
                     "_UnderlayShiftY", "_UnderlayGrow", "_UnderlayBlur", "_AtlasWidth", "_AtlasHeight",
                     "_RatioFaceOutline", "_RatioGlow", "_RatioUnderlay"})
                field.FloatProperty(name, 0.0f);
            m_FieldShader = WithKeywords(field).CreateShader();
            ShaderFixtureWriter bitmap = MakeBuiltinShader(kBuiltinShaderUIDefault);
            // No gradient scale and no package keywords here: this is the shader that sends
            // GetPadding down its bitmap path.
            bitmap.FloatProperty("_BitmapPadding", 0.0f);
            m_BitmapShader = bitmap.CreateShader();
            ShaderFixtureWriter ui = MakeBuiltinShader(kBuiltinShaderUIDefault);
            ui.ColorProperty("_ClipRect", -32767, -32767, 32767, 32767);
            // Has the clip rectangle and the keywords but neither a gradient scale nor a bitmap
            // padding. It therefore serves the masking test and also the padding case where
            // nothing can be read.
            m_UiShader = WithKeywords(ui).CreateShader();
        }
        void TearDown() override
        {
            // Null means SetUp stopped early, so there are no shaders to destroy and no device of
            // ours to remove.
            if (m_FieldShader != nullptr)
            {
                // Textures and shaders go while the test device is still installed; clearing the
                // device first would leave their destruction without it.
                for (Texture2D* texture : m_Textures)
                    Object::DestroyObject(texture);
                for (Shader* shader : {m_FieldShader, m_BitmapShader, m_UiShader})
                    Object::DestroyObject(shader);
                // m_Device is a member of the fixture, so the global pointers must let go of it
                // before the fixture itself is destroyed.
                SetGfxDevice(nullptr);
                SetRealGfxDevice(nullptr);
            }
            UiEventTest::TearDown();
        }

        // A variant that declares the package's keywords.
        static ShaderFixtureWriter& WithKeywords(ShaderFixtureWriter& writer)
        {
            // Adds one more program to the first pass of the first sub-shader, with an empty body
            // since these tests look at material state and not at pixels. The same writer is
            // returned so that CreateShader can be chained.
            writer.Variant(writer.GetParsedForm().m_SubShaders[0].m_Passes[0], "void main() {}\n",
                {"FNX_GLOW", "FNX_UNDERLAY", "FNX_RATIOS_OFF", "FNX_MASK_SOFT", "FNX_OUTLINE"});
            return writer;
        }
        // Creates the native material and hands back its managed wrapper, the type the Fontrix
        // calls take. Each call gives a separate material, so values and keywords set on one do
        // not reach another.
        static ManagedMaterial* MaterialOf(Shader* shader, const char* name = "Face")
        {
            ::Material* native = ::Material::CreateMaterial(shader, 0);
            native->SetName(name);
            return reinterpret_cast<ManagedMaterial*>(Scripting::GetManagedWrapper(native));
        }
        static void Set(ManagedMaterial* material, std::initializer_list<std::pair<const char*, float>> values)
        {
            for (const auto& [name, value] : values)
                material->SetFloat(Str(name), value);
        }
        // Builds a small native texture and returns its managed wrapper. The native pointer is
        // kept in m_Textures because TearDown destroys the textures from that list.
        LudexEngine::Texture* TextureOf(int width, int height)
        {
            auto* texture = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            texture->InitTexture(width, height, kTexFormatRGBA32, 0);
            m_Textures.push_back(texture);
            return reinterpret_cast<LudexEngine::Texture*>(Scripting::GetManagedWrapper(texture));
        }
        GameObject* Rect(const char* name, GameObject* parent)
        {
            GameObject& go = CreateGameObject(name, "RectTransform", nullptr);
            // The id goes into the base fixture's object list, so objects made here are tracked
            // with those of the other UI tests.
            m_Objects.push_back(go.GetInstanceID());
            // The false argument keeps the local transform values instead of the world position. A
            // null parent leaves the object at the top of the scene.
            if (parent != nullptr)
                go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
            return &go;
        }
        // A mask whose graphic is a raw image.
        void MaskOn(GameObject* go)
        {
            // The renderer comes first and the graphic before the mask, as the mask works through
            // the graphic on the same object. That graphic is also the MaskableGraphic the stencil
            // id test fetches later.
            AddComponent(*go, TypeOf<UI::CanvasRenderer>());
            Add<System::Object>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "RawImage");
            Add<System::Object>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "Mask");
        }
        // A destroyed engine object still has a managed wrapper, so the pointer stays non-null.
        // The engine's own equality operator reports such a wrapper as equal to null, which a
        // plain pointer comparison would miss.
        static bool Alive(LudexEngine::Object* object) { return !LudexEngine::Object::op_Equality(object, nullptr); }

        ShaderTestDevice m_Device;
        Shader* m_FieldShader = nullptr;
        Shader* m_BitmapShader = nullptr;
        Shader* m_UiShader = nullptr;
        // Native textures made by TextureOf, owned by the fixture until TearDown.
        std::vector<Texture2D*> m_Textures;
    };
}

// Each row sets up a fresh material and compares the padding and the face ratio with values worked
// out by hand. Later blocks cover the other two ratios and the materials without a gradient scale.
TEST_F(FontrixMaterialsTest, PaddingFollowsTheEffectsTheirKeywordsAndTheScaleRatios)
{
    struct Case
    {
        // Printed with a failed expectation to tell which row it came from.
        const char* name;
        std::initializer_list<std::pair<const char*, float>> values;
        // Keywords enabled after the values are set. Glow and underlay count towards the padding
        // only with theirs: the glow row gives 5.25 with the keyword and 1.25 without.
        std::vector<const char*> keywords;
        // Passed on as the extra padding flag. At scale 5 it lifts the result from 1.25 to 5 +
        // 1.25 = 6.25.
        bool extra;
        // Effect extent times gradient scale plus a margin of 1.25. For face and outline the
        // extents sum to 0.1 + 0.2 + 0.1 = 0.4, the ratio 0.8 makes that 0.32, and 0.32 * 5 + 1.25
        // = 2.85.
        float padding;
        // Expected _RatioFaceOutline. A bold weight of 8 gives t = 2 and so 4 / (5 * 2) = 0.4;
        // with the ratios turned off the value is 1, and a dilation of 0.1 counts in full as 0.1 *
        // 5 = 0.5.
        float ratioA;
    };
    // Gradient scale 5: the range is 4, so with weights and dilation 0 every ratio is 4 / (5 t).
    const Case cases[] = {
        {"no effects", {{"_GradientScale", 5}}, {}, false, 1.25f, 0.8f},
        {"extra padding reaches the gradient scale", {{"_GradientScale", 5}}, {}, true, 6.25f, 0.8f},
        {"face and outline",
            {{"_GradientScale", 5}, {"_FaceDilation", 0.1f}, {"_OutlineWidth", 0.2f}, {"_OutlineBlur", 0.1f}}, {},
            false, 0.32f * 5 + 1.25f, 0.8f},
        {"weights widen the range t", {{"_GradientScale", 5}, {"_BoldWeight", 8}}, {}, false, 1.25f, 0.4f},
        {"glow with its keyword", {{"_GradientScale", 5}, {"_GlowShift", 0.5f}, {"_GlowOuterExtent", 0.5f}},
            {"FNX_GLOW"}, false, 0.8f * 5 + 1.25f, 0.8f},
        {"glow without its keyword", {{"_GradientScale", 5}, {"_GlowShift", 0.5f}, {"_GlowOuterExtent", 0.5f}}, {},
            false, 1.25f, 0.8f},
        // Offset x 0.625 after ratio C (0.8) is 0.5: the right side only.
        {"underlay to the right", {{"_GradientScale", 5}, {"_UnderlayShiftX", 0.625f}}, {"FNX_UNDERLAY"}, false,
            0.5f * 5 + 1.25f, 0.8f},
        {"underlay without its keyword", {{"_GradientScale", 5}, {"_UnderlayShiftX", 0.625f}}, {}, false, 1.25f, 0.8f},
        {"ratios off", {{"_GradientScale", 5}, {"_FaceDilation", 0.1f}}, {"FNX_RATIOS_OFF"}, false, 0.5f + 1.25f, 1.0f},
        // A zero scale would divide by zero: the ratios stay finite and the padding is the margin.
        {"zero gradient scale", {{"_GradientScale", 0}, {"_FaceDilation", 0.1f}}, {}, false, 1.25f, 1.0f},
    };
    for (const Case& c : cases)
    {
        // A new material per row, so that keywords enabled for one row cannot add padding to the
        // next.
        ManagedMaterial* material = MaterialOf(m_FieldShader);
        Set(material, c.values);
        for (const char* keyword : c.keywords)
            material->EnableKeyword(Str(keyword));
        // GetPadding must run before the ratios are read: it refreshes them on the material as
        // part of its work, and nothing else in this loop does.
        EXPECT_NEAR(c.padding, FNX_ShaderUtilities::GetPadding(material, c.extra), 1e-5f) << c.name;
        EXPECT_NEAR(c.ratioA, material->GetFloat(Str("_RatioFaceOutline")), 1e-6f) << c.name;
        EXPECT_TRUE(std::isfinite(material->GetFloat(Str("_RatioGlow")))) << c.name;
    }

    // Glow and underlay ratios shrink with their own extents.
    ManagedMaterial* material = MaterialOf(m_FieldShader);
    // For the glow t is 1 + 1 = 2, giving 4 / 10 = 0.4. For the underlay the shift counts by its
    // size, so t is 2 + 1 = 3, giving 4 / 15. No keyword is needed for the ratios themselves.
    Set(material,
        {{"_GradientScale", 5}, {"_GlowShift", 1}, {"_GlowOuterExtent", 1}, {"_UnderlayShiftY", -2},
            {"_UnderlayGrow", 1}});
    FNX_ShaderUtilities::UpdateShaderRatios(material);
    EXPECT_NEAR(0.4f, material->GetFloat(Str("_RatioGlow")), 1e-6f);
    EXPECT_NEAR(4.0f / 15, material->GetFloat(Str("_RatioUnderlay")), 1e-6f);

    // Bitmap materials: the padding property truncated, plus 4 with extra padding.
    ManagedMaterial* bitmap = MaterialOf(m_BitmapShader);
    Set(bitmap, {{"_BitmapPadding", 3.7f}});
    EXPECT_EQ(3.0f, FNX_ShaderUtilities::GetPadding(bitmap, false));
    EXPECT_EQ(7.0f, FNX_ShaderUtilities::GetPadding(bitmap, true));
    // This shader has no bitmap padding property, so the base is 0 and just the extra 4 remains. A
    // null material gives 0 even with extra padding asked for.
    EXPECT_EQ(4.0f, FNX_ShaderUtilities::GetPadding(MaterialOf(m_UiShader), true));
    EXPECT_EQ(0.0f, FNX_ShaderUtilities::GetPadding(nullptr, true));
    // Nothing was read that the materials lack.
    EXPECT_TRUE(m_Log.Messages().empty()) << m_Log.Messages().front();
}

// Walks the three states in turn: no material, the property without a keyword, then both together.
TEST_F(FontrixMaterialsTest, MaskingNeedsTheClipPropertyAndAMaskingKeyword)
{
    EXPECT_FALSE(FNX_ShaderUtilities::IsMaskingEnabled(nullptr));
    ManagedMaterial* ui = MaterialOf(m_UiShader);
    EXPECT_FALSE(FNX_ShaderUtilities::IsMaskingEnabled(ui));
    ui->EnableKeyword(Str("FNX_MASK_SOFT"));
    EXPECT_TRUE(FNX_ShaderUtilities::IsMaskingEnabled(ui));
    // Without the clip rectangle the keyword alone does not count.
    auto* bare = ostrel::New<ManagedMaterial>(Str(""));
    EXPECT_FALSE(FNX_ShaderUtilities::IsMaskingEnabled(bare));
}

// Follows the count of one stencil copy from creation to its last release, then the inputs that
// are ignored, passed through or refused.
TEST_F(FontrixMaterialsTest, StencilCopiesAreSharedByBaseAndIdAndDestroyedOnTheLastRelease)
{
    ManagedMaterial* base = MaterialOf(m_FieldShader);
    // Enabled before the copy is made, so that the keyword count checked further down shows the
    // copy carries the base's keywords.
    base->EnableKeyword(Str("FNX_OUTLINE"));
    ManagedMaterial* first = FNX_MaterialManager::GetStencilMaterial(base, 3);
    ManagedMaterial* second = FNX_MaterialManager::GetStencilMaterial(base, 3);
    // Same base but another id, so it needs a copy of its own: the id is written into the material
    // and one copy cannot hold both.
    ManagedMaterial* other = FNX_MaterialManager::GetStencilMaterial(base, 1);
    ASSERT_NE(base, first);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    EXPECT_EQ(3.0f, first->GetFloat(Str("_Stencil")));
    EXPECT_EQ(4.0f, first->GetFloat(Str("_StencilComp")));
    EXPECT_EQ(LudexEngine::HideFlags::HideAndDontSave, first->get_hideFlags());
    // Stops the test if the keyword was lost or another one was added on the way to the copy.
    ASSERT_EQ(1, first->get_shaderKeywords()->Length());

    // Two holders: the first release only counts down.
    FNX_MaterialManager::ReleaseStencilMaterial(first);
    EXPECT_TRUE(Alive(first));
    FNX_MaterialManager::ReleaseStencilMaterial(first);
    EXPECT_FALSE(Alive(first));
    FNX_MaterialManager::ReleaseStencilMaterial(other);
    EXPECT_FALSE(Alive(other));
    // A material the manager does not hold, and none, change nothing.
    FNX_MaterialManager::ReleaseStencilMaterial(base);
    FNX_MaterialManager::ReleaseStencilMaterial(nullptr);
    EXPECT_TRUE(Alive(base));

    // A shader without a stencil property keeps its material, with a warning.
    auto* bare = ostrel::New<ManagedMaterial>(Str(""));
    // Taken before the call so that the check is for exactly one new message, whatever was logged
    // earlier.
    const size_t logged = m_Log.Messages().size();
    EXPECT_EQ(bare, FNX_MaterialManager::GetStencilMaterial(bare, 1));
    ASSERT_EQ(logged + 1, m_Log.Messages().size());
    EXPECT_NE(std::string::npos, m_Log.Messages().back().find("\"_Stencil\"")) << m_Log.Messages().back();
    // Asking for a copy of nothing throws, unlike releasing nothing, which is silently accepted
    // above.
    EXPECT_THROW(FNX_MaterialManager::GetStencilMaterial(nullptr, 1), ostrel::ManagedException);
}

// Builds a chain of nested masks and reads the id at several depths. With n enabled masks above
// the text the id has the lowest n bits set, so 2 masks give 3.
TEST_F(FontrixMaterialsTest, StencilIdsCountTheEnabledMasksBelowTheRootCanvas)
{
    GameObject* canvas = Rect("Canvas", nullptr);
    AddComponent(*canvas, TypeOf<UI::Canvas>());
    EXPECT_EQ(0, FNX_MaterialManager::GetStencilID(Managed(canvas)));

    GameObject* parent = canvas;
    std::vector<GameObject*> levels;
    // Nine levels, one more than an 8-bit stencil value has bits for, so that the upper limit is
    // reached.
    for (int i = 0; i < 9; ++i)
    {
        parent = Rect("Level", parent);
        MaskOn(parent);
        levels.push_back(parent);
    }
    // Sits below levels 0 and 1 and so sees two masks. The object below all nine gets 255, not
    // 511: the id stops at eight bits.
    GameObject* two = Rect("Two", levels[1]);
    GameObject* nine = Rect("Nine", levels[8]);
    EXPECT_EQ(3, FNX_MaterialManager::GetStencilID(Managed(two)));
    EXPECT_EQ(255, FNX_MaterialManager::GetStencilID(Managed(nine)));
    // A mask on the text's own object does not count; a disabled one above does not either.
    EXPECT_EQ(1, FNX_MaterialManager::GetStencilID(Managed(levels[1])));
    LudexEngine::UI::PooledList<LudexEngine::UI::Mask*> masks;
    Managed(levels[0])->GetComponents<LudexEngine::UI::Mask>(masks.list);
    // Guards the index below; MaskOn puts a single mask on each level.
    ASSERT_EQ(1, masks.list->get_Count());
    // From here on the outermost mask is off, which also changes the numbers for every deeper
    // level: the object under levels 0 and 1 drops from 3 to 1.
    masks.list->get_Item(0)->set_enabled(false);
    EXPECT_EQ(1, FNX_MaterialManager::GetStencilID(Managed(two)));

    // The material for rendering runs the object's material modifiers (here its graphic and its mask).
    auto* graphic = Managed(levels[2])->GetComponent<LudexEngine::UI::MaskableGraphic>();
    ASSERT_NE(nullptr, graphic);
    ManagedMaterial* base = MaterialOf(m_UiShader);
    ManagedMaterial* drawn = FNX_MaterialManager::GetMaterialForRendering(graphic, base);
    EXPECT_NE(base, drawn);
    // The first mask is off: this mask writes the second bit over the one above it.
    EXPECT_EQ(3.0f, drawn->GetFloat(Str("_Stencil")));
    EXPECT_EQ(nullptr, FNX_MaterialManager::GetMaterialForRendering(graphic, nullptr));
    // Clears the stencil materials the UI module holds after the rendering call; the material in
    // drawn is not used past this point.
    LudexEngine::UI::StencilMaterial::ClearAll();

    // A nested canvas that overrides sorting is the root for the texts below it.
    GameObject* nested = Rect("Nested", levels[8]);
    // Eight enabled masks still lie above this object. The id of 0 below it therefore shows that
    // the search ends at this canvas and does not go on to the outer one.
    auto* nestedCanvas = static_cast<UI::Canvas*>(AddComponent(*nested, TypeOf<UI::Canvas>()));
    nestedCanvas->SetOverrideSorting(true);
    GameObject* below = Rect("Below", nested);
    EXPECT_EQ(0, FNX_MaterialManager::GetStencilID(Managed(below)));
    EXPECT_EQ(
        reinterpret_cast<LudexEngine::Transform*>(Scripting::GetManagedWrapper(nested->QueryComponent<Transform>())),
        FNX_MaterialManager::FindRootSortOverrideCanvas(Managed(below)->get_transform()));
}

// The source gives the look and the target gives the atlas, so the two are set to different values
// and each result can be traced to one of them. The second half follows the reference counts
// through both cleanup events.
TEST_F(FontrixMaterialsTest, FallbackCopiesTakeTheTargetsAtlasAndGoAtTheNextPreRender)
{
    ManagedMaterial* source = MaterialOf(m_FieldShader, "Main");
    Set(source, {{"_GradientScale", 5}, {"_OutlineWidth", 0.25f}, {"_RegularWeight", 0.5f}});
    ManagedMaterial* target = MaterialOf(m_FieldShader, "Other");
    Set(target, {{"_GradientScale", 7}, {"_AtlasWidth", 512}, {"_AtlasHeight", 256}, {"_BoldWeight", 0.75f}});
    LudexEngine::Texture* atlas = TextureOf(8, 8);
    target->SetTexture(Str("_MainTex"), atlas);

    ManagedMaterial* fallback = FNX_MaterialManager::GetFallbackMaterial(source, target);
    ASSERT_NE(nullptr, fallback);
    // The same pair yields the same copy; a second one would split texts that could share a
    // material.
    EXPECT_EQ(fallback, FNX_MaterialManager::GetFallbackMaterial(source, target));
    EXPECT_EQ(atlas, fallback->GetTexture(Str("_MainTex")));
    EXPECT_EQ(0.25f, fallback->GetFloat(Str("_OutlineWidth")));  // the source's look
    // All five come from the target. The regular weight is the telling one: the source has 0.5,
    // the target leaves the default 0, and the copy must end up with 0.
    for (const auto& [name, value] : {std::pair<const char*, float>{"_GradientScale", 7}, {"_AtlasWidth", 512},
             {"_AtlasHeight", 256}, {"_RegularWeight", 0}, {"_BoldWeight", 0.75f}})
        EXPECT_EQ(value, fallback->GetFloat(Str(name))) << name;
    EXPECT_EQ(LudexEngine::HideFlags::HideAndDontSave, fallback->get_hideFlags());

    // A bitmap target is copied as it is.
    ManagedMaterial* plain = MaterialOf(m_UiShader, "Plain");
    // Needs a texture of its own, as a target without one is refused at the end of this test.
    plain->SetTexture(Str("_MainTex"), TextureOf(4, 4));
    ManagedMaterial* plainCopy = FNX_MaterialManager::GetFallbackMaterial(source, plain);
    EXPECT_NE(plain, plainCopy);
    EXPECT_NE(fallback, plainCopy);
    EXPECT_FALSE(plainCopy->HasProperty(Str("_GradientScale")));

    // Counted by their users; the last removal destroys nothing until the next pre-render.
    FNX_MaterialManager::AddFallbackMaterialReference(fallback);
    FNX_MaterialManager::AddFallbackMaterialReference(plainCopy);
    FNX_MaterialManager::RemoveFallbackMaterialReference(fallback);
    // The count is already 0 here. The cleanup must cope with the same copy waiting twice and
    // destroy it once.
    FNX_MaterialManager::RemoveFallbackMaterialReference(fallback);  // queued twice
    FNX_MaterialManager::RemoveFallbackMaterialReference(plainCopy);
    // The count returns to 1 while the copy is still queued, so the cleanup has to look at the
    // count again and not just destroy whatever is in the queue.
    FNX_MaterialManager::AddFallbackMaterialReference(plainCopy);  // used again before the cleanup
    EXPECT_TRUE(Alive(fallback));
    // Raises the pre-render event by hand, without a camera, to run the deferred cleanup.
    LudexEngine::Camera::FireOnPreRender(nullptr);
    EXPECT_FALSE(Alive(fallback));
    EXPECT_TRUE(Alive(plainCopy));
    // The destroyed copy must also be gone from the lookup, or this call would hand back a dead
    // material.
    ManagedMaterial* again = FNX_MaterialManager::GetFallbackMaterial(source, target);
    EXPECT_TRUE(Alive(again));
    EXPECT_NE(plainCopy, again);

    // The canvas event cleans up too; nothing is left dirty after it.
    FNX_MaterialManager::RemoveFallbackMaterialReference(plainCopy);
    LudexEngine::UIModule::Canvas::SendWillRenderCanvases();
    EXPECT_FALSE(Alive(plainCopy));
    EXPECT_FALSE(FNX_MaterialManager::m_fallbackListDirty);

    // Unknown or missing materials: reference calls do nothing, creation refuses.
    FNX_MaterialManager::AddFallbackMaterialReference(nullptr);
    FNX_MaterialManager::RemoveFallbackMaterialReference(nullptr);
    // The source is a live material but not a fallback copy, so there is no count to raise.
    FNX_MaterialManager::AddFallbackMaterialReference(source);
    EXPECT_THROW(FNX_MaterialManager::GetFallbackMaterial(source, nullptr), ostrel::ManagedException);
    // This target never had an atlas texture set, and creation throws just as it does for a null
    // target.
    EXPECT_THROW(FNX_MaterialManager::GetFallbackMaterial(source, MaterialOf(m_FieldShader)), ostrel::ManagedException);
    EXPECT_TRUE(m_Log.Messages().empty()) << m_Log.Messages().front();
}

// Registers fonts, sprites and gradients in turn and looks each one up again. Fonts and sprites
// bring their material into the registry with them, which is where two assets can collide.
TEST_F(FontrixMaterialsTest, TheRegistryFindsAssetsByNameHashAndRefusesASecondMaterialUnderOneHash)
{
    using Fontrix::FNX_MaterialReferenceManager;
    using Fontrix::FNX_TextUtilities;
    FNX_MaterialReferenceManager::s_Instance = nullptr;  // process-wide: start from an empty registry
    auto* font = ostrel::New<Fontrix::FNX_FontAsset>();
    font->set_name(Str("Registry Font"));
    // The hash codes are filled in by hand, since the asset is created bare here and the registry
    // files it under these fields.
    font->m_hashCode = FNX_TextUtilities::HashString(Str("Registry Font"));
    font->m_material = MaterialOf(m_FieldShader, "Registry Font Material");
    font->m_materialHashCode = FNX_TextUtilities::HashString(Str("Registry Font Material"));
    FNX_MaterialReferenceManager::AddFontAsset(font);
    FNX_MaterialReferenceManager::AddFontAsset(font);  // a repeat is ignored

    Fontrix::FNX_FontAsset* foundFont = nullptr;
    ManagedMaterial* foundMaterial = nullptr;
    EXPECT_TRUE(FNX_MaterialReferenceManager::TryGetFontAsset(font->m_hashCode, &foundFont));
    EXPECT_EQ(font, foundFont);
    EXPECT_TRUE(FNX_MaterialReferenceManager::TryGetMaterial(font->m_materialHashCode, &foundMaterial));
    EXPECT_EQ(font->m_material.Get(), foundMaterial);
    // A material's hash finds no font: the kinds are looked up separately. foundFont still points
    // to the font from the call above, so the null check after this proves the output was written.
    EXPECT_FALSE(FNX_MaterialReferenceManager::TryGetFontAsset(font->m_materialHashCode, &foundFont));
    EXPECT_EQ(nullptr, foundFont);  // cleared when missing

    // Another font asset whose material has the same name.
    auto* twin = ostrel::New<Fontrix::FNX_FontAsset>();
    // The twin has a font hash of its own, so it is not taken for a repeat. Only its material hash
    // clashes, and that alone makes the call throw.
    twin->m_hashCode = FNX_TextUtilities::HashString(Str("Registry Twin"));
    twin->m_material = MaterialOf(m_FieldShader);
    twin->m_materialHashCode = font->m_materialHashCode;
    EXPECT_THROW(FNX_MaterialReferenceManager::AddFontAsset(twin), ostrel::ManagedException);
    // Adding the material directly under the taken hash is refused as well, so the rule does not
    // depend on going through a font asset.
    EXPECT_THROW(FNX_MaterialReferenceManager::AddFontMaterial(font->m_materialHashCode, twin->m_material),
        ostrel::ManagedException);

    // A sprite asset without a hash takes the one it is registered under, with its material.
    auto* sprites = ostrel::New<Fontrix::FNX_SpriteAsset>();
    sprites->m_material = MaterialOf(m_UiShader, "Sprites");
    const int32_t spriteHash = FNX_TextUtilities::HashString(Str("Registry Sprites"));
    FNX_MaterialReferenceManager::AddSpriteAsset(spriteHash, sprites);
    // Repeating the registration with the same asset does not throw, although its material is
    // already filed under this hash.
    FNX_MaterialReferenceManager::AddSpriteAsset(spriteHash, sprites);
    EXPECT_EQ(spriteHash, sprites->m_hashCode);
    Fontrix::FNX_SpriteAsset* foundSprites = nullptr;
    EXPECT_TRUE(FNX_MaterialReferenceManager::TryGetSpriteAsset(spriteHash, &foundSprites));
    EXPECT_EQ(sprites, foundSprites);
    // The sprite material is filed under the asset's own hash, where a font has a separate
    // material hash. foundMaterial held the font's material until now, so a stale result would
    // fail the next check.
    EXPECT_TRUE(FNX_MaterialReferenceManager::TryGetMaterial(spriteHash, &foundMaterial));
    EXPECT_EQ(sprites->m_material.Get(), foundMaterial);

    // Gradients: the first under a hash stays.
    auto* gradient = ostrel::New<Fontrix::FNX_ColorGradient>();
    auto* later = ostrel::New<Fontrix::FNX_ColorGradient>();
    const int32_t gradientHash = FNX_TextUtilities::HashString(Str("Registry Gradient"));
    FNX_MaterialReferenceManager::AddColorGradientPreset(gradientHash, gradient);
    // Neither replaces the first gradient nor throws, unlike a second font material under one
    // hash.
    FNX_MaterialReferenceManager::AddColorGradientPreset(gradientHash, later);
    Fontrix::FNX_ColorGradient* foundGradient = nullptr;
    EXPECT_TRUE(FNX_MaterialReferenceManager::TryGetColorGradientPreset(gradientHash, &foundGradient));
    EXPECT_EQ(gradient, foundGradient);
    // The neighbouring hash was never registered, so the lookup must report a miss.
    EXPECT_FALSE(FNX_MaterialReferenceManager::TryGetColorGradientPreset(gradientHash + 1, &foundGradient));
}
