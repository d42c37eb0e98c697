// The glyph font engine from scripts: face info through the script record, packing into script lists,
// glyphs added into a texture's atlas, and pair adjustments in the shared record array.
#include <gtest/gtest.h>

#include <limits>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.TextCoreModule/TextCoreModule.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/TextCore/Native/FontEngine/FontEngine.h"
#include "Modules/TextCore/Native/FontEngine/Tests/FontEngineTestSupport.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "artifacts/iOS/codegenerator/TextCoreScriptingProxies.h"

namespace ScriptTextCore = LudexEngine::TextCore;
using ScriptFontEngine = LudexEngine::TextCore::LowLevel::FontEngine;
using ScriptRectList = LudexEngine::TextCore::LowLevel::RectList;
using LudexEngine::TextCore::LowLevel::GlyphPackingMode;
using LudexEngine::TextCore::LowLevel::GlyphRenderMode;
constexpr GlyphPackingMode kShortSideFit = GlyphPackingMode::BestShortSideFit;
constexpr GlyphRenderMode kSmoothHinted = GlyphRenderMode::SmoothHintedBitmap;

namespace
{
    using ScriptRectArray = ostrel::Array<LudexEngine::TextCore::GlyphRect>;
    // These reach the internal calls directly, with raw arrays and counts in place of script
    // lists, so the tests can choose array lengths and see error codes.
    LUDEX_ICALL_STUB(s_PackIntoScriptArrays, LudexEngine_TextCore_LowLevel_FontEngine, TryPackGlyphInAtlas_Internal)
    LUDEX_ICALL_STUB(s_ReadFaceInfo, LudexEngine_TextCore_LowLevel_FontEngine, GetFaceInfo_Internal)
    LUDEX_ICALL_STUB(s_ReadPairTable, LudexEngine_TextCore_LowLevel_FontEngine, GetGlyphPairAdjustmentTable_Internal)

    template<typename T>
    T* ScriptWrapper(Object* native)
    {
        // The cast is unchecked: T has to be the script class that belongs to the native object's
        // type.
        return static_cast<T*>(ToOstrel(Scripting::GetManagedWrapper(native)));
    }

    // Makes a new list on each call, so cases do not share rectangles. Empty braces give an empty
    // list, which is not the same as a null one.
    ScriptRectList* ScriptRects(std::initializer_list<ScriptTextCore::GlyphRect> rects)
    {
        ScriptRectList* list = ostrel::New<ScriptRectList>();
        for (const ScriptTextCore::GlyphRect& r : rects)
            list->Add(r);
        return list;
    }
}

