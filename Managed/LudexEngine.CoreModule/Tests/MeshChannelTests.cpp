// The mesh's channel helpers: default dimensions and texture-coordinate channels, and the argument
// errors for values outside them.
#include <string>

#include "Managed/LudexEngine.CoreModule/Mesh.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

namespace CoreModuleTests
{
    namespace
    {
        class MeshChannelTest : public CoreModuleTest
        {
        };
    }

    TEST_F(MeshChannelTest, ChannelHelpersAnswerInRangeAndNameTheArgumentOutsideIt)
    {
        using LudexEngine::Mesh;
        // The index is the channel and the value is its default number of components. Channels 4
        // to 11, which GetUVChannel hands out below, have two each.
        const int32_t dimensions[] = {3, 3, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
        for (int32_t channel = 0; channel < 12; ++channel)
            EXPECT_EQ(dimensions[channel], Mesh::DefaultDimensionForChannel(channel)) << channel;
        // The channel is the UV index plus 4, so the two ends of the range, 0 and 7, give 4 and
        // 11.
        EXPECT_EQ(4, Mesh::GetUVChannel(0));
        EXPECT_EQ(11, Mesh::GetUVChannel(7));

        // The whole text is compared, including the line break and the parameter name, so
        // rewording either message fails the test.
        const std::string channelError =
            "ArgumentException: The channel is not a vertex attribute.\nParameter name: channel";
        const std::string uvError = "ArgumentException: The uv index must be between 0 and 7.\nParameter name: uvIndex";
        // 12 is the first value past the last channel.
        EXPECT_EQ(channelError, Raised([] { Mesh::DefaultDimensionForChannel(12); }));
        EXPECT_EQ(channelError, Raised([] { Mesh::DefaultDimensionForChannel(-1); }));
        EXPECT_EQ(uvError, Raised([] { Mesh::GetUVChannel(8); }));
        EXPECT_EQ(uvError, Raised([] { Mesh::GetUVChannel(-1); }));
    }
}
