// The JSON writer and reader on native records: the printed forms, the reader's conversions,
// former names, versions, and round trips compact and indented.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Serialize/JSON/JSONRead.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"
#include "Testing/LogCapture.h"

namespace
{
    // Writes the value as the single member "v" of the root object, so an expected text has the
    // form {"v":...}. The metaFlags belong to that member, the flags to the writer as a whole.
    template<class T>
    std::string WriteOne(const T& value, uint32_t metaFlags = 0, bool pretty = false, uint32_t flags = 0)
    {
        JSONWrite w(flags);
        w.Transfer(value, "v", metaFlags);
        core::string out;
        w.OutputToString(out, pretty);
        return std::string(out.c_str(), out.size());
    }

    // The value read from {"v": <json>}, starting from start.
    template<class T>
    T ReadOne(const char* json, T start, uint32_t metaFlags = 0)
    {
        // The JSON is pasted in as it stands, so a caller can smuggle in further members: passing
        // 1,"v":2 yields {"v":1,"v":2}. A value the reader does not touch comes back as start,
        // which is why callers pick a start that differs from the expected result.
        const std::string text = std::string("{\"v\":") + json + "}";
        JSONRead r(text.c_str(), 0);
        EXPECT_EQ(0, r.GetParseErrorCode()) << text;
        r.Transfer(start, "v", metaFlags);
        return start;
    }

    // One field for each kind of value the JSON code handles. The same TransferFields runs with
    // the writer and with the reader, so names, order and flags cannot drift apart between the two
    // directions.
    struct NativeRecord
    {
        int32_t i = 0;
        uint8_t flag = 0;
        int64_t hex = 0;
        uint64_t big = 0;
        float f = 0, nan = 0, inf = 0;
        double d = 0;
        core::string s;
        Vector3f v = Vector3f(0, 0, 0);
        Rectf rect = Rectf(0, 0, 0, 0);
        Matrix4x4f m = Matrix4x4f::identity;
        JSONBitField mask = {0};
        Gradient gradient;
        AnimationCurve curve;
        GUIStyle style;
        SphericalHarmonicsL2 sh = {};
        dynamic_array<int32_t> ints = dynamic_array<int32_t>(kMemTempAlloc);
        dynamic_array<Vector2f> points = dynamic_array<Vector2f>(kMemTempAlloc);
        dynamic_array<core::string> names = dynamic_array<core::string>(kMemTempAlloc);
        JSONObjectReference reference = {0};

        template<class Transfer>
        void TransferFields(Transfer& t)
        {
            t.Transfer(i, "i");
            // With 0x100 the byte is written as true or false, so just 0 and 1 survive a round
            // trip: 7 would be written as true and come back as 1.
            t.Transfer(flag, "flag", 0x100);
            // With 0x1000000 the integer is written as a string of 16 hex digits, lowest byte
            // first.
            t.Transfer(hex, "hex", 0x1000000);
            t.Transfer(big, "big");
            t.Transfer(f, "f");
            t.Transfer(nan, "nan");
            t.Transfer(inf, "inf");
            t.Transfer(d, "d");
            t.Transfer(s, "s");
            t.Transfer(v, "v");
            t.Transfer(rect, "rect");
            t.Transfer(m, "m");
            t.Transfer(mask, "mask");
            t.Transfer(gradient, "gradient");
            t.Transfer(curve, "curve");
            t.Transfer(style, "style");
            t.Transfer(sh, "sh");
            t.Transfer(ints, "ints");
            t.Transfer(points, "points");
            t.Transfer(names, "names");
            t.Transfer(reference, "reference");
        }
    };