// The steps build on one another: the loaded face serves all the glyph calls, the atlas lists
// carry over from the three-glyph call to the single one, and the glyphs made there are drawn
// again at the end.
TEST(FontEngineScriptTests, ScriptsLoadAFacePackGlyphsAndReadPairAdjustments)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextCoreModule.dll");
    TextRendering::Font* font = FontEngineTests::FontWithBytes(
        TextRenderingTests::ReadFile(TextRenderingTests::kDejaVuSans));
    Texture2D* atlas = FontEngineTests::MakeAtlas(128, 128);

    EXPECT_EQ(0, ScriptFontEngine::InitializeFontEngine());
    // A null font is answered with a code and raises nothing.
    EXPECT_EQ(4, ScriptFontEngine::LoadFontFace(nullptr, 20));
    ASSERT_EQ(0, ScriptFontEngine::LoadFontFace(ScriptWrapper<LudexEngine::Font>(font), 20));
    const ScriptTextCore::FaceInfo info = ScriptFontEngine::GetFaceInfo();
    ASSERT_NE(nullptr, info.familyName.Get());
    // Built from the characters and the length, so the comparison covers the whole script string.
    EXPECT_EQ(std::u16string(u"DejaVu Sans"),
        std::u16string(info.familyName->chars, size_t(info.familyName->get_Length())));
    EXPECT_EQ(20, info.pointSize);
    EXPECT_EQ(0.5f, info.superscriptSize);

    // Packing a 10 x 12 glyph with padding 2 into the lists the script owns.
    ScriptTextCore::Glyph* glyph = ostrel::New<ScriptTextCore::Glyph>();
    glyph->glyphRect = ScriptTextCore::GlyphRect{0, 0, 10, 12};
    ScriptRectList* freeRects = ScriptRects({{0, 0, 64, 64}});
    ScriptRectList* usedRects = ScriptRects({});
    // The padded size is 10 + 2 * 2 by 12 + 2 * 2, so 14 x 16 is taken from the 64 x 64 rectangle.
    ASSERT_TRUE(
        ScriptFontEngine::TryPackGlyphInAtlas(glyph, 2, kShortSideFit, kSmoothHinted, 64, 64, freeRects, usedRects));
    // The padded rectangle sits at x 0, and the glyph itself starts after 2 pixels of padding.
    EXPECT_EQ(2, glyph->glyphRect.x);
    // What is left is {0, 16, 64, 48} below and {14, 0, 50, 64} beside, which replace the one
    // rectangle the list held before.
    EXPECT_EQ(2, freeRects->get_Count());
    ASSERT_EQ(1, usedRects->get_Count());
    EXPECT_EQ(14, usedRects->get_Item(0).width);

    // Glyphs into the texture: the shared result array ends with a null entry.
    auto* indexes = ostrel::New<ScriptTextCore::LowLevel::IndexList>();
    // The space comes last, so slots 0 to 2 are filled and the end marker is looked for in slot 3.
    for (char16_t c : {u'A', u'B', u' '})
        indexes->Add(ScriptFontEngine::GetGlyphIndex(uint32_t(c)));
    ScriptRectList* atlasFree = ScriptRects({{0, 0, 128, 128}});
    ScriptRectList* atlasUsed = ScriptRects({});
    ostrel::Array<ostrel::Ref<ScriptTextCore::Glyph>>* glyphs = nullptr;
    ASSERT_TRUE(ScriptFontEngine::TryAddGlyphsToTexture(indexes, 1, kShortSideFit, atlasFree, atlasUsed, kSmoothHinted,
        ScriptWrapper<LudexEngine::Texture2D>(atlas), &glyphs));
    ASSERT_NE(nullptr, glyphs);
    // The array has to be longer than the three results, or slot 3 could not be read on the next
    // line.
    ASSERT_GT(glyphs->Length(), 3);
    EXPECT_EQ(nullptr, (*glyphs)[3].Get());
    EXPECT_EQ(indexes->get_Item(1), (*glyphs)[1]->index);
    EXPECT_GT((*glyphs)[0]->metrics.horizontalAdvance, 0.0f);
    EXPECT_EQ(2, atlasUsed->get_Count()) << "the space takes no atlas space";
    ScriptTextCore::Glyph* single = nullptr;
    // Goes on with the same two lists, so the new glyph is packed beside A and B and the used
    // count rises from 2 to 3.
    EXPECT_TRUE(ScriptFontEngine::TryAddGlyphToTexture(ScriptFontEngine::GetGlyphIndex('g'), 1, kShortSideFit,
        atlasFree, atlasUsed, kSmoothHinted, ScriptWrapper<LudexEngine::Texture2D>(atlas), &single));
    ASSERT_NE(nullptr, single);
    EXPECT_EQ(3, atlasUsed->get_Count());

    // n x n records; the zeroed tail marks the end.
    auto* pairIndexes = ostrel::Array<uint32_t>::New(2);
    (*pairIndexes)[0] = ScriptFontEngine::GetGlyphIndex('A');
    (*pairIndexes)[1] = ScriptFontEngine::GetGlyphIndex('V');
    // Two indexes make 2 x 2 = 4 slots, though pairs without kerning get no record. The first slot
    // is therefore expected to hold A then V, not A with itself.
    ostrel::Array<ScriptTextCore::LowLevel::GlyphPairAdjustmentRecord>* pairs =
        ScriptFontEngine::GetGlyphPairAdjustmentTable(pairIndexes);
    ASSERT_NE(nullptr, pairs);
    EXPECT_EQ(4, pairs->Length());
    EXPECT_EQ((*pairIndexes)[0], (*pairs)[0].firstAdjustmentRecord.glyphIndex);
    EXPECT_NE(0.0f, (*pairs)[0].firstAdjustmentRecord.glyphValueRecord.xAdvance) << "A then V is kerned";

    // Records compare by value.
    ScriptTextCore::GlyphRect a{1, 2, 3, 4}, b{1, 2, 3, 4};
    EXPECT_TRUE(a.Equals(b));
    EXPECT_TRUE(a.Equals(ostrel::Box(b)));
    // A box of another record type has to answer false rather than raise or compare bytes.
    EXPECT_FALSE(a.Equals(ostrel::Box(ScriptTextCore::GlyphMetrics{})));
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());

    // Cleared, then the packed glyphs drawn again where they are.
    ScriptFontEngine::ResetAtlasTexture(ScriptWrapper<LudexEngine::Texture2D>(atlas));
    // The clearing touches pixels and not glyph records, so the rectangle from the earlier call
    // still says where to look.
    const ScriptTextCore::GlyphRect placed = (*glyphs)[0]->glyphRect;
    // Reads the atlas afresh on each call, so the same lambda serves before and after drawing.
    // Pixels outside the atlas would add -1 each, so the 0 expected first also depends on the
    // rectangle lying inside.
    const auto inked = [&] {
        int sum = 0;
        for (int y = placed.y; y < placed.y + placed.height; ++y)
            for (int x = placed.x; x < placed.x + placed.width; ++x)
                sum += FontEngineTests::AtlasPixel(atlas, x, y);
        return sum;
    };
    // Shows that the clearing worked; without it the sum after drawing could come from the old
    // pixels.
    EXPECT_EQ(0, inked());
    auto* drawn = ostrel::New<ScriptTextCore::LowLevel::GlyphList>();
    drawn->Add((*glyphs)[0]);
    // The 0 expected here is the success code, not a count of glyphs.
    EXPECT_EQ(0,
        ScriptFontEngine::RenderGlyphsToTexture(drawn, 1, kSmoothHinted, ScriptWrapper<LudexEngine::Texture2D>(atlas)));
    // Asks for more than ten fully covered pixels' worth of ink, 2550 in all, so a few stray
    // pixels would not pass.
    EXPECT_GT(inked(), 255 * 10);
    ::TextCore::FontEngine::ReleaseFontFace(font);
    Object::DestroyObject(atlas);
    TextRenderingTests::DestroyFont(font);
    Object::DestroyObject(mono);
}

