// Script fields of the engine classes over a native value (AnimationCurve, Gradient, RectOffset)
// to JSON and back: defaults for null fields, whole values rebuilt from the default, arrays. The
// wrappers stand in for the core module's: same names, the native address in the first field.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/Corlib/Corlib.h"
#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Modules/IMGUI/Public/IMGUIModule.h"
#include "Modules/JSONSerialize/Tests/JsonTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedValueCopies.h"

namespace JsonNativeValueTests
{
    using ostrel::Array;
    using ostrel::Ref;

    // The wrappers have no finaliser, so each constructor leaves here the call that frees its
    // native value, and TearDown runs them. The list is global because the runtime calls the
    // constructors, and they cannot reach the fixture.
    std::vector<std::function<void()>> s_JsonNativeValueDeleters;

    namespace Engine
    {
#define JSON_NATIVE_WRAPPER(Name) \
    struct Name : System::Object \
    { \
        System::IntPtr m_Ptr; \
        ::Name* Get() { return static_cast<::Name*>(m_Ptr.value); } \
        void _ctor() \
        { \
            ::Name* native = LUDEX_NEW(::Name, kMemDefault)(); \
            m_Ptr.value = native; \
            s_JsonNativeValueDeleters.push_back([native] { LUDEX_DELETE(native, kMemDefault); }); \
        } \
    };
        // Each use makes a wrapper with the same name as the native class. Inside the macro the
        // leading :: picks the native class, since the plain name would mean the wrapper itself.
        JSON_NATIVE_WRAPPER(AnimationCurve)
        JSON_NATIVE_WRAPPER(Gradient)
        JSON_NATIVE_WRAPPER(RectOffset)
#undef JSON_NATIVE_WRAPPER

        struct GUIStyle : System::Object
        {
            // Written out by hand because this wrapper also needs the callback below. As with the
            // others, the address has to be the first field.
            System::IntPtr m_Ptr;
            ::GUIStyle* Get() { return static_cast<::GUIStyle*>(m_Ptr.value); }
            void _ctor()
            {
                ::GUIStyle* native = LUDEX_NEW(::GUIStyle, kMemDefault)();
                m_Ptr.value = native;
                s_JsonNativeValueDeleters.push_back([native] { LUDEX_DELETE(native, kMemDefault); });
            }
            // Counts calls over all instances, so a test can tell how many styles were announced.
            // SetUp resets it, because a static would otherwise carry over from the test before.
            static inline int32_t s_AfterDeserializeCalls = 0;
            void InternalOnAfterDeserialize() { ++s_AfterDeserializeCalls; }
        };
    }

    // Covers each wrapper as a single field, and RectOffset and GUIStyle also as arrays, because a
    // missing array is written differently from a missing single value.
    struct Holder : System::Object
    {
        Ref<Engine::AnimationCurve> curve;
        Ref<Engine::Gradient> gradient;
        Ref<Engine::RectOffset> offset;
        Ref<Array<Ref<Engine::RectOffset>>> offsets;
        Ref<Engine::GUIStyle> style;
        Ref<Array<Ref<Engine::GUIStyle>>> styles;
    };
}

using namespace JsonNativeValueTests;

namespace
{
    constexpr const char* kJsonNativeAssembly = "JsonNativeValueTests.dll";

    // Reports the stand-in style class, as the GUI module reports its own.
    class JsonStandInIMGUI : public IIMGUI
    {
    public:
        // The interface demands these methods, but the tests need nothing beyond the style class,
        // so the rest answer with neutral values.
        bool DoGUI(int32_t, ObjectGUIState&, int32_t, int32_t, ScriptingMethodPtr, ScriptingObjectPtr, int32_t) override
        {
            return false;
        }
        void AddGUIBehaviour(BehaviourListNode&) override {}
        int32_t GetGUITargetDisplays(ScriptingClassPtr) override { return 1; }
        ObjectGUIState* CreateGUIState() override { return nullptr; }
        void DestroyGUIState(ObjectGUIState*) override {}
        ScriptingClassPtr GetGUIStyleClass() override
        {
            return ScriptingApi::FindClassInImage(
                ScriptingApi::FindAssemblyImage(GetScriptingDomain(), kJsonNativeAssembly), "LudexEngine", "GUIStyle");
        }
    };

