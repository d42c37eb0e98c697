// The small binding families called as scripts call them: rectangle offsets, freeing native
// memory by allocator, the player connection without a peer, layer and sorting-layer lookups, the list
// storage of the allocation-free members, the notification handles, curves, gizmos, the profiler,
// the cursor and the memory profiler's metadata.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "Managed/LudexEngine.CoreModule/DebugServices.h"
#include "Managed/LudexEngine.CoreModule/DecorationAttributes.h"
#include "Managed/LudexEngine.CoreModule/Material.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/ScriptableRuntimeReflectionSystem.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/TextAsset.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;

namespace
{
    typedef void* (*CreateCall)();
    typedef void (*DestroyCall)(void*);
    // Also used for the curve's length, as the call has the same shape: a native pointer in, an
    // integer out.
    typedef int32_t (*GetCall)(void*);
    typedef void (*SetCall)(void*, int32_t);
    // Rectangles pass by pointer, with the result written through the last argument.
    typedef void (*RemoveCall)(void*, const Rectf*, Rectf*);

    // Makes sure that a tag manager is installed, since the layer and sorting-layer lookups read
    // it.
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
                // Fills in the default tags and layers that the lookups by name expect.
                m_Tags->Reset();
                SetManagerInContext(kTagManager, m_Tags);
            }
        }
        void TearDown() override
        {
            if (m_Tags != nullptr)
            {
                // Taken out of the slot before it is destroyed, so no lookup can reach a dead
                // manager.
                SetManagerInContext(kTagManager, nullptr);
                Object::DestroyObject(m_Tags);
            }
            BindingsTest::TearDown();
        }

        // Applies the offset to a copy: the input rectangle is const and the shrunken one comes
        // back through the output argument.
        static Rectf Remove(void* offset, const Rectf& rect)
        {
            Rectf result;
            ICall<RemoveCall>(
                "LudexEngine.RectOffset::Remove_Injected(LudexEngine.Rect&,LudexEngine.Rect&)")(offset, &rect, &result);
            return result;
        }

        // Set only when this fixture made the manager. Null means that another one was already
        // installed, and TearDown then leaves it alone.
        TagManager* m_Tags = nullptr;
    };
}

TEST_F(SmallClassBindingsTest, RectOffsetsKeepFourSidesAndShrinkRectangles)
{
    void* offset = ICall<CreateCall>("LudexEngine.RectOffset::InternalCreate()")();
    ASSERT_NE(nullptr, offset);
    const char* sides[] = {"left", "right", "top", "bottom"};
    // A new offset starts with all four sides at 0.
    for (const char* side : sides)
        EXPECT_EQ(0, ICall<GetCall>(("LudexEngine.RectOffset::get_" + std::string(side) + "()").c_str())(offset))
            << side;
    // In the order of sides: left 5, right 5, top 2, bottom 8. Top and bottom differ, so swapping
    // them would show in the y checked below, though both sums are 10.
    const int32_t values[] = {5, 5, 2, 8};
    for (int i = 0; i < 4; ++i)
        ICall<SetCall>(
            ("LudexEngine.RectOffset::set_" + std::string(sides[i]) + "(System.Int32)").c_str())(offset, values[i]);
    EXPECT_EQ(10, ICall<GetCall>("LudexEngine.RectOffset::get_horizontal()")(offset));
    EXPECT_EQ(10, ICall<GetCall>("LudexEngine.RectOffset::get_vertical()")(offset));

    // The left and top sides move the corner, 10 + 5 = 15 and 20 + 2 = 22. The sums shrink the
    // size, 100 - 10 = 90 and 50 - 10 = 40.
    const Rectf shrunk = Remove(offset, Rectf(10, 20, 100, 50));
    EXPECT_EQ(15.0f, shrunk.x);
    EXPECT_EQ(22.0f, shrunk.y);
    EXPECT_EQ(90.0f, shrunk.width);
    EXPECT_EQ(40.0f, shrunk.height);
    // 8 - 10 = -2: the width is not clamped at zero.
    EXPECT_EQ(-2.0f, Remove(offset, Rectf(0, 0, 8, 100)).width) << "wider offsets than the rectangle";

    // A getter without a native object raises, while InternalDestroy below accepts null.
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
    // One block serves every refused call, so each of them must leave it allocated. Only the call
    // with 4 near the end frees it.
    void* kept = LUDEX_MALLOC(kMemNativeArray, 64);
    LogCapture log;
    // These allocator values are ignored without a message, and the block stays valid.
    free(kept, 0);
    free(kept, 2);
    free(kept, 9);
    EXPECT_EQ(0u, log.Count());
    // Audio-kernel memory without the audio module's graph.
    IAudio& audio = GetAudioModule();
    // The module is taken away for one call only and put back at once, because the next check
    // needs it. A missing module is logged, not raised.
    SetAudioModule(nullptr);
    free(kept, 5);
    SetAudioModule(&audio);
    EXPECT_TRUE(log.Contains("DSPGraph module is no longer loaded"));
    // With it, a block no running kernel allocated.
    EXPECT_EQ("InvalidOperationException: Invalid context for freeing audio kernel memory",
        Describe(Raised([&] { free(kept, 5); })));
    // The block is gone after this line and must not be used again.
    free(kept, 4);  // persistent memory: freed
    // The allocator value has to match the label the block was allocated with.
    free(LUDEX_MALLOC(kMemTempJobAlloc, 32), 3);
}