// Lists that outgrow the script arrays they came in keep what fits, and their counts say how much.
TEST(FontEngineScriptTests, ResultsNeverRunPastTheScriptArrays)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextCoreModule.dll");
    struct Case
    {
        // How many slots each script array has. A length of 0 for the used array is a case of its
        // own: the placement still succeeds and no used rectangle is stored.
        int32_t freeLength, usedLength;
        // The counts expected back, which are the smaller of what was produced and what fits: with
        // 1 free slot, two free rectangles are cut to 1.
        int32_t freeCount, usedCount;
    };
    // One placement in a 64 x 64 bin leaves two free rectangles and one used one.
    const Case cases[] = {{8, 8, 2, 1}, {1, 0, 1, 0}, {2, 1, 2, 1}};
    for (const Case& c : cases)
    {
        ScriptRectArray* freeRects = ScriptRectArray::New(c.freeLength);
        ScriptRectArray* usedRects = ScriptRectArray::New(c.usedLength);
        (*freeRects)[0] = ScriptTextCore::GlyphRect{0, 0, 64, 64};
        // The counts go in and out: on entry they say how many slots hold rectangles, on return
        // how many were kept. They start anew for each case.
        int32_t freeCount = 1, usedCount = 0;
        ScriptTextCore::LowLevel::GlyphMarshallingStruct glyph{};
        glyph.glyphRect = ScriptTextCore::GlyphRect{0, 0, 10, 12};
        // True in all three cases: too little room in the arrays shortens the lists and does not
        // fail the packing.
        ASSERT_TRUE(s_PackIntoScriptArrays(&glyph, 2, 0, 4121, 64, 64, freeRects, &freeCount, usedRects, &usedCount));
        EXPECT_EQ(c.freeCount, freeCount) << c.freeLength;
        EXPECT_EQ(c.usedCount, usedCount) << c.usedLength;
        EXPECT_EQ(2, glyph.glyphRect.x);
        // The height 12 plus 2 * 2 of padding gives 16. The piece below comes first in the list,
        // so it is the one kept when the array has a single slot.
        EXPECT_EQ(16, (*freeRects)[0].y) << "the first free piece lies below the glyph";
    }
    Object::DestroyObject(mono);
}

