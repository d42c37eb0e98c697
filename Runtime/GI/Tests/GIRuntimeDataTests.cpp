// The GI runtime's records and their files: chart masks, probe positions, work buffers, the paged
// stream, the data store's commits and removals, and the sorted hashed arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/LudexGPUTexture.h"
#include "Runtime/GI/Enlighten/LudexGeoStream.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/RadiosityDataManager.h"
#include "Runtime/GI/SortedHashArray.h"
#include "Runtime/GI/Tests/GITestSupport.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Testing/LogCapture.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

using GITests::KitAllocatorScope;
using GITests::ReadFile;

namespace
{
    // Fills a buffer with bytes that depend on their index, so data read from a wrong offset shows
    // up in a compare. The value wraps at 256: index 36 gives 255 and index 37 gives 262 - 256 =
    // 6. As 7 is odd, 256 neighbouring bytes are all different.
    std::vector<uint8_t> Pattern(size_t size)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(i * 7 + 3);
        return bytes;
    }

    // A record with the three objects the work buffers are sized from.
    RadiosityData SystemRecord(int32_t width, int32_t height)
    {
        // The kit objects come from the allocator installed at the time of the call, so a test
        // must set its allocator first. The caller then owns them and either calls Release or
        // hands the record to the store.
        RadiosityData record;
        record.Init();
        const Geo::GeoGuid id{1, 2};
        record.m_SystemCore = Enlighten::CreateRadSystemCore(id, width, height);
        record.m_InputWorkspace = Enlighten::CreateInputWorkspace(id, 8, 2);
        record.m_MaterialData = Enlighten::CreateClusterAlbedoWorkspaceMaterialData(id, 2);
        // The key is the same whatever the size, so the store takes any two of these records for
        // the same system.
        record.m_Key = Hash128(1, 2);
        return record;
    }
}

