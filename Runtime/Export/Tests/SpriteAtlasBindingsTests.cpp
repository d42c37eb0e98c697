// LudexEngine.U2D.SpriteAtlas and SpriteAtlasManager as scripts use them: a listener of the request
// event answers with an atlas that binds the waiting sprite; a throwing or missing listener is
// logged and the engine goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/Graphics/Sprite.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;
using ManagedAtlasManager = LudexEngine::U2D::SpriteAtlasManager;

namespace
{
    // NewDelegate takes its listener as a template argument, so the listeners are plain functions
    // that cannot capture the fixture and share these file-level variables with it instead. SetUp
    // points this one at the wrapper of m_Atlas and TearDown sets it back to null.
    LudexEngine::U2D::SpriteAtlas* s_AnswerAtlas = nullptr;
    // Calls in the order they arrive. The order matters as well as the count, because the listener
    // test compares the whole list.
    std::vector<std::string> s_AtlasEvents;

    // Answers synchronously, while the request event is still being raised, so the registration it
    // causes happens inside the same Update.
    void AnswerWithAtlas(System::String*, ManagedAtlasManager::AtlasCallback* action)
    {
        s_AtlasEvents.push_back("requested");
        action->Invoke(s_AnswerAtlas);
    }
    // Leaves without invoking the action, so no atlas gets registered for the request.
    void ThrowOnRequest(System::String*, ManagedAtlasManager::AtlasCallback*)
    {
        ostrel::ThrowNew("System", "InvalidOperationException", "no atlas here");
    }
    // Filled by NoteAction, which keeps the pointers without invoking them. The test that uses it
    // clears it at both ends, so no pointer to a managed action outlives that test.
    std::vector<ManagedAtlasManager::AtlasCallback*> s_HandedActions;
    void NoteAction(System::String*, ManagedAtlasManager::AtlasCallback* action)
    {
        s_HandedActions.push_back(action);
    }
    void NoteRegistered(LudexEngine::U2D::SpriteAtlas*)
    {
        s_AtlasEvents.push_back("registered");
    }
    void ThrowOnRegistered(LudexEngine::U2D::SpriteAtlas*)
    {
        ostrel::ThrowNew("System", "InvalidOperationException", "listener failed");
    }

    class SpriteAtlasBindingsTest : public BindingsTest
    {
    protected:
        // Prepares a sprite and an atlas that fit together through the tag "shop" and a packed
        // entry, but registers nothing. Each test decides how the atlas reaches the manager.
        void SetUp() override
        {
            BindingsTest::SetUp();
            s_AtlasEvents.clear();
            m_Sprite = Make<Sprite>();
            m_Sprite->SetName("gem");
            m_Sprite->Initialize(Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 100.0f);
            dynamic_array<core::string> tags(kMemTempAlloc);
            tags.push_back(core::string("shop"));
            m_Sprite->SetAtlasTags(tags);
            m_Sprite->SetRenderDataKey(LudexGUID(5, 6, 7, 8), 3);
            m_Atlas = Make<SpriteAtlas>();
            m_Atlas->SetTag("shop");
            SpriteAtlasData data;
            // The sprite's own rectangle starts at x 0 and the packed one at x 24, so a later read
            // of 24 can only come from the atlas's render data.
            data.textureRect = Rectf(24, 0, 8, 8);
            m_Atlas->AddPackedSprite(*m_Sprite, data);
            s_AnswerAtlas = Managed(m_Atlas);
        }
        // The events are static and would keep this test's listeners for the next one, so they are
        // emptied first. The manager is cleared before the objects are destroyed, so that it no
        // longer refers to them, and the base fixture goes last.
        void TearDown() override
        {
            ManagedAtlasManager::atlasRequested = nullptr;
            ManagedAtlasManager::atlasRegistered = nullptr;
            GetSpriteAtlasManager().Clear();
            for (Object* o : m_Objects)
                Object::DestroyObject(o);
            s_AnswerAtlas = nullptr;
            BindingsTest::TearDown();
        }
        // Every object made here is put in m_Objects and destroyed by TearDown. A test that
        // destroys one itself has to take it out of the list first.
        template<class T>
        T* Make()
        {
            T* o = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Objects.push_back(o);
            return o;
        }
        // The cast is unchecked: it relies on Wrap giving the managed counterpart of a
        // SpriteAtlas.
        static LudexEngine::U2D::SpriteAtlas* Managed(SpriteAtlas* atlas)
        {
            return reinterpret_cast<LudexEngine::U2D::SpriteAtlas*>(Wrap(atlas));
        }