    NativeRecord FilledRecord()
    {
        NativeRecord r;
        r.i = -42;
        r.flag = 1;
        r.hex = -2;
        // The largest 64-bit value. A double has 53 bits of precision, so this would come back
        // changed if the reader or writer took it through one.
        r.big = 18446744073709551615ull;
        // Written as the double it widens to, 0.10000000149011612, which narrows to the same float
        // again on reading.
        r.f = 0.1f;
        r.nan = std::numeric_limits<float>::quiet_NaN();
        r.inf = -std::numeric_limits<float>::infinity();
        r.d = 1.0 / 3.0;
        // Mixes a character with a short escape, quotes that must be escaped, and a two-byte UTF-8
        // sequence.
        r.s = "tab\there \"quoted\" \xC3\xA9";
        r.v = Vector3f(1, 2, 3);
        r.rect = Rectf(1, 2, 3, 4);
        // Off the diagonal, so a transposed matrix would show: (1, 2) would then hold the
        // identity's 0 instead of 7.
        r.m.Get(1, 2) = 7;
        r.mask.m_Bits = 0x80000001u;
        r.gradient.GetKey(3) = ColorRGBAf(0.5f, 0.25f, 1, 1);
        r.gradient.SetColorTime(1, 40000);
        // Key 3 was set above, but the key count decides how many colour keys are in use, so it is
        // raised to 4 to take that key in.
        r.gradient.SetNumColorKeys(4);
        r.curve.AddKey(Keyframe(0.5f, 2.0f));
        r.curve.SetPostInfinityInternal(1);
        r.style.name = "button";
        r.style.states[GUIStyle::kHover].background = 77;
        r.style.border.left = 3;
        r.style.font = 9;
        r.style.richText = false;
        // The last of the 27 coefficients, so a transfer that stops early is noticed.
        r.sh.sh[26] = 2.5f;
        r.ints.push_back(1);
        r.ints.push_back(-1);
        r.points.push_back(Vector2f(0.5f, -0.5f));
        r.names.push_back(core::string("a"));
        r.names.push_back(core::string(""));
        r.reference.instanceID = 1234;
        return r;
    }

    // Here a is the source and b the record read back. Some checks use the literal from
    // FilledRecord instead of a's field, so a change there has to be repeated here.
    void ExpectSameRecord(const NativeRecord& a, const NativeRecord& b)
    {
        EXPECT_EQ(a.i, b.i);
        EXPECT_EQ(a.flag, b.flag);
        EXPECT_EQ(a.hex, b.hex);
        EXPECT_EQ(a.big, b.big);
        EXPECT_EQ(a.f, b.f);
        // NaN compares unequal to itself, so it needs its own test. The infinity below compares
        // normally.
        EXPECT_TRUE(std::isnan(b.nan));
        EXPECT_EQ(a.inf, b.inf);
        EXPECT_EQ(a.d, b.d);
        EXPECT_EQ(std::string(a.s.c_str()), std::string(b.s.c_str()));
        EXPECT_EQ(a.v.z, b.v.z);
        EXPECT_EQ(a.rect.height, b.rect.height);
        EXPECT_EQ(7.0f, b.m.Get(1, 2));
        EXPECT_EQ(1.0f, b.m.Get(3, 3));
        EXPECT_EQ(a.mask.m_Bits, b.mask.m_Bits);
        EXPECT_TRUE(a.gradient == b.gradient);
        EXPECT_EQ(40000, b.gradient.GetColorTime(1));
        // An ASSERT guards the indexing that follows it. Inside a helper it returns from the
        // helper alone, and the calling test carries on.
        ASSERT_EQ(1, b.curve.GetKeyCount());
        EXPECT_EQ(2.0f, b.curve.GetKey(0).value);
        EXPECT_EQ(1, b.curve.GetPostInfinityInternal());
        EXPECT_EQ(std::string("button"), b.style.name.c_str());
        EXPECT_EQ(77, b.style.states[GUIStyle::kHover].background);
        EXPECT_EQ(3, b.style.border.left);
        EXPECT_EQ(9, b.style.font);
        EXPECT_FALSE(b.style.richText);
        EXPECT_EQ(2.5f, b.sh.sh[26]);
        ASSERT_EQ(2u, b.ints.size());
        EXPECT_EQ(-1, b.ints[1]);
        ASSERT_EQ(1u, b.points.size());
        EXPECT_EQ(-0.5f, b.points[0].y);
        ASSERT_EQ(2u, b.names.size());
        EXPECT_EQ(std::string("a"), b.names[0].c_str());
        EXPECT_EQ(1234, b.reference.instanceID);
    }

    class JSONWriteReadTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
    };
}

