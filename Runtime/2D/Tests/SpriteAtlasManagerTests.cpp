// Late binding of sprites to atlases by tag: lookups, waiting sprites bound when their atlas
// arrives, requests sent to the scripts once per frame, and destroyed atlases dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Testing/LogCapture.h"

namespace
{
    // Follows sprites from a failed lookup to a bound atlas, with the script side replaced by
    // recorders that write into the running test's record. A lookup that finds no atlas leaves the
    // sprite waiting and its tags queued, Update sends the queued tags to the scripts, and
    // Register binds the sprites that wait for the atlas's tag. The tests use managers of their
    // own, except the one about loaded sprites, which goes through the global manager. The script
    // callbacks and the has-work word are shared by all managers, so the fixture saves and
    // restores the callbacks.
    struct AtlasScriptRecord
    {
        std::vector<std::string> requested;
        std::vector<int32_t> registered;
        SpriteAtlasScriptCallbacks::Result requestResult = SpriteAtlasScriptCallbacks::kDelivered;
    };
    // The callbacks are plain functions with no context argument, so they reach the record through
    // this pointer. It is set from SetUp to TearDown, and the recorders dereference it without a
    // check.
    AtlasScriptRecord* s_AtlasScripts = nullptr;

    SpriteAtlasScriptCallbacks::Result RecordAtlasRequest(const core::string& tag, const char*)
    {
        s_AtlasScripts->requested.emplace_back(tag.c_str());
        // The test chooses the answer, which lets it play a script side with no listener or one
        // that throws.
        return s_AtlasScripts->requestResult;
    }
    SpriteAtlasScriptCallbacks::Result RecordAtlasRegistered(SpriteAtlas& atlas, const char*)
    {
        // Keeps the ID and not the pointer, so the record can still be compared after the atlas is
        // destroyed.
        s_AtlasScripts->registered.push_back(atlas.GetInstanceID());
        return SpriteAtlasScriptCallbacks::kDelivered;
    }

    // Counts the change notices a sprite sends to its user; the other overrides are empty because
    // these tests do not look at them.
    struct ChangeCounter : SpriteUser
    {
        int changes = 0;
        void OnSpriteDestroyed() override {}
        void OnSpriteChanged() override { ++changes; }
        void UpdateSpriteBinding(bool) override {}
    };

    class SpriteAtlasManagerTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // Taken before the recorders go in, as this is the only copy of the previous
            // callbacks.
            m_SavedCallbacks = GetSpriteAtlasScriptCallbacks();
            SpriteAtlasScriptCallbacks callbacks;
            callbacks.requestAtlas = &RecordAtlasRequest;
            callbacks.postRegisteredAtlas = &RecordAtlasRegistered;
            SetSpriteAtlasScriptCallbacks(callbacks);
            s_AtlasScripts = &m_Scripts;
            m_Page = Make<Texture2D>();
            m_Page->InitTexture(64, 64, kTexFormatRGBA32);
        }
        void TearDown() override
        {
            // Entries are null where a test has already destroyed the object through Destroy.
            for (Object* o : m_Objects)
                if (o)
                    Object::DestroyObject(o);
            SetSpriteAtlasScriptCallbacks(m_SavedCallbacks);
            s_AtlasScripts = nullptr;
            // The global manager outlives the fixture, so an atlas registered there would
            // otherwise still be listed under its tag in the next test.
            GetSpriteAtlasManager().Clear();
        }
        template<class T>
        T* Make()
        {
            T* o = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Objects.push_back(o);
            return o;
        }
        void Destroy(Object* o)
        {
            // The entry is cleared first, so TearDown does not destroy the same object a second
            // time.
            for (Object*& held : m_Objects)
                if (held == o)
                    held = nullptr;
            Object::DestroyObject(o);
        }
        Sprite* MakeSprite(const char* name, std::initializer_list<const char*> tags, int64_t key)
        {
            Sprite* sprite = Make<Sprite>();
            sprite->SetName(name);
            sprite->Initialize(Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 100.0f);
            dynamic_array<core::string> list(kMemTempAlloc);
            for (const char* tag : tags)
                list.push_back(core::string(tag));
            sprite->SetAtlasTags(list);
            // The GUID is the same for every sprite made here, so the key argument alone tells
            // sprites apart. Sprites packed into one atlas need different keys.
            sprite->SetRenderDataKey(LudexGUID(1, 2, 3, 4), key);
            return sprite;
        }
        // An atlas of the tag that packs the sprites, each at its own place on the page.
        SpriteAtlas* MakeAtlas(const char* tag, std::initializer_list<Sprite*> sprites)
        {
            SpriteAtlas* atlas = Make<SpriteAtlas>();
            atlas->SetTag(tag);
            // Rects start at 0, 8, 16 and so on in argument order, which lets a test tell from a
            // sprite's x whose data it received.
            float x = 0;
            for (Sprite* sprite : sprites)
            {
                SpriteAtlasData data;
                data.texture = m_Page;
                data.textureRect = Rectf(x, 8, 8, 8);
                data.downscaleMultiplier = 0.5f;
                data.settingsRaw = 1;
                atlas->AddPackedSprite(*sprite, data);
                x += 8;
            }
            return atlas;
        }

        // Destroyed with the fixture, which is after TearDown has restored the callbacks and
        // cleared the record pointer.
        SpriteAtlasManager m_Manager;
        AtlasScriptRecord m_Scripts;
        SpriteAtlasScriptCallbacks m_SavedCallbacks;
        Texture2D* m_Page = nullptr;
        std::vector<Object*> m_Objects;
    };
}

