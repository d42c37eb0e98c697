// Every GI data reader on cut and corrupted copies of the project writer's files: each read fails
// cleanly or yields a sound object, and keeps no kit memory either way.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/GI/Fuzz/GIDataFuzzDriver.h"
#include "Runtime/GI/Tests/GITestSupport.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

TEST(GIDataMutation, CutAndCorruptedFilesFailCleanly)
{
    GITests::FileSystemScope files;
    GITests::KitAllocatorScope kit;
    GIDataWriter::SystemFiles system;
    system.radiosityHash = Hash128(1, 2);
    system.guid = Hash128(3, 4);
    ASSERT_TRUE(GIDataWriter::WriteSystemFiles("mem:", system));
    ASSERT_TRUE(GIDataWriter::WriteProbeSetFiles("mem:", system.radiosityHash, system.guid, 3));
    // The position in this list is the kind byte put in front of each input, so the order has to
    // agree with the driver's numbering of its readers.
    const char* kinds[] = {"iws", "vis", "rsc", "caw", "rgb", "rpc", "ecm", "pos"};
    // A fixed seed gives the same corruptions on every run, so a round number in a failure message
    // is enough to reproduce it.
    std::mt19937 random(20261231);
    for (uint8_t kind = 0; kind < 8; ++kind)
    {
        std::vector<uint8_t> input(1, kind);
        {
            FileAccessor file;
            ASSERT_TRUE(file.OpenPath(GIDataWriter::FilePath("mem:", system.radiosityHash, kinds[kind]).c_str(),
                kReadPermission));
            // One byte more than the file: byte 0 keeps the kind and the content starts at byte 1.
            input.resize(size_t(file.Size()) + 1);
            uint64_t read = 0;
            ASSERT_TRUE(file.ReadAt(0, input.size() - 1, input.data() + 1, &read));
            file.Close();
        }
        // The intact file goes first; a null result means that the driver has nothing to report.
        EXPECT_EQ(nullptr, gi_data_fuzz::Run(input.data(), input.size())) << kinds[kind];
        // Starts with the kind byte alone, that is an empty file. The step is 1 below 16 and then
        // grows, 2 at 16 and 11 at 160, so the start of the file is cut at every byte and long
        // files stay affordable.
        for (size_t cut = 1; cut < input.size(); cut += 1 + cut / 16)
            EXPECT_EQ(nullptr, gi_data_fuzz::Run(input.data(), cut)) << kinds[kind] << " cut at " << cut;
        for (int round = 0; round < 200; ++round)
        {
            std::vector<uint8_t> mutated = input;
            // The index starts at 1, so the kind byte is kept and the same reader is tested.
            // Positions may repeat and a new value may equal the old one, so at most three bytes
            // change.
            for (int flips = 0; flips < 3; ++flips)
                mutated[1 + random() % (mutated.size() - 1)] = uint8_t(random());
            EXPECT_EQ(nullptr, gi_data_fuzz::Run(mutated.data(), mutated.size())) << kinds[kind] << " round " << round;
        }
    }
}