TEST_F(SmallClassBindingsTest, WithoutAPeerThePlayerConnectionAnswersFalseLayersAreLookedUpByNameAndNoProbesTick)
{
    typedef bool (*BoolCall)();
    typedef bool (*TrySendCall)(ScriptingStringPtr, ScriptingArrayPtr, int32_t);
    const char* connection = "LudexEngine.PlayerConnectionInternal::";
    // Asked before and after Initialize, to show that initialising alone does not connect
    // anything.
    EXPECT_FALSE(ICall<BoolCall>((std::string(connection) + "IsConnected()").c_str())());
    ICall<void (*)()>((std::string(connection) + "Initialize()").c_str())();
    EXPECT_FALSE(ICall<TrySendCall>(
        (std::string(connection) + "TrySendMessage(System.String,System.Byte[],System.Int32)").c_str())(
        ScriptingApi::NewString("id"), nullptr, 0));
    EXPECT_FALSE(ICall<BoolCall>((std::string(connection) + "IsConnected()").c_str())());

    // As a script asks for layers.
    using LudexEngine::LayerMask;
    EXPECT_EQ(0, LayerMask::NameToLayer(ostrel::NewString("Default")));
    EXPECT_EQ(5, LayerMask::NameToLayer(ostrel::NewString("UI")));
    // An unknown name and a null name both give -1, which cannot be mistaken for layer 0,
    // "Default".
    EXPECT_EQ(-1, LayerMask::NameToLayer(ostrel::NewString("No such layer")));
    EXPECT_EQ(-1, LayerMask::NameToLayer(nullptr));
    auto layerValue = ICall<int32_t (*)(int32_t)>("LudexEngine.SortingLayer::GetLayerValueFromID(System.Int32)");
    EXPECT_EQ(0, layerValue(0));
    // An unknown ID gives the same 0 as the default layer, so a caller cannot tell the two apart
    // by this value.
    EXPECT_EQ(0, layerValue(12345)) << "an ID no layer has";
    {
        // Global managers stored without a tag manager: no layer is known, nothing crashes.
        TagManager* tags = GetTagManagerPtr();
        SetManagerInContext(kTagManager, nullptr);
        EXPECT_EQ(-1, LayerMask::NameToLayer(ostrel::NewString("Default")));
        EXPECT_EQ(0, layerValue(0));
        SetManagerInContext(kTagManager, tags);
    }

    EXPECT_FALSE(
        ICall<BoolCall>("LudexEngine.Experimental.Rendering.BuiltinRuntimeReflectionSystem::BuiltinUpdate()")())
        << "no realtime probes to change";
    EXPECT_FALSE(ICall<BoolCall>("LudexEngine.Rendering.GraphicsSettings::get_lightsUseLinearIntensity()")());

    // Cleared first, so that the 1 read below can only come from the script call. It is cleared
    // again at the end because the flag is global and would carry over into other tests.
    ScriptableRuntimeReflectionSystem::SetDirty(0);
    ICall<void (*)()>(
        "LudexEngine.Experimental.Rendering.ScriptableRuntimeReflectionSystemSettings::"
        "ScriptingDirtyReflectionSystemInstance()")();
    EXPECT_EQ(1, ScriptableRuntimeReflectionSystem::GetDirty()) << "scripts mark the reflection system dirty";
    ScriptableRuntimeReflectionSystem::SetDirty(0);
}

