// The shader asset: program blobs per compiler platform, loading and building, the unsupported
// fallback, the error queue, and the constant-buffer analysis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Fuzz/ShaderBlobFuzzInput.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ProgramVariantSet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderConstantBufferAnalysis.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // Program text shared by the fixtures. The tests look at variants, layouts and bindings rather
    // than at this text, so one minimal program is enough; the hardware tier test appends a digit
    // to tell its copies apart.
    const char* const kAssetCode = "#version 300 es\nvoid main(){}\n";

    // Lets the fixture change the renderer type that the device reports. Load does so around the
    // read, so that the choice of the platform blob follows a given renderer.
    class AssetTestDevice : public ShaderTestDevice
    {
    public:
        void SetRenderer(GfxDeviceRenderer renderer) { m_RendererType = renderer; }
    };

    // Turns a property name into the integer id that materials and the analysis results use, so
    // that expectations compare ids and not text.
    int32_t AssetId(const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property.index;
    }

    // Produces a Shader with no data read into it. Nothing destroys it here, so the tests hand it
    // to Keep.
    Shader* NewShader()
    {
        return static_cast<Shader*>(
            Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // Installs one test device as both the graphics device and the real one, and owns the shaders
    // a test makes. A typical test fills a ShaderFixtureWriter, gets a shader from CreateShader or
    // Load, and inspects the built ShaderLabShader. TearDown destroys the kept shaders and resets
    // global state that tests change.
    class ShaderAssetTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            // The texture unit limit is global: the old value is saved here and put back in
            // TearDown.
            m_SavedTexUnits = GetGraphicsCaps().maxTexUnits;
            GetGraphicsCaps().maxTexUnits = 8;
        }
        void TearDown() override
        {
            GetGraphicsCaps().maxTexUnits = m_SavedTexUnits;
            // The shaders go while the device is still installed; the device pointers are cleared
            // last.
            for (Shader* shader : m_Shaders)
                Object::DestroyObject(shader);
            // A loader set by a test hands out a static pointer to an error shader, which the loop
            // above may just have destroyed, so the loader must not outlive the test.
            Shader::SetDefaultShaderLoader(nullptr);
            // This is the largest signed 32-bit value, so no subshader's LOD is above the limit
            // when the next test starts.
            SetGlobalMaximumShaderLOD(2147483647);
            // The returned list is dropped on purpose: the call is there so that shaders queued by
            // one test do not reach the next.
            TakeShaderRevalidationList();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        // Registers the shader for destruction in TearDown and returns it, so a creation can be
        // wrapped in one expression. The same shader must not be passed twice, as it would then be
        // destroyed twice.
        Shader* Keep(Shader* shader)
        {
            m_Shaders.push_back(shader);
            return shader;
        }
        // Writes the fixture as an asset and loads it into a new shader, reading the blobs as the
        // renderer would.
        Shader* Load(const ShaderFixtureWriter& writer, const std::vector<uint32_t>& platforms,
            GfxDeviceRenderer renderer = kGfxRendererNull, bool awaken = true)
        {
            // The stored shader is kept as well, so it lives beside the loaded one under the same
            // name until TearDown. A test that looks shaders up by name has to remove it first.
            Shader* stored = Keep(writer.CreateShaderForWriting(writer.MakePlatformBlobs(platforms)));
            const dynamic_array<uint8_t> bytes = TransferTests::WriteStreamed(*stored);
            Shader* loaded = Keep(NewShader());
            // The renderer type covers just the read, where the platform's blob is picked. The
            // awakening below then sees the null renderer again.
            m_Device.SetRenderer(renderer);
            TransferTests::ReadStreamed(*loaded, bytes);
            m_Device.SetRenderer(kGfxRendererNull);
            // The threaded awakening comes first, and AwakeFromLoad follows if awaken is true.
            // With false the shader is left read but not built, the state the fallback test needs.
            loaded->AwakeFromLoadThreaded();
            if (awaken)
                loaded->AwakeFromLoad(0);
            return loaded;
        }

        AssetTestDevice m_Device;
        // Shaders for TearDown to destroy, in the order they were kept. Load adds two, the stored
        // one and then the loaded one, so right after it the stored shader is at size() - 2.
        std::vector<Shader*> m_Shaders;
        int m_SavedTexUnits = 0;
    };

    std::string EntryText(const dynamic_array<uint8_t>& blob, int32_t index)
    {
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (!GetShaderBlobEntry(blob, index, &data, &size))
            return "<none>";
        return std::string(reinterpret_cast<const char*>(data), size);
    }

    // The terminating zero is not copied: Bytes("gles-a") has 6 bytes, so EntryText gives back a
    // string equal to the literal.
    std::vector<uint8_t> Bytes(const char* text)
    {
        return std::vector<uint8_t>(text, text + std::strlen(text));
    }
}

// Covers both halves of blob selection: ChooseShaderPlatformIndex turns a renderer number into a
// position in blobs.platforms, and UnpackShaderPlatformBlob opens the blob at such a position. The
// result is the position, not the platform number: renderer 11 reads platform 9, which was added
// second, so it gets 1.
TEST_F(ShaderAssetTest, RendererPicksItsPlatformsBlob)
{
    ShaderPlatformBlobs blobs;
    AddShaderPlatformBlob(blobs, 5, {Bytes("metal-a"), Bytes("metal-b")});
    AddShaderPlatformBlob(blobs, 9, {Bytes("gles-a"), Bytes("gles-b")});
    AddShaderPlatformBlob(blobs, 14, {Bytes("other")});
    const struct
    {
        int renderer;
        size_t index;
        // Null means that the choice must log nothing. Otherwise exactly one entry is expected,
        // containing this text, and the choice still returns index 0.
        const char* error;
    } cases[] = {
        {11, 1, nullptr},  // OpenGL ES 3
        {8, 0, nullptr},
        {16, 2, nullptr},
        {4, 0, nullptr},  // the null device takes the first blob without searching
        {2, 0, "Desired shader compiler platform 4 is not available in shader blob"},
        {40, 0, "Desired shader compiler platform 21 is not available in shader blob"},
    };
    for (const auto& c : cases)
    {
        // A new capture per case, so the entry count belongs to that case alone.
        LogCapture log;
        EXPECT_EQ(ChooseShaderPlatformIndex(blobs.platforms, c.renderer), c.index) << c.renderer;
        EXPECT_EQ(log.Entries().size(), c.error != nullptr ? 1u : 0u) << c.renderer;
        if (c.error != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.error)) << c.renderer;
        }
    }
    dynamic_array<uint8_t> unpacked(kMemTempAlloc);
    // Index 1 is platform 9, the second blob added. It holds two entries, so 2 is one past the end
    // and -1 is below the start; both must be refused.
    ASSERT_TRUE(UnpackShaderPlatformBlob(blobs, 1, unpacked));
    EXPECT_EQ(EntryText(unpacked, 0), "gles-a");
    EXPECT_EQ(EntryText(unpacked, 1), "gles-b");
    EXPECT_EQ(EntryText(unpacked, 2), "<none>");
    EXPECT_EQ(EntryText(unpacked, -1), "<none>");
}

