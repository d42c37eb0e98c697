// The small binding families called as scripts call them: rectangle offsets, freeing native
// memory by allocator, the inert player connection, layer and sorting-layer lookups, the list
// storage of the allocation-free members and the notification handles.
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/Math/Rect.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;

namespace
{
    typedef void* (*CreateCall)();
    typedef void (*DestroyCall)(void*);
    typedef int32_t (*GetCall)(void*);
    typedef void (*SetCall)(void*, int32_t);
    typedef void (*RemoveCall)(void*, const Rectf*, Rectf*);

    class SmallClassBindingsTest : public BindingsTest
    {
    protected:
        void SetUp() override
        {
            BindingsTest::SetUp();
            if (GetTagManagerPtr() == nullptr)
            {
                m_Tags = static_cast<TagManager*>(Object::Produce(TypeOf<TagManager>(), TypeOf<TagManager>(), 0,
                    kMemBaseObject, kCreateObjectDefault));
                m_Tags->Reset();
                SetManagerInContext(kTagManager, m_Tags);
            }
        }
        void TearDown() override
        {
            if (m_Tags != nullptr)
            {
                SetManagerInContext(kTagManager, nullptr);
                Object::DestroyObject(m_Tags);
            }
            BindingsTest::TearDown();
        }

        static Rectf Remove(void* offset, const Rectf& rect)
        {
            Rectf result;
            ICall<RemoveCall>(
                "LudexEngine.RectOffset::Remove_Injected(LudexEngine.Rect&,LudexEngine.Rect&)")(offset, &rect, &result);
            return result;
        }

        TagManager* m_Tags = nullptr;
    };
}

TEST_F(SmallClassBindingsTest, RectOffsetsKeepFourSidesAndShrinkRectangles)
{
    void* offset = ICall<CreateCall>("LudexEngine.RectOffset::InternalCreate()")();
    ASSERT_NE(nullptr, offset);
    const char* sides[] = {"left", "right", "top", "bottom"};
    for (const char* side : sides)
        EXPECT_EQ(0, ICall<GetCall>(("LudexEngine.RectOffset::get_" + std::string(side) + "()").c_str())(offset))
            << side;
    const int32_t values[] = {5, 5, 2, 8};
    for (int i = 0; i < 4; ++i)
        ICall<SetCall>(
            ("LudexEngine.RectOffset::set_" + std::string(sides[i]) + "(System.Int32)").c_str())(offset, values[i]);
    EXPECT_EQ(10, ICall<GetCall>("LudexEngine.RectOffset::get_horizontal()")(offset));
    EXPECT_EQ(10, ICall<GetCall>("LudexEngine.RectOffset::get_vertical()")(offset));

    const Rectf shrunk = Remove(offset, Rectf(10, 20, 100, 50));
    EXPECT_EQ(15.0f, shrunk.x);
    EXPECT_EQ(22.0f, shrunk.y);
    EXPECT_EQ(90.0f, shrunk.width);
    EXPECT_EQ(40.0f, shrunk.height);
    EXPECT_EQ(-2.0f, Remove(offset, Rectf(0, 0, 8, 100)).width) << "wider offsets than the rectangle";

    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: _ludex_self",
        Describe(Raised([] { ICall<GetCall>("LudexEngine.RectOffset::get_left()")(nullptr); })));
    ICall<DestroyCall>("LudexEngine.RectOffset::InternalDestroy(System.IntPtr)")(offset);
    ICall<DestroyCall>("LudexEngine.RectOffset::InternalDestroy(System.IntPtr)")(nullptr);
}