TEST(GIRuntimeData, ChartMasksAndProbePositionsReadTheirStoredLayouts)
{
    GITests::FileSystemScope files;
    TestTempFolder folder;
    // Each row gives the file's bytes and the state expected after the read. A mask with a zero
    // side is valid and holds no data. With short entries the read fails although width and data
    // are already set, so callers must go by the result and not by the pointer. The oversized row
    // asks for 2^18 * 2^18 = 2^36 entries and is refused before its width is kept.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        int32_t width;
        bool hasData;
    } masks[] = {
        {"empty width", GIDataWriter::ChartMaskBytes(0, 3, {}), true, 0, false},
        {"empty height", GIDataWriter::ChartMaskBytes(5, 0, {}), true, 0, false},
        {"2x2", GIDataWriter::ChartMaskBytes(2, 2, {4, 5, 6, 7}), true, 2, true},
        {"short entries", GIDataWriter::ChartMaskBytes(2, 2, {4, 5, 6}), false, 2, true},
        {"width only", {2, 0, 0, 0}, false, 0, false},
        {"oversized", GIDataWriter::ChartMaskBytes(0x40000, 0x40000, {}), false, 0, false},
    };
    for (const auto& c : masks)
    {
        const std::string path = folder / "mask.ecm";
        ASSERT_TRUE(GIDataWriter::WriteBytes(path, c.bytes));
        ChartMask* mask = ChartMask::Create(0, 0);
        ASSERT_NE(nullptr, mask);
        // The lambda captures mask by reference, so the checks below look at the pointer as the
        // read left it.
        const bool ok = ReadFile(path, [&](LudexGeoStream& s, bool) { return ChartMask::Read(mask, s); });
        EXPECT_EQ(c.ok, ok) << c.name;
        EXPECT_EQ(c.width, mask->width) << c.name;
        EXPECT_EQ(c.hasData, mask->data != nullptr) << c.name;
        // Only the full 2x2 mask gets here; its fourth and last entry is 7.
        if (c.ok && c.hasData)
        {
            EXPECT_EQ(7, mask->data[3]) << c.name;
        }
        // A failed read leaves the mask with the caller, so it is destroyed for every row.
        ChartMask::Destroy(mask);
    }

    KitAllocatorScope kit;
    // In the third row the count says two but the floats cover one position: the read fails and
    // the size is still 2. An empty file has no count at all, so it fails with size 0.
    const struct
    {
        std::vector<uint8_t> bytes;
        bool ok;
        size_t count;
    } positions[] = {
        {GIDataWriter::ProbePositionBytes(0, {}), true, 0},
        {GIDataWriter::ProbePositionBytes(2, {1, 2, 3, 4, 5, 6, 7, 8}), true, 2},
        {GIDataWriter::ProbePositionBytes(2, {1, 2, 3, 4}), false, 2},
        {{}, false, 0},
    };
    for (const auto& c : positions)
    {
        const std::string path = folder / "probes.pos";
        ASSERT_TRUE(GIDataWriter::WriteBytes(path, c.bytes));
        ProbeSetPositions* read = ProbeSetPositions::Create();
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(c.ok, ReadFile(path, [&](LudexGeoStream& s, bool) { return ProbeSetPositions::Read(read, s); }));
        EXPECT_EQ(c.count, read->size());
        if (c.ok && c.count == 2)
        {
            // A position takes four floats, so the eighth value is the w of the second one.
            EXPECT_EQ(8.0f, (*read)[1].w);
        }
        ProbeSetPositions::Destroy(read);
    }
    // A count far beyond the data takes memory for what is there, not for the count.
    const std::string path = folder / "probes.pos";
    // The count claims 2^22 = 4194304 positions while the file holds one. Reserving by the count
    // would need 64 MiB of floats; the limit of 65536 checked below proves that the reader grows
    // with the data it finds.
    ASSERT_TRUE(GIDataWriter::WriteBytes(path, GIDataWriter::ProbePositionBytes(1u << 22, {1, 2, 3, 4})));
    ProbeSetPositions* read = ProbeSetPositions::Create();
    EXPECT_FALSE(ReadFile(path, [&](LudexGeoStream& s, bool) { return ProbeSetPositions::Read(read, s); }));
    EXPECT_LT(read->capacity(), size_t(1) << 16);
    ProbeSetPositions::Destroy(read);
    EXPECT_EQ(0, kit.Live());
}

TEST(GIRuntimeData, WorkBuffersAllocateOnFirstUseAndReleaseFreesEverything)
{
    KitAllocatorScope kit;
    RadiosityData empty;
    empty.Init();
    // Without a system core there is no output size to allocate for, so the accessors return null.
    EXPECT_EQ(nullptr, empty.GetAlbedoBuffer());
    EXPECT_EQ(nullptr, empty.GetAlbedoTextureData());
    int32_t width = -1, height = -1;
    EXPECT_FALSE(empty.GetOutputSize(width, height));
    // On failure the out parameters are left as they were, so the -1 set above is still there.
    EXPECT_EQ(-1, width);
    EXPECT_EQ(0, kit.Live()) << "nothing is allocated without a system core";
    // Releasing a record that holds nothing must work too.
    empty.Release();

    RadiosityData record = SystemRecord(3, 2);
    // The baseline after the kit objects are made; the buffer checks below count from here.
    const int64_t objects = kit.Live();
    uint8_t* albedo = record.GetAlbedoTextureData();
    ASSERT_NE(nullptr, albedo);
    // The five are the albedo and emissive buffers, the texture data of each, and the dynamic
    // material workspace. Asking for any one of them makes the whole set.
    EXPECT_EQ(objects + 5, kit.Live()) << "the first accessor makes all five buffers";
    EXPECT_EQ(albedo, record.GetAlbedoTextureData());
    EXPECT_NE(nullptr, record.GetEmissiveBuffer());
    EXPECT_NE(nullptr, record.GetDynamicMaterialWorkspace());
    EXPECT_EQ(objects + 5, kit.Live());
    // 48 bytes cover the larger compare: 3 * 2 texels at 8 bytes for emissive. Albedo needs 3 * 2
    // * 4 = 24. New buffers must start out as zeros.
    const std::vector<uint8_t> zeros(48, 0);
    EXPECT_EQ(0, std::memcmp(zeros.data(), albedo, 3 * 2 * 4));
    EXPECT_EQ(0, std::memcmp(zeros.data(), record.GetEmissiveTextureData(), 3 * 2 * 8));
    EXPECT_TRUE(record.GetOutputSize(width, height));
    EXPECT_EQ(3, width);
    EXPECT_EQ(2, height);

    // The chart mask is added late to show that Release frees it together with the kit objects and
    // the work buffers.
    record.m_ChartMask = ChartMask::Create(3, 2);
    record.Release();
    EXPECT_EQ(0, kit.Live());
    // Release also clears the pointers, so a released record reads as empty.
    EXPECT_EQ(nullptr, record.m_SystemCore);
    EXPECT_EQ(nullptr, record.m_AlbedoTextureData);
}