        Sprite* m_Sprite = nullptr;
        SpriteAtlas* m_Atlas = nullptr;
        std::vector<Object*> m_Objects;
    };
}

TEST_F(SpriteAtlasBindingsTest, CanBindToAnswersForPackedSpritesOnly)
{
    // This sprite was never passed to AddPackedSprite, so the atlas has no entry for it. A null
    // sprite gets the same false and raises nothing.
    Sprite* other = Make<Sprite>();
    EXPECT_TRUE(s_AnswerAtlas->CanBindTo(reinterpret_cast<LudexEngine::Sprite*>(Wrap(m_Sprite))));
    EXPECT_FALSE(s_AnswerAtlas->CanBindTo(reinterpret_cast<LudexEngine::Sprite*>(Wrap(other))));
    EXPECT_FALSE(s_AnswerAtlas->CanBindTo(nullptr));
}

TEST_F(SpriteAtlasBindingsTest, ADestroyedAtlasIsNotRegistered)
{
    ManagedAtlasManager::add_atlasRegistered(
        ostrel::NewDelegate<ManagedAtlasManager::AtlasCallback, &NoteRegistered>());
    SpriteAtlas* doomed = Make<SpriteAtlas>();
    doomed->SetTag("shop");
    // The wrapper has to be taken while the native atlas is alive; afterwards it stands for a
    // destroyed object.
    LudexEngine::U2D::SpriteAtlas* wrapper = Managed(doomed);
    // Make has just appended doomed, so it is the last element. Left in the list, it would be
    // destroyed a second time by TearDown.
    m_Objects.pop_back();
    Object::DestroyObject(doomed);
    ManagedAtlasManager::Register(wrapper);
    // m_Atlas has the same tag but is not registered in this test, so null here means that no
    // atlas at all is known under "shop".
    EXPECT_EQ(nullptr, GetSpriteAtlasManager().GetAtlasIDs(core::string("shop")));
    EXPECT_TRUE(s_AtlasEvents.empty());
}

TEST_F(SpriteAtlasBindingsTest, AListenerAnswersARequestAndTheWaitingSpriteBinds)
{
    ManagedAtlasManager::add_atlasRequested(
        ostrel::NewDelegate<ManagedAtlasManager::AtlasRequestedCallback, &AnswerWithAtlas>());
    ManagedAtlasManager::add_atlasRegistered(
        ostrel::NewDelegate<ManagedAtlasManager::AtlasCallback, &NoteRegistered>());
    // The miss itself queues the request: the test queues nothing, yet the next Update calls the
    // listener. The lookup does not raise the event, so the list is still empty after it.
    EXPECT_EQ(nullptr, GetSpriteAtlasManager().FindAtlasForSprite(m_Sprite->GetInstanceID()));
    EXPECT_TRUE(s_AtlasEvents.empty());
    GetSpriteAtlasManager().Update();
    // "registered" directly after "requested" in a single Update shows that the answer was handled
    // from within the request.
    EXPECT_EQ((std::vector<std::string>{"requested", "registered"}), s_AtlasEvents);
    EXPECT_EQ(m_Atlas->GetInstanceID(), m_Sprite->GetSpriteAtlasID());
    EXPECT_EQ(24.0f, m_Sprite->GetRenderData().textureRect.x);
    EXPECT_TRUE(GetSpriteAtlasManager().GetPendingRequests().empty());
}

