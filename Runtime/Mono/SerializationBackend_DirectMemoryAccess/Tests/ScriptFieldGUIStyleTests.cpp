// Script fields of the GUI module's style class: present only while a module reports the class,
// then written, read, described, read through a stored tree and remapped. The module and its
// GUIStyle wrapper are stand-ins declared here.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Managed/Corlib/Corlib.h"
#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Modules/IMGUI/Public/IMGUIModule.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace ScriptFieldGUIStyleTests
{
    using ostrel::Array;
    using ostrel::Ref;

    // One entry per native style allocated by the wrapper's constructor. The wrapper frees nothing
    // itself, so each native style lives until TearDown runs the list, even if its wrapper has
    // been collected before.
    std::vector<std::function<void()>> s_StyleDeleters;
    // Counts the callbacks made on wrappers after a read. SetUp resets it, and a test that reads
    // several times resets it again before the read it wants to count.
    int32_t s_AfterDeserializeCalls = 0;

    namespace StyleWrappers
    {
        struct GUIStyle : System::Object
        {
            // Holds the address of the native style and is set only by _ctor. A wrapper made
            // without running the constructor has no native style behind it, so Get() must not be
            // dereferenced then.
            System::IntPtr m_Ptr;
            ::GUIStyle* Get() { return static_cast<::GUIStyle*>(m_Ptr.value); }
            void _ctor()
            {
                ::GUIStyle* native = LUDEX_NEW(::GUIStyle, kMemDefault)();
                m_Ptr.value = native;
                // The lambda captures the native pointer and not the wrapper, so it does not
                // depend on where the managed object is or whether it still exists.
                s_StyleDeleters.push_back([native] { LUDEX_DELETE(native, kMemDefault); });
            }
            // The tests expect one call for each style read, counting both single fields and array
            // elements.
            void InternalOnAfterDeserialize() { ++s_AfterDeserializeCalls; }
        };
    }

    struct StyleHolder : System::Object
    {
        // The three fields cover a single style, an array of styles and a plain int. The int comes
        // last, so its value is right only if the styles before it took up exactly their own
        // bytes.
        Ref<StyleWrappers::GUIStyle> style;
        Ref<Array<Ref<StyleWrappers::GUIStyle>>> styles;
        int32_t after;
    };
}

using namespace ScriptFieldGUIStyleTests;

namespace
{
    constexpr const char* kStyleAssembly = "ScriptFieldGUIStyleTests.dll";

    // Finds a managed class by namespace and name in this test assembly. The names must match the
    // class registrations at the end of the file.
    ScriptingClassPtr StyleTestClass(const char* ns, const char* name)
    {
        return ScriptingApi::FindClassInImage(ScriptingApi::FindAssemblyImage(GetScriptingDomain(), kStyleAssembly), ns,
            name);
    }

    class StandInIMGUI : public IIMGUI
    {
    public:
        bool DoGUI(int32_t, ObjectGUIState&, int32_t, int32_t, ScriptingMethodPtr, ScriptingObjectPtr, int32_t) override
        {
            return false;
        }
        void AddGUIBehaviour(BehaviourListNode&) override {}
        int32_t GetGUITargetDisplays(ScriptingClassPtr) override { return 1; }
        ObjectGUIState* CreateGUIState() override { return nullptr; }
        void DestroyGUIState(ObjectGUIState*) override {}
        // The one answer of this module that the tests depend on: it makes the wrapper class
        // declared above count as the style class. The other overrides only complete the
        // interface.
        ScriptingClassPtr GetGUIStyleClass() override { return StyleTestClass("LudexEngine", "GUIStyle"); }
    };

    // Records every call; maps one instance ID to another.
    class StyleRemapFunctor : public GenerateIDFunctor
    {
    public:
        StyleRemapFunctor(int32_t from, int32_t to) : m_From(from), m_To(to) {}
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            // The incoming ID is recorded before it is mapped, so the list shows what was stored
            // in the styles, whatever is written back.
            calls.push_back(id);
            return id == m_From ? m_To : id;
        }
        std::vector<int32_t> calls;