TEST(GIRuntimeData, AFailedWorkBufferIsRetriedWithoutRemakingTheOthers)
{
    // Refuses the emissive texture data while `refuse` is set.
    struct RefusingAllocator : Geo::AnsiAllocator
    {
        bool refuse = true;
        void* AllocateAligned(size_t size, size_t alignment, const char* file, int line,
            const char* description) override
        {
            // The description is what tells this allocation from the others, so the text must
            // match what the runtime passes, character for character. Otherwise nothing is refused
            // and the null checks below fail.
            if (refuse && std::string_view(description) == "width * height * sizeE 16")
                return nullptr;
            return Geo::AnsiAllocator::AllocateAligned(size, alignment, file, line, description);
        }
    } allocator;
    // The allocator is swapped by hand because the test needs its own subclass. The old one is
    // kept so that it can be put back before this one leaves the stack.
    Geo::IGeoMemoryAllocator* saved = Geo::GetMemoryAllocator();
    Geo::SetMemoryAllocator(&allocator);
    // Made after the swap, so that its objects are counted by this allocator and the count can
    // return to zero.
    RadiosityData record = SystemRecord(3, 2);
    const int64_t objects = allocator.GetLiveAllocations();
    uint8_t* albedo = record.GetAlbedoTextureData();
    Enlighten::AlbedoBuffer* buffer = record.GetAlbedoBuffer();
    ASSERT_NE(nullptr, albedo);
    // Each call tries the refused allocation again. The four buffers that succeeded must not be
    // made anew, so the count stays at the baseline plus 4 through all three calls.
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(nullptr, record.GetEmissiveTextureData()) << call;
    EXPECT_EQ(objects + 4, allocator.GetLiveAllocations()) << "retries make only the missing buffer";
    EXPECT_EQ(albedo, record.GetAlbedoTextureData());
    EXPECT_EQ(buffer, record.GetAlbedoBuffer());

    allocator.refuse = false;
    // A mark in a finished buffer: if the successful retry cleared or replaced the albedo data,
    // the 7 would be lost.
    albedo[0] = 7;
    const std::vector<uint8_t> zeros(48, 0);
    ASSERT_NE(nullptr, record.GetEmissiveTextureData());
    EXPECT_EQ(0, std::memcmp(zeros.data(), record.GetEmissiveTextureData(), 3 * 2 * 8));
    EXPECT_EQ(albedo, record.GetAlbedoTextureData());
    EXPECT_EQ(7, albedo[0]) << "buffers already made keep their contents";
    EXPECT_EQ(objects + 5, allocator.GetLiveAllocations());
    record.Release();
    EXPECT_EQ(0, allocator.GetLiveAllocations());
    // Put back only after the record is released, since its blocks must return to the allocator
    // they came from.
    Geo::SetMemoryAllocator(saved);
}