TEST_F(SmallClassBindingsTest, FreeReleasesOnlyTheAllocatorsItOwns)
{
    typedef void (*FreeCall)(void*, int32_t);
    auto free = ICall<FreeCall>(
        "Ludex.Collections.LowLevel.Unsafe.UnsafeUtility::Free(System.Void*,"
        "Ludex.Collections.Allocator)");
    void* kept = LUDEX_MALLOC(kMemNativeArray, 64);
    LogCapture log;
    free(kept, 0);
    free(kept, 2);
    free(kept, 9);
    EXPECT_EQ(0u, log.Count());
    free(kept, 5);
    EXPECT_TRUE(log.Contains("DSPGraph module is no longer loaded"));
    free(kept, 4);  // persistent memory: freed
    free(LUDEX_MALLOC(kMemTempJobAlloc, 32), 3);
}

TEST_F(SmallClassBindingsTest, ThePlayerConnectionIsInertLayersAreLookedUpByNameAndNoProbesTick)
{
    typedef bool (*BoolCall)();
    typedef bool (*TrySendCall)(ScriptingStringPtr, ScriptingArrayPtr, int32_t);
    const char* connection = "LudexEngine.PlayerConnectionInternal::";
    EXPECT_FALSE(ICall<BoolCall>((std::string(connection) + "IsConnected()").c_str())());
    ICall<void (*)()>((std::string(connection) + "Initialize()").c_str())();
    EXPECT_FALSE(ICall<TrySendCall>(
        (std::string(connection) + "TrySendMessage(System.String,System.Byte[],System.Int32)").c_str())(
        ScriptingApi::NewString("id"), nullptr, 0));
    EXPECT_FALSE(ICall<BoolCall>((std::string(connection) + "IsConnected()").c_str())());

    typedef int32_t (*NameCall)(ScriptingStringPtr);
    auto nameToLayer = ICall<NameCall>("LudexEngine.LayerMask::NameToLayer(System.String)");
    EXPECT_EQ(0, nameToLayer(ScriptingApi::NewString("Default")));
    EXPECT_EQ(5, nameToLayer(ScriptingApi::NewString("UI")));
    EXPECT_EQ(-1, nameToLayer(ScriptingApi::NewString("No such layer")));
    EXPECT_EQ(-1, nameToLayer(nullptr));
    auto layerValue = ICall<int32_t (*)(int32_t)>("LudexEngine.SortingLayer::GetLayerValueFromID(System.Int32)");
    EXPECT_EQ(0, layerValue(0));
    EXPECT_EQ(0, layerValue(12345)) << "an ID no layer has";

    EXPECT_FALSE(
        ICall<BoolCall>("LudexEngine.Experimental.Rendering.BuiltinRuntimeReflectionSystem::BuiltinUpdate()")())
        << "no realtime probes to change";
    EXPECT_FALSE(ICall<BoolCall>("LudexEngine.Rendering.GraphicsSettings::get_lightsUseLinearIntensity()")());
}

TEST_F(SmallClassBindingsTest, ListStorageAndNotificationHandles)
{
    typedef ScriptingArrayPtr (*ExtractCall)(ScriptingObjectPtr);
    auto extract = ICall<ExtractCall>("LudexEngine.NoAllocHelpers::ExtractArrayFromList(System.Object)");
    auto* list = ostrel::New<System::Collections::Generic::List<int32_t>>();
    for (int32_t i = 0; i < 5; ++i)
        list->Add(i);
    auto* storage = reinterpret_cast<ostrel::Array<int32_t>*>(extract(reinterpret_cast<ScriptingObjectPtr>(list)));
    ASSERT_EQ(list->_items.Get(), storage);
    EXPECT_EQ(8, storage->Length()) << "the capacity, not the count";
    EXPECT_NE(nullptr, Raised([&] { extract(nullptr); }));

    typedef void (*DestroyHandleCall)(void*);
    ICall<DestroyHandleCall>("LudexEngine.iOS.NotificationHelper::DestroyLocal(System.IntPtr)")(
        LUDEX_MALLOC(kMemDefault, 16));
    ICall<DestroyHandleCall>("LudexEngine.iOS.NotificationHelper::DestroyRemote(System.IntPtr)")(nullptr);
}