    class JsonNativeValueTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            // The stand-ins' assembly is searched before the core module's classes (whose finalisers
            // would start the runtime's finaliser thread); the tables take the style class from the
            // module when the assemblies load.
            m_PreviousIMGUI = &GetIMGUIModule();
            // The module is a member of the fixture, so it outlives the test body and stays valid
            // until TearDown puts the previous one back.
            SetIMGUIModule(&m_IMGUI);
            Engine::GUIStyle::s_AfterDeserializeCalls = 0;
            RegisterJSONTransferBackends();
            m_Manager = static_cast<MonoManager*>(
                Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
            dynamic_array<core::string> names(kMemTempAlloc);
            dynamic_array<int32_t> types(kMemTempAlloc);
            for (const char* name : {"LudexEngine.dll", kJsonNativeAssembly, "LudexEngine.CoreModule.dll"})
            {
                names.push_back(core::string(name));
                // The name has already been added, so a size of 1 means the first entry, which
                // gets type 0. The other two get 2.
                types.push_back(names.size() == 1 ? 0 : 2);
            }
            m_Manager->SetAssemblyList(names, types);
            m_Manager->AwakeFromLoad(0);
        }
        void TearDown() override
        {
            // The order matters: the manager goes first, while the module that supplied its style
            // class is still installed, and the native values are freed last, after everything
            // that could reach them through a wrapper.
            Object::DestroyObject(m_Manager);
            SetIMGUIModule(m_PreviousIMGUI);
            for (const std::function<void()>& deleter : s_JsonNativeValueDeleters)
                deleter();
            // Without this the next test's TearDown would free the same values a second time.
            s_JsonNativeValueDeleters.clear();
        }
        static ScriptingClassPtr EngineClass(const char* name)
        {
            // Asks for LudexEngine.dll although the wrappers are registered in the test assembly.
            // That works because of the list set in SetUp, where the test assembly comes before
            // the core module.
            return Scripting::FindClass("LudexEngine.dll", "LudexEngine", name);
        }
        static Holder* NewHolder()
        {
            return reinterpret_cast<Holder*>(ScriptingApi::NewObject(ScriptingApi::FindClassInImage(
                ScriptingApi::FindAssemblyImage(GetScriptingDomain(), kJsonNativeAssembly), "JsonNativeValueTests",
                "Holder")));
        }
        template<class Wrapper>
        static Wrapper* NewWrapper(const char* name)
        {
            // Runs the wrapper's constructor, which allocates the native value. An object that is
            // merely allocated would have no value for Get() to return.
            return reinterpret_cast<Wrapper*>(Scripting::NewObjectConstructedLogged(EngineClass(name)));
        }
        static ScriptingObjectPtr O(void* object) { return static_cast<ScriptingObjectPtr>(object); }

        MonoManager* m_Manager = nullptr;
        JsonStandInIMGUI m_IMGUI;
        IIMGUI* m_PreviousIMGUI = nullptr;
    };
}

TEST_F(JsonNativeValueTest, WrappedValuesWriteTheirNativeFormsAndNullsAsDefaults)
{
    // Only the curve and the offset are filled in. The gradient, the style and both arrays stay
    // null, to see how each kind of null is written.
    Holder* h = NewHolder();
    h->curve = NewWrapper<Engine::AnimationCurve>("AnimationCurve");
    h->curve->Get()->AddKey(Keyframe(1.0f, 2.0f));
    h->offset = NewWrapper<Engine::RectOffset>("RectOffset");
    *h->offset->Get() = RectOffset{1, 2, 3, 4};
    const core::string text = JsonSerialize::ToJson(O(h), false);
    const std::string s(text.c_str(), text.size());
    EXPECT_EQ(0u,
        s.find("{\"curve\":{\"serializedVersion\":\"2\",\"m_Curve\":[{\"serializedVersion\":\"3\",\"time\":1.0,"
               "\"value\":2.0,"))
        << s;
    EXPECT_NE(std::string::npos, s.find("\"gradient\":{\"serializedVersion\":\"2\",\"key0\":{\"r\":1.0,")) << s;
    // A null array becomes an empty one, whereas a null single value is written out in full as its
    // default.
    EXPECT_NE(std::string::npos,
        s.find("\"offset\":{\"m_Left\":1,\"m_Right\":2,\"m_Top\":3,\"m_Bottom\":4},"
               "\"offsets\":[],"))
        << s;
    EXPECT_EQ(nullptr, h->gradient.Get());  // written as a default, not stored

    core::string error;
    // Reads into a new object of the same class. Its gradient was null in the source but was
    // written as a default, so here it comes back as a real object.
    Holder* back = reinterpret_cast<Holder*>(JsonSerialize::FromJsonNew(text, ScriptingApi::ObjectClass(O(h)), error));
    ASSERT_NE(nullptr, back->curve.Get());
    ASSERT_EQ(1, back->curve->Get()->GetKeyCount());
    EXPECT_EQ(2.0f, back->curve->Get()->GetKey(0).value);
    ASSERT_NE(nullptr, back->gradient.Get());
    EXPECT_TRUE(*back->gradient->Get() == Gradient());
    EXPECT_EQ(4, back->offset->Get()->bottom);
}