TEST(LudexGeoStream, ReadsThroughAPageWindowAndStraightFromTheFile)
{
    GITests::FileSystemScope files;
    TestTempFolder folder;
    const std::string path = folder / "data.bin";
    const std::vector<uint8_t> bytes = Pattern(5000);
    ASSERT_TRUE(GIDataWriter::WriteBytes(path, bytes));
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath(path.c_str(), kReadPermission));
    LudexGeoStream stream(file);

    uint8_t out[16] = {};
    // Asking for zero elements moves nothing and is no failure, so the stream stays ok.
    EXPECT_EQ(0u, stream.Read(out, 4, 0));
    EXPECT_EQ(0u, stream.GetPosition());
    EXPECT_TRUE(stream.IsOk());
    // Read takes an element size and a count and returns the number of elements, not bytes.
    EXPECT_EQ(1u, stream.Read(out, 4, 1));
    EXPECT_EQ(1u, stream.Read(out + 4, 4, 1));
    EXPECT_EQ(0, std::memcmp(bytes.data(), out, 8));
    EXPECT_FALSE(stream.IsEof()) << "served from the window";

    // Two elements of 8 bytes from 4090 end at 4106 and so cross the page boundary at 4096. The
    // window cannot serve that in one piece.
    stream.SetPosition(4090);
    EXPECT_EQ(2u, stream.Read(out, 8, 2));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 4090, out, 16));
    // The position is 4106 in a file of 5000 bytes, so IsEof speaks of the window having nothing
    // left and not of the end of the file.
    EXPECT_TRUE(stream.IsEof()) << "a read across the page goes to the file";
    EXPECT_EQ(4106u, stream.GetPosition());

    stream.SetPosition(4990);
    // 4990 + 8 = 4998 still lies inside the 5000 bytes, although the page they are in is not full.
    EXPECT_EQ(1u, stream.Read(out, 8, 1)) << "inside the last, short page";
    EXPECT_EQ(0, std::memcmp(bytes.data() + 4990, out, 8));
    // From 4998 just 2 bytes are left, so an element of 16 does not fit and none is counted.
    EXPECT_EQ(0u, stream.Read(out, 16, 1)) << "past the end of the file";
    EXPECT_FALSE(stream.IsOk());
    // Moving back and reading well does not clear the failure. A loader can therefore run a series
    // of reads and ask IsOk once at the end.
    stream.SetPosition(0);
    EXPECT_EQ(1u, stream.Read(out, 4, 1));
    EXPECT_FALSE(stream.IsOk()) << "the first failure is kept";
    file.Close();
}

TEST(LudexGeoStream, WritesStayInTheWindowUntilAWriteDoesNotContinueThem)
{
    GITests::FileSystemScope files;
    TestTempFolder folder;
    const std::string path = folder / "out.bin";
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath(path.c_str(), kReadWritePermission));
    LudexGeoStream stream(file);
    const std::vector<uint8_t> first = Pattern(10), big = Pattern(5000);
    // The 10 bytes wait in the window, so the file's size is still 0.
    EXPECT_EQ(1u, stream.Write(first.data(), 10, 1));
    EXPECT_EQ(0u, file.Size());
    // This write starts at 10, where the last one ended, so the window grows to 20 bytes instead
    // of being written out.
    EXPECT_EQ(2u, stream.Write(first.data(), 5, 2)) << "continues the window";
    EXPECT_EQ(0u, file.Size());
    // Moving alone writes nothing. The write at 100 does not join the window's end at 20, so the
    // 20 bytes go out first and the new 10 take their place; the size is therefore 20 and not 110.
    stream.SetPosition(100);
    EXPECT_EQ(1u, stream.Write(first.data(), 10, 1));
    EXPECT_EQ(20u, file.Size()) << "the window went to the file";
    // 200 + 5000 = 5200 is the new end of the file.
    stream.SetPosition(200);
    EXPECT_EQ(1u, stream.Write(big.data(), 5000, 1));
    EXPECT_EQ(5200u, file.Size()) << "a write larger than the window goes straight to the file";
    // Flushing again must not add to the file, so the size stays the same.
    EXPECT_TRUE(stream.FlushWindow());
    EXPECT_EQ(5200u, file.Size());
    uint8_t back[10] = {};
    uint64_t read = 0;
    // Read through the file and not the stream, which proves that the 10 bytes left in the window
    // reached offset 100 when later writes replaced them.
    EXPECT_TRUE(file.ReadAt(100, 10, back, &read));
    EXPECT_EQ(0, std::memcmp(first.data(), back, 10));
    file.Close();
}