TEST_F(SmallClassBindingsTest, ListStorageAndNotificationHandles)
{
    typedef ScriptingArrayPtr (*ExtractCall)(ScriptingObjectPtr);
    auto extract = ICall<ExtractCall>("LudexEngine.NoAllocHelpers::ExtractArrayFromList(System.Object)");
    auto* list = ostrel::New<System::Collections::Generic::List<int32_t>>();
    // Five items outgrow a first capacity of 4, which doubles to 8. Count and capacity thus
    // differ, and the length check can tell them apart.
    for (int32_t i = 0; i < 5; ++i)
        list->Add(i);
    auto* storage = reinterpret_cast<ostrel::Array<int32_t>*>(extract(reinterpret_cast<ScriptingObjectPtr>(list)));
    // The very array the list uses, not a copy, so writing to it changes the list.
    ASSERT_EQ(list->_items.Get(), storage);
    EXPECT_EQ(8, storage->Length()) << "the capacity, not the count";
    EXPECT_EQ(nullptr, extract(nullptr));

    typedef void (*DestroyHandleCall)(void*);
    // The call takes over the block and frees it, so the test does not. A null handle is accepted
    // by DestroyRemote below.
    ICall<DestroyHandleCall>("LudexEngine.iOS.NotificationHelper::DestroyLocal(System.IntPtr)")(
        LUDEX_MALLOC(kMemDefault, 16));
    ICall<DestroyHandleCall>("LudexEngine.iOS.NotificationHelper::DestroyRemote(System.IntPtr)")(nullptr);
}