// Damages one field of a good blob at a time and expects UnpackShaderPlatformBlob to return false
// with an empty output, so that a caller finds no partly unpacked data. The second half keeps the
// packed blob good and damages the unpacked entry table, where entries are refused one by one.
TEST_F(ShaderAssetTest, LyingBlobSizesAndOffsetsAreRefused)
{
    ShaderPlatformBlobs good;
    AddShaderPlatformBlob(good, 9, {Bytes("programs of the first entry"), Bytes("second")});
    const struct
    {
        const char* what;
        // Lambdas without captures convert to this pointer type, so the cases fit in a plain
        // array. The function gets a fresh copy of the good blobs, and damage does not add up from
        // case to case.
        void (*damage)(ShaderPlatformBlobs&);
    } cases[] = {
        {"offset past the blob", [](ShaderPlatformBlobs& b) { b.offsets[0] = 1u << 30; }},
        {"range past the blob", [](ShaderPlatformBlobs& b) { b.compressedLengths[0] += 1; }},
        {"unpacked size too large", [](ShaderPlatformBlobs& b) { b.decompressedLengths[0] += 8; }},
        {"unpacked size too small", [](ShaderPlatformBlobs& b) { b.decompressedLengths[0] -= 8; }},
        {"zero compressed size", [](ShaderPlatformBlobs& b) { b.compressedLengths[0] = 0; }},
        {"zero unpacked size", [](ShaderPlatformBlobs& b) { b.decompressedLengths[0] = 0; }},
        {"missing lengths", [](ShaderPlatformBlobs& b) { b.decompressedLengths.clear(); }},
        {"truncated data", [](ShaderPlatformBlobs& b) { b.compressedBlob.resize_uninitialized(4); }},
    };
    for (const auto& c : cases)
    {
        ShaderPlatformBlobs damaged = good;
        c.damage(damaged);
        // Takes in whatever a refusal prints; the text is not checked here.
        LogCapture log;
        dynamic_array<uint8_t> unpacked(kMemTempAlloc);
        EXPECT_FALSE(UnpackShaderPlatformBlob(damaged, 0, unpacked)) << c.what;
        EXPECT_TRUE(unpacked.empty()) << c.what;
    }

    // Entry tables whose count or ranges lie.
    dynamic_array<uint8_t> unpacked(kMemTempAlloc);
    // The damage below relies on the layout of the unpacked bytes: the entry count is in the first
    // 4 bytes, and the length of entry 0 is at byte 8.
    ASSERT_TRUE(UnpackShaderPlatformBlob(good, 0, unpacked));
    dynamic_array<uint8_t> longCount = unpacked;
    // The blob really holds 2 entries. With a count of 1000 the indices 2 and 999 pass a test
    // against the count, so the reader must also compare with the size of the data it has.
    const uint32_t count = 1000;
    std::memcpy(longCount.data(), &count, 4);
    EXPECT_EQ(EntryText(longCount, 2), "<none>");
    EXPECT_EQ(EntryText(longCount, 999), "<none>");
    dynamic_array<uint8_t> longEntry = unpacked;
    // This is 16 short of 2 to the power of 32, so adding an offset of 16 or more in 32 bits wraps
    // round to a small end that seems to lie inside the blob. Only entry 0 is spoiled: entry 1 has
    // its own range and still reads.
    const uint32_t length = 0xFFFFFFF0u;
    std::memcpy(longEntry.data() + 8, &length, 4);
    EXPECT_EQ(EntryText(longEntry, 0), "<none>");
    EXPECT_EQ(EntryText(longEntry, 1), "second");
}

// Mutates a valid encoded blob 3000 times and hands the result to the fuzz check, which must
// return true whether the bytes are refused or read. Each round starts from the seed bytes again,
// so mutations do not pile up, and the fixed generator seed gives the same random numbers on each
// run. The printed index identifies a failing round.
TEST_F(ShaderAssetTest, MutatedBlobsAreRefusedOrReadInside)
{
    ShaderPlatformBlobs blobs;
    AddShaderPlatformBlob(blobs, 5, {Bytes("metal program"), Bytes("")});
    AddShaderPlatformBlob(blobs, 9, {Bytes("gles program one"), Bytes("gles program two")});
    const std::vector<uint8_t> seed = shader_blob_fuzz::Encode(blobs);
    // The unchanged bytes must pass first, otherwise a failure in the loop would say nothing about
    // the mutation.
    ASSERT_TRUE(shader_blob_fuzz::Check(seed.data(), seed.size()));
    std::mt19937 random(82);
    // Takes in the messages that thousands of refused blobs may print.
    LogCapture quiet;
    for (int i = 0; i < 3000; ++i)
    {
        std::vector<uint8_t> mutated = seed;
        fuzz_support::Mutate(mutated, random);
        ASSERT_TRUE(shader_blob_fuzz::Check(mutated.data(), mutated.size())) << i;
    }
}

// Follows one shader through a whole load: its blob is read, the ShaderLabShader is built, and the
// parsed form and program blobs are then unloaded, so later code has to work from the built form.
// Shadow caster and tag lookups are checked on that form.
TEST_F(ShaderAssetTest, LoadedShaderBuildsFromItsBlobAndDropsTheSource)
{
    ShaderFixtureWriter writer("Lab/Asset", 5);
    writer.ColorProperty("_Color", 1, 1, 1, 1);
    SerializedPass& pass = writer.Pass(writer.SubShader(0, {{"RenderType", "Opaque"}}), "Main");
    writer.Variant(pass, kAssetCode, {}, {"_Color"});
    // This pass has index 1 in the subshader, after Main at 0, and the caster expectations below
    // rely on that.
    SerializedPass& caster = writer.Pass(writer.GetParsedForm().m_SubShaders[0], "Caster", "ShadowCaster");
    writer.Variant(caster, kAssetCode);

    LogCapture log;
    // Both platforms are written, 5 first. The OpenGL ES 3 renderer reads platform 9, the second
    // one.
    Shader* shader = Load(writer, {5, 9}, kGfxRendererOpenGLES3x);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_EQ(std::string(shader->GetName()), "Lab/Asset");
    // An empty parsed form shows that the source was dropped after the build. The blob request
    // below fails for the same reason.
    EXPECT_TRUE(shader->GetParsedForm().m_SubShaders.empty());
    const uint8_t* data = nullptr;
    size_t size = 0;
    EXPECT_FALSE(shader->GetSubProgramBlob(0, &data, &size));
    ASSERT_NE(shader->GetShaderLabShader(), nullptr);
    EXPECT_EQ(shader->GetShaderLabShader()->GetSubShader(0).GetPassCount(), 2);
    EXPECT_EQ(shader->GetShadowCasterPassIndex(), 1);
    // Starts at -1, so the 1 found afterwards shows that the call wrote the index.
    int casterIndex = -1;
    EXPECT_EQ(shader->GetShadowCasterPassToUse(0, casterIndex), shader->GetShadowCasterPass());
    EXPECT_EQ(casterIndex, 1);
    // Tags are compared by id, so both the name and the value are converted first. The lookup
    // returns the subshader's index, or -1 when none carries that value.
    const int32_t renderType = ShaderTags::NameToID("RenderType");
    EXPECT_EQ(shader->GetSubShaderWithTagValue(renderType, ShaderTags::NameToID("Opaque")), 0);
    EXPECT_EQ(shader->GetSubShaderWithTagValue(renderType, ShaderTags::NameToID("Transparent")), -1);
    ProgramVariantSet* stage = shader->GetShaderLabShader()->GetSubShader(0).GetPass(0)->state.stages[1];
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->GetVariantCount(), 1u);

    // A second awakening of a built shader changes nothing.
    ShaderLabShader* built = shader->GetShaderLabShader();
    shader->AwakeFromLoad(0);
    EXPECT_EQ(shader->GetShaderLabShader(), built);
}