TEST(AtlasedSystem, FlagsItsAtlasOnATextureUpdateAndDropsItsShareWhenDestroyed)
{
    KitAllocatorScope kit;
    AtlasTextureRecord record;
    record.Init();
    // The record acts as if three systems shared the atlas, so it is still in use after this one
    // is deleted.
    record.systemCount.store(3);
    Enlighten::CpuSystemSolutionSpace space;
    auto* system = new AtlasedSystem(nullptr, nullptr);
    system->m_AtlasRecord = &record;
    system->SetSolutionSpace(&space);
    // Kind 0 is the irradiance output and kind 1 the directionality output. The same number
    // indexes the space's outputs and the atlas record's dirty and uploaded flags.
    for (int kind = 0; kind < 2; ++kind)
    {
        LudexGPUTexture* texture = LudexGPUTexture::Create(
            LudexGPUTextureUpdater::Create(Enlighten::kTextureFormatRGBA8, 16, nullptr, nullptr, 0, kind));
        (kind == 0 ? system->m_IrradianceTexture : system->m_DirectionalityTexture) = texture;
        // The solution space gets the same pointer the system holds, but the system owns the
        // texture: deleting the system frees both.
        space.outputs[kind] = texture;
    }
    // A null updater gives a null texture, so a failed updater carries through to the caller.
    EXPECT_EQ(nullptr, LudexGPUTexture::Create(nullptr));

    EXPECT_FALSE(system->UpdateGpuTextures()) << "no update pending";
    EXPECT_FALSE(record.dirty[0].load());
    space.pending.store(true);
    EXPECT_TRUE(system->UpdateGpuTextures());
    for (int output = 0; output < 2; ++output)
    {
        EXPECT_TRUE(record.dirty[output].load()) << output;
        EXPECT_TRUE(record.uploaded[output].load()) << output;
    }
    EXPECT_FALSE(record.dirty[2].load()) << "the RGBX texture is not the system's";
    space.outputs[1] = nullptr;
    // Set again so that the false result below comes from the lost output and not from having no
    // update pending.
    space.pending.store(true);
    EXPECT_FALSE(system->UpdateGpuTextures()) << "the directionality output's flag";
    // The flag was true after the last update, so a failed upload must take it back and not just
    // leave it.
    EXPECT_FALSE(record.uploaded[1].load());

    delete system;
    EXPECT_EQ(2, record.systemCount.load());
    EXPECT_EQ(0, kit.Live()) << "both textures and their updaters released";
    LogCapture log;
    // Two of the three users remain, so Release refuses and logs.
    record.Release();
    EXPECT_TRUE(log.Contains("Attempting to release atlas texture that is in use. Cannot release texture."));
}