TEST_F(JsonNativeValueTest, APresentMemberRebuildsTheWholeValueFromTheDefault)
{
    Holder* h = NewHolder();
    h->offset = NewWrapper<Engine::RectOffset>("RectOffset");
    // Remembered to tell whether reading fills the existing wrapper or puts a new one in its
    // place.
    Engine::RectOffset* same = h->offset.Get();
    *same->Get() = RectOffset{1, 2, 3, 4};
    h->offsets = Array<Ref<Engine::RectOffset>>::New(2);
    Array<Ref<Engine::RectOffset>>* oldArray = h->offsets.Get();
    core::string error;
    ASSERT_TRUE(JsonSerialize::FromJsonOverwrite(
        core::string("{\"offset\":{\"m_Top\":9},\"offsets\":[{\"m_Left\":1},{},{\"m_Left\":3}]}"), O(h), error));
    EXPECT_EQ(same, h->offset.Get());
    // Left was 1 and is missing from the text, so it falls back to 0 instead of keeping its old
    // value. Top takes the 9 that was given.
    EXPECT_EQ(0, same->Get()->left);
    EXPECT_EQ(9, same->Get()->top);
    // The array had two elements and the text has three, so it cannot be reused and the field gets
    // a new one.
    ASSERT_NE(oldArray, h->offsets.Get());
    ASSERT_EQ(3, h->offsets->Length());
    EXPECT_EQ(3, (*h->offsets)[2]->Get()->left);
    // An empty object still creates an element, with the default value.
    EXPECT_EQ(0, (*h->offsets)[1]->Get()->left);

    // An absent member leaves the field; null gives the default value.
    ASSERT_TRUE(JsonSerialize::FromJsonOverwrite(core::string("{\"offset\":null}"), O(h), error));
    // The 9 read before is gone: null resets the value inside the same wrapper and does not clear
    // the field.
    EXPECT_EQ(0, same->Get()->top);
}

TEST_F(JsonNativeValueTest, ArrayCopiesKeepSameLengthArraysAndFillNullElements)
{
    ScriptingClassPtr gradientClass = EngineClass("Gradient");
    std::vector<Gradient> values(3);
    values[1].SetMode(1);
    // The target pairs the array with its element count, and the copy may replace both, so the
    // original array is kept in a separate variable for comparison.
    ScriptArrayTarget holder = {ScriptingApi::NewArray(gradientClass, 8, 3), 3};
    ScriptingArrayPtr array = holder.array;
    // Only element 0 gets a wrapper. Elements 1 and 2 stay null and have to be created by the
    // copy.
    Scripting::SetArrayElement(array, 0, O(NewWrapper<Engine::Gradient>("Gradient")));
    ScriptingObjectPtr first = ScriptFieldAccess::LoadReference(ManagedValueCopies::ArraySlot(array, 0));
    CopyToManagedArray(values, holder, gradientClass);
    EXPECT_EQ(array, holder.array);
    // Three values into three slots: the array and the wrapper already in it are kept, and just
    // the native value behind the wrapper is overwritten.
    EXPECT_EQ(first, ScriptFieldAccess::LoadReference(ManagedValueCopies::ArraySlot(array, 0)));
    auto* middle = reinterpret_cast<Engine::Gradient*>(
        ScriptFieldAccess::LoadReference(ManagedValueCopies::ArraySlot(array, 1)));
    ASSERT_NE(nullptr, middle);
    // The null slot received a new wrapper holding values[1], the one with mode 1.
    EXPECT_EQ(1, middle->Get()->GetMode());

    ScriptArrayTarget shorter = {ScriptingApi::NewArray(gradientClass, 8, 2), 2};
    ScriptingArrayPtr two = shorter.array;
    CopyToManagedArray(values, shorter, gradientClass);
    // Two slots cannot take three values, so the target now points to a new array and its count
    // has grown from 2 to 3.
    EXPECT_NE(two, shorter.array);
    EXPECT_EQ(3, shorter.count);

    // From managed: a null element stays the default.
    Scripting::SetArrayElement(array, 1, nullptr);
    std::vector<Gradient> out;
    CopyFromManagedArray(holder, out);
    ASSERT_EQ(3u, out.size());
    // This slot held mode 1 until it was cleared, so 0 shows that the default was used and nothing
    // of the earlier value.
    EXPECT_EQ(0, out[1].GetMode());
}