TEST_F(SmallClassBindingsTest, ACurveKeepsItsFiniteKeysSortedAndRefusesBadIndicesAndMissingCurves)
{
    typedef void* (*CreateCurveCall)(ScriptingArrayPtr);
    typedef bool (*EqualsCall)(void*, void*);
    typedef float (*EvaluateCall)(void*, float);
    typedef void (*GetKeyCall)(void*, int32_t, Keyframe*);
    auto create = ICall<CreateCurveCall>("LudexEngine.AnimationCurve::Internal_Create(LudexEngine.Keyframe[])");
    auto destroy = ICall<DestroyCall>("LudexEngine.AnimationCurve::Internal_Destroy(System.IntPtr)");
    auto equals = ICall<EqualsCall>("LudexEngine.AnimationCurve::Internal_Equals(System.IntPtr)");
    auto evaluate = ICall<EvaluateCall>("LudexEngine.AnimationCurve::Evaluate(System.Single)");
    auto length = ICall<GetCall>("LudexEngine.AnimationCurve::get_length()");
    auto getKey = ICall<GetKeyCall>("LudexEngine.AnimationCurve::GetKey_Injected(System.Int32,LudexEngine.Keyframe&)");

    // Out of order and with two unusable keys. Only (1, 10) and (0, 0) survive, and the curve
    // holds them as (0, 0), (1, 10).
    const Keyframe given[] = {Keyframe(1.0f, 10.0f), Keyframe(std::numeric_limits<float>::quiet_NaN(), 5.0f),
        Keyframe(0.0f, 0.0f), Keyframe(2.0f, std::numeric_limits<float>::infinity())};
    auto* keys = ostrel::Array<LudexEngine::Keyframe>::New(4);
    // The keys are copied as raw bytes from the native to the managed type, so the two sizes must
    // agree.
    static_assert(sizeof(LudexEngine::Keyframe) == sizeof(Keyframe));
    std::memcpy(keys->Data(), given, sizeof(given));
    void* curve = create(reinterpret_cast<ScriptingArrayPtr>(keys));
    // A second curve from the same keys, a separate native object, to show that equality compares
    // keys and not pointers.
    void* same = create(reinterpret_cast<ScriptingArrayPtr>(keys));
    // A null key array gives a curve without keys, not an error.
    void* empty = create(nullptr);
    ASSERT_EQ(2, length(curve)) << "the NaN time and the infinite value are dropped";
    Keyframe key;
    getKey(curve, 0, &key);
    EXPECT_EQ(0.0f, key.time) << "sorted by time";
    getKey(curve, 1, &key);
    EXPECT_EQ(10.0f, key.value);
    EXPECT_EQ(0.0f, evaluate(curve, -1.0f)) << "clamped before the first key";
    EXPECT_EQ(10.0f, evaluate(curve, 5.0f)) << "and after the last";
    EXPECT_EQ(0, length(empty));

    // The curve has two keys, so 2 is the first index past the end.
    for (int32_t index : {-1, 2})
    {
        // Filled with values a refused call must replace: time and value go back to 0 and the
        // weights to their default, even though the call raises.
        key = Keyframe(7.0f, 7.0f);
        EXPECT_EQ("IndexOutOfRangeException: GetKey", Describe(Raised([&] { getKey(curve, index, &key); }))) << index;
        EXPECT_EQ(0.0f, key.time);
        EXPECT_EQ(0.0f, key.value);
        EXPECT_EQ(kDefaultWeight, key.inWeight);
        EXPECT_EQ(kDefaultWeight, key.outWeight);
    }

    EXPECT_TRUE(equals(curve, curve));
    EXPECT_TRUE(equals(curve, same));
    EXPECT_FALSE(equals(curve, empty));
    // Comparing with a missing curve is simply false. A missing curve as the object itself raises,
    // as the calls below show.
    EXPECT_FALSE(equals(curve, nullptr));
    for (const auto& call :
        {std::function<void()>([&] { length(nullptr); }), std::function<void()>([&] { evaluate(nullptr, 0.0f); }),
            std::function<void()>([&] { equals(nullptr, curve); })})
        EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: _ludex_self", Describe(Raised(call)));
    // Each curve was created separately and is destroyed once; null is accepted.
    for (void* c : {curve, same, empty, static_cast<void*>(nullptr)})
        destroy(c);
}

TEST_F(SmallClassBindingsTest, GizmosAndProfilerSamplesDoNothingAndTheCursorKeepsItsLockMode)
{
    typedef void (*ColorCall)(ColorRGBAf*);
    const ColorRGBAf red(1, 0, 0, 0.5f);
    // The colour set here is dropped, and reading it back gives white.
    ICall<void (*)(const ColorRGBAf*)>("LudexEngine.Gizmos::set_color_Injected(LudexEngine.Color&)")(&red);
    // Starts fully transparent black, so the white read below must have been written by the
    // getter.
    ColorRGBAf read(0, 0, 0, 0);
    ICall<ColorCall>("LudexEngine.Gizmos::get_color_Injected(LudexEngine.Color&)")(&read);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), read) << "always opaque white";
    const Vector3f a(0, 0, 0), b(1, 2, 3);
    ICall<void (*)(const Vector3f*, const Vector3f*)>(
        "LudexEngine.Gizmos::DrawLine_Injected(LudexEngine.Vector3&,LudexEngine.Vector3&)")(&a, &b);
    ICall<void (*)(const Vector3f*, float)>(
        "LudexEngine.Gizmos::DrawSphere_Injected(LudexEngine.Vector3&,System.Single)")(&a, 1.0f);
    ICall<void (*)(const Vector3f*, float)>(
        "LudexEngine.Gizmos::DrawWireSphere_Injected(LudexEngine.Vector3&,System.Single)")(&a, 1.0f);
    // A sample with neither a name nor an object is accepted.
    ICall<void (*)(ScriptingStringPtr, ScriptingObjectPtr)>(
        "LudexEngine.Profiling.Profiler::BeginSampleImpl(System.String,LudexEngine.Object)")(nullptr, nullptr);
    ICall<void (*)()>("LudexEngine.Profiling.Profiler::EndSample()")();

    auto getLock = ICall<int32_t (*)()>("LudexEngine.Cursor::get_lockState()");
    auto setLock = ICall<void (*)(int32_t)>("LudexEngine.Cursor::set_lockState(LudexEngine.CursorLockMode)");
    ScreenManager* previous = InstalledScreenManager();
    // Without a screen manager the lock mode reads 0 and setting it has no effect. The 1 set here
    // is not remembered either: the screen installed next still reads 0.
    SetScreenManager(nullptr);
    EXPECT_EQ(0, getLock()) << "no screen manager";
    setLock(1);
    // Only the size has to be supplied; the lock mode is kept by the base class.
    struct Screen : ScreenManager
    {
        int32_t GetWidth() override { return 1; }
        int32_t GetHeight() override { return 1; }
    } screen;
    SetScreenManager(&screen);
    EXPECT_EQ(0, getLock());
    setLock(2);
    EXPECT_EQ(2, getLock());
    ICall<void (*)(bool)>("LudexEngine.Cursor::set_visible(System.Boolean)")(false);
    // The screen is a local object, so the earlier manager has to be back before the function
    // returns.
    SetScreenManager(previous);
}