TEST(GIRuntimeData, KitObjectsRoundTripAndRefuseShortOrForeignFiles)
{
    KitAllocatorScope kit;
    GITests::FileSystemScope files;
    TestTempFolder folder;
    GIDataWriter::SystemFiles system;
    system.radiosityHash = Hash128(10, 20);
    system.guid = Hash128(30, 40);
    // A width of 5 shows up again in the system core, the chart mask and the RGBX texture, so the
    // checks below can follow it through three separate files.
    system.outputWidth = 5;
    ASSERT_TRUE(GIDataWriter::WriteSystemFiles(folder.Path(), system));
    RadiosityData record;
    ASSERT_TRUE(GITests::ReadSystem(folder.Path(), system.radiosityHash, record));
    // The core's id is made from the GUID, 30 and 40, while the radiosity hash, 10 and 20, names
    // the files.
    EXPECT_EQ(30u, record.m_SystemCore->id.a);
    EXPECT_EQ(5, record.m_SystemCore->outputWidth);
    EXPECT_EQ(8, record.m_InputWorkspace->pointCount);
    EXPECT_EQ(5, record.m_ChartMask->width);
    EXPECT_EQ(5, record.m_RGBXTexture->GetWidth());
    record.Release();

    // Each file cut short, or read as another kind, fails and keeps nothing.
    const char* kinds[] = {"iws", "vis", "rsc", "caw", "rgb", "ecm"};
    for (const char* kind : kinds)
    {
        const std::string path = GIDataWriter::FilePath(folder.Path(), system.radiosityHash, kind);
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Guards the cut below: a file of a few bytes would leave nothing worth reading after
        // losing three.
        ASSERT_GT(bytes.size(), 12u) << kind;
        // Into the blocks the runtime reads (it skips the system core's last section).
        bytes.resize(std::string_view(kind) == "rsc" ? bytes.size() / 2 : bytes.size() - 3);
        ASSERT_TRUE(GIDataWriter::WriteBytes(path, bytes));
        // One bad file fails the whole system. What was read from the others has been released by
        // then, as the zero live count shows, so there is no Release here.
        EXPECT_FALSE(GITests::ReadSystem(folder.Path(), system.radiosityHash, record)) << kind;
        EXPECT_EQ(0, kit.Live()) << kind;
        // Writes all files again, so that each round has exactly one damaged file.
        ASSERT_TRUE(GIDataWriter::WriteSystemFiles(folder.Path(), system));
    }
    // This file is whole again after the last rewrite, so its kind is the reason it is refused.
    const std::string rsc = GIDataWriter::FilePath(folder.Path(), system.radiosityHash, "rsc");
    EXPECT_EQ(nullptr, ReadFile(rsc, [](LudexGeoStream& s, bool) {
        return Enlighten::ReadInputWorkspace(s, Enlighten::kAllSections);
    }));
    EXPECT_EQ(0, kit.Live());
}

TEST(SortedHashArray, KeepsKeysSortedUniqueAndHashesThemOnce)
{
    SortedHashArray<Hash128> keys;
    EXPECT_EQ(Hash128(), keys.GetHash()) << "an empty array hashes to zero";
    // The list is out of order, has one key twice, and has a key with every bit of its first word
    // set. That key must sort last, which a signed compare would get wrong.
    const Hash128 pushed[] = {Hash128(2, 0), Hash128(1, 9), Hash128(~uint64_t(0), 0), Hash128(1, 9), Hash128(1, 1)};
    for (const Hash128& key : pushed)
        keys.Push(key);
    // Push just appends; the sorting and the removal of duplicates wait until the elements are
    // read, when five keys become four.
    EXPECT_TRUE(keys.NeedsSort());
    // Keys order by the first word and then by the second, so (1, 1) comes before (1, 9).
    const Hash128 sorted[] = {Hash128(1, 1), Hash128(1, 9), Hash128(2, 0), Hash128(~uint64_t(0), 0)};
    ASSERT_EQ(4u, keys.GetElements().size());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(sorted[i], keys.GetElements()[i]) << i;

    // Each call takes a and b as seeds and leaves its result in them for the next key. The outcome
    // depends on the order, so the keys must be sorted first for equal sets to give equal hashes.
    uint64_t a = 0, b = 0;
    for (const Hash128& key : sorted)
        SpookyHash::Hash128(key.bytes, 16, &a, &b);
    EXPECT_EQ(Hash128(a, b), keys.GetHash()) << "the sorted keys chained through the running seeds";
    EXPECT_FALSE(keys.IsHashStale());

    EXPECT_EQ(Hash128(2, 0), *keys.Find(Hash128(2, 0)));
    // A missing key gives the end iterator, even with a first word that matches.
    EXPECT_EQ(keys.GetElements().end(), keys.Find(Hash128(2, 1)));
    keys.Erase(Hash128(1, 1));
    // Erasing a key that is not there changes nothing, so the size goes from 4 to 3 and not to 2.
    keys.Erase(Hash128(5, 5));
    EXPECT_EQ(3u, keys.size());
    EXPECT_EQ(Hash128(1, 9), keys.GetElements()[0]);

    // Difference: the first list holds what only wanted has, the second what only current has.
    const struct
    {
        // In the first row both sides hold the same keys pushed in different order, which must
        // count as no difference. In the second, current has 1 and 3 and wanted has 2, 3 and 4: 2
        // and 4 are added, 1 is removed, and the returned total is 3.
        std::vector<Hash128> current, wanted, additions, removals;
    } cases[] = {
        {{Hash128(1, 0), Hash128(2, 0)}, {Hash128(2, 0), Hash128(1, 0)}, {}, {}},
        {{Hash128(1, 0), Hash128(3, 0)}, {Hash128(2, 0), Hash128(3, 0), Hash128(4, 0)}, {Hash128(2, 0), Hash128(4, 0)},
            {Hash128(1, 0)}},
        {{}, {Hash128(7, 0)}, {Hash128(7, 0)}, {}},
        {{Hash128(7, 0), Hash128(8, 0)}, {}, {}, {Hash128(7, 0), Hash128(8, 0)}},
    };
    for (const auto& c : cases)
    {
        SortedHashArray<Hash128> current, wanted;
        for (const Hash128& key : c.current)
            current.Push(key);
        for (const Hash128& key : c.wanted)
            wanted.Push(key);
        dynamic_array<Hash128> additions(kMemTempAlloc), removals(kMemTempAlloc);
        EXPECT_EQ(c.additions.size() + c.removals.size(),
            SortedHashArray<Hash128>::Difference(current, wanted, additions, removals));
        EXPECT_EQ(c.additions, std::vector<Hash128>(additions.begin(), additions.end()));
        EXPECT_EQ(c.removals, std::vector<Hash128>(removals.begin(), removals.end()));
    }
}