    private:
        int32_t m_From, m_To;
    };

    // Each test must call StartManager before it creates a holder or reads or writes one. SetUp
    // deliberately stops short of that, because whether a module is present is the choice under
    // test.
    class ScriptFieldGUIStyleTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { BridgeTests::EnsureRuntimeStarted(); }
        void SetUp() override
        {
            s_AfterDeserializeCalls = 0;
            // These objects only supply live instance IDs. They are game objects, not textures or
            // fonts, which is enough because the tests compare the IDs and never use the objects
            // behind them.
            for (GameObject*& native : m_Natives)
                native = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0,
                    kMemBaseObject, kCreateObjectDefault));
        }
        void TearDown() override
        {
            // Null if a test ended before StartManager ran. The manager goes before the module is
            // withdrawn, since its tables were built with the class that the module reported.
            if (m_Manager)
                Object::DestroyObject(m_Manager);
            // The module is a member of the fixture and dies with it, so the global pointer must
            // not outlive this call.
            SetIMGUIModule(nullptr);
            for (GameObject* native : m_Natives)
                Object::DestroyObject(native);
            for (const std::function<void()>& deleter : s_StyleDeleters)
                deleter();
            // Without this the next test's TearDown would delete the same native styles a second
            // time.
            s_StyleDeleters.clear();
        }

        // The tables are built when the manager loads its assemblies, so the module comes first.
        void StartManager(bool withModule)
        {
            SetIMGUIModule(withModule ? &m_Module : nullptr);
            m_Manager = static_cast<MonoManager*>(
                Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
            dynamic_array<core::string> names(kMemTempAlloc);
            names.push_back(core::string("LudexEngine.dll"));
            names.push_back(core::string("LudexEngine.CoreModule.dll"));
            names.push_back(core::string(kStyleAssembly));
            // Runs parallel to names: entry i belongs to assembly i, so both lists must keep the
            // same length and order.
            dynamic_array<int32_t> types(kMemTempAlloc);
            types.push_back(0);
            types.push_back(2);
            types.push_back(0);
            m_Manager->SetAssemblyList(names, types);
            m_Manager->AwakeFromLoad(0);
        }

        static ScriptingClassPtr HolderClass() { return StyleTestClass("ScriptFieldGUIStyleTests", "StyleHolder"); }
        static ScriptingObjectPtr O(void* object) { return static_cast<ScriptingObjectPtr>(object); }
        static StyleHolder* NewHolder()
        {
            // Made without running a constructor, so a new holder starts with null style and
            // styles and with after equal to 0.
            return reinterpret_cast<StyleHolder*>(ScriptingApi::NewObject(HolderClass()));
        }
        static StyleWrappers::GUIStyle* NewStyle()
        {
            // The constructor has to run here, since it is what allocates the native style that
            // Get() returns.
            return reinterpret_cast<StyleWrappers::GUIStyle*>(
                Scripting::NewObjectConstructedLogged(StyleTestClass("LudexEngine", "GUIStyle")));
        }

        // A style with a distinct value in every kind of member.
        static StyleWrappers::GUIStyle* GoldenStyle()
        {
            StyleWrappers::GUIStyle* wrapper = NewStyle();
            ::GUIStyle& s = *wrapper->Get();
            s.name = "Btn";
            s.states[GUIStyle::kNormal].textColor = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
            s.border = RectOffset{1, 2, 3, 4};
            s.fontSize = 14;
            s.fontStyle = 1;
            s.alignment = 4;
            s.wordWrap = true;
            // Differs from the default, which is true. Later checks use this to tell a value that
            // was read from one that was left at its default.
            s.richText = false;
            s.textClipping = 1;
            s.imagePosition = 2;
            s.contentOffset = Vector2f(0.5f, -1.0f);
            s.fixedWidth = 2.0f;
            s.stretchWidth = false;
            s.stretchHeight = true;
            return wrapper;
        }

        int32_t ID(int i) const { return m_Natives[i]->GetInstanceID(); }

        StandInIMGUI m_Module;
        MonoManager* m_Manager = nullptr;
        GameObject* m_Natives[2] = {};
    };

    // The golden style of the field, a null array as count 0, then the int.
    std::string GoldenHolderBytes()
    {
        // A null reference takes 4 + 8 = 12 zero bytes.
        const std::string nullRef = "00000000 0000000000000000 ";
        std::string s;
        // The length 3 in little-endian order, three characters and one byte of padding make 8
        // bytes.
        s.append("03000000 42746E00 ");                                    // "Btn", padded
        // One state is a 12-byte reference and four floats, 28 bytes in all. The bytes 0000803F
        // are 1.0f, so this colour is (1, 0, 0, 1).
        s.append(nullRef).append("0000803F 00000000 00000000 0000803F ");  // normal: red
        // The other seven states keep the default: no background and opaque black text. The eight
        // states take 224 bytes, which brings the total to 232.
        for (int i = 1; i < 8; ++i)
            s.append(nullRef).append("00000000 00000000 00000000 0000803F ");
        s.append("01000000 02000000 03000000 04000000 ");  // border
        for (int i = 0; i < 12; ++i)
            s.append("00000000 ");  // margin, padding, overflow
        s.append(nullRef);          // font
        // Font size 14, font style 1 and alignment 4. With the four rectangles (64 bytes) and the
        // font reference (12) before them, these end at byte 320.
        s.append("0E000000 01000000 04000000 ");
        // Two one-byte flags followed by two bytes of padding, so the next int starts on a
        // multiple of four.
        s.append("01 00 0000 ");  // word wrap, rich text, align
        s.append("01000000 02000000 ");
        // Content offset (0.5, -1), fixed width 2 and fixed height 0.
        s.append("0000003F 000080BF 00000040 00000000 ");
        s.append("00 01 0000 ");  // stretch width, height, align
        s.append("00000000 55000000");
        return s;
    }
}