// Without a device the load keeps the parsed form and builds nothing; AwakeFromLoad builds it once
// a device is there. GetName follows this state: it reads the parsed form while that is kept, and
// the object's own name after the build.
TEST_F(ShaderAssetTest, ShaderLoadedWithoutGraphicsBuildsOnceThereIsADevice)
{
    ShaderFixtureWriter writer("Lab/NoGraphics", 5);
    writer.Variant(writer.Pass(writer.SubShader(), "Main"), kAssetCode);
    // Cleared before Load, so that reading and awakening both run without a device. SetUp put the
    // device in both places, so both are emptied.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    Shader* shader = Load(writer, {9});
    EXPECT_EQ(shader->GetShaderLabShader(), nullptr);
    // While the parsed form is kept its name is the shader's, whatever the object was named.
    shader->SetName("Renamed");
    EXPECT_STREQ("Lab/NoGraphics", shader->GetName());
    SetGfxDevice(&m_Device);
    SetRealGfxDevice(&m_Device);
    shader->AwakeFromLoad(0);
    EXPECT_TRUE(shader->IsSupported());
    // The build gives the object the shader's own name, so the "Renamed" set earlier does not come
    // back when the parsed form goes. A rename after this point does take effect.
    EXPECT_STREQ("Lab/NoGraphics", shader->GetName());
    shader->SetName("Renamed");
    EXPECT_STREQ("Renamed", shader->GetName());
}

// A graphics settings slot's shader is read with the settings, before graphics start: it is built when the slot's
// material is first asked for.
TEST_F(ShaderAssetTest, ASettingsSlotsShaderReadWithoutGraphicsIsBuiltForItsMaterial)
{
    ShaderFixtureWriter writer("Lab/SlotNoGraphics", 5);
    writer.Variant(writer.Pass(writer.SubShader(), "Main"), kAssetCode);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    Shader* shader = Load(writer, {9});
    // Nothing is built yet, so the form found at the end must come from the GetBuiltinMaterial
    // call.
    ASSERT_EQ(shader->GetShaderLabShader(), nullptr);
    SetGfxDevice(&m_Device);
    SetRealGfxDevice(&m_Device);
    GraphicsSettings* settings = ObjectModelTests::NewTestObject<GraphicsSettings>();
    // The slot refers to the shader by instance ID, not by pointer.
    settings->GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader = shader->GetInstanceID();
    LogCapture log;
    Material* material = settings->GetBuiltinMaterial(kBuiltinShaderDeferred);
    ASSERT_NE(material, nullptr) << log.ConsoleText();
    EXPECT_EQ(material->GetShader(), shader);
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_TRUE(log.ConsoleText().empty()) << log.ConsoleText();
    // The material refers to the shader, so it is destroyed here, while the shader still exists;
    // TearDown destroys the shader later.
    Object::DestroyObject(material);
    Object::DestroyObject(settings);
}

// A shader that is read but not yet awakened is built on demand when another one needs it, by its
// fallback name or through a dependency list. The order in which shaders of one load awaken
// therefore does not decide whether a fallback is found, and the late AwakeFromLoad has to keep
// what is already built.
TEST_F(ShaderAssetTest, AShaderOfTheSameLoadIsBuiltWhenAnotherFallsBackToIt)
{
    ShaderFixtureWriter baseWriter("Lab/PendingBase", 5);
    baseWriter.Variant(baseWriter.Pass(baseWriter.SubShader(), "Body"), kAssetCode);
    Shader* base = Load(baseWriter, {9}, kGfxRendererNull, false);  // read, its awakening still to come
    ASSERT_EQ(base->GetShaderLabShader(), nullptr);
    // Only the loaded copy carries the name: the shader it was written from goes.
    Object::DestroyObject(m_Shaders[m_Shaders.size() - 2]);
    // The destroyed pointer leaves the list too, or TearDown would destroy it a second time.
    m_Shaders.erase(m_Shaders.end() - 2);

    ShaderFixtureWriter writer("Lab/PendingUser", 5);
    writer.Variant(writer.Pass(writer.SubShader(), "Own"), kAssetCode);
    writer.Fallback("Lab/PendingBase");
    LogCapture log;
    // Building this shader resolves the fallback name, and that makes base build here, ahead of
    // its own awakening.
    Shader* user = Keep(writer.CreateShader());
    EXPECT_TRUE(log.ConsoleText().empty()) << log.ConsoleText();
    ASSERT_NE(base->GetShaderLabShader(), nullptr);
    ASSERT_NE(user->GetShaderLabShader(), nullptr);
    // One subshader of its own and one taken from the fallback. The borrowed one comes second and
    // is marked fromFallback.
    ASSERT_EQ(user->GetShaderLabShader()->GetSubShaderCount(), 2);
    EXPECT_TRUE(user->GetShaderLabShader()->GetSubShader(1).fromFallback);
    // Its own awakening later keeps what was built.
    ShaderLabShader* built = base->GetShaderLabShader();
    base->AwakeFromLoad(0);
    EXPECT_EQ(base->GetShaderLabShader(), built);

    // A loaded shader finds its references in its dependency list: a pending one is built there too.
    ShaderFixtureWriter listedWriter("Lab/PendingListed", 5);
    listedWriter.Variant(listedWriter.Pass(listedWriter.SubShader(), "Body"), kAssetCode);
    // The stored copy with the same name may stay this time: the dependency list below holds the
    // loaded shader's ID and no other.
    Shader* listed = Load(listedWriter, {9}, kGfxRendererNull, false);
    dynamic_array<int32_t> dependencies(kMemTempAlloc);
    dependencies.push_back(listed->GetInstanceID());
    EXPECT_EQ(FindReferencedShader("Lab/PendingListed", dependencies, true), listed);
    EXPECT_NE(listed->GetShaderLabShader(), nullptr);
}

