// System.Text.StringBuilder: appends that grow its array, the length cut or padded, the units read
// back and the text it makes.
#include <gtest/gtest.h>

#include <string>

#include "Managed/Corlib/CorlibText.h"

using System::Text::StringBuilder;

namespace
{
    class StringBuilderTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE(ostrel_api_init("CorlibTests")); }

        // Copies by length and not up to a terminator, so zero units inside the text survive into
        // the comparison.
        static std::u16string Text(StringBuilder* builder)
        {
            System::String* text = builder->ToString();
            return std::u16string(text->chars, size_t(text->length));
        }
        // The class of what the call raised, or "none".
        template<typename Call>
        static std::string Raised(Call call)
        {
            try
            {
                call();
            }
            catch (const ostrel::ManagedException& exception)
            {
                return exception.Get()->klass->name;
            }
            return "none";
        }
    };
}

TEST_F(StringBuilderTest, AppendsGrowTheTextAndTheLengthCutsOrPadsIt)
{
    auto* builder = ostrel::New<StringBuilder>(ostrel::NewString("ab"));
    // Appending null adds nothing and still answers the builder, so the chain goes on.
    builder->Append(nullptr)->Append(char16_t(u'c'));
    EXPECT_EQ(u"abc", Text(builder));
    std::u16string expected = u"abc";
    for (int i = 0; i < 40; ++i)  // past the first array's 16 units
    {
        builder->Append(ostrel::NewString("xy"));
        expected += u"xy";
    }
    EXPECT_EQ(expected, Text(builder));
    // Three units plus 40 times 2 make 83, so the last index is 82.
    EXPECT_EQ(83, builder->get_Length());
    EXPECT_EQ(u'y', builder->get_Chars(82));
    EXPECT_EQ(u'y', builder->Units()[82]);

    builder->set_Length(2);
    EXPECT_EQ(u"ab", Text(builder));
    // Growing again pads with zero units; the "c" and "x" that stood there before the cut do not
    // come back.
    builder->set_Length(4);
    // The length is given because a u16string made from the bare literal would stop at the first
    // zero.
    EXPECT_EQ(std::u16string(u"ab\0\0", 4), Text(builder));
    EXPECT_EQ("ArgumentOutOfRangeException", Raised([&] { builder->set_Length(-1); }));
    // Index 4 equals the length. The bound is the text's length, not the larger array behind it,
    // and the error class differs from that of set_Length.
    EXPECT_EQ("IndexOutOfRangeException", Raised([&] { builder->get_Chars(4); }));
    // Clear answers the same builder, which takes appends again on the next line.
    EXPECT_EQ(u"", Text(builder->Clear()));
    EXPECT_EQ(u"z", Text(builder->Append(char16_t(u'z'))));
    EXPECT_EQ(u"", Text(ostrel::New<StringBuilder>()));
}