// Without a face the record comes back as it went in; with one, an empty index list gives no pairs.
TEST(FontEngineScriptTests, FaceInfoWithoutAFaceAndAnEmptyPairTable)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextCoreModule.dll");
    TextRendering::Font* font = FontEngineTests::FontWithBytes(
        TextRenderingTests::ReadFile(TextRenderingTests::kDejaVuSans));
    ASSERT_EQ(0, ScriptFontEngine::InitializeFontEngine());
    // Loading and then releasing leaves no current face, whatever an earlier test had loaded.
    ASSERT_EQ(0, ScriptFontEngine::LoadFontFace(ScriptWrapper<LudexEngine::Font>(font), 20));
    ::TextCore::FontEngine::ReleaseFontFace(font);

    ScriptTextCore::FaceInfo info{};
    // Each field gets a value it would not have by default, so a record that was cleared or partly
    // filled would show.
    info.familyName = ostrel::NewString("Kept");
    info.pointSize = 7;
    info.lineHeight = 3.5f;
    info.tabWidth = -2.0f;
    // GetFaceInfo hands back the record alone, so the internal call is used here to see the error
    // code too.
    EXPECT_EQ(41, s_ReadFaceInfo(&info));
    ASSERT_NE(nullptr, info.familyName.Get());
    EXPECT_EQ(std::u16string(u"Kept"), std::u16string(info.familyName->chars, size_t(info.familyName->get_Length())));
    EXPECT_EQ(7, info.pointSize);
    EXPECT_EQ(3.5f, info.lineHeight);
    EXPECT_EQ(-2.0f, info.tabWidth);

    ASSERT_EQ(0, ScriptFontEngine::LoadFontFace(ScriptWrapper<LudexEngine::Font>(font), 20));
    // There is room for four records, so a count of 0 comes from the empty index list and not from
    // a lack of space.
    auto* records = ostrel::Array<ScriptTextCore::LowLevel::GlyphPairAdjustmentRecord>::New(4);
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int32_t count = -1;
    EXPECT_EQ(0, s_ReadPairTable(ostrel::Array<uint32_t>::New(0), records, &count));
    EXPECT_EQ(0, count);
    ::TextCore::FontEngine::ReleaseFontFace(font);
    TextRenderingTests::DestroyFont(font);
    Object::DestroyObject(mono);
}

namespace
{
    // Filled by the two recorders in the order they are called. The test clears it before each
    // case, since samples of an earlier case would otherwise be compared too.
    std::vector<std::string> s_ProfilerSamples;
    void RecordBeginSample(ScriptingStringPtr name, ScriptingObjectPtr)
    {
        System::String* text = static_cast<System::String*>(ToOstrel(name));
        // Copies the 16-bit characters one by one into bytes, which keeps plain ASCII names such
        // as the sample name here.
        s_ProfilerSamples.push_back("begin " + std::string(text->chars, text->chars + text->length));
    }
    void RecordEndSample()
    {
        s_ProfilerSamples.push_back("end");
    }
}