TEST_F(JSONWriteReadTest, NumbersPrintAsTheShortestDigitsWithNonFiniteWords)
{
    // Floats are widened to double first and then print the digits of that double, so 0.1f is
    // longer than 0.1 would be. 123456789.0f is already 123456792, because floats of that size are
    // 8 apart. Whole numbers get ".0" unless they have an exponent, exponents carry no plus sign,
    // and negative zero loses its sign.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {double(0.1f), "0.10000000149011612"},
        {1.0, "1.0"},
        {0.0, "0.0"},
        {-0.0, "0.0"},
        {double(123456789.0f), "123456792.0"},
        {double(1e30f), "1.0000000150474662e30"},
        {double(1e-7f), "1.0000000116860974e-7"},
        {0.001234, "0.001234"},
        {12.34, "12.34"},
        {1e30, "1e30"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string("{\"v\":") + c.text + "}", WriteOne(c.value)) << c.text;
    // The table goes through the double overload, so the float one gets a check of its own.
    EXPECT_EQ("{\"v\":NaN}", WriteOne(std::numeric_limits<float>::quiet_NaN()));
}

TEST_F(JSONWriteReadTest, MetaFlagsChangeIntegerForms)
{
    // The hex form lists the bytes from the lowest up: 0x0102030405060708 starts with 08 and ends
    // with 01. Without the flag the same number is plain decimal.
    EXPECT_EQ("{\"v\":\"0807060504030201\"}", WriteOne(int64_t(0x0102030405060708), 0x1000000));
    EXPECT_EQ("{\"v\":72623859790382856}", WriteOne(int64_t(0x0102030405060708)));
    // -2 is 0xFFFFFFFFFFFFFFFE in two's complement, so its lowest byte, fe, comes first.
    EXPECT_EQ("{\"v\":\"feffffffffffffff\"}", WriteOne(int64_t(-2), 0x1000000));
    EXPECT_EQ("{\"v\":\"0100000000000000\"}", WriteOne(uint64_t(1), 0x1000000));
    EXPECT_EQ("{\"v\":7}", WriteOne(uint8_t(7)));
    EXPECT_EQ("{\"v\":true}", WriteOne(uint8_t(7), 0x100));
    EXPECT_EQ("{\"v\":false}", WriteOne(uint8_t(0), 0x100));
    // A member flagged 0x80000 is left out when the writer itself has flag 0x2. With a writer
    // without flags, as on the next line, it is written.
    EXPECT_EQ("{}", WriteOne(int32_t(1), 0x80000, false, 0x2));
    EXPECT_EQ("{\"v\":1}", WriteOne(int32_t(1), 0x80000));

    EXPECT_EQ(1, ReadOne<int64_t>("\"0100000000000000\"", 0, 0x1000000));
    // The writer uses lower-case hex digits, but the reader takes upper-case ones too.
    EXPECT_EQ(-2, ReadOne<int64_t>("\"FEFFFFFFFFFFFFFF\"", 0, 0x1000000));
    // Short or non-hex strings leave the value.
    EXPECT_EQ(9, ReadOne<int64_t>("\"01\"", 9, 0x1000000));
    EXPECT_EQ(9, ReadOne<int64_t>("\"zz00000000000000\"", 9, 0x1000000));
}