TEST_F(ScriptFieldGUIStyleTest, StyleFieldsAreLeftOutWithoutTheModule)
{
    StartManager(false);
    StyleHolder* holder = NewHolder();
    // The field is given a real style, so its absence from the output is due to the missing module
    // and not to a null value. What remains is after: 0x55 as the four bytes 55 00 00 00.
    holder->style = NewStyle();
    holder->after = 0x55;
    EXPECT_EQ(ScriptFieldTests::HexBytes("55000000"), ScriptFieldTests::WriteScriptFields(O(holder), HolderClass()));
}

TEST_F(ScriptFieldGUIStyleTest, StreamedFormIsWrittenAndReadBack)
{
    StartManager(true);
    StyleHolder* holder = NewHolder();
    holder->style = GoldenStyle();
    holder->after = 0x55;
    const std::vector<uint8_t> golden = ScriptFieldTests::HexBytes(GoldenHolderBytes());
    EXPECT_EQ(golden, ScriptFieldTests::WriteScriptFields(O(holder), HolderClass()));

    StyleHolder* loaded = NewHolder();
    ScriptFieldTests::ReadResult r = ScriptFieldTests::ReadScriptFields(O(loaded), HolderClass(), golden.data(),
        golden.size());
    EXPECT_FALSE(r.outOfBounds);
    // The read must stop exactly at the end of the data; a field read too short or too long would
    // show here even if the values looked right.
    EXPECT_EQ(golden.size(), r.end);
    ASSERT_NE(nullptr, loaded->style.Get());
    const ::GUIStyle& s = *loaded->style->Get();
    EXPECT_STREQ("Btn", s.name.c_str());
    EXPECT_EQ(1.0f, s.states[GUIStyle::kNormal].textColor.r);
    EXPECT_EQ(4, s.border.bottom);
    EXPECT_EQ(14, s.fontSize);
    EXPECT_TRUE(s.wordWrap);
    EXPECT_FALSE(s.richText);
    EXPECT_EQ(-1.0f, s.contentOffset.y);
    EXPECT_TRUE(s.stretchHeight);
    EXPECT_FALSE(s.stretchWidth);
    EXPECT_EQ(0x55, loaded->after);
    // One call, for the single style; the array was written with count 0 and adds none.
    EXPECT_EQ(1, s_AfterDeserializeCalls);

    // A stored flag byte other than 0 or 1 reads as true (word wrap follows the name, states, offsets, font and
    // the three ints).
    std::vector<uint8_t> odd = golden;
    // Guards the hand-computed offset: name 8, states 8 x 28 = 224, rectangles 64, font 12 and
    // three ints 12 add up to 320. If the layout changes, this fails instead of damaging some
    // other byte.
    ASSERT_EQ(0x01, odd[320]);
    odd[320] = 0x04;
    loaded = NewHolder();
    ScriptFieldTests::ReadScriptFields(O(loaded), HolderClass(), odd.data(), odd.size());
    ASSERT_NE(nullptr, loaded->style.Get());
    ::GUIStyle copy = *loaded->style->Get();
    EXPECT_TRUE(copy.wordWrap);

    // References and arrays: a null element is written as the default style and read into a new one.
    holder->style->Get()->states[GUIStyle::kHover].background = ID(0);
    // Two different IDs are used across the states and the font, so a reference that landed in the
    // wrong member would be noticed.
    holder->style->Get()->states[GUIStyle::kOnFocused].background = ID(1);
    holder->style->Get()->font = ID(1);
    // Only element 0 is filled below; element 1 stays null on purpose.
    holder->styles = Array<Ref<StyleWrappers::GUIStyle>>::New(2);
    (*holder->styles)[0] = GoldenStyle();
    (*holder->styles)[0]->Get()->name = "Second";
    const std::vector<uint8_t> bytes = ScriptFieldTests::WriteScriptFields(O(holder), HolderClass());
    // The two reads above have already raised the counter, so it is reset to count only the next
    // one.
    s_AfterDeserializeCalls = 0;
    loaded = NewHolder();
    r = ScriptFieldTests::ReadScriptFields(O(loaded), HolderClass(), bytes.data(), bytes.size());
    EXPECT_FALSE(r.outOfBounds);
    EXPECT_EQ(ID(0), loaded->style->Get()->states[GUIStyle::kHover].background);
    EXPECT_EQ(ID(1), loaded->style->Get()->states[GUIStyle::kOnFocused].background);
    EXPECT_EQ(ID(1), loaded->style->Get()->font);
    ASSERT_NE(nullptr, loaded->styles.Get());
    ASSERT_EQ(2, loaded->styles->Length());
    EXPECT_STREQ("Second", (*loaded->styles)[0]->Get()->name.c_str());
    ASSERT_NE(nullptr, (*loaded->styles)[1].Get());
    // True is the default, whereas the golden style stores false, so this element really came from
    // a default style and not from a copy of its neighbour.
    EXPECT_TRUE((*loaded->styles)[1]->Get()->richText);
    // One for the single field and one for each of the two elements, including the element that
    // was null when written.
    EXPECT_EQ(3, s_AfterDeserializeCalls);
}