// Adding glyphs from scripts runs inside a profiler sample: closed on every answer, left open only by a
// null rectangle list, which raises after the sample opened.
TEST(FontEngineScriptTests, AddingGlyphsIsBracketedByAProfilerSample)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextCoreModule.dll");
    const char* kBegin = "LudexEngine.Profiling.Profiler::BeginSampleImpl(System.String,LudexEngine.Object)";
    const char* kEnd = "LudexEngine.Profiling.Profiler::EndSample()";
    // The present entries are looked up before they are replaced, so that they can be put back at
    // the end of the test.
    const void* begin = ostrel_aot_resolve_icall(kBegin);
    const void* end = ostrel_aot_resolve_icall(kEnd);
    // The recorders have to match the signatures in the names: a string and an object for the
    // begin call, nothing for the end call.
    ostrel_api_add_internal_call(kBegin, reinterpret_cast<const void*>(&RecordBeginSample));
    ostrel_api_add_internal_call(kEnd, reinterpret_cast<const void*>(&RecordEndSample));
    s_ProfilerSamples.clear();

    TextRendering::Font* font = FontEngineTests::FontWithBytes(
        TextRenderingTests::ReadFile(TextRenderingTests::kDejaVuSans));
    Texture2D* atlas = FontEngineTests::MakeAtlas(64, 64);
    ASSERT_EQ(0, ScriptFontEngine::InitializeFontEngine());
    ASSERT_EQ(0, ScriptFontEngine::LoadFontFace(ScriptWrapper<LudexEngine::Font>(font), 12));
    auto* texture = ScriptWrapper<LudexEngine::Texture2D>(atlas);
    auto* indexes = ostrel::New<ScriptTextCore::LowLevel::IndexList>();
    ostrel::Array<ostrel::Ref<ScriptTextCore::Glyph>>* glyphs = nullptr;
    // What a balanced call leaves behind. The null list case reuses its first entry alone.
    const std::vector<std::string> closed = {"begin FontEngine.TryAddGlyphsToTexture", "end"};

    // An empty index list answers false and leaves the result null, yet the sample has to be
    // closed on this early way out as well.
    EXPECT_FALSE(ScriptFontEngine::TryAddGlyphsToTexture(indexes, 1, kShortSideFit, ScriptRects({{0, 0, 64, 64}}),
        ScriptRects({}), kSmoothHinted, texture, &glyphs));
    EXPECT_EQ(nullptr, glyphs);
    EXPECT_EQ(closed, s_ProfilerSamples) << "an empty list";
    s_ProfilerSamples.clear();

    indexes->Add(ScriptFontEngine::GetGlyphIndex('A'));
    // New rectangle lists are made for the call, so the atlas counts as empty whatever the case
    // before did.
    EXPECT_TRUE(ScriptFontEngine::TryAddGlyphsToTexture(indexes, 1, kShortSideFit, ScriptRects({{0, 0, 64, 64}}),
        ScriptRects({}), kSmoothHinted, texture, &glyphs));
    EXPECT_EQ(closed, s_ProfilerSamples) << "glyphs added";
    s_ProfilerSamples.clear();

    std::string raised;
    try
    {
        // The list of free rectangles is null while everything else is valid, so the exception can
        // be put down to that argument.
        ScriptFontEngine::TryAddGlyphsToTexture(indexes, 1, kShortSideFit, nullptr, ScriptRects({}), kSmoothHinted,
            texture, &glyphs);
    }
    catch (const ostrel::ManagedException& exception)
    {
        // The class name is copied into a string that outlives the handler. It stays empty if
        // nothing is raised, and the comparison then fails.
        raised = exception.Get()->klass->name;
    }
    EXPECT_EQ("NullReferenceException", raised);
    // One begin and no end: the exception leaves the call before the sample is closed.
    EXPECT_EQ(std::vector<std::string>{closed[0]}, s_ProfilerSamples) << "a null rectangle list";

    // The registrations are shared by the whole process, so later tests would go on filling the
    // vector if the old entries were not restored.
    ostrel_api_add_internal_call(kBegin, begin);
    ostrel_api_add_internal_call(kEnd, end);
    ::TextCore::FontEngine::ReleaseFontFace(font);
    Object::DestroyObject(atlas);
    TextRenderingTests::DestroyFont(font);
    Object::DestroyObject(mono);
}