// A shader without subshaders has nothing to build. Loading it prints an error and a warning,
// after which it points at the error shader's form and reports itself unsupported. Writing that
// shader and reading it back must end the same way.
TEST_F(ShaderAssetTest, UnusableShaderPrintsAndTakesTheErrorShader)
{
    // Static because the loader below is a lambda without captures, which can use a static local
    // but not an ordinary one. The other tests with an error shader do the same.
    static Shader* s_Error = nullptr;
    ShaderFixtureWriter errorWriter("Hidden/InternalErrorShader", 5);
    errorWriter.Variant(errorWriter.Pass(errorWriter.SubShader(), "Error"), kAssetCode);
    s_Error = Keep(errorWriter.CreateShader());
    Shader::SetDefaultShaderLoader([] { return s_Error; });

    ShaderFixtureWriter writer("Lab/Empty", 5);
    // Made before Load, as the messages are printed while the shader loads.
    LogCapture log;
    Shader* shader = Load(writer, {9});
    const std::string console = log.ConsoleText();
    EXPECT_NE(console.find("ERROR: Shader "), std::string::npos);
    EXPECT_NE(console.find("WARNING: Shader Unsupported: 'Lab/Empty' - Setting to default shader.\n"),
        std::string::npos);
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(shader->GetShaderLabShader(), s_Error->GetShaderLabShader());

    // Written again, the shader carries no source: the copy is unsupported too.
    Shader* copy = Keep(NewShader());
    TransferTests::ReadStreamed(*copy, TransferTests::WriteStreamed(*shader));
    copy->AwakeFromLoad(0);
    EXPECT_FALSE(copy->IsSupported());
}

// The source of a built shader is unloaded, so a clone has nothing to copy and takes the error
// shader's form. The message comes with the first clone and not again, and the cloned shader
// itself stays usable. A shader that still has its source is copied whole by writing and reading
// it.
TEST_F(ShaderAssetTest, RuntimeClonesOfALoadedShaderReportOnceAndDrawWithTheErrorShader)
{
    static Shader* s_Error = nullptr;
    ShaderFixtureWriter errorWriter("Hidden/InternalErrorShader", 5);
    errorWriter.Variant(errorWriter.Pass(errorWriter.SubShader(), "Error"), kAssetCode);
    s_Error = Keep(errorWriter.CreateShader());
    Shader::SetDefaultShaderLoader([] { return s_Error; });
    // The flag tells copies apart: it is false on a shader the writer created, and true below on
    // the clones and on the streamed copy.
    EXPECT_FALSE(s_Error->IsShaderBaked());

    ShaderFixtureWriter writer("Lab/Cloned", 5);
    writer.Variant(writer.Pass(writer.SubShader(), "Main"), kAssetCode);
    Shader* shader = Load(writer, {9});
    ASSERT_TRUE(shader->IsSupported());

    const std::string message =
        "Trying to clone shader (Lab/Cloned) at runtime.\nAs we unload shader source data "
        "after loading it, we cannot create a copy, so error shader will be used instead.";
    // Reports expected for the first and the second clone of the same shader: the message is
    // printed once, then not at all.
    const size_t reports[] = {1, 0};
    for (size_t expected : reports)
    {
        // The capture spans a single clone, so the second round does not count the first round's
        // message.
        LogCapture log;
        Shader* copy = static_cast<Shader*>(CloneObject(*shader));
        ASSERT_NE(copy, nullptr);
        Keep(copy);
        const std::vector<std::string> messages = log.Messages();
        EXPECT_EQ(expected, size_t(std::count(messages.begin(), messages.end(), message)));
        EXPECT_FALSE(copy->IsSupported());
        EXPECT_EQ(copy->GetShaderLabShader(), s_Error->GetShaderLabShader());
        EXPECT_TRUE(copy->IsShaderBaked());
        EXPECT_TRUE(shader->IsSupported()) << "the source keeps drawing";
    }

    // A shader that still has its source is copied whole, baked.
    Shader* copy = Keep(NewShader());
    // The copy is read but not awakened; the single subshader counted below shows that the parsed
    // form came through.
    TransferTests::ReadStreamed(*copy, TransferTests::WriteStreamed(*s_Error));
    EXPECT_TRUE(copy->IsShaderBaked());
    EXPECT_EQ(copy->GetParsedForm().m_SubShaders.size(), 1u);
}

// HandleShaderErrors drops the subshaders of a queued shader whose passes are marked
// hasUnsupportedProgram, and rebuilds the materials of that shader. The test fails one subshader
// and then the other: after the first the shader still works, after the second it goes over to the
// error form.
TEST_F(ShaderAssetTest, ErrorQueueDropsFailedSubShaders)
{
    static Shader* s_Error = nullptr;
    ShaderFixtureWriter errorWriter("Hidden/InternalErrorShader", 5);
    errorWriter.Variant(errorWriter.Pass(errorWriter.SubShader(), "Error"), kAssetCode);
    s_Error = Keep(errorWriter.CreateShader());
    Shader::SetDefaultShaderLoader([] { return s_Error; });

    // The second subshader is the active one: the first is above the maximum LOD.
    ShaderFixtureWriter writer("Lab/Queued", 5);
    writer.Variant(writer.Pass(writer.SubShader(500), "A"), kAssetCode);
    writer.Variant(writer.Pass(writer.SubShader(100), "B"), kAssetCode);
    // 500 is above this limit and 100 is not, so firstUsableSubShader becomes 1. TearDown lifts
    // the limit again.
    SetGlobalMaximumShaderLOD(200);
    Shader* shader = Keep(writer.CreateShader());
    ASSERT_EQ(shader->GetShaderLabShader()->GetSubShaderCount(), 2);
    ASSERT_EQ(shader->GetShaderLabShader()->firstUsableSubShader, 1);

    // Values set at run time, outside the saved properties, survive only where no rebuild happens.
    ShaderFixtureWriter otherWriter("Lab/Unqueued", 5);
    otherWriter.Variant(otherWriter.Pass(otherWriter.SubShader(), "C"), kAssetCode);
    Shader* other = Keep(otherWriter.CreateShader());
    Material* queuedMaterial = Material::CreateMaterial(shader, 0);
    Material* otherMaterial = Material::CreateMaterial(other, 0);
    // Neither shader declares this property. A material built again from its saved properties
    // loses the value, so finding it later proves that no rebuild took place.
    const int32_t tint = AssetId("_LabRuntimeTint");
    queuedMaterial->SetVector(tint, Vector4f(1, 2, 3, 4));
    otherMaterial->SetVector(tint, Vector4f(1, 2, 3, 4));
    // GetSharedMaterialData hands out a reference that has to be given back with Release, so the
    // answer is worked out before that. Find returns a negative number for an absent property.
    const auto holdsTint = [tint](Material* material) {
        SharedMaterialData* data = material->GetSharedMaterialData();
        const bool holds = data->properties.Find(kShaderPropVector, tint) >= 0;
        data->Release();
        return holds;
    };

    // Unknown and default-form shaders in the queue are skipped.
    Shader::QueueShaderWithErrors(nullptr);
    Shader::QueueShaderWithErrors(s_Error);
    // Marks subshader 0, the one above the LOD limit. Dropping it moves the active subshader from
    // index 1 to 0; a first usable index left at 1 would point past the end of the list.
    shader->GetShaderLabShader()->GetSubShader(0).GetPass(0)->state.hasUnsupportedProgram = true;
    Shader::QueueShaderWithErrors(shader);
    // Queueing records the shaders. The subshaders are dropped and the materials rebuilt in this
    // call.
    Shader::HandleShaderErrors();
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_EQ(shader->GetShaderLabShader()->GetSubShaderCount(), 1);
    EXPECT_EQ(shader->GetShaderLabShader()->firstUsableSubShader, 0) << "the one left is active";
    EXPECT_FALSE(holdsTint(queuedMaterial)) << "the changed shader's material is built again";
    EXPECT_TRUE(holdsTint(otherMaterial)) << "a material of another shader keeps its values";
    Object::DestroyObject(queuedMaterial);
    Object::DestroyObject(otherMaterial);

    // Subshader 0 is now the former second one, the last left. With it gone there is nothing of
    // its own to draw with, so the shader takes the shared error form.
    shader->GetShaderLabShader()->GetSubShader(0).GetPass(0)->state.hasUnsupportedProgram = true;
    Shader::QueueShaderWithErrors(shader);
    Shader::HandleShaderErrors();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(shader->GetShaderLabShader(), s_Error->GetShaderLabShader());
}

