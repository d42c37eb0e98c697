// System.Net.IPEndPoint: literal addresses of both families, their text and serialized socket
// address, and the texts and ports it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Corlib/CorlibNet.h"

using System::Net::IPEndPoint;

namespace
{
    class IPEndPointTest : public ::testing::Test
    {
    protected:
        // Makes the runtime ready before Describe creates strings and end points.
        void SetUp() override { ASSERT_TRUE(ostrel_api_init("CorlibTests")); }

        // The end point's text, family and bytes, or the class of what its constructor raised.
        static std::string Describe(const char* address, int32_t port)
        {
            try
            {
                // A bad address and a bad port both raise in this constructor, so nothing below
                // runs for them.
                IPEndPoint* endPoint = ostrel::New<IPEndPoint>(ostrel::NewString(address), port);
                ostrel::Array<uint8_t>* bytes = endPoint->Serialize();
                std::string out = ostrel::ToUTF8(endPoint->ToString()) + " " +
                    std::to_string(endPoint->get_AddressFamily()) + " ";
                // The condition on i + 1 leaves out the comma after the last byte.
                for (int64_t i = 0; i < bytes->Length(); ++i)
                    out += std::to_string(bytes->Data()[i]) + (i + 1 < bytes->Length() ? "," : "");
                return out;
            }
            catch (const ostrel::ManagedException& exception)
            {
                return ostrel_api_class_name(exception.Get()->klass);
            }
        }
    };
}

TEST_F(IPEndPointTest, AddressesSerializeInTheirFamilysLayoutAndBadOnesAreRefused)
{
    // The ports show the byte order: 7777 is 30 * 256 + 97 and 258 is 1 * 256 + 2. 65536 and -1
    // lie just outside the valid range, "localhost" is a name and not a literal, and "1.2.3" lacks
    // a part.
    const std::pair<const char*, int32_t> inputs[] = {{"127.0.0.1", 7777}, {"::1", 258}, {"localhost", 1},
        {"127.0.0.1", 65536}, {"127.0.0.1", -1}, {"1.2.3", 1}};
    // The family comes first with its low byte leading, then the port with its high byte leading.
    // IPv4 follows with four address bytes and eight zeros, 16 in total; IPv6 with four flow
    // bytes, sixteen address bytes and four scope bytes, 28 in total.
    const std::vector<std::string> expected = {"127.0.0.1:7777 2 2,0,30,97,127,0,0,1,0,0,0,0,0,0,0,0",
        "[::1]:258 23 23,0,1,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0", "FormatException",
        "ArgumentOutOfRangeException", "ArgumentOutOfRangeException", "FormatException"};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], Describe(inputs[i].first, inputs[i].second)) << inputs[i].first;
}