TEST_F(JsonNativeValueTest, GUIStylesAreRebuiltFromTheDefaultAndToldAfterReading)
{
    Holder* h = NewHolder();
    const core::string written = JsonSerialize::ToJson(O(h), false);
    const std::string text(written.c_str(), written.size());
    EXPECT_NE(std::string::npos,
        text.find("\"style\":{\"m_Name\":\"\",\"m_Normal\":{\"m_Background\":{\"instanceID\":0},"))
        << text;
    EXPECT_NE(std::string::npos, text.find("\"m_RichText\":true")) << text;
    // As with the other wrappers, writing a null style does not create one in the field.
    EXPECT_EQ(nullptr, h->style.Get());

    core::string error;
    ASSERT_TRUE(JsonSerialize::FromJsonOverwrite(
        core::string("{\"style\":{\"m_Name\":\"b\",\"m_RichText\":false,\"m_Font\":{\"instanceID\":4}}}"), O(h),
        error));
    ASSERT_NE(nullptr, h->style.Get());
    EXPECT_FALSE(h->style->Get()->richText);
    EXPECT_EQ(4, h->style->Get()->font);
    // One style was read, so there was one call.
    EXPECT_EQ(1, Engine::GUIStyle::s_AfterDeserializeCalls);
    ASSERT_TRUE(JsonSerialize::FromJsonOverwrite(core::string("{\"style\":{\"m_Name\":\"c\"},\"styles\":[{},{}]}"),
        O(h), error));
    EXPECT_EQ(std::string("c"), h->style->Get()->name.c_str());
    // The second text gives just a name, so the false and the font 4 from the first read return to
    // the defaults true and 0.
    EXPECT_TRUE(h->style->Get()->richText);
    EXPECT_EQ(0, h->style->Get()->font);
    EXPECT_EQ(2, h->styles->Length());
    // One call from the first read, then one for the single style and one for each of the two
    // array elements: 1 + 1 + 2 = 4.
    EXPECT_EQ(4, Engine::GUIStyle::s_AfterDeserializeCalls);
}

// clang-format off
OSTREL_NAMESPACE(JsonNativeValueTests, "JsonNativeValueTests.dll")

OSTREL_CLASS(JsonNativeValueTests::Engine::AnimationCurve, "JsonNativeValueTests.dll", "LudexEngine", "AnimationCurve",
    System::Object, ostrel::TA_Public | ostrel::TA_Sealed)
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR()
OSTREL_END_CLASS()
OSTREL_CLASS(JsonNativeValueTests::Engine::Gradient, "JsonNativeValueTests.dll", "LudexEngine", "Gradient",
    System::Object, ostrel::TA_Public | ostrel::TA_Sealed)
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR()
OSTREL_END_CLASS()
OSTREL_CLASS(JsonNativeValueTests::Engine::RectOffset, "JsonNativeValueTests.dll", "LudexEngine", "RectOffset",
    System::Object, ostrel::TA_Public | ostrel::TA_Sealed)
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR()
OSTREL_END_CLASS()
OSTREL_CLASS(JsonNativeValueTests::Engine::GUIStyle, "JsonNativeValueTests.dll", "LudexEngine", "GUIStyle",
    System::Object, ostrel::TA_Public | ostrel::TA_Sealed)
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR()
    OSTREL_METHOD(InternalOnAfterDeserialize)
OSTREL_END_CLASS()
OSTREL_CLASS(JsonNativeValueTests::Holder, System::Object, Serializable)
{
    // The same order as in the struct. The first test relies on it when it expects curve at the
    // very start and offsets right after offset.
    OSTREL_FIELDS(curve, gradient, offset, offsets, style, styles)
}
// clang-format on