TEST_F(SpriteAtlasBindingsTest, ThrowingOrMissingListenersAreLoggedAndKeepTheRequest)
{
    // No listener is attached yet, so this Update produces exactly one message, which names the
    // sprite's tag.
    GetSpriteAtlasManager().QueueRequest(m_Sprite->GetInstanceID());
    {
        LogCapture log;
        GetSpriteAtlasManager().Update();
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ("SpriteAtlasManager.atlasRequested wasn't listened to while shop requested.", log.Messages()[0]);
    }
    ManagedAtlasManager::add_atlasRequested(
        ostrel::NewDelegate<ManagedAtlasManager::AtlasRequestedCallback, &ThrowOnRequest>());
    // The same sprite is queued again for the throwing listener. The exception ends up in the log
    // instead of leaving TriggerAtlasRequests, and exactly one request is pending afterwards.
    GetSpriteAtlasManager().QueueRequest(m_Sprite->GetInstanceID());
    {
        LogCapture log;
        GetSpriteAtlasManager().TriggerAtlasRequests();
        ASSERT_EQ(1u, log.Count());
        EXPECT_NE(std::string::npos,
            log.Messages()[0].find("Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback."))
            << log.Messages()[0];
    }
    EXPECT_EQ(1u, GetSpriteAtlasManager().GetPendingRequests().size());

    ManagedAtlasManager::add_atlasRegistered(
        ostrel::NewDelegate<ManagedAtlasManager::AtlasCallback, &ThrowOnRegistered>());
    {
        LogCapture log;
        // Registers directly, without a request in between. The sprite that is still pending binds
        // although the listener throws, so a failing listener does not undo or prevent the
        // binding.
        ManagedAtlasManager::Register(s_AnswerAtlas);
        ASSERT_EQ(1u, log.Count());
        EXPECT_NE(std::string::npos,
            log.Messages()[0].find(
                "Sprite Atlas : Exception triggering SpriteAtlasManager.onAtlasRegistered callback."))
            << log.Messages()[0];
    }
    EXPECT_EQ(m_Atlas->GetInstanceID(), m_Sprite->GetSpriteAtlasID());
}

// A request without a listener makes no register action; the first one with a listener makes it and
// later requests hand out the same action.
TEST_F(SpriteAtlasBindingsTest, EveryRequestHandsOutTheOneRegisterAction)
{
    // The action is held in a static that this fixture's TearDown does not reset, so an earlier
    // test may have left one. Without this line the null check below would depend on the test
    // order.
    ManagedAtlasManager::registerCallback = nullptr;
    s_HandedActions.clear();
    EXPECT_FALSE(ManagedAtlasManager::RequestAtlas(ostrel::NewString("shop")));
    EXPECT_EQ(nullptr, ManagedAtlasManager::registerCallback.Get());
    ManagedAtlasManager::add_atlasRequested(
        ostrel::NewDelegate<ManagedAtlasManager::AtlasRequestedCallback, &NoteAction>());
    // True means that a listener was called, not that an atlas came back: NoteAction never invokes
    // the action. Two different tags are used to show that the action is not made per tag.
    EXPECT_TRUE(ManagedAtlasManager::RequestAtlas(ostrel::NewString("shop")));
    EXPECT_TRUE(ManagedAtlasManager::RequestAtlas(ostrel::NewString("hud")));
    ASSERT_EQ(2u, s_HandedActions.size());
    EXPECT_NE(nullptr, s_HandedActions[0]);
    EXPECT_EQ(s_HandedActions[0], s_HandedActions[1]);
    EXPECT_EQ(s_HandedActions[0], ManagedAtlasManager::registerCallback.Get());
    s_HandedActions.clear();
}
