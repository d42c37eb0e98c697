/*
 * Checks the process-wide extension lists: who gets asked, how the answers combine and what is
 * left after a cleanup. The query and event functions registered here write to one shared log, so
 * a test sees both the calls and their order. Because the lists outlive a test, each test opens
 * with a ScopedExtensions object, whose destructor empties them again. It also swaps out the
 * function that turns keyword names into bit numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/extensions/RenderingExtensions.h"
#include "Runtime/GfxDevice/extensions/StereoSupportExt.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    std::vector<std::string> s_ExtensionCalls;

    bool AnswerYes(int query)
    {
        s_ExtensionCalls.push_back("yes" + std::to_string(query));
        return true;
    }
    bool AnswerNo(int query)
    {
        s_ExtensionCalls.push_back("no" + std::to_string(query));
        return false;
    }
    void OnEvent(int event, void* data)
    {
        s_ExtensionCalls.push_back("event" + std::to_string(event) + (data ? "+data" : ""));
    }

    // Just the addresses matter: they are the keys under which records are added and later
    // removed.
    int s_ExtensionA, s_ExtensionB;

    struct ScopedExtensions
    {
        // Installing null returns the function that was there, so one call both disables the name
        // lookup and saves what the destructor must restore.
        ScopedExtensions() : previousIndexFunction(SetShaderKeywordIndexFunction(nullptr)) { s_ExtensionCalls.clear(); }
        ~ScopedExtensions()
        {
            // Runs even for a key that the test did not add, so removal has to cope with a key
            // that has no record.
            RenderingExtensionCallbacks::RemoveRecordsOf(&s_ExtensionA);
            RenderingExtensionCallbacks::RemoveRecordsOf(&s_ExtensionB);
            ShaderCompilerExtensionPlugins::Clear();
            GetShaderCompilerExtPluginConfigure().Reset();
            SetShaderKeywordIndexFunction(previousIndexFunction);
        }
        const ShaderKeywordIndexFunc previousIndexFunction;
    };
}

TEST(RenderingExtensions, QueriesAskEveryExtensionAndAnswerByMode)
{
    ScopedExtensions scope;
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_FALSE(RenderingExtensionCallbacks::Query(1, mode));  // nobody registered

    RenderingExtensionCallbacks::AddRecord({&s_ExtensionA, OnEvent, AnswerYes});
    // B has no event function, so the event sent below must reach A alone and skip the null entry.
    RenderingExtensionCallbacks::AddRecord({&s_ExtensionB, nullptr, AnswerNo});
    const struct
    {
        int mode;
        bool answer;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, false}};
    // With one yes and one no, mode 1 gives true while modes 0 and 2 give false. Both extensions
    // are asked in order of registration, even in mode 1 where the first yes would settle it, so
    // an early exit would fail here. Mode 3 asks nobody.
    for (const auto& test : cases)
    {
        s_ExtensionCalls.clear();
        EXPECT_EQ(RenderingExtensionCallbacks::Query(4, test.mode), test.answer) << test.mode;
        const std::vector<std::string> asked = {"yes4", "no4"};
        EXPECT_EQ(s_ExtensionCalls, test.mode <= 2 ? asked : std::vector<std::string>{});
    }

    s_ExtensionCalls.clear();
    int data = 0;
    RenderingExtensionCallbacks::SendEvent(9, &data);
    EXPECT_EQ(s_ExtensionCalls, std::vector<std::string>{"event9+data"});
}

TEST(RenderingExtensions, ExtensionDrawsBothEyesOfModeOne)
{
    ScopedExtensions scope;
    class Device : public RecordingGfxDevice, public ISinglePassStereoImpl
    {
    public:
        int draws = 0;
        Device() { GetStereoSupport().InitializeStereo(this, this); }
        void DrawBuffersForStereo(GfxBuffer*, GfxBuffer* const*, const uint32_t*, int, const DrawBuffersRange*, int,
            VertexDeclaration*, bool) override
        {
            ++draws;
        }
    } device;
    device.SetSinglePassStereo(1);
    device.GetStereoSupport().DrawStereo(nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ(device.draws, 2);
    // A yes to query 8 replaces the two eye draws by a single one: 2 from the first call plus 1
    // makes 3. The lone "yes8" shows that the question is put once per DrawStereo, not once per
    // eye.
    RenderingExtensionCallbacks::AddRecord({&s_ExtensionA, nullptr, AnswerYes});
    device.GetStereoSupport().DrawStereo(nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ(device.draws, 3);
    EXPECT_EQ(s_ExtensionCalls, std::vector<std::string>{"yes8"});
}

TEST(RenderingExtensions, ReservedKeywordsAndMasks)
{
    ScopedExtensions scope;
    LudexShaderCompilerExtPluginConfigure& configure = GetShaderCompilerExtPluginConfigure();
    // 259 = 4 * 64 + 3, hence bit 3 of word 4. Five words cover keywords 0 to 319.
    uint64_t keywords[5] = {0, 0, 0, 0, uint64_t(1) << 3};  // keyword 259
    configure.AddReservedKeyword("NO_MAP_YET");
    EXPECT_FALSE(ShaderKeywordsNeedExtension(keywords));
    SetShaderKeywordIndexFunction([](const char* name) { return std::string(name) == "EXT_ON" ? 259 : 400; });
    // The null name must be dropped before the lookup, because building a std::string from null is
    // undefined. The next name maps to 400, past bit 319, so it must not lead to a read beyond the
    // array.
    configure.AddReservedKeyword(nullptr);
    configure.AddReservedKeyword("OUT_OF_RANGE");
    EXPECT_FALSE(ShaderKeywordsNeedExtension(keywords));
    configure.AddReservedKeyword("EXT_ON");
    EXPECT_TRUE(ShaderKeywordsNeedExtension(keywords));

    EXPECT_FALSE(ShaderCompilerExtensionPlugins::AnyFirstMask(2));
    // The records set bit 2 of the first mask and bit 31 of the second. The queries take bit
    // numbers, and a bit in one mask must not show up in the other.
    ShaderCompilerExtensionPlugins::AddRecord({{nullptr, nullptr}, 1u << 2, 0});
    ShaderCompilerExtensionPlugins::AddRecord({{nullptr, nullptr}, 0, 1u << 31});
    EXPECT_TRUE(ShaderCompilerExtensionPlugins::AnyFirstMask(2));
    EXPECT_FALSE(ShaderCompilerExtensionPlugins::AnyFirstMask(31));
    EXPECT_TRUE(ShaderCompilerExtensionPlugins::AnySecondMask(31));
    EXPECT_FALSE(ShaderCompilerExtensionPlugins::AnySecondMask(40));
}

TEST(RenderingExtensions, ListsAndConfigurationLiveInRuntimeStaticsFreedAtShutdown)
{
    ScopedExtensions scope;
    const MemLabelId labels[] = {kMemRenderer, kMemShader, kMemShader};
    for (int i = 0; i < 3; ++i)
    {
        RuntimeStaticBase& holder = GetRenderingExtensionStatic(i);
        EXPECT_EQ(holder.GetLabel().identifier, labels[i].identifier) << i;
        EXPECT_EQ(holder.GetAlignment(), 16u) << i;
        EXPECT_NE(holder.GetRegistration().initFunction, nullptr) << i;  // made at start-up
    }

    RenderingExtensionCallbacks::AddRecord({&s_ExtensionA, nullptr, AnswerYes});
    ShaderCompilerExtensionPlugins::AddRecord({{nullptr, nullptr}, 1u, 1u});
    GetShaderCompilerExtPluginConfigure().AddFirstMask(4);
    // Shows that the lists really hold something, so that the false answers after the cleanup
    // carry meaning.
    EXPECT_TRUE(RenderingExtensionCallbacks::Query(0, 1));
    EXPECT_TRUE(ShaderCompilerExtensionPlugins::AnyFirstMask(0));

    // The shutdown pass frees each; the next use finds them empty again.
    for (int i = 0; i < 3; ++i)
    {
        InitCleanupRegistration& node = GetRenderingExtensionStatic(i).GetRegistration();
        // Calls the registered cleanup by hand with its own user data, without shutting the
        // process down.
        node.cleanupFunction(node.userData);
        EXPECT_FALSE(GetRenderingExtensionStatic(i).IsInitialized()) << i;
    }
    EXPECT_FALSE(RenderingExtensionCallbacks::Query(0, 1));
    EXPECT_FALSE(ShaderCompilerExtensionPlugins::AnyFirstMask(0));
    EXPECT_EQ(GetShaderCompilerExtPluginConfigure().GetFirstMask(), 0u);
}
