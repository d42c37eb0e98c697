/*
 * Checks how a set of shader variants picks one for a requested keyword set, remembers the pick
 * and drops variants whose programs fail, and how a pass keeps its stages on matching variants. A
 * recording device, installed as both global devices, makes the programs and notes what it is
 * asked to create and destroy. FindBestVariant scores the variants and nothing more, while
 * FindVariant adds the cache and the program, so comparing the two tells a remembered answer from
 * a fresh scan. Variants give up their parameters and programs through the device, so the fixtures
 * release the variants before they take the device away.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/extensions/RenderingExtensions.h"
#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Shaders/ProgramVariantSet.h"
#include "Runtime/Shaders/ShaderPassState.h"
#include "Testing/RecordingGfxDevice.h"

#include <xxhash.h>

namespace
{
    // Makes a program for every program type; types listed as broken give unusable programs.
    class VariantTestDevice : public RecordingGfxDevice
    {
    public:
        VariantTestDevice() { m_RendererType = kGfxRendererOpenGLES3x; }
        // A broken type still gets a program object, one marked as not supported, so callers meet
        // a failure they can detect by asking the program and not by a null pointer.
        GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>&,
            GpuProgramCreateRecord& record) override
        {
            ++created;
            claimed.push_back(record.extensionClaimsType);
            return LUDEX_NEW(TestProgram, kMemShader)(programType == kBrokenType);
        }
        // The pointer is noted before the base class destroys the parameters. Tests compare the
        // noted addresses and must not read through them.
        void DestroyGpuProgramParameters(GpuProgramParameters* parameters) override
        {
            destroyedParameters.push_back(parameters);
            RecordingGfxDevice::DestroyGpuProgramParameters(parameters);
        }
        std::vector<const GpuProgramParameters*> destroyedParameters;
        // Types other than this one give usable programs; the tests here use 9 and 5 for those.
        static constexpr int32_t kBrokenType = 99;
        int created = 0;
        // Holds one entry per created program, in creation order, so it stays in step with the
        // counter above.
        std::vector<bool> claimed;

    private:
        class TestProgram : public GpuProgram
        {
        public:
            explicit TestProgram(bool broken) { m_NotSupported = broken; }
        };
    };

    ShaderKeywordSet Keywords(std::initializer_list<int> indices)
    {
        ShaderKeywordSet set;
        for (int index : indices)
            set.Enable(index);
        return set;
    }

    class ProgramVariantSetTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Both device pointers are set before the variant set exists, so nothing the set does
            // can reach another device.
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            m_Set = LUDEX_NEW(ProgramVariantSet, kMemShader)();
        }
        void TearDown() override
        {
            // The set goes first: its variants hand their parameters to the device when they die,
            // so the device must still be installed.
            m_Set->Release();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        // The set owns the variant from AddVariant on and destroys it on removal or on its own
        // release. The returned pointer is for comparing and must not be deleted by a test.
        ProgramVariant* Add(std::initializer_list<int> keywords, int32_t programType = 9)
        {
            ProgramVariant* variant = LUDEX_NEW(ProgramVariant, kMemShader)(Keywords(keywords), programType,
                "VariantTests");
            m_Set->AddVariant(variant);
            return variant;
        }
        VariantTestDevice m_Device;
        ProgramVariantSet* m_Set = nullptr;
    };

    // A, B and C are neighbours, while D lies in a different word of the 320-bit keyword set, so
    // comparisons that looked at the first words alone would miss it.
    enum
    {
        A = 40,
        B = 41,
        C = 42,
        D = 300,
    };
}

TEST_F(ProgramVariantSetTest, ScoreFavoursRequestedKeywordsAndPunishesOthers)
{
    ProgramVariant* none = Add({});
    ProgramVariant* a = Add({A});
    ProgramVariant* abc = Add({A, B, C});
    ProgramVariant* ab = Add({A, B});
    ProgramVariant* b = Add({B});
    struct Case
    {
        ShaderKeywordSet requested;
        ProgramVariant* expected;
    };
    // A variant may lack a requested keyword but is punished for one that was not requested. For
    // {C}, the set {A, B, C} matches but brings A and B along, so the empty variant wins. For {A,
    // B, C, D} no variant has D, and {A, B, C} matches the most of the rest.
    const Case cases[] = {
        {Keywords({A, B}), ab},
        {Keywords({A, B, C}), abc},
        {Keywords({A}), a},
        {Keywords({}), none},
        {Keywords({C}), none},
        {Keywords({A, B, C, D}), abc},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_Set->FindBestVariant(c.requested), c.expected);
    (void)b;
}

TEST_F(ProgramVariantSetTest, TiesGoToTheEarliestAndExtraKeywordsOnlyWhenNothingIsCleaner)
{
    ProgramVariant* a = Add({A});
    Add({B});
    // {A} and {B} each match one keyword and lack one, so their scores are equal and the order of
    // adding decides.
    EXPECT_EQ(m_Set->FindBestVariant(Keywords({A, B})), a);

    ProgramVariantSet* other = LUDEX_NEW(ProgramVariantSet, kMemShader)();
    ProgramVariant* oneExtra = LUDEX_NEW(ProgramVariant, kMemShader)(Keywords({A, C}), 9, "VariantTests");
    ProgramVariant* twoExtra = LUDEX_NEW(ProgramVariant, kMemShader)(Keywords({A, C, D}), 9, "VariantTests");
    // The worse variant is added first, so the earliest-wins rule cannot be what makes oneExtra
    // win. No variant here is free of extra keywords, and {A, C} adds one to the request where {A,
    // C, D} adds two.
    other->AddVariant(twoExtra);
    other->AddVariant(oneExtra);
    EXPECT_EQ(other->FindBestVariant(Keywords({A})), oneExtra);
    other->Release();
}

TEST_F(ProgramVariantSetTest, ChoicesAreCachedAndProgramsMadeOnce)
{
    ProgramVariant* a = Add({A});
    Add({A, B});
    ProgramVariantStatus status;
    // {A} lacks C, but {A, B} lacks C and also adds B, so {A} is chosen.
    EXPECT_EQ(m_Set->FindVariant(Keywords({A, C}), nullptr, status), a);
    EXPECT_EQ(status, kProgramVariantFound);
    EXPECT_TRUE(a->HasUsableProgram());
    // The program is made for the chosen variant alone; {A, B} stays without one until it is
    // picked.
    EXPECT_EQ(m_Device.created, 1);
    // The second request is answered from the cache: the scan would now prefer the new variant.
    ProgramVariant* ac = Add({A, C});
    // FindBestVariant looks past the cache and sees the exact match, while the FindVariant call
    // after it still returns the older choice.
    EXPECT_EQ(m_Set->FindBestVariant(Keywords({A, C})), ac);
    EXPECT_EQ(m_Set->FindVariant(Keywords({A, C}), nullptr, status), a);
    EXPECT_EQ(m_Device.created, 1);
    // Removal clears the cache.
    dynamic_array<ShaderKeywordSet> remove(kMemTempAlloc);
    remove.push_back(Keywords({A}));
    m_Set->RemoveUnusableVariants(remove);
    // {A, B} and {A, C} remain. With the cache gone, the same request is scanned afresh and now
    // reaches {A, C}.
    EXPECT_EQ(m_Set->GetVariantCount(), 2u);
    EXPECT_EQ(m_Set->FindVariant(Keywords({A, C}), nullptr, status), ac);
}

// A keyword an extension reserves for the stage sets aside a cached choice that lacks it; the cache
// then keeps the new choice. Another stage's extension, or an unreserved request, leaves the cache.
TEST_F(ProgramVariantSetTest, AnExtensionsReservedKeywordSetsAsideACachedChoiceWithoutIt)
{
    // Puts three pieces of global state back on any way out of the test: the extension records,
    // the plugin configuration and the keyword index function. Left behind, they would change the
    // choices made in later tests.
    struct Scoped
    {
        ~Scoped()
        {
            ShaderCompilerExtensionPlugins::Clear();
            GetShaderCompilerExtPluginConfigure().Reset();
            SetShaderKeywordIndexFunction(previous);
        }
        // Installs a function that maps any keyword string to C and keeps the former one for the
        // destructor. It is in place before "RESERVED" is added below, so that keyword stands for
        // index 42.
        const ShaderKeywordIndexFunc previous = SetShaderKeywordIndexFunction([](const char*) { return int(C); });
    } scoped;
    GetShaderCompilerExtPluginConfigure().AddReservedKeyword("RESERVED");
    // Ties the set to bit 1 of an extension record's firstMask, which the two records below miss
    // and hit in turn.
    m_Set->stageIndex = 1;
    ProgramVariant* a = Add({A});
    ProgramVariantStatus status;
    // These two requests fill the cache with {A}. The exact matches are added afterwards, so from
    // then on {A} can come back only from the cache.
    EXPECT_EQ(m_Set->FindVariant(Keywords({A, C}), nullptr, status), a);
    EXPECT_EQ(m_Set->FindVariant(Keywords({A, B}), nullptr, status), a);
    ProgramVariant* ac = Add({A, C});
    Add({A, B});
    ShaderCompilerExtensionRecord otherStage = {};
    otherStage.firstMask = 1u << 0;
    ShaderCompilerExtensionPlugins::AddRecord(otherStage);
    EXPECT_EQ(m_Set->FindVariant(Keywords({A, C}), nullptr, status), a) << "another stage's extension";
    ShaderCompilerExtensionRecord thisStage = {};
    // 1u << 1 names stage 1, the stage of this set, while the record before it has bit 0 and so
    // names stage 0.
    thisStage.firstMask = 1u << 1;
    ShaderCompilerExtensionPlugins::AddRecord(thisStage);
    EXPECT_EQ(m_Set->FindVariant(Keywords({A, B}), nullptr, status), a) << "no reserved keyword requested";
    // The request holds the reserved C and the cached {A} lacks it, so the variants are scanned
    // again and {A, C} is found. The {A, B} request above has no C and keeps its cached choice.
    EXPECT_EQ(m_Set->FindVariant(Keywords({A, C}), nullptr, status), ac);
    ShaderCompilerExtensionPlugins::Clear();
    // The extension is gone, yet {A, C} stays, so the rescan replaced the cache entry and did not
    // merely bypass it.
    EXPECT_EQ(m_Set->FindVariant(Keywords({A, C}), nullptr, status), ac) << "the new choice is cached";
}

// The device hears whether a shader-compiler extension claims the program type.
TEST_F(ProgramVariantSetTest, ProgramsAreMadeKnowingWhetherAnExtensionClaimsTheirType)
{
    struct Scoped
    {
        ~Scoped() { ShaderCompilerExtensionPlugins::Clear(); }
    } scoped;
    ShaderCompilerExtensionRecord claims = {};
    // Bit 9 stands for program type 9. The variant of type 9 is therefore claimed and the one of
    // type 5 is not, which gives {true, false} below.
    claims.secondMask = 1u << 9;
    ShaderCompilerExtensionPlugins::AddRecord(claims);
    Add({A}, 9)->CreateDeviceProgram();
    Add({B}, 5)->CreateDeviceProgram();
    EXPECT_EQ((std::vector<bool>{true, false}), m_Device.claimed);
}

// A threaded device may still hold a removed variant's parameters in recorded commands.
TEST_F(ProgramVariantSetTest, VariantParametersAreDestroyedThroughTheDevice)
{
    ProgramVariant* a = Add({A});
    ProgramVariant* b = Add({B});
    // The addresses are taken while both variants live, because they cannot be asked once the set
    // has destroyed them.
    const GpuProgramParameters* aParameters = &a->GetParameters();
    const GpuProgramParameters* bParameters = &b->GetParameters();
    dynamic_array<ShaderKeywordSet> remove(kMemTempAlloc);
    remove.push_back(Keywords({A}));
    m_Set->RemoveUnusableVariants(remove);
    ASSERT_EQ(m_Device.destroyedParameters.size(), 1u);
    EXPECT_EQ(m_Device.destroyedParameters[0], aParameters);
    m_Set->Release();
    // TearDown releases m_Set without a check, so a fresh set has to take the place of the
    // released one.
    m_Set = LUDEX_NEW(ProgramVariantSet, kMemShader)();
    ASSERT_EQ(m_Device.destroyedParameters.size(), 2u);
    EXPECT_EQ(m_Device.destroyedParameters[1], bParameters);
}

TEST_F(ProgramVariantSetTest, AFailedProgramIsNeverReturnedAgain)
{
    ProgramVariant* broken = Add({A, B}, VariantTestDevice::kBrokenType);
    ProgramVariant* fallback = Add({A});
    ProgramVariantStatus status;
    ShaderKeywordSet failed;
    // On failure the variant itself is still returned, so a non-null result does not mean success;
    // the status has to be read. The failing keywords are reported through the optional second
    // argument.
    EXPECT_EQ(m_Set->FindVariant(Keywords({A, B}), &failed, status), broken);
    EXPECT_EQ(status, kProgramVariantFailed);
    EXPECT_EQ(failed, Keywords({A, B}));
    EXPECT_EQ(m_Set->GetUnusableKeywords().size(), 1u);  // requested and variant sets are equal here
    // The broken variant is now passed over although it matches exactly, and {A} is the best of
    // what is left.
    EXPECT_EQ(m_Set->FindVariant(Keywords({A, B}), nullptr, status), fallback);
    EXPECT_EQ(status, kProgramVariantFound);

    ProgramVariantStatus none;
    ProgramVariantSet* empty = LUDEX_NEW(ProgramVariantSet, kMemShader)();
    // With no variant at all the result is null and the status is a failure.
    empty->gpuProgramId = 1;
    EXPECT_EQ(empty->FindVariant(Keywords({A}), nullptr, none), nullptr);
    EXPECT_EQ(none, kProgramVariantFailed);
    empty->Release();
}

TEST(ProgramVariantKeywordHash, IsTheLibrarysXxh32OfTheFortyBytes)
{
    // The indices sit at the edges: the first bit, both sides of a 64-bit boundary, and 319, the
    // last bit of 40 bytes (40 * 8 = 320).
    ShaderKeywordSet set = Keywords({0, 63, 64, 319});
    uint8_t bytes[40];
    // The copy and the hash both assume exactly 40 bytes, so a change in the size of the keyword
    // set stops the build here.
    static_assert(sizeof(set.words) == 40);
    std::memcpy(bytes, set.words, 40);
    EXPECT_EQ(HashShaderKeywordSet(set), XXH32(bytes, 40, 0x8F37154Bu));
}

namespace
{
    class ShaderPassStateTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            // The revalidation list is shared by the whole process. Taking it empties it, so
            // entries from earlier tests cannot spoil the counts below.
            TakeShaderRevalidationList();
        }
        void TearDown() override
        {
            // Variants destroy their programs through the device.
            for (int stage = 0; stage < kShaderPassStageCount; ++stage)
                m_Pass.SetStage(stage, nullptr);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        // A stage with variants of the given keyword sets; broken ones get unusable programs.
        ProgramVariantSet* Stage(int stage, std::initializer_list<std::pair<ShaderKeywordSet, bool>> variants)
        {
            ProgramVariantSet* set = LUDEX_NEW(ProgramVariantSet, kMemShader)();
            for (const std::pair<ShaderKeywordSet, bool>& v : variants)
            {
                set->AddVariant(LUDEX_NEW(ProgramVariant, kMemShader)(v.first,
                    v.second ? VariantTestDevice::kBrokenType : 9, "PassTests"));
            }
            m_Pass.SetStage(stage, set);
            // The pass keeps the set alive once SetStage has it, so the reference from creation is
            // dropped here. The returned pointer is good for as long as the set stays in that
            // stage.
            set->Release();
            return set;
        }
        VariantTestDevice m_Device;
        ShaderPassState m_Pass;
    };
}

TEST_F(ShaderPassStateTest, AFailingStageMakesEveryStageFallBackTogether)
{
    // The first choice for {A, B} fails in stage 1 and would work in stage 2. Both stages must
    // still end on {A}, or they would run programs built for different keywords.
    ProgramVariantSet* vertex = Stage(1, {{Keywords({A, B}), true}, {Keywords({A}), false}});
    ProgramVariantSet* fragment = Stage(2, {{Keywords({A, B}), false}, {Keywords({A}), false}});
    ProgramVariant* out[kShaderPassStageCount];
    EXPECT_EQ(m_Pass.SelectVariants(5, Keywords({A, B}), out), kSelectVariantsOk);
    ASSERT_NE(out[1], nullptr);
    ASSERT_NE(out[2], nullptr);
    EXPECT_EQ(out[1]->GetKeywords(), Keywords({A}));
    EXPECT_EQ(out[2]->GetKeywords(), Keywords({A}));
    // A stage without a variant set gets null in the output array.
    EXPECT_EQ(out[0], nullptr);
    // The failing set is gone from both stages.
    EXPECT_EQ(vertex->GetVariantCount(), 1u);
    EXPECT_EQ(fragment->GetVariantCount(), 1u);
    EXPECT_FALSE(m_Pass.hasUnsupportedProgram);
    // A fallback that succeeds is not an unsupported shader, so nothing is filed for revalidation.
    EXPECT_EQ(TakeShaderRevalidationList().size(), 0u);

    // Later requests are plain cache hits.
    EXPECT_EQ(m_Pass.SelectVariants(5, Keywords({A, B}), out), kSelectVariantsOk);
    EXPECT_EQ(out[1]->GetKeywords(), Keywords({A}));
}

TEST_F(ShaderPassStateTest, RepeatedFailuresGiveUpAndReportTheShader)
{
    Stage(1, {{Keywords({A}), true}});
    Stage(2, {{Keywords({A}), false}});
    ProgramVariant* out[kShaderPassStageCount];
    // The only variant of stage 1 fails and nothing is left to fall back to, so the call gives up,
    // marks the pass and files the id it was given, 42.
    EXPECT_EQ(m_Pass.SelectVariants(42, Keywords({A}), out), kSelectVariantsGiveUp);
    EXPECT_TRUE(m_Pass.hasUnsupportedProgram);
    const dynamic_array<int32_t> list = TakeShaderRevalidationList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], 42);
    // Both stages lost the failing set; the pass now selects nothing, and reports nothing new.
    EXPECT_EQ(m_Pass.SelectVariants(42, Keywords({A}), out), kSelectVariantsOk);
    // A result of kSelectVariantsOk does not promise a variant: the entries can be null and
    // callers have to check them.
    EXPECT_EQ(out[1], nullptr);
    EXPECT_EQ(out[2], nullptr);
    EXPECT_EQ(TakeShaderRevalidationList().size(), 0u);
}