TEST_F(JSONWriteReadTest, StructuredValuesPrintTheirMembersInOrder)
{
    // The version comes before the fields and is a string, not a number. Types without one, such
    // as the vector below, start straight with their fields.
    EXPECT_EQ("{\"v\":{\"serializedVersion\":\"2\",\"x\":0.0,\"y\":0.0,\"width\":1.0,\"height\":1.0}}",
        WriteOne(Rectf(0, 0, 1, 1)));
    EXPECT_EQ("{\"v\":{\"x\":1.0,\"y\":2.0,\"z\":0.0}}", WriteOne(Vector3f(1, 2, 0)));
    EXPECT_EQ("{\"v\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}", WriteOne(JSONBitField{32}));
    // A reference of its own prints a file and path pair, while the references inside a GUIStyle
    // further down print an instanceID.
    EXPECT_EQ("{\"v\":{\"m_FileID\":12,\"m_PathID\":0}}", WriteOne(JSONObjectReference{12}));
    EXPECT_EQ("{\"v\":[]}", WriteOne(dynamic_array<int32_t>(kMemTempAlloc)));
    JSONWrite empty;
    // A callback that transfers nothing still leaves an empty object behind, not a null or a
    // missing member.
    empty.TransferWith("v", 0, [] {});
    core::string emptyText;
    empty.OutputToString(emptyText, true);
    EXPECT_EQ(std::string("{\n    \"v\": {}\n}"), emptyText.c_str());
    // The matrix, harmonics and style texts are long, so typical stretches are searched for
    // instead of comparing the whole.
    const std::string matrix = WriteOne(Matrix4x4f::identity);
    EXPECT_NE(std::string::npos, matrix.find("\"e00\":1.0,\"e01\":0.0")) << matrix;
    const std::string sh = WriteOne(SphericalHarmonicsL2{});
    // The index is padded with a blank to two places, and the blank is part of the member's name:
    // "sh[ 0]" but "sh[26]".
    EXPECT_NE(std::string::npos, sh.find("\"sh[ 0]\":0.0")) << sh;
    EXPECT_NE(std::string::npos, sh.find("\"sh[26]\":0.0")) << sh;
    const std::string style = WriteOne(GUIStyle());
    EXPECT_NE(std::string::npos, style.find("\"m_Normal\":{\"m_Background\":{\"instanceID\":0},\"m_TextColor\":"))
        << style;
    EXPECT_NE(std::string::npos, style.find("\"m_Font\":{\"instanceID\":0},\"m_FontSize\":0")) << style;
}

TEST_F(JSONWriteReadTest, PrettyOutputIndentsByFourAndKeepsEmptyContainersOnOneLine)
{
    dynamic_array<int32_t> ints(kMemTempAlloc);
    ints.push_back(1);
    ints.push_back(2);
    EXPECT_EQ("{\n    \"v\": [\n        1,\n        2\n    ]\n}", WriteOne(ints, 0, true));
    EXPECT_EQ("{\"v\":[1,2]}", WriteOne(ints));
    EXPECT_EQ("{\n    \"v\": []\n}", WriteOne(dynamic_array<int32_t>(kMemTempAlloc), 0, true));

    // A writer that was given no member at all still yields a valid document, and the indented
    // form adds no line break to it.
    JSONWrite w;
    core::string out;
    w.OutputToString(out, true);
    EXPECT_EQ(std::string("{}"), out.c_str());
}

TEST_F(JSONWriteReadTest, StringsEscapeControlBytesAndKeepSlashesAndUTF8)
{
    EXPECT_EQ("{\"v\":\"a\\tb\\u001F/\xC3\xA9\\\"\\\\\"}", WriteOne(core::string("a\tb\x1F/\xC3\xA9\"\\")));
}

TEST_F(JSONWriteReadTest, DuplicateNamesAndNamedObjects)
{
    // The writer does not look for an earlier member of the same name: both are printed, in the
    // order of the calls. Each BeginNamedObject needs its EndNamedObject, and the innermost object
    // closes first.
    JSONWrite w;
    w.Transfer(int32_t(1), "a");
    w.Transfer(int32_t(2), "a");
    w.BeginNamedObject("outer");
    w.BeginNamedObject("inner");
    w.Transfer(true, "b");
    w.EndNamedObject();
    w.EndNamedObject();
    core::string out;
    w.OutputToString(out, false);
    EXPECT_EQ(std::string("{\"a\":1,\"a\":2,\"outer\":{\"inner\":{\"b\":true}}}"), out.c_str());

    // The first of two members is read.
    EXPECT_EQ(1, ReadOne<int32_t>("1,\"v\":2", 0));
}