TEST_F(SpriteAtlasManagerTest, LookupTakesTheSmallestIDOfTheTagsAtlasesAndWarnsAboutSeveral)
{
    Sprite* sprite = MakeSprite("hero", {"ui"}, 7);
    SpriteAtlas* first = MakeAtlas("ui", {sprite});
    SpriteAtlas* second = MakeAtlas("ui", {sprite});
    m_Manager.Register(second);
    m_Manager.Register(first);
    // Registering the same atlas again adds no second ID, yet the scripts are told each time: two
    // IDs but three notices.
    m_Manager.Register(first);
    const dynamic_array<int32_t>* ids = m_Manager.GetAtlasIDs(core::string("ui"));
    ASSERT_NE(nullptr, ids);
    ASSERT_EQ(2u, ids->size());
    EXPECT_LT((*ids)[0], (*ids)[1]);
    EXPECT_EQ(3u, m_Scripts.registered.size());

    LogCapture log;
    SpriteAtlas* found = m_Manager.FindAtlasForSprite(sprite->GetInstanceID());
    // Nothing here fixes which atlas got the smaller instance ID, so the expected one is worked
    // out from the IDs, not from the order of creation or registration.
    EXPECT_EQ(first->GetInstanceID() < second->GetInstanceID() ? first : second, found);
    ASSERT_EQ(1u, log.Messages().size());
    // The text lists the tag once per matching atlas, each followed by a comma, so two atlases of
    // one tag give "ui,ui,".
    EXPECT_EQ("Sprite hero matches more than one atlases (ui,ui,). Default to first atlas.", log.Messages()[0]);
    EXPECT_EQ(LogType_Warning, log.Entries()[0].type);
}

TEST_F(SpriteAtlasManagerTest, ATagWithAnAtlasBindsWithoutRequestingTheOthers)
{
    // The tag without an atlas comes first on purpose: the lookup has to look at all tags before
    // it queues a request or a wait for any of them.
    Sprite* sprite = MakeSprite("coin", {"missing", "items"}, 1);
    SpriteAtlas* atlas = MakeAtlas("items", {sprite});
    m_Manager.Register(atlas);
    EXPECT_EQ(atlas, m_Manager.FindAtlasForSprite(sprite->GetInstanceID()));
    EXPECT_TRUE(m_Manager.GetPendingRequests().empty());
    EXPECT_FALSE(m_Manager.AreRequestsPending());
    EXPECT_EQ(nullptr, m_Manager.GetWaitingSprites(core::string("missing")));
}