TEST(RadiosityDataManager, CommitsOncePerKeyAndReleasesWhatItDrops)
{
    KitAllocatorScope kit;
    {
        RadiosityDataManager store;
        // Committing a scene that has nothing pending is allowed and adds no key.
        store.CommitPending(7);
        EXPECT_TRUE(store.GetRadiosityKeys().empty());

        // Two scenes load the same system: the second scene's copy is released at its commit.
        store.AddPendingRadiosityData(1, SystemRecord(2, 2));
        store.AddPendingRadiosityData(2, SystemRecord(2, 2));
        const int64_t both = kit.Live();
        // The first commit moves the record into the store without making or freeing a kit object,
        // so the live count stays the same.
        store.CommitPending(1);
        EXPECT_EQ(both, kit.Live());
        store.CommitPending(2);
        // Both records hold equally many objects, so dropping the duplicate leaves half.
        EXPECT_EQ(both / 2, kit.Live());
        EXPECT_EQ(0u, store.GetPendingSceneCount());
        ASSERT_NE(nullptr, store.FindRadiosityData(Hash128(1, 2)));
        EXPECT_EQ(1u, store.GetRadiosityKeys().size());

        SortedHashArray<Hash128> wanted;
        wanted.Push(Hash128(1, 2));
        EXPECT_EQ(0u, store.RemoveRadiosityDataNotIn(wanted));

        store.RemoveRadiosityData(Hash128(1, 2));
        EXPECT_EQ(0, kit.Live());
        EXPECT_EQ(Hash128(), store.GetRadiosityKeys().GetHash()) << "no keys left";
        // The key is already gone; removing it again must do nothing. A removed key can also be
        // committed anew, as the next lines show.
        store.RemoveRadiosityData(Hash128(1, 2));
        store.AddPendingRadiosityData(3, SystemRecord(2, 2));
        store.CommitPending(3);
        EXPECT_EQ(1u, store.GetRadiosityKeys().size());

        ProbeSetData probes;
        probes.Init();
        probes.m_Key = Hash128(5, 5);
        probes.m_ProbeSetCore = Enlighten::CreateRadProbeSetCore(Geo::GeoGuid{5, 5}, 3);
        probes.m_Positions = ProbeSetPositions::Create();
        store.AddPendingProbeSetData(3, probes);
        store.CommitPending(3);
        ASSERT_NE(nullptr, store.FindProbeSetData(Hash128(5, 5)));
        SortedHashArray<Hash128> none;
        // An empty wanted list keeps nothing, and the return value is the number of records
        // removed.
        EXPECT_EQ(1u, store.RemoveProbeSetDataNotIn(none));
        EXPECT_EQ(nullptr, store.FindProbeSetData(Hash128(5, 5)));

        // The callback answers whether a key is still used: true keeps the record, false lets it
        // go.
        store.RemoveUnusedRadiosityData([](const Hash128&, void*) { return true; }, nullptr);
        EXPECT_EQ(1u, store.GetRadiosityKeys().size()) << "still used";
        store.RemoveUnusedRadiosityData([](const Hash128&, void*) { return false; }, nullptr);
        EXPECT_TRUE(store.GetRadiosityKeys().empty());
        // Left uncommitted on purpose, so that the store's destructor meets a pending record.
        store.AddPendingRadiosityData(4, SystemRecord(1, 1));
    }
    EXPECT_EQ(0, kit.Live()) << "records still pending go with the store";
}