TEST_F(JSONWriteReadTest, MembersMatchTheWholeName)
{
    // Names that are prefixes of the field's, longer, or hold a NUL after its text are other members.
    const struct
    {
        const char* json;
        const char* name;
        int32_t expected;
    } cases[] = {
        {"{\"a\":1,\"abc\":2,\"ab\":3}", "ab", 3},
        {"{\"abc\":1,\"a\":2}", "ab", 99},
        {"{\"a\\u0000\":1,\"a\\u0000b\":2,\"a\":3}", "a", 3},
        {"{\"ab\\u0000\":1}", "ab", 99},
        {"{\"b\":1,\"\":2}", "", 2},
        {"{\"a\":1}", "", 99},
    };
    for (const auto& c : cases)
    {
        JSONRead r(c.json, 0);
        ASSERT_EQ(0, r.GetParseErrorCode()) << c.json;
        // 99 appears in none of the documents, so finding it afterwards means no member matched.
        // For "ab" in {"abc":1,"a":2} the longer and the shorter name are both refused.
        int32_t value = 99;
        r.Transfer(value, c.name);
        EXPECT_EQ(c.expected, value) << c.json << " " << c.name;
    }
}

TEST_F(JSONWriteReadTest, ScalarConversionsFollowTheReadersRules)
{
    // Numbers with a fraction or exponent come out as if clamped to 0..4294967295 first: -7.9
    // gives 0, and 1e20 gives 4294967295, whose bits are -1 as an int32_t. The integer -7 keeps
    // its sign. Strings are read up to the first character that does not fit, so "12abc" is 12.
    const struct
    {
        const char* json;
        int32_t expected;
    } ints[] = {{"7", 7}, {"7.9", 7}, {"-7", -7}, {"-7.9", 0}, {"\"12abc\"", 12}, {"\"  -3\"", -3}, {"true", 0},
        {"null", 0}, {"4294967295", -1}, {"1e20", -1}, {"NaN", 0}};
    // The start value 99 shows that the zeros are really stored: true, null and NaN overwrite the
    // field instead of leaving it.
    for (const auto& c : ints)
        EXPECT_EQ(c.expected, ReadOne<int32_t>(c.json, 99)) << c.json;

    // Words are matched in any case, and a string that is not a true word gives 0. Numbers are not
    // reduced to 0 or 1 but cut to their low 8 bits: 258 is 0x102, which leaves 2.
    const struct
    {
        const char* json;
        uint8_t expected;
    } bytes[] = {{"true", 1}, {"\"False\"", 0}, {"\"TRUE\"", 1}, {"2", 2}, {"\"yes\"", 0}, {"258", 2}};
    for (const auto& c : bytes)
        EXPECT_EQ(c.expected, ReadOne<uint8_t>(c.json, 99, 0x100)) << c.json;

    // In a quoted number the exponent is not read, so "1.5e3" stops at 1.5.
    EXPECT_EQ(1.5f, ReadOne<float>("\"1.5e3\"", 0));
    EXPECT_TRUE(std::isnan(ReadOne<float>("NaN", 0)));
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), ReadOne<float>("-Infinity", 0));
    // The bare word NaN is a number to the reader, but the quoted one is text without digits and
    // stores 0 over the start value 5.
    EXPECT_EQ(0.0f, ReadOne<float>("\"NaN\"", 5));
    // A quoted number passes through float precision even when the field is a double. The bare
    // number on the next line keeps the full double.
    EXPECT_EQ(0.10000000149011612, ReadOne<double>("\"0.1\"", 0));
    EXPECT_EQ(0.1, ReadOne<double>("0.1", 0));

    EXPECT_TRUE(ReadOne<bool>("\"tRuE\"", false));
    EXPECT_TRUE(ReadOne<bool>("1", false));
    EXPECT_FALSE(ReadOne<bool>("\"no\"", true));
    // A container has no truth value and gives false, replacing the start value.
    EXPECT_FALSE(ReadOne<bool>("[]", true));

    // Fractions turn into text with six decimals, while integers and booleans keep their plain
    // spelling. An object has no text and empties the string.
    EXPECT_EQ(std::string("1.500000"), ReadOne<core::string>("1.5", core::string("x")).c_str());
    EXPECT_EQ(std::string("3"), ReadOne<core::string>("3", core::string("x")).c_str());
    EXPECT_EQ(std::string("false"), ReadOne<core::string>("false", core::string("x")).c_str());
    EXPECT_EQ(std::string(""), ReadOne<core::string>("{}", core::string("x")).c_str());
    EXPECT_EQ(std::string("ab"), ReadOne<core::string>("\"ab\\u0000cd\"", core::string("x")).c_str());

    EXPECT_EQ(5000000000, ReadOne<int64_t>("5000000000", 0));
    // An integer literal uses the full 64 bits, as 5000000000 above shows. 1e10 is a
    // floating-point literal and stops at 4294967295.
    EXPECT_EQ(4294967295, ReadOne<int64_t>("1e10", 0));
    // Null leaves a 64-bit field alone, unlike the 32-bit case above, where it stores 0.
    EXPECT_EQ(17, ReadOne<int64_t>("null", 17));
    EXPECT_EQ(18446744073709551615ull, ReadOne<uint64_t>("18446744073709551615", 0));
}

