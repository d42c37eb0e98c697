// Images whose sprites wait for an atlas (sprites without a texture yet) and the atlas that binds them.
#include <gtest/gtest.h>

#include <initializer_list>

#include "Managed/LudexEngine.CoreModule/SpriteAtlas.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Scripting/Scripting.h"

namespace UiEventTests
{
    // Drives native sprites that have atlas tags but no texture into UI images, then registers an
    // atlas and checks which images are rebuilt. Setting such a sprite puts the image on the
    // static list Image::s_TrackedTexturelessImages, and PostRegisteredAtlas takes off the images
    // whose sprite the atlas binds and marks their vertices dirty. The helper objects here hook
    // that dirty callback, one to count calls and one to change the list in the middle of the
    // walk. The list, the atlasRegistered delegate and the s_Initialized flag are static, so each
    // test resets the last two on entry and at its end.
    struct AtlasDirtyCounter : System::Object
    {
        // Nothing here sets a start value; the exact counts in the tests rely on ostrel::New
        // returning zeroed objects.
        int32_t vertices;
        void Vertices() { ++vertices; }
    };

    // Disables its image when the image's vertices are marked dirty.
    struct AtlasDisabler : System::Object
    {
        // Must be set before the callback can fire, because Disable uses it unchecked.
        ostrel::Ref<LudexEngine::UI::Image> image;
        // Disabling an image also takes it off the waiting list, so this edits the list while the
        // registration is still working through it.
        void Disable() { image->set_enabled(false); }
    };
}

OSTREL_CLASS(UiEventTests::AtlasDirtyCounter, System::Object)
{
    OSTREL_FIELDS(vertices)
    OSTREL_METHODS(Vertices)
}

OSTREL_CLASS(UiEventTests::AtlasDisabler, System::Object)
{
    OSTREL_FIELDS(image)
    OSTREL_METHODS(Disable)
}

using namespace UiEventTests;
using AtlasManager = LudexEngine::U2D::SpriteAtlasManager;
using ManagedAtlas = LudexEngine::U2D::SpriteAtlas;
using NativeAtlas = ::SpriteAtlas;
using NativeSprite = ::Sprite;
using LudexEngine::UI::Image;

namespace
{
    class UiImageAtlasTest : public UiEventTest
    {
    protected:
        // An image under a canvas.
        Image* NewImage(const char* name, GameObject** object = nullptr)
        {
            // Made on the first call and then shared, so all images of a test are siblings under
            // one canvas.
            if (m_Canvas == nullptr)
            {
                m_Canvas = NewRect("Canvas", nullptr, 400.0f, 300.0f);
                AddComponent(*m_Canvas, TypeOf<UI::Canvas>());
            }
            GameObject* go = NewRect(name, m_Canvas, 50.0f, 50.0f);
            AddComponent(*go, TypeOf<UI::CanvasRenderer>());
            // Handed out for tests that destroy the whole object rather than just the image.
            if (object != nullptr)
                *object = go;
            return Add<Image>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "Image");
        }

        // A sprite whose texture comes from the atlas of the tag.
        static NativeSprite* WaitingSprite(const char* tag, uint32_t key)
        {
            auto* sprite = static_cast<NativeSprite*>(Object::Produce(TypeOf<NativeSprite>(), TypeOf<NativeSprite>(), 0,
                kMemBaseObject, kCreateObjectDefault));
            // 8 x 8 pixels with a centred pivot; no texture is passed, which is what makes an
            // image wait.
            sprite->Initialize(Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 100.0f);
            dynamic_array<core::string> tags(kMemTempAlloc);
            tags.push_back(core::string(tag));
            sprite->SetAtlasTags(tags);
            // Only the first part of the GUID varies, so sprites in one test need different keys,
            // such as 5 and 9, to stay distinct.
            sprite->SetRenderDataKey(LudexGUID(key, 6, 7, 8), 3);
            return sprite;
        }

        // An atlas of the tag that packs the sprite.
        static NativeAtlas* AtlasOf(const char* tag, NativeSprite* sprite)
        {
            auto* atlas = static_cast<NativeAtlas*>(
                Object::Produce(TypeOf<NativeAtlas>(), TypeOf<NativeAtlas>(), 0, kMemBaseObject, kCreateObjectDefault));
            atlas->SetTag(tag);
            SpriteAtlasData data;
            // The packed area has the sprite's own 8 x 8 size, moved to x 24..32.
            data.textureRect = Rectf(24, 0, 8, 8);
            atlas->AddPackedSprite(*sprite, data);
            return atlas;
        }

        GameObject* m_Canvas = nullptr;
    };
}