TEST(EnlightenRuntimeManager, WorkerThreadCountFollowsTheTierShare)
{
    const struct
    {
        // Usage is a percentage of the processors: 50 of 6 gives 3 and 25 of 4 gives 1. The result
        // is held between 1 and the processor count, so 0 and -10 give 1 and 250 on 4 gives 4.
        int32_t usage, processors, threads;
    } cases[] = {{0, 8, 1}, {25, 4, 1}, {50, 6, 3}, {100, 6, 6}, {250, 4, 4}, {-10, 4, 1}, {100, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.threads, GetGIWorkerThreadCount(c.usage, c.processors)) << c.usage << " on " << c.processors;
}

TEST(EnlightenRuntimeManager, StartsAndStopsWithTheEngineAndIdlesWithoutData)
{
    EnlightenRuntimeManager* running = GetEnlightenRuntimeManager();
    ASSERT_NE(nullptr, running) << "started with the engine";
    EXPECT_EQ(running, GetIEnlighten());
    EXPECT_NE(nullptr, Geo::GetMemoryAllocator());
    EnlightenRuntimeUpdate();
    EXPECT_EQ(nullptr, running->PeekUpdateManager()) << "no scene, no kit";
    EXPECT_EQ(0u, running->GetUpdateCount());

    // Shuts down the runtime the process started with, so the test has to start it again before it
    // ends; later tests expect a manager.
    CleanupEnlightenRuntime();
    EXPECT_EQ(nullptr, GetEnlightenRuntimeManager());
    EXPECT_EQ(nullptr, GetIEnlighten());
    EXPECT_EQ(nullptr, Geo::GetMemoryAllocator());
    // The update must also cope with having no manager.
    EnlightenRuntimeUpdate();

    InitializeEnlightenRuntime();
    ASSERT_NE(nullptr, GetEnlightenRuntimeManager());
    EXPECT_EQ(GetEnlightenRuntimeManager(), GetIEnlighten());
    EXPECT_NE(nullptr, Geo::GetMemoryAllocator());

    // The runtime has now been started twice in this process. The loop compares stored function
    // pointers to count how often the clean-up is listed.
    const CallbackArray& cleanup = GlobalCallbacks::Get().willCleanupEngine;
    int listed = 0;
    for (uint32_t i = 0; i < cleanup.GetCount(); ++i)
        listed += cleanup.GetEntry(i).function == reinterpret_cast<void*>(&CleanupEnlightenRuntime) ? 1 : 0;
    EXPECT_EQ(1, listed) << "a restarted runtime does not list its clean-up twice";
}