TEST_F(JSONWriteReadTest, StructuredValuesAndSequencesReadOnlyWhatIsThere)
{
    // A vector wants an object. An array in its place is not matched up by position, so all of the
    // old value stays.
    const Vector3f kept = ReadOne<Vector3f>("[1,2,3]", Vector3f(4, 5, 6));
    EXPECT_EQ(4.0f, kept.x);
    const Vector3f partial = ReadOne<Vector3f>("{\"x\":1,\"y\":2}", Vector3f(4, 5, 6));
    EXPECT_EQ(1.0f, partial.x);
    EXPECT_EQ(6.0f, partial.z);
    EXPECT_EQ(3.0f, ReadOne<Rectf>("{\"x\":0,\"y\":0,\"width\":3,\"height\":4}", Rectf()).width);

    dynamic_array<int32_t> start(kMemTempAlloc);
    start.push_back(9);
    // The old element 9 is replaced, and each new element follows the scalar rules: "2" becomes 2
    // and true becomes 0.
    const dynamic_array<int32_t> mixed = ReadOne("[1,\"2\",true]", start);
    ASSERT_EQ(3u, mixed.size());
    EXPECT_EQ(2, mixed[1]);
    EXPECT_EQ(0, mixed[2]);
    EXPECT_EQ(0u, ReadOne("null", start).size());
    // Has to exist before the read below, since it is that read which logs the message.
    LogCapture log;
    EXPECT_EQ(1u, ReadOne("5", start).size());
    EXPECT_TRUE(log.Contains("Unexpected node type."));

    // Layer masks of version 1 widen bit 5; gradients of version 1 carry byte colours.
    EXPECT_EQ(0xFFFF0020u, ReadOne<JSONBitField>("{\"m_Bits\":32}", JSONBitField{0}).m_Bits);
    // The same bits with and without a version: a missing one counts as version 1, where 32 (bit
    // 5) also sets the upper 16 bits, giving 0xFFFF0020. With version 2 the mask is taken as it
    // is.
    EXPECT_EQ(32u, ReadOne<JSONBitField>("{\"serializedVersion\":\"2\",\"m_Bits\":32}", JSONBitField{0}).m_Bits);
    // Each element of a sequence looks its version up in its own object.
    const dynamic_array<JSONBitField> masks = ReadOne("[{\"serializedVersion\":\"2\",\"m_Bits\":32},{\"m_Bits\":32}]",
        dynamic_array<JSONBitField>(kMemTempAlloc));
    // The versioned element comes first on purpose of the check: a version carried over to the
    // second element would leave that one at 32 instead of widening it.
    ASSERT_EQ(2u, masks.size());
    EXPECT_EQ(32u, masks[0].m_Bits);
    EXPECT_EQ(0xFFFF0020u, masks[1].m_Bits);
    const Gradient old = ReadOne<Gradient>("{\"key0\":{\"r\":255,\"g\":0,\"b\":0,\"a\":255}}", Gradient());
    // Version 1 stores colour channels as 0 to 255, so 255 becomes 1.0.
    EXPECT_EQ(1.0f, old.GetKey(0).r);
    EXPECT_EQ(0.0f, old.GetKey(0).g);
    EXPECT_EQ(1.0f, old.GetKey(1).r);  // repeats the bytes of key0
    const Gradient current = ReadOne<Gradient>(
        "{\"serializedVersion\":\"2\",\"key0\":{\"r\":0.5},\"m_NumColorKeys\":1}", Gradient());
    EXPECT_EQ(0.5f, current.GetKey(0).r);
    EXPECT_EQ(2, current.GetNumColorKeys());  // at least two keys
}