// Reference walks over a bound sprite reach its atlas, then its page texture through the render data.
TEST_F(SpriteAtlasManagerTest, ABoundSpritesReferencesAreItsAtlasThenItsRenderDatas)
{
    Sprite* sprite = MakeSprite("coin", {"items"}, 1);
    ASSERT_EQ(nullptr, m_Manager.FindAtlasForSprite(sprite->GetInstanceID()));  // waits for its atlas
    SpriteAtlas* atlas = MakeAtlas("items", {sprite});
    m_Manager.Register(atlas);
    ASSERT_EQ(atlas->GetInstanceID(), sprite->GetSpriteAtlasID());
    struct Recorder : GenerateIDFunctor
    {
        std::vector<int32_t> seen;
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            // An ID of 0 is a null reference and is left out, so the list holds just the objects
            // that are really reached.
            if (id != 0)
                seen.push_back(id);
            return id;
        }
    } recorder;
    PPtrRemapTransfer remap(0, &recorder, false);
    sprite->VirtualTransfer(remap);
    // The order is part of the check: the atlas first, then the page texture.
    EXPECT_EQ((std::vector<int32_t>{atlas->GetInstanceID(), m_Page->GetInstanceID()}), recorder.seen);

    // A remap that writes back (a clone) moves the atlas reference too.
    struct Mover : GenerateIDFunctor
    {
        int32_t from = 0, to = 0;
        // Changes one ID and passes the others through, so the walk leaves the sprite's other
        // references as they were.
        int32_t GenerateInstanceID(int32_t id, uint32_t) override { return id == from ? to : id; }
    } mover;
    mover.from = atlas->GetInstanceID();
    // This atlas is never registered, so the new ID can come only from the remap and not from a
    // bind by the manager.
    mover.to = MakeAtlas("items", {})->GetInstanceID();
    PPtrRemapTransfer write(0, &mover, true);
    sprite->VirtualTransfer(write);
    EXPECT_EQ(mover.to, sprite->GetSpriteAtlasID());
}

TEST_F(SpriteAtlasManagerTest, WaitingSpritesOfATagAreRequestedOnceAndBoundTogether)
{
    Sprite* a = MakeSprite("a", {"level"}, 1);
    Sprite* b = MakeSprite("b", {"level"}, 2);
    Sprite* c = MakeSprite("c", {"level"}, 3);
    Sprite* gone = MakeSprite("gone", {"level"}, 4);
    ChangeCounter user;
    // Watches b alone, so the single change counted at the end is the notice from b's own bind.
    user.SetCurrentSprite(b);
    user.AttachToSprite();
    for (Sprite* s : {a, b, c, gone})
        EXPECT_EQ(nullptr, m_Manager.FindAtlasForSprite(s->GetInstanceID()));
    EXPECT_EQ(4u, m_Manager.GetWaitingSprites(core::string("level"))->size());
    // Destroyed while it still waits, so binding the tag later has to cope with an entry whose
    // sprite no longer exists.
    Destroy(gone);

    m_Manager.Update();
    // Four sprites wait for the tag, but it is requested once.
    EXPECT_EQ(std::vector<std::string>{"level"}, m_Scripts.requested);
    EXPECT_TRUE(m_Manager.GetPendingRequests().empty());
    // The sprites are still waiting, but a delivered request is not sent again.
    m_Manager.Update();
    EXPECT_EQ(1u, m_Scripts.requested.size());

    SpriteAtlas* atlas = MakeAtlas("level", {a, b, c});
    m_Manager.Register(atlas);
    EXPECT_EQ(nullptr, m_Manager.GetWaitingSprites(core::string("level")));
    float x = 0;
    for (Sprite* s : {a, b, c})
    {
        EXPECT_EQ(atlas->GetInstanceID(), s->GetSpriteAtlasID());
        EXPECT_EQ(m_Page, (Texture2D*)s->GetRenderData().texture);
        // a, b and c expect x at 0, 8 and 16, which shows that each got its own packed data and
        // not that of a neighbour.
        EXPECT_EQ(x, s->GetRenderData().textureRect.x);
        EXPECT_EQ(0.5f, s->GetRenderData().downscaleMultiplier);
        EXPECT_TRUE(s->GetRenderData().uvDirty);
        x += 8;
    }
    EXPECT_EQ(1, user.changes);
    EXPECT_EQ(std::vector<int32_t>{atlas->GetInstanceID()}, m_Scripts.registered);
    // The user is a local and b lives until TearDown, so it has to detach before it goes out of
    // scope.
    user.DetachFromSprite();
}

