/*
 * Pins identifier text, checksums, calendar ticks and once-only logging to known values, so that a
 * change of digit order, table, epoch or message key fails a comparison. Random GUIDs have no
 * expected value and are tested by their fixed bits and by differing from each other. The logging
 * test works on state that outlives it, so it clears the seen messages before and after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/DateTime.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Runtime/Utilities/LudexGUID.h"
#include "Testing/LogCapture.h"

namespace
{
    std::string IdText(const core::string& s)
    {
        return std::string(s.c_str(), s.size());
    }
}

TEST(IdentifierTests, GUIDAndHashText)
{
    // Each 32-bit word is written lowest hex digit first, so 0x01234567 reads "76543210". The
    // words themselves keep their order.
    EXPECT_EQ(IdText(GUIDToString(LudexGUID(0x01234567, 0, 0, 0))), "76543210000000000000000000000000");
    EXPECT_EQ(IdText(GUIDToString(LudexGUID(0, 0, 0, 0xABCDEF01))), "00000000000000000000000010fedcba");
    // The four inputs share no bits, so every word must take part to reach 1 + 2 + 4 + 8 = 15.
    EXPECT_EQ(GUIDHash(LudexGUID(1, 2, 4, 8)), 15u);

    Hash128 h;
    for (int i = 0; i < 16; ++i)
        h.bytes[i] = uint8_t(i);
    // Hash bytes are written high digit first, unlike the GUID words above: byte 0x0a gives "0a".
    EXPECT_EQ(IdText(Hash128ToString(h)), "000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(Hash128Fold(Hash128(0xF0F0, 0x0F0F)), 0xFFFFu);

    LudexGUID a, b;
    GenerateGUID(a);
    GenerateGUID(b);
    EXPECT_TRUE(a.IsValid());
    EXPECT_NE(a, b);
    uint8_t bytes[16];
    std::memcpy(bytes, a.data, 16);
    EXPECT_EQ(bytes[6] >> 4, 4);       // version 4
    EXPECT_EQ(bytes[8] & 0xC0, 0x80);  // variant 1

    uint8_t random[64] = {};
    EXPECT_TRUE(GetRandomBytes(random, sizeof(random)));
    EXPECT_FALSE(std::all_of(random, random + 64, [](uint8_t x) { return x == 0; }));
}

TEST(IdentifierTests, CRC32)
{
    const char* check = "123456789";
    uint32_t crc = CRC32Begin();
    crc = CRC32Update(crc, check, 9);
    EXPECT_EQ(CRC32End(crc), 0xCBF43926u);

    // This overload takes a begin and end pointer and updates the running value in place.
    // Splitting the digits 4 + 5 must give the same sum as one call.
    uint32_t pieces = CRC32Begin();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(check);
    CRC32Update(pieces, bytes, bytes + 4);
    CRC32Update(pieces, bytes + 4, bytes + 9);
    EXPECT_EQ(CRC32End(pieces), 0xCBF43926u);
    EXPECT_EQ(ComputeCRC32("", 0), 0u);
    EXPECT_EQ(kCRC32Table[1], 0x77073096u);
    EXPECT_EQ(kCRC32Table[255], 0x2D02EF8Du);
}

TEST(IdentifierTests, CalendarTicks)
{
    EXPECT_EQ(DateTime().ticks, 0);
    // Ticks are 100 ns units counted from year 1, so the Unix epoch is 62,135,596,800 seconds
    // times 10,000,000.
    EXPECT_EQ(DateTime::FromUnixSeconds(0).ticks, 621355968000000000LL);
    EXPECT_EQ(DateTime::FromUnixSeconds(1600000000).ToUnixSeconds(), 1600000000);
    EXPECT_EQ(DateTime::FromUnixSeconds(-1).ToUnixSeconds(), -1);
    // 9,999,999 ticks are one short of a full second, so the result stays 10.
    EXPECT_EQ(DateTime(DateTime::FromUnixSeconds(10).ticks + 9999999).ToUnixSeconds(), 10);  // truncated
    // Now is after this code was written and ticks at 100 ns.
    DateTime now = DateTime::Now();
    EXPECT_GT(now.ToUnixSeconds(), 1700000000);
}

TEST(IdentifierTests, LogMessageOnceByTriple)
{
    ClearLogMessagesOnce();
    LogCapture capture;
    LogMessageOnce("once", kLogModeLog, 1);
    LogMessageOnce("once", kLogModeLog, 1);
    // The mode and the number are part of the key: of these four calls only the exact repeat is
    // dropped, which leaves three.
    LogMessageOnce("once", kLogModeLog, 2);
    LogMessageOnce("once", kLogModeError, 1);
    EXPECT_EQ(capture.Count(), 3u);
    ClearLogMessagesOnce();
    LogMessageOnce("once", kLogModeLog, 1);
    EXPECT_EQ(capture.Count(), 4u);
    CapturedLogEntry e = capture.Entries().back();
    EXPECT_EQ(e.message, "once");
    EXPECT_EQ(e.instanceID, 1);
    EXPECT_EQ(e.line, 0);

    ClearLogMessagesOnce();
}