TEST_F(JSONWriteReadTest, FormerNamesAreTriedInsideStructuredValuesOnly)
{
    // The conversion is filed under the type name, so it applies while the reader is inside a
    // RectOffset.
    AddFieldRenameConversion("RectOffset", "m_OldLeft", "m_Left");
    EXPECT_EQ(5, ReadOne<RectOffset>("{\"m_OldLeft\":5}", RectOffset()).left);
    // With both names present the current one wins, even though the former one comes first in the
    // text.
    EXPECT_EQ(6, ReadOne<RectOffset>("{\"m_OldLeft\":5,\"m_Left\":6}", RectOffset()).left);

    // At the root no type name is current.
    JSONRead r("{\"m_OldLeft\":5}", 0);
    int32_t left = 1;
    r.Transfer(left, "m_Left");
    EXPECT_EQ(1, left);
    // Tells an absent member from one that was read and happened to hold the same value.
    EXPECT_FALSE(r.DidReadLastProperty());
}

TEST_F(JSONWriteReadTest, RecordsRoundTripCompactAndIndented)
{
    const NativeRecord source = FilledRecord();
    for (bool pretty : {false, true})
    {
        JSONWrite w;
        // TransferFields is not const because the same function fills the fields when it is given
        // a reader.
        const_cast<NativeRecord&>(source).TransferFields(w);
        core::string text;
        w.OutputToString(text, pretty);
        JSONRead r(text.c_str(), 0);
        ASSERT_EQ(0, r.GetParseErrorCode()) << text.c_str();
        // Starts from defaults, so whatever matches the source afterwards has come from the text.
        NativeRecord back;
        back.TransferFields(r);
        ExpectSameRecord(source, back);

        // In situ over a private copy gives the same.
        core::string copy(text.c_str(), text.size());
        // In-situ parsing works inside the buffer it is given, so it needs a writable copy that
        // outlives the reader. The copy is declared first and therefore destroyed last, and text
        // stays intact.
        JSONRead inSitu(copy.data(), 0, kMemTempAlloc, true);
        NativeRecord again;
        again.TransferFields(inSitu);
        ExpectSameRecord(source, again);
    }
}

TEST_F(JSONWriteReadTest, DeepNestingAndHugeNumbersNeitherCrashNorHang)
{
    // A steady clock, so that a change of the system time cannot upset the limit checked at the
    // end.
    const auto start = std::chrono::steady_clock::now();
    // At 100000 levels, a parser that calls itself once per level would risk running out of stack.
    std::string deep = "{\"v\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    JSONRead nested(deep.c_str(), 0);
    EXPECT_EQ(0, nested.GetParseErrorCode());
    int32_t v = 3;
    nested.Transfer(v, "v");
    // An array read into an integer stores 0 over the 3.
    EXPECT_EQ(0, v);
    dynamic_array<int32_t> ints(kMemTempAlloc);
    nested.Transfer(ints, "v");
    // The outermost array has exactly one element, the next array, so the sequence gets one entry
    // however deep the rest goes.
    EXPECT_EQ(1u, ints.size());

    std::string open = std::string(100000, '{') + "\"a\":";
    JSONRead unterminated(open.c_str(), 0);
    EXPECT_NE(0, unterminated.GetParseErrorCode());

    const std::string big = "{\"v\":1" + std::string(5000, '0') + "}";
    JSONRead huge(big.c_str(), 0);
    EXPECT_EQ(13, huge.GetParseErrorCode());  // too big for a double
    // 100000 digits of one ninth. Those beyond a double's precision must neither disturb the value
    // nor make parsing crawl.
    const std::string digits = "{\"v\":0." + std::string(100000, '1') + "}";
    JSONRead many(digits.c_str(), 0);
    float f = 0;
    many.Transfer(f, "v");
    EXPECT_NEAR(0.1111111f, f, 1e-6f);
    // One limit for all of the cases above. It is generous enough for slow builds, yet it catches
    // work that grows with the square of the input.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