// Once GetDefault has fetched the error shader, its form is the one that unusable shaders share.
// It then counts as unsupported although it built correctly, and the error queue must pass over
// it, because dropping its subshader would change the form under the other shaders too.
TEST_F(ShaderAssetTest, TheErrorShaderIsUnsupportedAndTheErrorQueueLeavesItWhole)
{
    static Shader* s_Error = nullptr;
    ShaderFixtureWriter errorWriter("Hidden/InternalErrorShader", 5);
    errorWriter.Variant(errorWriter.Pass(errorWriter.SubShader(), "Error"), kAssetCode);
    s_Error = Keep(errorWriter.CreateShader());
    EXPECT_TRUE(s_Error->IsSupported()) << "not fetched yet: its form is its own";
    Shader::SetDefaultShaderLoader([] { return s_Error; });
    // This call fetches the error shader through the loader. Setting the loader alone did not
    // change its support state.
    ASSERT_EQ(s_Error, Shader::GetDefault());
    EXPECT_FALSE(s_Error->IsSupported()) << "its form is the default one";

    // A failed program of the error shader does not strip the form every unusable shader shares.
    Shader* fresh = Keep(NewShader());
    // The new shader above was made after the fetch, so it is on this form from the start. At the
    // end it shows that the form is still the same object.
    ShaderLabShader* shared = s_Error->GetShaderLabShader();
    ASSERT_NE(shared, nullptr);
    shared->GetSubShader(0).GetPass(0)->state.hasUnsupportedProgram = true;
    Shader::QueueShaderWithErrors(s_Error);
    Shader::HandleShaderErrors();
    ASSERT_EQ(s_Error->GetShaderLabShader(), shared);
    EXPECT_EQ(shared->GetSubShaderCount(), 1);
    EXPECT_EQ(fresh->GetShaderLabShader(), shared);
    // Undone by hand: the queue left the form in place, and with it the flag set above.
    shared->GetSubShader(0).GetPass(0)->state.hasUnsupportedProgram = false;
}

// The error form is held by the shaders that draw with it, not by the error shader alone, so
// destroying that shader leaves them intact. UnloadDefaultShaders ends this at shutdown and leaves
// them without a form.
TEST_F(ShaderAssetTest, ShadersOnTheErrorFormKeepItWhenTheErrorShaderIsDestroyed)
{
    static Shader* s_Error = nullptr;
    ShaderFixtureWriter errorWriter("Hidden/InternalErrorShader", 5);
    errorWriter.Variant(errorWriter.Pass(errorWriter.SubShader(), "Error"), kAssetCode);
    // Not passed to Keep, because the test destroys this shader itself and TearDown would do it
    // again.
    s_Error = errorWriter.CreateShader();
    Shader::SetDefaultShaderLoader([] { return s_Error; });

    ShaderFixtureWriter writer("Lab/Empty", 5);
    LogCapture log;
    Shader* shader = Load(writer, {9});
    const ShaderLabShader* shared = s_Error->GetShaderLabShader();
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shader->GetShaderLabShader(), shared);

    // The shared form outlives the error shader: the shaders drawing with it still hold it.
    Object::DestroyObject(s_Error);
    // The static and the loader are both cleared, so that nothing can fetch the destroyed shader.
    s_Error = nullptr;
    Shader::SetDefaultShaderLoader(nullptr);
    EXPECT_FALSE(shader->IsSupported());
    ASSERT_EQ(shader->GetShaderLabShader(), shared);
    EXPECT_EQ(shader->GetShaderLabShader()->GetSubShaderCount(), 1);
    // The shader's pointer becomes null instead of pointing at the freed form. The local shared
    // must not be dereferenced after this call.
    Shader::UnloadDefaultShaders();
    EXPECT_EQ(shader->GetShaderLabShader(), nullptr) << "shutdown frees the shared form";
}

// A null entry is enough to make the queue pending, so no shader is needed here. Freeing the list
// drops the entries without handling them, and a later take finds nothing.
TEST_F(ShaderAssetTest, ShutdownEmptiesTheErrorQueue)
{
    Shader::QueueShaderWithErrors(nullptr);
    Shader::QueueShaderWithErrors(nullptr);
    ASSERT_TRUE(IsShaderRevalidationPending());
    FreeShaderRevalidationList();
    EXPECT_FALSE(IsShaderRevalidationPending());
    EXPECT_TRUE(TakeShaderRevalidationList().empty());
}

namespace
{
    // A program whose parameters are given here rather than read from a program record.
    SerializedSubProgram& DirectProgram(SerializedPass& pass, int stage)
    {
        // The reference points into the stage's program list, so it should be used up before
        // another program is added to the same stage, which may move the list.
        SerializedSubProgram& program = pass.m_Programs[stage].emplace_back();
        program.m_GpuProgramType = 5;
        const char* code = kAssetCode;
        // The terminating zero is left out, so a byte appended later directly follows the text.
        program.m_Code.assign(reinterpret_cast<const uint8_t*>(code),
            reinterpret_cast<const uint8_t*>(code) + std::strlen(code));
        return program;
    }

    // Adds the buffer with two matrices and two vectors: 64 + 64 + 16 + 16 = 160 bytes, so the
    // members at 0, 64, 128 and 144 fill it without gaps. Parameters go into the buffer added
    // last, so AddConstantBuffer has to come first.
    void PerDrawBuffer(SerializedSubProgram& program)
    {
        program.AddConstantBuffer("LudexPerDraw", 160);
        program.AddMatrixParam("ludex_ObjectToWorld", 0, 0, 0, 4);
        program.AddMatrixParam("ludex_WorldToObject", 64, 0, 0, 4);
        program.AddVectorParam("ludex_LODFade", 128, 0, 0, 4);
        program.AddVectorParam("ludex_WorldTransformParams", 144, 0, 0, 4);
    }

    // The members are added against their offsets, _Color at 16 before _Cutoff at 0, so a layout
    // sorted by offset cannot simply be the insertion order. The size varies because one case
    // needs two passes that disagree on it.
    void PerMaterialBuffer(SerializedSubProgram& program, int32_t size)
    {
        program.AddConstantBuffer("LudexPerMaterial", size);
        program.AddVectorParam("_Color", 16, 0, 0, 4);
        program.AddVectorParam("_Cutoff", 0, 0, 0, 1);
    }