// Images whose sprites wait for their atlas are rebuilt when an atlas that binds the sprite registers;
// the others keep waiting.
TEST_F(UiImageAtlasTest, ARegisteredAtlasRebuildsTheImagesWaitingForItsSprites)
{
    // The test never subscribes a handler itself: with the delegate empty and the flag cleared,
    // the rebuild depends on the image code attaching its handler again.
    AtlasManager::atlasRegistered = nullptr;
    Image::s_Initialized = false;
    NativeSprite* gem = WaitingSprite("shop", 5);
    NativeSprite* coin = WaitingSprite("bank", 9);
    Image* gemImage = NewImage("Gem");
    Image* coinImage = NewImage("Coin");
    gemImage->SetSprite(reinterpret_cast<LudexEngine::Sprite*>(Scripting::GetManagedWrapper(gem)));
    coinImage->SetSprite(reinterpret_cast<LudexEngine::Sprite*>(Scripting::GetManagedWrapper(coin)));
    // The count covers the whole static list, so it also requires that no image was left waiting
    // beforehand.
    ASSERT_EQ(2, Image::s_TrackedTexturelessImages->get_Count());
    auto* gemCounter = ostrel::New<AtlasDirtyCounter>();
    auto* coinCounter = ostrel::New<AtlasDirtyCounter>();
    // Registered after SetSprite, which itself dirties the vertices; otherwise the count below
    // would not be the atlas's doing alone.
    gemImage->RegisterDirtyVerticesCallback(
        ostrel::NewDelegate<LudexEngine::UI::DirtyCallback, &AtlasDirtyCounter::Vertices>(gemCounter));
    coinImage->RegisterDirtyVerticesCallback(
        ostrel::NewDelegate<LudexEngine::UI::DirtyCallback, &AtlasDirtyCounter::Vertices>(coinCounter));

    NativeAtlas* atlas = AtlasOf("shop", gem);
    AtlasManager::PostRegisteredAtlas(reinterpret_cast<ManagedAtlas*>(Scripting::GetManagedWrapper(atlas)));
    // Checked with no canvas update in between, so the callback has to run inside
    // PostRegisteredAtlas.
    EXPECT_EQ(1, gemCounter->vertices);
    EXPECT_EQ(0, coinCounter->vertices);
    ASSERT_EQ(1, Image::s_TrackedTexturelessImages->get_Count());
    EXPECT_EQ(coinImage, Image::s_TrackedTexturelessImages->get_Item(0));

    AtlasManager::atlasRegistered = nullptr;
    Image::s_Initialized = false;
    // The test made these through Object::Produce, so it destroys them itself, the atlas before
    // the sprites.
    for (Object* o : std::initializer_list<Object*>{atlas, gem, coin})
        Object::DestroyObject(o);
}

// An image destroyed while it waited (it was given its sprite while disabled) drops out, and a redraw
// whose callback disables its own image leaves the walk over the other waiting images whole.
TEST_F(UiImageAtlasTest, WaitingImagesDestroyedOrDisabledByTheRedrawLeaveTheOthersRebuilt)
{
    AtlasManager::atlasRegistered = nullptr;
    Image::s_Initialized = false;
    NativeSprite* gem = WaitingSprite("shop", 5);
    auto* sprite = reinterpret_cast<LudexEngine::Sprite*>(Scripting::GetManagedWrapper(gem));
    GameObject* goneObject = nullptr;
    Image* first = NewImage("First");
    Image* gone = NewImage("Gone", &goneObject);
    Image* last = NewImage("Last");
    first->SetSprite(sprite);
    // Must come before SetSprite: disabling an image that already waits would take it off the
    // list, and the count below would be 2 instead of 3.
    gone->set_enabled(false);
    gone->SetSprite(sprite);
    last->SetSprite(sprite);
    ASSERT_EQ(3, Image::s_TrackedTexturelessImages->get_Count());
    // Destroyed after the count and before the atlas registers, so the walk meets an entry whose
    // object is gone.
    DestroyObjectHighLevel(goneObject);
    auto* counter = ostrel::New<AtlasDirtyCounter>();
    first->RegisterDirtyVerticesCallback(
        ostrel::NewDelegate<LudexEngine::UI::DirtyCallback, &AtlasDirtyCounter::Vertices>(counter));
    auto* disabler = ostrel::New<AtlasDisabler>();
    disabler->image = last;
    last->RegisterDirtyVerticesCallback(
        ostrel::NewDelegate<LudexEngine::UI::DirtyCallback, &AtlasDisabler::Disable>(disabler));

    NativeAtlas* atlas = AtlasOf("shop", gem);
    EXPECT_NO_THROW(
        AtlasManager::PostRegisteredAtlas(reinterpret_cast<ManagedAtlas*>(Scripting::GetManagedWrapper(atlas))));
    // Shows that the disabling callback really ran during the walk.
    EXPECT_FALSE(last->get_enabled());
    // Exactly one call: the first image was neither skipped nor rebuilt twice when the list
    // changed.
    EXPECT_EQ(1, counter->vertices);
    EXPECT_EQ(0, Image::s_TrackedTexturelessImages->get_Count());

    AtlasManager::atlasRegistered = nullptr;
    Image::s_Initialized = false;
    for (Object* o : std::initializer_list<Object*>{atlas, gem})
        Object::DestroyObject(o);
}