// Metrics compare field by field as floats do in scripts: NaN equals itself, -0 equals +0, and equal
// metrics hash alike.
TEST(FontEngineScriptTests, GlyphMetricsEqualityFollowsFloatEquals)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextCoreModule.dll");
    // With the C++ operator == a NaN is unequal even to itself, so a plain comparison of the
    // fields would fail the second case.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        // Five floats for each side. The zero case mixes the signs both ways round, so neither
        // side is the one that holds every -0.
        ScriptTextCore::GlyphMetrics a, b;
        bool equal;
    } cases[] = {
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, true},
        {{nan, 2, 3, 4, 5}, {nan, 2, 3, 4, 5}, true},
        {{0.0f, 2, -0.0f, 4, 0.0f}, {-0.0f, 2, 0.0f, 4, -0.0f}, true},
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 6}, false},
        {{nan, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, false},
    };
    for (const auto& c : cases)
    {
        ScriptTextCore::GlyphMetrics a = c.a;
        EXPECT_EQ(c.equal, a.Equals(c.b));
        // The boxed form is checked against the same answer, since it is a separate overload.
        EXPECT_EQ(c.equal, a.Equals(ostrel::Box(c.b)));
        // Hashes are compared for equal pairs alone, because unequal values may share one. As -0
        // and +0 have different bits, a hash of the raw bits would fail here.
        if (c.equal)
        {
            ScriptTextCore::GlyphMetrics b = c.b;
            EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
        }
    }
    Object::DestroyObject(mono);
}

// Every type of the module that the engine looks up by name is declared by its assembly; the modes and
// load flags are enumerations.
TEST(FontEngineScriptTests, TheModulesTypesResolveByNameAndTheModesAreEnumerations)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextCoreModule.dll");
    // Walks the whole proxy table and prints the type path of an entry that has no class.
    for (int32_t i = 0; i < kTextCoreScriptingProxyCount; ++i)
        EXPECT_NE(nullptr, GetTextCoreScriptingProxy(i).klass) << GetTextCoreScriptingProxy(i).typePath;
    for (const char* name : {"GlyphRenderMode", "GlyphPackingMode", "GlyphLoadFlags"})
    {
        ScriptingClassPtr klass = Scripting::FindClass("LudexEngine.TextCoreModule.dll",
            "LudexEngine.TextCore.LowLevel", name);
        // Ends the test on a missing class, so that the enumeration check below is not handed a
        // null one.
        ASSERT_NE(nullptr, klass) << name;
        EXPECT_TRUE(ScriptingApi::ClassIsEnum(klass)) << name;
    }
    // Script and native code each declare these modes, and they cross between the two as integers,
    // so the values have to agree.
    EXPECT_EQ(int32_t(::TextCore::kRenderRasterHintedSDF32), int32_t(GlyphRenderMode::RasterHintedSDF32));
    // This is the highest mode that the packer accepts, so a shift in the script's list of packing
    // modes would show here.
    EXPECT_EQ(int32_t(::TextCore::kPackContactPointRule), int32_t(GlyphPackingMode::ContactPointRule));
    Object::DestroyObject(mono);
}