    // Declares the properties that the analysis compares buffer members and textures with. Passes
    // and programs are left to the caller. A name missing here, such as _Unknown or _NotAProperty,
    // counts as no property in the tests below.
    ShaderFixtureWriter AnalysisShader(const char* name)
    {
        ShaderFixtureWriter writer(name, 5);
        writer.ColorProperty("_Color", 1, 1, 1, 1);
        writer.FloatProperty("_Cutoff", 0.5f);
        writer.TextureProperty("_MainTex", "white");
        writer.TextureProperty("_Detail", "grey");
        return writer;
    }
}

// A shader that keeps the batching rules gets code 0, one per-material layout merged over its
// passes, and binding tables for its variants. Two passes and two stages list overlapping members
// and textures, so the expectations show how duplicates merge and how slots are numbered.
TEST_F(ShaderAssetTest, CompatibleShaderGetsItsLayoutAndBindings)
{
    ShaderFixtureWriter writer = AnalysisShader("Lab/Batchable");
    SerializedSubShader& sub = writer.SubShader();
    SerializedPass& first = writer.Pass(sub, "First");
    SerializedSubProgram& vertex = DirectProgram(first, 1);
    PerMaterialBuffer(vertex, 32);
    PerDrawBuffer(vertex);
    // The programs read the buffers from slots of their own, not from their places in the list.
    vertex.AddConstantBufferBinding("LudexPerMaterial", 3);
    // The bind points 3 and 5 must come back in the vertex tables below; the places in the list
    // would be 0 and 1.
    vertex.AddConstantBufferBinding("LudexPerDraw", 5);
    SerializedSubProgram& fragment = DirectProgram(first, 2);
    PerMaterialBuffer(fragment, 32);
    // The textures are listed against their units, _Detail at 1 before _MainTex at 0.
    // ludex_Lightmap goes to the builtin textures and _NotAProperty to neither table, which leaves
    // two material textures.
    fragment.AddTextureParam("_Detail", 1, 1, false, 2);
    fragment.AddTextureParam("_MainTex", 0, 0, false, 2);
    fragment.AddTextureParam("ludex_Lightmap", 2, 2, false, 2);
    fragment.AddTextureParam("_NotAProperty", 3, 3, false, 2);
    // A later pass sees the same members again and lists _PassValue, which need not be a property.
    SerializedPass& second = writer.Pass(sub, "Second");
    SerializedSubProgram& other = DirectProgram(second, 1);
    PerMaterialBuffer(other, 32);
    other.AddVectorParam("_PassValue", 20, 0, 0, 1);
    // The first vector of this last buffer is _Color, so the second pass places it at 99 where the
    // first pass has 16. The layout must report 16.
    other.m_ConstantBuffers.back().m_VectorParams.front().m_Index = 99;
    DirectProgram(second, 2).AddTextureParam("_MainTex", 0, 0, false, 2);

    Shader* shader = Keep(writer.CreateShader());
    ASSERT_TRUE(shader->IsSupported());
    const SubShader& built = shader->GetShaderLabShader()->GetSubShader(0);
    EXPECT_EQ(built.compatibilityCode, 0) << built.compatibilityDetail.c_str();
    EXPECT_NE(built.perDrawLayout.groupMask & 1u, 0u);
    EXPECT_EQ(built.perDrawLayout.groupOffset[0], 0);

    const ShaderConstantBufferInfo& info = shader->GetConstantBufferInfo();
    EXPECT_TRUE(info.batchCompatible);
    EXPECT_EQ(info.perMaterialBufferSize, 32);
    // Three programs list _Cutoff and _Color, yet these have one entry apiece; _PassValue from the
    // second pass makes it 3. By offset that is _Cutoff at 0, _Color at 16 and _PassValue at 20.
    ASSERT_EQ(info.perMaterialLayout.size(), 3u);
    // Sorted by offset; the first pass's offsets win.
    EXPECT_EQ(info.perMaterialLayout[0].propertyId, AssetId("_Cutoff"));
    // Kind 0 goes with the single float of 4 bytes, and kind 1 with the vector of 4 components, 4
    // x 4 = 16 bytes.
    EXPECT_EQ(info.perMaterialLayout[0].kind, 0);
    EXPECT_EQ(info.perMaterialLayout[0].byteSize, 4);
    EXPECT_EQ(info.perMaterialLayout[1].propertyId, AssetId("_Color"));
    EXPECT_EQ(info.perMaterialLayout[1].offset, 16);
    EXPECT_EQ(info.perMaterialLayout[1].kind, 1);
    EXPECT_EQ(info.perMaterialLayout[1].componentCount, 4);
    EXPECT_EQ(info.perMaterialLayout[1].byteSize, 16);
    EXPECT_EQ(info.perMaterialLayout[2].propertyId, AssetId("_PassValue"));
    // _Detail is at position 0 and _MainTex at 1. The slots in the binding tables below are
    // positions in this list.
    ASSERT_EQ(info.materialTextureCount, 2);
    EXPECT_EQ(info.materialTextures[0].propertyId, AssetId("_Detail"));
    EXPECT_EQ(info.materialTextures[1].propertyId, AssetId("_MainTex"));

    const ProgramBindingTables& vertexTables = built.GetPass(0)->state.stages[1]->GetVariant(0)->bindings;
    EXPECT_EQ(vertexTables.perMaterialBindPoint, 3);
    EXPECT_EQ(vertexTables.perDrawBindPoint, 5);
    const ProgramBindingTables& fragmentTables = built.GetPass(0)->state.stages[2]->GetVariant(0)->bindings;
    EXPECT_EQ(fragmentTables.builtinTextureCount, 1);
    EXPECT_EQ(fragmentTables.builtinTextures[2].textureIndex, 2);
    // An entry pairs a slot of the shader's texture list with the unit the program samples: slot 1
    // is _MainTex, which this program reads at unit 0.
    ASSERT_EQ(fragmentTables.materialTextureCount, 2);
    EXPECT_EQ(fragmentTables.materialTextures[0].slot, 0);
    EXPECT_EQ(fragmentTables.materialTextures[1].slot, 1);
    EXPECT_EQ(fragmentTables.materialTextures[1].textureIndex, 0);
    // The second pass samples _MainTex alone, yet its entry keeps slot 1: slots are numbered for
    // the whole shader, not for one program.
    const ProgramBindingTables& secondTables = built.GetPass(1)->state.stages[2]->GetVariant(0)->bindings;
    ASSERT_EQ(secondTables.materialTextureCount, 1);
    EXPECT_EQ(secondTables.materialTextures[0].slot, 1);
}