TEST_F(SpriteAtlasManagerTest, UndeliveredRequestsStayUntilAnotherTagIsQueued)
{
    struct Case
    {
        SpriteAtlasScriptCallbacks::Result result;
        bool warns;
    } cases[] = {{SpriteAtlasScriptCallbacks::kNoListener, true}, {SpriteAtlasScriptCallbacks::kThrew, false}};
    for (const Case& c : cases)
    {
        // A new manager per case starts with no pending tags, so the counts below belong to this
        // case alone.
        SpriteAtlasManager manager;
        m_Scripts.requested.clear();
        m_Scripts.requestResult = c.result;
        manager.QueueRequest(MakeSprite("s", {"b", "a"}, 1)->GetInstanceID());
        LogCapture log;
        manager.Update();
        // Sorted: "a" goes first and its failure stops the round.
        EXPECT_EQ(std::vector<std::string>{"a"}, m_Scripts.requested);
        ASSERT_EQ(c.warns ? 1u : 0u, log.Messages().size());
        if (c.warns)
        {
            EXPECT_EQ("SpriteAtlasManager.atlasRequested wasn't listened to while a requested.", log.Messages()[0]);
        }
        // Both tags stay pending: "b", which was never tried, and "a", whose request failed.
        EXPECT_EQ(2u, manager.GetPendingRequests().size());
        manager.Update();
        // Still one request in the record: the second update does not retry by itself.
        EXPECT_EQ(1u, m_Scripts.requested.size());

        m_Scripts.requestResult = SpriteAtlasScriptCallbacks::kDelivered;
        EXPECT_FALSE(*SpriteAtlasManager::GetHasWorkWord()) << "undelivered requests wait for another tag";
        // A new tag reopens the round, and the old tags are sent along with it.
        manager.QueueRequest(MakeSprite("t", {"c"}, 2)->GetInstanceID());
        EXPECT_TRUE(*SpriteAtlasManager::GetHasWorkWord());
        manager.Update();
        // The record was not cleared in between. The first "a" is the failed attempt, and "a",
        // "b", "c" are the second round in sorted order.
        EXPECT_EQ((std::vector<std::string>{"a", "a", "b", "c"}), m_Scripts.requested);
        EXPECT_TRUE(manager.GetPendingRequests().empty());
    }
}

TEST_F(SpriteAtlasManagerTest, DestroyedAtlasesAreSkippedThenPurged)
{
    Sprite* sprite = MakeSprite("s", {"fx"}, 1);
    SpriteAtlas* atlas = MakeAtlas("fx", {sprite});
    m_Manager.Register(atlas);
    Destroy(atlas);
    // Destroying the atlas does not tell the manager, so after this update the word is clear
    // although the dead ID is still listed.
    m_Manager.Update();
    EXPECT_FALSE(*SpriteAtlasManager::GetHasWorkWord());
    EXPECT_EQ(nullptr, m_Manager.FindAtlasForSprite(sprite->GetInstanceID()));
    EXPECT_TRUE(*SpriteAtlasManager::GetHasWorkWord()) << "a destroyed atlas found";
    // The lookup skips the dead atlas and raises the word but leaves the list alone; the next
    // Update removes the ID, and the tag's entry with it once no ID is left.
    EXPECT_NE(nullptr, m_Manager.GetAtlasIDs(core::string("fx")));
    m_Manager.Update();
    EXPECT_EQ(nullptr, m_Manager.GetAtlasIDs(core::string("fx")));

    m_Scripts.registered.clear();
    // A null atlas is ignored, and the scripts get no notice.
    m_Manager.Register(nullptr);
    EXPECT_TRUE(m_Scripts.registered.empty());
}

TEST_F(SpriteAtlasManagerTest, ALoadedSpriteAsksTheManagerUnlessScriptsMadeIt)
{
    Sprite* loaded = MakeSprite("loaded", {"late"}, 1);
    Sprite* scripted = MakeSprite("scripted", {"late"}, 2);
    SpriteAtlas* atlas = MakeAtlas("late", {loaded, scripted});
    // Registered before either sprite awakes, in the global manager, because a loading sprite asks
    // that one.
    GetSpriteAtlasManager().Register(atlas);
    // Both sprites are packed in the same atlas under the same tag, so the argument makes the
    // difference: with 4 the sprite stays unbound, with 0 it is looked up and bound at once.
    scripted->AwakeFromLoad(4);
    EXPECT_EQ(0, scripted->GetSpriteAtlasID());
    loaded->AwakeFromLoad(0);
    EXPECT_EQ(atlas->GetInstanceID(), loaded->GetSpriteAtlasID());
    EXPECT_EQ(m_Page, (Texture2D*)loaded->GetRenderData().texture);
}