TEST_F(ScriptFieldGUIStyleTest, TypeTreeDescribesTheStyleAndDrivesTheConvertingRead)
{
    StartManager(true);
    StyleHolder* holder = NewHolder();
    holder->style = GoldenStyle();
    holder->style->Get()->states[GUIStyle::kActive].background = ID(0);
    holder->style->Get()->font = ID(1);
    holder->styles = Array<Ref<StyleWrappers::GUIStyle>>::New(1);
    (*holder->styles)[0] = GoldenStyle();
    holder->after = 0x55;

    TypeTree tree(kMemTypeTree);
    {
        TypeTreeBuilder builder(tree, 0);
        // The fields need a root node around them. The converting read below opens the same "Base"
        // node before it reads the fields.
        builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptFields(builder, O(holder), HolderClass());
        builder.EndTransfer();
    }
    TypeTreeIterator style = FindNodeByPath(tree.Root(), "style");
    ASSERT_FALSE(style.IsNull());
    EXPECT_STREQ("GUIStyle", style.Type());
    std::vector<std::string> names;
    for (TypeTreeIterator child = style.Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {"m_Name", "m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal",
        "m_OnHover", "m_OnActive", "m_OnFocused", "m_Border", "m_Margin", "m_Padding", "m_Overflow", "m_Font",
        "m_FontSize", "m_FontStyle", "m_Alignment", "m_WordWrap", "m_RichText", "m_TextClipping", "m_ImagePosition",
        "m_ContentOffset", "m_FixedWidth", "m_FixedHeight", "m_StretchWidth", "m_StretchHeight"};
    // Comparing whole vectors checks the order as well as the names. It is the same order in which
    // GoldenHolderBytes lays out the members.
    EXPECT_EQ(expected, names);
    // These are the members followed by padding in the golden bytes: the name and the second flag
    // of each pair. A missing flag would make a reader that follows the tree lose its position
    // after them.
    for (const char* aligned : {"style.m_Name", "style.m_RichText", "style.m_StretchHeight"})
        EXPECT_NE(0u, FindNodeByPath(tree.Root(), aligned).GetNode().metaFlags & 0x4000) << aligned;
    EXPECT_STREQ("GUIStyleState", FindNodeByPath(tree.Root(), "style.m_Hover").Type());
    EXPECT_STREQ("PPtr<Texture2D>", FindNodeByPath(tree.Root(), "style.m_Hover.m_Background").Type());
    EXPECT_STREQ("ColorRGBA", FindNodeByPath(tree.Root(), "style.m_Hover.m_TextColor").Type());
    // The text colour has the float colour layout: the node carries 0x200000, each channel 1 as well.
    const std::pair<const char*, uint32_t> colourFlags[] = {{"style.m_Hover.m_TextColor", 0x200000u},
        {"style.m_Hover.m_TextColor.r", 0x200001u}, {"style.m_OnFocused.m_TextColor.a", 0x200001u}};
    // The mask keeps both bits, so the colour node must carry 0x200000 without the 1, while a
    // channel must carry both.
    for (const auto& [path, flags] : colourFlags)
        EXPECT_EQ(flags, FindNodeByPath(tree.Root(), path).GetNode().metaFlags & 0x200001u) << path;
    EXPECT_STREQ("PPtr<Font>", FindNodeByPath(tree.Root(), "style.m_Font").Type());
    EXPECT_FALSE(FindNodeByPath(tree.Root(), "style.m_Font.m_PathID").IsNull());
    EXPECT_NE(0u, FindNodeByPath(tree.Root(), "style.m_ContentOffset").GetNode().metaFlags & 0x200000);
    EXPECT_STREQ("GUIStyle", FindNodeByPath(tree.Root(), "styles.Array.data").Type());

    // An older layout without "m_RichText": the member keeps the style default (true).
    const std::vector<uint8_t> bytes = ScriptFieldTests::WriteScriptFields(O(holder), HolderClass());
    // Only the tree changes; the bytes still hold the stored flag, which is false. The reader
    // matches members by name, so it finds no "m_RichText" and passes over that byte as part of a
    // member nobody asks for.
    FindNodeByPath(tree.Root(), "style.m_RichText").SetName("m_Retired");
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryCacheReader source(data);
    SafeBinaryRead read;
    // The stored tree describes the whole buffer, from offset 0 to its size.
    read.Setup(tree.Root(), 0, int64_t(data.size()), 0, kMemTempAlloc);
    read.InitRead(source);
    StyleHolder* loaded = NewHolder();
    ASSERT_EQ(1, read.BeginTransfer("Base", "MonoBehaviour", nullptr, true));
    TransferScriptFields(read, O(loaded), HolderClass());
    read.EndTransfer();

    ASSERT_NE(nullptr, loaded->style.Get());
    const ::GUIStyle& s = *loaded->style->Get();
    EXPECT_STREQ("Btn", s.name.c_str());
    EXPECT_EQ(ID(0), s.states[GUIStyle::kActive].background);
    EXPECT_EQ(ID(1), s.font);
    EXPECT_EQ(14, s.fontSize);
    EXPECT_EQ(0.5f, s.contentOffset.x);
    // The bytes say false, so true can only be the default of the newly created style. The checks
    // around it show that the members on either side of the renamed one are still found.
    EXPECT_TRUE(s.richText);
    EXPECT_TRUE(s.wordWrap);
    ASSERT_NE(nullptr, loaded->styles.Get());
    ASSERT_EQ(1, loaded->styles->Length());
    EXPECT_STREQ("Btn", (*loaded->styles)[0]->Get()->name.c_str());
    EXPECT_EQ(0x55, loaded->after);
    // One call for the single style and one for the only array element.
    EXPECT_EQ(2, s_AfterDeserializeCalls);
}

// The nine references are the backgrounds of the eight states and the font. The test checks which
// IDs reach the functor, in what order, and whether its answers end up in the styles.
TEST_F(ScriptFieldGUIStyleTest, RemappingVisitsTheNineReferencesOfEveryStyle)
{
    StartManager(true);
    struct Case
    {
        const char* name;
        uint32_t flags;
        bool writeBack;
    };
    for (const Case& c : {Case{"references only, no write-back", 0, false}, Case{"all fields, write-back", 1, true},
             Case{"all fields, no write-back", 1, false}})
    {
        SCOPED_TRACE(c.name);
        // A new holder for each case, because a pass fills null styles and may change IDs, which
        // would alter what the next case sees.
        StyleHolder* holder = NewHolder();
        holder->styles = Array<Ref<StyleWrappers::GUIStyle>>::New(2);
        (*holder->styles)[0] = NewStyle();
        (*holder->styles)[0]->Get()->states[GUIStyle::kFocused].background = ID(0);
        (*holder->styles)[0]->Get()->font = ID(0);

        StyleRemapFunctor functor(ID(0), ID(1));
        PPtrRemapTransfer transfer(c.flags, &functor, c.writeBack);
        TransferScriptFields(transfer, O(holder), HolderClass());

        // The null field's default style, then two elements: nine IDs each, backgrounds before the font.
        ASSERT_EQ(27u, functor.calls.size());
        // The style field was null, so its nine references are those of a default style, all 0.
        EXPECT_EQ(std::vector<int32_t>(9, 0), std::vector<int32_t>(functor.calls.begin(), functor.calls.begin() + 9));
        EXPECT_EQ(ID(0), functor.calls[9 + GUIStyle::kFocused]);
        // The second style visited occupies calls 9 to 17: eight backgrounds at 9 to 16, then the
        // font at 17.
        EXPECT_EQ(ID(0), functor.calls[17]);
        // Null fields and elements hold a default style afterwards, with or without write-back.
        ASSERT_NE(nullptr, holder->style.Get());
        ASSERT_NE(nullptr, (*holder->styles)[1].Get());
        // The functor is asked in all three cases, but its answer replaces the stored ID only when
        // write-back is on.
        const int32_t expected = c.writeBack ? ID(1) : ID(0);
        EXPECT_EQ(expected, (*holder->styles)[0]->Get()->states[GUIStyle::kFocused].background);
        EXPECT_EQ(expected, (*holder->styles)[0]->Get()->font);
    }
}

// Nothing is asserted about the values read. The test passes if both kinds of read get through all
// 600 damaged inputs without crashing.
TEST_F(ScriptFieldGUIStyleTest, MutatedStoredStylesNeverCrash)
{
    StartManager(true);
    StyleHolder* holder = NewHolder();
    holder->style = GoldenStyle();
    holder->style->Get()->font = ID(0);
    // Element 0 stays null and element 1 is filled, so the undamaged data holds both a default
    // style and a golden one.
    holder->styles = Array<Ref<StyleWrappers::GUIStyle>>::New(2);
    (*holder->styles)[1] = GoldenStyle();
    TypeTree tree(kMemTypeTree);
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptFields(builder, O(holder), HolderClass());
        builder.EndTransfer();
    }
    const std::vector<uint8_t> bytes = ScriptFieldTests::WriteScriptFields(O(holder), HolderClass());
    std::vector<uint8_t> treeBlob;
    // The 19 and the false given here must be the same in the ReadBlob call below, since they
    // select the form in which the tree is stored.
    SerializedFileWriter::WriteTypeTree(tree, 19, false, treeBlob);

    LogCapture log;
    // The fixed seed gives the same sequence of numbers on each run, so a failing iteration can be
    // reached again.
    std::mt19937 random(20261217);
    for (int i = 0; i < 600; ++i)
    {
        // The streamed read of damaged bytes.
        std::vector<uint8_t> damaged = bytes;
        fuzz_support::Mutate(damaged, random);
        // A new holder per read, so nothing left by one damaged input carries over to the next.
        ScriptFieldTests::ReadScriptFields(O(NewHolder()), HolderClass(), damaged.data(), damaged.size());

        // The converting read of a damaged tree over damaged bytes.
        std::vector<uint8_t> blob = treeBlob;
        fuzz_support::Mutate(blob, random);
        TypeTree stored(kMemTypeTree);
        const uint8_t* cursor = blob.data();
        // A damaged tree may be refused, or accepted with no nodes at all. Either way there is no
        // root to read from, and the iteration ends after the streamed read above.
        if (!stored.ReadBlob(cursor, blob.data() + blob.size(), 19, false) || stored.data->nodes.empty())
            continue;
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(damaged.begin(), damaged.end());
        MemoryCacheReader source(data);
        SafeBinaryRead read;
        read.Setup(stored.Root(), 0, int64_t(data.size()), 0, kMemTempAlloc);
        read.InitRead(source);
        // The stored root's own name is passed, because the damage may have changed "Base"; a
        // fixed name would end such iterations early. When the node is not found, EndTransfer is
        // skipped along with the fields.
        if (read.BeginTransfer(stored.Root().Name(), "MonoBehaviour", nullptr, true) == SafeBinaryRead::kNotFound)
            continue;
        TransferScriptFields(read, O(NewHolder()), HolderClass());
        read.EndTransfer();
    }
}

// clang-format off
OSTREL_NAMESPACE(ScriptFieldGUIStyleTests, "ScriptFieldGUIStyleTests.dll")

OSTREL_CLASS(ScriptFieldGUIStyleTests::StyleWrappers::GUIStyle, "ScriptFieldGUIStyleTests.dll", "LudexEngine", "GUIStyle",
    System::Object, ostrel::TA_Public | ostrel::TA_Sealed)
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR()
    OSTREL_METHOD(InternalOnAfterDeserialize)
OSTREL_END_CLASS()
OSTREL_CLASS(ScriptFieldGUIStyleTests::StyleHolder, System::Object, Serializable)
{
    // The golden bytes follow this order: style, then styles, then after.
    OSTREL_FIELDS(style, styles, after)
}
// clang-format on