// Subprograms compiled for one hardware tier become variants only on a device running that tier.
TEST_F(ShaderAssetTest, VariantsOfTheDevicesHardwareTierAreKept)
{
    // The active tier is global and TearDown does not reset it, so the test saves it here and puts
    // it back at the end.
    const int32_t savedTier = GetGraphicsCaps().activeTier;
    for (int32_t tier : {0, 2})
    {
        GetGraphicsCaps().activeTier = tier;
        ShaderFixtureWriter writer = AnalysisShader("Lab/Tiers");
        SerializedPass& pass = writer.Pass(writer.SubShader(), "Tiered");
        // Four programs for tiers 0 to 3, with the tier's digit as the last byte of the code. On a
        // device of tier 2 the variants kept must spell "23": its own tier, and 3, the one for any
        // tier.
        for (int32_t programTier : {0, 1, 2, 3})
        {
            SerializedSubProgram& program = DirectProgram(pass, 1);
            program.m_ShaderHardwareTier = programTier;
            program.m_Code.push_back(static_cast<uint8_t>('0' + programTier));
        }
        DirectProgram(pass, 2);
        Shader* shader = Keep(writer.CreateShader());
        ASSERT_TRUE(shader->IsSupported()) << tier;
        // The device's own tier and the any-tier one, told apart by their code's last byte.
        const ProgramVariantSet& vertex = *shader->GetShaderLabShader()->GetSubShader(0).GetPass(0)->state.stages[1];
        std::string tiers;
        for (size_t v = 0; v < vertex.GetVariantCount(); ++v)
            tiers += static_cast<char>(vertex.GetVariant(v)->GetCode().back());
        EXPECT_EQ(std::string(1, static_cast<char>('0' + tier)) + "3", tiers);
    }
    GetGraphicsCaps().activeTier = savedTier;
}

// The cases pair a small shader with the code and detail the analysis must give; the last one
// breaks no rule and gives 0. Where a case breaks two rules, it also fixes which of them is
// reported, so reordering the checks in the analysis can change these results.
TEST_F(ShaderAssetTest, BrokenRulesGiveTheirCodes)
{
    const struct
    {
        const char* what;
        // Fills the stages the case is about. The loop further down adds a plain program to the
        // stages left empty.
        void (*build)(SerializedPass& first, SerializedPass& second);
        int32_t code;
        // What the analysis blames: a member or texture name, the pass for code 15, the buffer for
        // code 18, and an empty text for code 0.
        const char* detail;
    } cases[] = {
        {"material value outside the per-material buffer",
            [](SerializedPass& first, SerializedPass&) {
                SerializedSubProgram& p = DirectProgram(first, 1);
                // _Color is a declared property, so its place is LudexPerMaterial; in another
                // buffer it gives 10. The next case has no buffer at all, which makes the same
                // value a loose uniform and gives 11.
                p.AddConstantBuffer("Other", 16);
                p.AddVectorParam("_Color", 0, 0, 0, 4);
            },
            10, "_Color"},
        {"material value as a loose uniform",
            [](SerializedPass& first, SerializedPass&) {
                DirectProgram(first, 1).AddVectorParam("_Color", 0, 0, 0, 4);
            },
            11, "_Color"},
        {"per-draw value in another buffer",
            [](SerializedPass& first, SerializedPass&) {
                SerializedSubProgram& p = DirectProgram(first, 1);
                // A per-draw name outside LudexPerDraw gives 9. The next case breaks the same rule
                // with a matrix, which is added through another call.
                p.AddConstantBuffer("Other", 64);
                p.AddVectorParam("ludex_LODFade", 0, 0, 0, 4);
            },
            9, "ludex_LODFade"},
        {"world matrix in another buffer",
            [](SerializedPass& first, SerializedPass&) {
                SerializedSubProgram& p = DirectProgram(first, 1);
                p.AddConstantBuffer("Other", 64);
                p.AddMatrixParam("ludex_ObjectToWorld", 0, 0, 0, 4);
            },
            9, "ludex_ObjectToWorld"},
        {"per-material buffers of two sizes",
            [](SerializedPass& first, SerializedPass& second) {
                // 32 bytes here and 48 in the second pass. The mismatch shows when the second is
                // compared with the first, so that pass is named.
                PerMaterialBuffer(DirectProgram(first, 1), 32);
                PerMaterialBuffer(DirectProgram(second, 1), 48);
            },
            15, "Second"},
        {"per-material member of another kind",
            [](SerializedPass& first, SerializedPass&) {
                SerializedSubProgram& p = DirectProgram(first, 1);
                p.AddConstantBuffer("LudexPerMaterial", 16);
                // The property is a single float, but the program reads four components, so the
                // kinds differ.
                p.AddVectorParam("_Cutoff", 0, 0, 0, 4);
            },
            16, "_Cutoff"},
        {"per-material member that is no property",
            [](SerializedPass& first, SerializedPass&) {
                SerializedSubProgram& p = DirectProgram(first, 1);
                p.AddConstantBuffer("LudexPerMaterial", 16);
                // The buffer is right, but no such property is declared. In the first pass this is
                // an error, while the compatible shader above may list _PassValue in its second
                // pass.
                p.AddVectorParam("_Unknown", 0, 0, 0, 4);
            },
            19, "_Unknown"},
        {"lightmap sampled by two stages",
            [](SerializedPass& first, SerializedPass&) {
                // Stages 1 and 2 both sample the lightmap. One stage alone is allowed, as the
                // compatible shader shows.
                DirectProgram(first, 1).AddTextureParam("ludex_Lightmap", 0, 0, false, 2);
                DirectProgram(first, 2).AddTextureParam("ludex_Lightmap", 0, 0, false, 2);
            },
            12, "ludex_Lightmap"},
        {"per-draw member not aligned",
            [](SerializedPass& first, SerializedPass&) {
                SerializedSubProgram& p = DirectProgram(first, 1);
                p.AddConstantBuffer("LudexPerDraw", 128);
                // 4 is not a multiple of 16. PerDrawBuffer has the same member at 128, which is 8
                // x 16, and is accepted.
                p.AddVectorParam("ludex_LODFade", 4, 0, 0, 4);
            },
            4, "ludex_LODFade"},
        // Once a rule is broken the per-draw members are no longer taken, so they cannot mix.
        {"per-draw buffer of floats and halves after another error",
            [](SerializedPass& first, SerializedPass&) {
                SerializedSubProgram& p = DirectProgram(first, 1);
                p.AddConstantBuffer("Other", 16);
                p.AddVectorParam("_Color", 0, 0, 0, 4);
                p.AddConstantBuffer("LudexPerDraw", 128);
                p.AddVectorParam("ludex_SHAr", 0, 0, 0, 4);
                // The third number is the element type: 0 for the float ludex_SHAr, 3 for this
                // half. The mix would give 18, but _Color broke its rule earlier and its code 10
                // stands.
                p.AddVectorParam("ludex_SHAg", 16, 0, 3, 4);
            },
            10, "_Color"},
        {"per-draw buffer of floats and halves before another error",
            [](SerializedPass& first, SerializedPass&) {
                SerializedSubProgram& p = DirectProgram(first, 1);
                // The same members in the other order: the mix is met first, so 18 stands and the
                // misplaced _Color after it does not replace it.
                p.AddConstantBuffer("LudexPerDraw", 128);
                p.AddVectorParam("ludex_SHAr", 0, 0, 0, 4);
                p.AddVectorParam("ludex_SHAg", 16, 0, 3, 4);
                p.AddConstantBuffer("Other", 16);
                p.AddVectorParam("_Color", 0, 0, 0, 4);
            },
            18, "LudexPerDraw"},
        {"per-draw halves and a misplaced float",
            [](SerializedPass& first, SerializedPass&) {
                SerializedSubProgram& p = DirectProgram(first, 1);
                p.AddConstantBuffer("LudexPerDraw", 128);
                p.AddVectorParam("ludex_SHAr", 0, 0, 3, 4);
                // This member breaks two rules at once: 20 is not a multiple of 16, and a float
                // follows a half. The mix is reported, so the result is 18 with the buffer's name,
                // not 4 with the member's.
                p.AddVectorParam("ludex_SHAg", 20, 0, 0, 4);
            },
            18, "LudexPerDraw"},
        {"a per-draw name in other letter case is not one: allowed in another buffer",
            [](SerializedPass& first, SerializedPass&) {
                SerializedSubProgram& p = DirectProgram(first, 1);
                p.AddConstantBuffer("Other", 64);
                // Spelled this way it is neither a per-draw name nor a property, so no rule ties
                // it to a buffer.
                p.AddVectorParam("LUDEX_LODFADE", 0, 0, 0, 4);
            },
            0, ""},
    };
    for (const auto& c : cases)
    {
        ShaderFixtureWriter writer = AnalysisShader("Lab/Broken");
        SerializedSubShader& sub = writer.SubShader();
        // Both passes are added before references are taken from m_Passes, as the second call may
        // move the list and leave an earlier reference dangling.
        writer.Pass(sub, "First");
        writer.Pass(sub, "Second");
        SerializedPass& first = sub.m_Passes[0];
        SerializedPass& second = sub.m_Passes[1];
        c.build(first, second);
        // Stages 1 and 2 get a program without parameters where the case left them empty. The
        // passes are then complete, and the reported code comes from the case alone.
        for (SerializedPass* pass : {&first, &second})
            for (int stage : {1, 2})
                if (pass->m_Programs[stage].empty())
                    DirectProgram(*pass, stage);
        Shader* shader = Keep(writer.CreateShader());
        // Breaking a batching rule does not make a shader unsupported; it still builds and is just
        // not batch compatible.
        ASSERT_TRUE(shader->IsSupported()) << c.what;
        const SubShader& built = shader->GetShaderLabShader()->GetSubShader(0);
        EXPECT_EQ(built.compatibilityCode, c.code) << c.what;
        EXPECT_EQ(std::string(built.compatibilityDetail.c_str()), c.detail) << c.what;
        EXPECT_EQ(shader->GetConstantBufferInfo().batchCompatible, c.code == 0) << c.what;
    }
}

