// The binding frame: name resolution, the receiver and argument rules, and the marshallers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/Utilities/UTF8.h"

using namespace BindingsTests;

namespace
{
    // The hook stays installed once added, so this flag limits recording to the one registration
    // run under test.
    bool s_RecordRegistrations = false;
    std::vector<std::string> s_Registered;
    void RecordRegistration(const char* name, const void*)
    {
        if (s_RecordRegistrations)
            s_Registered.push_back(name);
    }

    // A plain four-byte element type for which the marshaller finds no managed class.
    struct Opaque
    {
        int32_t value;
    };

    class BindingsFrameTest : public BindingsTest
    {
    protected:
        // Builds a managed string of exactly count UTF-16 units. It goes through UTF-8 because the
        // string is created from UTF-8 bytes and a byte length.
        ScriptingStringPtr Units(size_t count, char16_t unit)
        {
            std::u16string text(count, unit);
            std::string utf8 = ConvertToUTF8(text);
            return ScriptingApi::NewStringWithLength(utf8.data(), int32_t(utf8.size()));
        }
        static std::string ConvertToUTF8(const std::u16string& text)
        {
            // Four bytes per unit is more than UTF-8 ever needs for one UTF-16 unit; the resize
            // then trims to the length really written.
            std::string out(text.size() * 4, '\0');
            out.resize(ConvertUTF16ToUTF8(text.data(), text.size(), out.data()));
            return out;
        }
        ScriptingArrayPtr FloatArray(std::initializer_list<float> values)
        {
            ScriptingArrayPtr array = ScriptingApi::NewArray(GetCommonScriptingClasses().single, 4,
                intptr_t(values.size()));
            float* elements = static_cast<float*>(ScriptingArrayElementPtr(array, 4, 0));
            for (float v : values)
                *elements++ = v;
            return array;
        }
        static float FloatAt(ScriptingArrayPtr array, int i)
        {
            return *static_cast<float*>(ScriptingArrayElementPtr(array, 4, i));
        }
    };
}

TEST_F(BindingsFrameTest, CallSitesResolveByThePartBeforeTheParameterListAndUnknownNamesRaiseAtFirstCall)
{
    const void* plain = ostrel_aot_resolve_icall("LudexEngine.Transform::GetChild");
    ASSERT_NE(nullptr, plain);
    // The parameter list is cut off before the lookup, so a full list, an empty one and none at
    // all give the same function.
    EXPECT_EQ(plain, ostrel_aot_resolve_icall("LudexEngine.Transform::GetChild(System.Int32)"));
    EXPECT_EQ(plain, ostrel_aot_resolve_icall("LudexEngine.Transform::GetChild()"));

    // A call site resolves on its first call; a name nobody registered raises there.
    ScriptingExceptionPtr missing = Raised([] {
        ostrel_aot_resolve_icall("LudexEngine.Transform::NotAnInternalCall(System.Int32)");
    });
    EXPECT_EQ("MissingMethodException", ClassNameOf(missing));
    EXPECT_NE(std::string::npos, MessageOf(missing).find("LudexEngine.Transform::NotAnInternalCall"))
        << Describe(missing);

    // The list registers every built call once, through the hooks, under a name that resolves.
    static bool hooked = false;
    // The static flag keeps a repeated run in the same process from adding the hook twice, which
    // would record each name twice and break the count below.
    if (!hooked)
        ScriptingApi::AddInternalCallHook(&RecordRegistration);
    hooked = true;
    s_Registered.clear();
    s_RecordRegistrations = true;
    RegisterAllInternalCalls();
    s_RecordRegistrations = false;
    RegistrationListReport report;
    GetRegistrationListReport(report);
    // Equal sizes mean that no call was registered twice and none bypassed the hook.
    ASSERT_EQ(size_t(report.callsPresent), s_Registered.size());
    EXPECT_EQ("LudexEngine.Application::Quit", s_Registered.front());
    // The added parameter list need not match the real one, as just the part before it counts.
    for (const std::string& name : s_Registered)
        EXPECT_NE(nullptr, ostrel_aot_resolve_icall((name + "(System.Object)").c_str())) << name;
}

