/*
 * Checks how a ShaderErrors collection orders its records and treats equal ones. The tests fill an
 * empty collection through Add or AddShaderError and read it back through GetRecords, whose
 * iteration order is the order under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Shaders/ShaderErrors.h"

namespace
{
    // Leaves messageDetails and secondFlag as a new record has them; EqualRecordKeepsTheFirst
    // counts on secondFlag starting at 0.
    ShaderErrorRecord Record(const char* message, const char* file, int32_t line, int32_t code, uint8_t flag)
    {
        ShaderErrorRecord record;
        record.message = message;
        record.file = file;
        record.line = line;
        record.code = code;
        record.firstFlag = flag;
        return record;
    }

    std::vector<std::string> Messages(const ShaderErrors& errors)
    {
        std::vector<std::string> messages;
        for (const ShaderErrorRecord& record : errors.GetRecords())
            messages.push_back(record.message.c_str());
        return messages;
    }
}

TEST(ShaderErrors, OrderedByFlagThenFileCodeLineMessage)
{
    ShaderErrors errors;
    errors.Add(Record("flag 1", "a", 0, 0, 1));
    errors.Add(Record("file b", "b", 0, 0, 0));
    errors.Add(Record("code 2", "a", 0, 2, 0));
    errors.Add(Record("line 5", "a", 5, 1, 0));
    errors.Add(Record("line -1 z", "a", -1, 1, 0));
    errors.Add(Record("line -1 m", "a", -1, 1, 0));
    EXPECT_EQ((std::vector<std::string>{"line -1 m", "line -1 z", "line 5", "code 2", "file b", "flag 1"}),
        Messages(errors));
}

TEST(ShaderErrors, EqualRecordKeepsTheFirst)
{
    ShaderErrors errors;
    ShaderErrorRecord first = Record("same", "f", 3, 7, 0);
    first.messageDetails = "first";
    ShaderErrorRecord second = Record("same", "f", 3, 7, 0);
    // The two records differ only in messageDetails and secondFlag, which take no part in the
    // comparison. The later record is dropped whole, not merged into the first.
    second.messageDetails = "second";
    second.secondFlag = 1;
    errors.Add(first);
    errors.Add(second);
    ASSERT_EQ(1u, errors.GetRecords().size());
    EXPECT_STREQ("first", errors.GetRecords().begin()->messageDetails.c_str());
    EXPECT_EQ(0, errors.GetRecords().begin()->secondFlag);
}

TEST(ShaderErrors, AddShaderErrorFillsTheDefaults)
{
    ShaderErrors errors;
    AddShaderError(errors, "Failed", 12, 1);
    AddShaderError(errors, "Failed", 12, 1);
    ASSERT_EQ(1u, errors.GetRecords().size());
    const ShaderErrorRecord& record = *errors.GetRecords().begin();
    EXPECT_STREQ("Failed", record.message.c_str());
    EXPECT_STREQ("", record.messageDetails.c_str());
    EXPECT_STREQ("", record.file.c_str());
    EXPECT_EQ(-1, record.line);
    EXPECT_EQ(12, record.code);
    EXPECT_EQ(1, record.firstFlag);
    EXPECT_EQ(0, record.secondFlag);
}