// GetPerDrawInstancingLayout turns an instancing buffer into a bit mask of the arrays it
// recognises and returns the array size by reference. A buffer with another name gives 0 for both.
// No device is involved, so this is a plain test without the fixture.
TEST(PerDrawInstancingLayout, RecognisesTheStandardBuffer)
{
    ObjectModelTests::EnsureObjectModelStarted();
    struct Member
    {
        // May carry a struct prefix: the case with ludex_Builtins0Array in front of one name and
        // nothing in front of the other has both recognised.
        const char* name;
        int32_t offset;
    };
    const struct
    {
        const char* buffer;
        // Two structs make the layout unusable as a whole, with array size 0, whereas a single
        // struct with a wrong member still reports 125.
        int structs;
        std::vector<Member> members;
        // Bit 0 is ludex_ObjectToWorldArray and bit 1 ludex_WorldToObjectArray, so the pair gives
        // 1 + 2 = 3; the two previous-matrix arrays give 4 + 8 = 12. Bit 31 marks a departure from
        // the standard: an array at another offset gives 0x80000000, and an extra member beside a
        // recognised one gives 0x80000001.
        uint32_t mask;
        int32_t arraySize;
    } cases[] = {
        {"LudexInstancing_PerDraw0", 1, {{"ludex_ObjectToWorldArray", 0}, {"ludex_WorldToObjectArray", 64}}, 3u, 125},
        {"LudexInstancing_PerDraw0", 1,
            {{"ludex_Builtins0Array.ludex_PreviousMatrixArray", 128}, {"ludex_PreviousMatrixIArray", 192}}, 12u, 125},
        {"LudexInstancing_PerDraw0", 1, {{"ludex_WorldToObjectArray", 0}}, 0x80000000u, 125},
        {"LudexInstancing_PerDraw0", 1, {{"ludex_ObjectToWorldArray", 0}, {"_Extra", 64}}, 0x80000001u, 125},
        {"LudexInstancing_PerDraw0", 2, {}, 0x80000000u, 0},
        {"LudexPerDraw", 1, {{"ludex_ObjectToWorldArray", 0}}, 0u, 0},
    };
    for (const auto& c : cases)
    {
        GpuProgramConstantBuffer buffer;
        buffer.nameID = AssetId(c.buffer);
        for (int s = 0; s < c.structs; ++s)
        {
            GpuProgramStructParam& param = buffer.structs.emplace_back();
            param.arraySize = 125;
            for (const Member& member : c.members)
                param.members.push_back(GpuProgramStructMember{AssetId(member.name), member.offset, 0, 4, 4});
        }
        // No case expects -1, so the cases with size 0 show that the function writes the value
        // itself.
        int32_t arraySize = -1;
        EXPECT_EQ(GetPerDrawInstancingLayout(buffer, arraySize), c.mask) << c.buffer;
        EXPECT_EQ(arraySize, c.arraySize) << c.buffer;
    }
    // The four indices, a negative one included, give null here, so a caller has to check the
    // result.
    for (int index : {-1, 0, 7, 8})
        EXPECT_EQ(GetBuiltinDefaultMaterial(index), nullptr);
}

// A new Shader takes the error form when it is created, provided the error shader has been fetched
// by then; before that it has no form at all. It reports itself unsupported until its own data is
// loaded and built.
TEST_F(ShaderAssetTest, NewShaderDrawsWithTheErrorShaderUntilItHasItsOwn)
{
    // Has to come before the loader is set and GetDefault called, since a shader made after that
    // starts on the shared form.
    EXPECT_EQ(nullptr, Keep(NewShader())->GetShaderLabShader()) << "no error shader fetched yet";

    static Shader* s_Error = nullptr;
    ShaderFixtureWriter errorWriter("Hidden/InternalErrorShader", 5);
    errorWriter.Variant(errorWriter.Pass(errorWriter.SubShader(), "Error"), kAssetCode);
    s_Error = Keep(errorWriter.CreateShader());
    Shader::SetDefaultShaderLoader([] { return s_Error; });
    // The fetch happens here and makes the error form available to shaders created from now on.
    ASSERT_EQ(s_Error, Shader::GetDefault());

    Shader* fresh = Keep(NewShader());
    EXPECT_EQ(s_Error->GetShaderLabShader(), fresh->GetShaderLabShader());
    EXPECT_FALSE(fresh->IsSupported());
    // Awaking it changes nothing.
    fresh->AwakeFromLoad(0);
    EXPECT_EQ(s_Error->GetShaderLabShader(), fresh->GetShaderLabShader());

    // Loaded afterwards, a shader still builds its own form.
    ShaderFixtureWriter writer("Lab/Own", 5);
    writer.Variant(writer.Pass(writer.SubShader(), "P"), kAssetCode);
    Shader* loaded = Load(writer, {9});
    EXPECT_TRUE(loaded->IsSupported());
    // Load creates its shader after the fetch, so it began on the error form. The differing
    // pointer shows that building replaced that form and did not write into the shared one.
    EXPECT_NE(s_Error->GetShaderLabShader(), loaded->GetShaderLabShader());
}