// The managed members over those calls: a gizmo ray is a line, the cursor's lock mode round trips,
// a sorting layer's value comes from the tag manager, a layer mask converts unchanged, a text asset
// prints as its text.
TEST_F(SmallClassBindingsTest, ManagedGizmosCursorSortingLayerLayerMaskAndTextAsset)
{
    LudexEngine::Gizmos::set_color(LudexEngine::Color{1, 0, 0, 1});
    // The managed side turns the ray into a line before it reaches the native call, which draws
    // nothing here.
    LudexEngine::Gizmos::DrawRay(LudexEngine::Vector3{0, 0, 0}, LudexEngine::Vector3{0, 1, 0});
    const LudexEngine::Color white = LudexEngine::Gizmos::get_color();
    EXPECT_TRUE(white.r == 1 && white.g == 1 && white.b == 1 && white.a == 1);

    struct Screen : ScreenManager
    {
        int32_t GetWidth() override { return 1; }
        int32_t GetHeight() override { return 1; }
    } screen;
    ScreenManager* previous = InstalledScreenManager();
    SetScreenManager(&screen);
    LudexEngine::Cursor::set_lockState(LudexEngine::CursorLockMode::Confined);
    EXPECT_EQ(LudexEngine::CursorLockMode::Confined, LudexEngine::Cursor::get_lockState());
    LudexEngine::Cursor::set_visible(false);
    // Put back while the local screen still exists, or the global would be left pointing at a dead
    // object.
    SetScreenManager(previous);

    LudexEngine::Profiling::Profiler::BeginSample(ostrel::NewString("step"));
    LudexEngine::Profiling::Profiler::EndSample();
    EXPECT_EQ(0, LudexEngine::SortingLayer::GetLayerValueFromID(0)) << "the default layer";
    // The inner call makes a mask from the integer and the outer one turns it back. A negative
    // value shows that no bit is lost or clamped.
    EXPECT_EQ(-7, LudexEngine::LayerMask::op_Implicit(LudexEngine::LayerMask::op_Implicit(-7)));

    auto* asset = static_cast<TextAsset*>(
        Object::Produce(TypeOf<TextAsset>(), TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    asset->SetText(core::string("notes"));
    // The wrapper is used as a plain managed object, so ToString is reached through the virtual
    // call, as a script would reach it.
    auto* managed = reinterpret_cast<System::Object*>(Wrap(asset));
    EXPECT_EQ("notes", Str(FromOstrel(managed->ToString())));
    Object::DestroyObject(asset);
}

namespace
{
    using LudexEngine::Profiling::Memory::Experimental::MemoryProfiler;
    using LudexEngine::Profiling::Memory::Experimental::MetaData;

    // Read by CollectAb when the metadata is prepared, so it must be set before PrepareMetadata
    // runs. It is a global because the delegate is made from a plain function.
    LudexEngine::Texture2D* s_Screenshot = nullptr;
    // Fills in the content and the screenshot but leaves the platform alone, which is how the null
    // platform gets into the bytes.
    void CollectAb(MetaData* data)
    {
        data->content = ostrel::NewString("ab");
        data->screenshot = s_Screenshot;
    }
    // A successful finish adds 1 and a failed one 100, so the total tells which results arrived
    // and how often.
    int s_Finished = 0;
    void NoteFinished(System::String*, bool result)
    {
        s_Finished += result ? 1 : 100;
    }
}

// The snapshot metadata: counts and UTF-16 units little-endian, a null platform as empty, then 0 or
// the screenshot's raw data, width, height and format; the finished callback runs once.
TEST_F(SmallClassBindingsTest, MemoryProfilerMetadataBytesAndTheFinishedCallback)
{
    MemoryProfiler::createMetaData = nullptr;
    // Without a collector the result is an empty array, not null.
    EXPECT_EQ(0, MemoryProfiler::PrepareMetadata()->Length()) << "no collector";

    MemoryProfiler::createMetaData = ostrel::NewDelegate<MemoryProfiler::MetadataCollect, &CollectAb>();
    s_Screenshot = nullptr;
    ostrel::Array<uint8_t>* bytes = MemoryProfiler::PrepareMetadata();
    // The count 2, then "a" and "b" as two bytes each, the platform's count 0, and 0 for no
    // screenshot: 4 + 4 + 4 + 4 = 16 bytes.
    const std::vector<uint8_t> expected = {2, 0, 0, 0, 0x61, 0, 0x62, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Fatal if the length is wrong. The next line builds its vector from the actual bytes and
    // compares them one by one.
    ASSERT_EQ(int64_t(expected.size()), bytes->Length());
    EXPECT_EQ(expected, std::vector<uint8_t>(bytes->Data(), bytes->Data() + bytes->Length()));

    // A copy of the whole capabilities, put back at the end, because the change below is global.
    const GraphicsCaps saved = GetGraphicsCaps();
    // Marks the format as one that can be sampled, so that the texture can be created whatever the
    // current graphics device reports.
    GetGraphicsCaps().formatUsage[GetTextureGraphicsFormat(kTexFormatRGBA32, false)] |= 1u << kUsageSample;
    s_Screenshot = ostrel::New<LudexEngine::Texture2D>(2, 1, LudexEngine::TextureFormat::RGBA32, false);
    // The conversion is true only for a live native object, which the screenshot's data has to
    // come from.
    ASSERT_TRUE(LudexEngine::Object::op_Implicit(s_Screenshot));
    bytes = MemoryProfiler::PrepareMetadata();
    // Content 4 + 4, platform 4, raw data length 4, raw data 2 * 1 * 4 = 8, and 12 for width,
    // height and format, which makes 36.
    ASSERT_EQ(2 * 2 + 32, bytes->Length());
    // The last twelve bytes are three integers: width at 0, height at 4 and format at 8. Twelve
    // bytes further back, before the 8 bytes of pixels, stands the length. Comparing the low byte
    // is enough for values this small.
    const uint8_t* tail = bytes->Data() + bytes->Length() - 12;
    EXPECT_EQ(8, tail[-12]) << "the raw data's length";
    EXPECT_EQ(2, tail[0]);
    EXPECT_EQ(1, tail[4]);
    EXPECT_EQ(uint8_t(LudexEngine::TextureFormat::RGBA32), tail[8]);
    // Destroys the native texture behind the managed object; the global is cleared next so that no
    // later collection refers to it.
    Object::DestroyObject(static_cast<Object*>(s_Screenshot->m_CachedPtr.value));
    s_Screenshot = nullptr;
    GetGraphicsCaps() = saved;
    MemoryProfiler::createMetaData = nullptr;

    s_Finished = 0;
    MemoryProfiler::snapshotFinished = ostrel::NewDelegate<MemoryProfiler::SnapshotFinished, &NoteFinished>();
    MemoryProfiler::FinalizeSnapshot(ostrel::NewString("a.snap"), true);
    // The first call has already used up the callback, so this one reports to nobody. Had it run
    // again, the total would be 101.
    MemoryProfiler::FinalizeSnapshot(ostrel::NewString("a.snap"), false);
    EXPECT_EQ(1, s_Finished);
}