TEST_F(BindingsFrameTest, TheReceiverRuleComesBeforeTheNotNullArgumentRule)
{
    auto isChildOf = ICall<bool (*)(ScriptingObjectPtr, ScriptingObjectPtr)>("LudexEngine.Transform::IsChildOf");
    SceneTests::SceneBuilder scene;
    GameObject& live = scene.Add("Live");
    ScriptingObjectPtr liveTransform = Wrap(live.QueryTransform());
    ScriptingObjectPtr destroyed = nullptr;
    ScriptingGCHandle keep;
    {
        // The inner scope ends the builder's life and with it the transform, while the strong
        // handle keeps the wrapper. What remains is a managed object without a native one.
        SceneTests::SceneBuilder gone;
        destroyed = Wrap(gone.Add("Gone").QueryTransform());
        keep.AcquireStrong(destroyed);
    }
    ASSERT_EQ(nullptr, ScriptingObjectGetNativePtr(destroyed));

    // The second row is the telling one: both receiver and argument are bad, and the receiver's
    // exception wins. The fifth shows that a destroyed argument counts as null and is reported by
    // its parameter name.
    struct Case
    {
        ScriptingObjectPtr self;
        ScriptingObjectPtr parent;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "NullReferenceException: "},
        {destroyed, nullptr, "NullReferenceException: "},
        {destroyed, liveTransform, "NullReferenceException: "},
        {liveTransform, nullptr, "ArgumentNullException: Value cannot be null.\nParameter name: parent"},
        {liveTransform, destroyed, "ArgumentNullException: Value cannot be null.\nParameter name: parent"},
        {liveTransform, liveTransform, "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Describe(Raised([&] { isChildOf(c.self, c.parent); })));
    keep.Release();
}

TEST_F(BindingsFrameTest, StringsConvertOnUseOnTheStackUpTo499UnitsAndThroughATemporaryBufferFrom500)
{
    // A null string stays distinguishable: GetCString gives null, while GetCStringOrEmpty and
    // GetString give empty text.
    StringArgumentMarshaller none(nullptr);
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(nullptr, none.GetCString());
    EXPECT_STREQ("", none.GetCStringOrEmpty());
    EXPECT_TRUE(none.GetString().empty());

    StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentStack();
    ASSERT_NE(nullptr, stack);
    // Raise the stack's use to its peak, so any further temporary block shows as a new peak.
    const size_t gap = stack->GetPeakBytes() - stack->GetAllocatedBytes();
    // Fills the distance between current use and peak. With a peak of 4096 bytes and 1024 in use,
    // the pad takes 3072, and any block after it must push the peak up.
    void* pad = gap > 0 ? LUDEX_MALLOC_ALIGNED(kMemTempAlloc, gap, 16) : nullptr;
    // Read again after the pad, because the allocation may itself have moved the peak.
    const size_t peak = stack->GetPeakBytes();

    // This character is one UTF-16 unit but two UTF-8 bytes, so 499 units become 998 bytes and 500
    // become 1000. The limit is thus shown to count units, not bytes.
    ScriptingStringPtr short499 = Units(499, u'\u00e9');
    ScriptingStringPtr long500 = Units(500, u'\u00e9');
    StringArgumentMarshaller atLimit(short499);
    EXPECT_EQ(peak, stack->GetPeakBytes());  // nothing converted yet
    EXPECT_EQ(998u, atLimit.GetString().size());
    // Converted by now, yet the peak has not moved: the text went into the marshaller's own
    // storage and not into a temporary block.
    EXPECT_EQ(peak, stack->GetPeakBytes());

    StringArgumentMarshaller beyond(long500);
    EXPECT_EQ(1000u, beyond.GetString().size());
    // One unit more and the peak rises, so this conversion did take a temporary block.
    EXPECT_LT(peak, stack->GetPeakBytes());
    EXPECT_EQ(0, std::memcmp(atLimit.GetCString(), beyond.GetCString(), 998));
    EXPECT_EQ(ConvertToUTF8(std::u16string(500, u'\u00e9')), beyond.GetCString());
    if (pad != nullptr)
        LUDEX_FREE(kMemTempAlloc, pad);

    // A second request reuses the copy; a new managed string replaces it.
    const char* first = beyond.GetCString();
    EXPECT_EQ(first, beyond.GetCString());
    // The cached conversion must be dropped here, or the next request would still return the
    // 500-unit text.
    beyond.SetManaged(ScriptingApi::NewString("abc"));
    EXPECT_STREQ("abc", beyond.GetCString());
}

TEST_F(BindingsFrameTest, PlainArraysAreSeenInPlaceAndCopiedBackOnlyWhenTheStorageWasReplaced)
{
    BlittableArrayMarshaller<float> nullArray(nullptr);
    EXPECT_TRUE(nullArray.empty());
    BlittableArrayMarshaller<float> emptyArray(FloatArray({}));
    EXPECT_TRUE(emptyArray.empty());

    ScriptingArrayPtr managed = FloatArray({1, 2, 3});
    BlittableArrayMarshaller<float> view(managed);
    ASSERT_EQ(3u, view.size());
    // The same address as the managed array's first element, so nothing was copied and the view
    // does not own the memory.
    EXPECT_EQ(ScriptingArrayElementPtr(managed, 4, 0), view.data());
    EXPECT_FALSE(view.owns_data());

    {
        // Written in place: the managed array already holds the values.
        BlittableArrayOutMarshaller<float> out(managed);
        // Writes straight into the managed array, turning {1, 2, 3} into {1, 20, 3}; WriteBack has
        // nothing left to copy.
        out.GetNative()[1] = 20;
        out.WriteBack();
        EXPECT_EQ(20, FloatAt(managed, 1));
    }
    {
        // Replaced by a longer array: copied back up to the managed length.
        BlittableArrayOutMarshaller<float> out(managed);
        dynamic_array<float> replacement{7, 8, 9, 10};
        // Four values now stand against a managed length of 3, so 7, 8 and 9 are copied back and
        // 10 is dropped. A managed array cannot grow.
        out.GetNative() = replacement;
        out.WriteBack();
        EXPECT_EQ(7, FloatAt(managed, 0));
        EXPECT_EQ(9, FloatAt(managed, 2));
    }
    // An element type without a managed class raises after the native code ran.
    ScriptingArrayPtr opaque = ScriptingApi::NewArray(GetCommonScriptingClasses().int32, 4, 2);
    EXPECT_EQ("ArgumentException: Cannot unmarshal. No scripting class type for element!", Describe(Raised([&] {
        BlittableArrayOutMarshaller<Opaque> out(opaque);
        // Adding a third element to a view of two forces new storage. WriteBack then has to copy,
        // and that is where it needs the element's managed class and raises.
        out.GetNative().push_back(Opaque{5});
        out.WriteBack();
    })));
}

TEST_F(BindingsFrameTest, ObjectArraysCarryNativeAddressesOrInstanceIDsAndComeBackAsTheSameWrappers)
{
    SceneTests::SceneBuilder scene;
    Transform* a = scene.Add("A").QueryTransform();
    Transform* b = scene.Add("B").QueryTransform();
    // The temporary vector lives until the end of this statement, long enough for the call to read
    // its three pointers. The null in the middle checks that gaps keep their place.
    ScriptingArrayPtr managed = NativeObjectsToScriptingArray(std::vector<Transform*>{a, nullptr, b}.data(), 3);
    ASSERT_NE(nullptr, managed);
    EXPECT_EQ(3, ScriptingApi::ArrayLength(managed));
    ScriptingObjectPtr first = *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(managed, 0));
    EXPECT_EQ(Wrap(a), first);  // the same managed object every time

    ObjectArrayMarshaller<Transform> read(managed);
    ASSERT_EQ(3u, read.size());
    EXPECT_EQ(a, read[0]);
    EXPECT_EQ(nullptr, read[1]);
    EXPECT_EQ(b, read[2]);

    // The same array read as instance IDs, with 0 for the null element. IDs turn back into objects
    // on WriteBack.
    ObjectIDArrayMarshaller<Transform> filled(managed);
    ASSERT_EQ(3u, filled.GetNative().size());
    EXPECT_EQ(a->GetInstanceID(), filled.GetNative()[0]);
    EXPECT_EQ(0, filled.GetNative()[1]);
    // Reorders {A, null, B} into {B, A, null}. Each ID written must come back as the wrapper its
    // object already has, and 0 as null.
    filled.GetNative()[0] = b->GetInstanceID();
    filled.GetNative()[1] = a->GetInstanceID();
    filled.GetNative()[2] = 0;
    filled.WriteBack();
    EXPECT_EQ(Wrap(b), *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(managed, 0)));
    EXPECT_EQ(Wrap(a), *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(managed, 1)));
    EXPECT_EQ(nullptr, *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(managed, 2)));
}
