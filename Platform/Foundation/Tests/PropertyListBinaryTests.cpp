/*
 * Builds small binary property lists by hand and checks what plat::ParsePropertyList makes of
 * them. BinaryList joins raw objects with an offset table and a trailer, Bytes and Text make the
 * objects, and Parse runs the reader on the result. The tests go from a sound list, to damaged
 * ones that must fail with an exact reason, to randomly edited ones that need only be survived.
 * Objects refer to each other by position in the vector, so inserting one shifts the references to
 * those after it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"

namespace
{
    // A binary list of the given objects (raw bytes, marker first) with one-byte references and
    // offsets; the top object is object 0.
    std::string BinaryList(const std::vector<std::string>& objects)
    {
        std::string out = "bplist00";
        std::string table;
        for (const std::string& object : objects)
        {
            // Taken before the object is appended, so the offset points at its marker; the first
            // is 8, just past the header. It is stored in one byte, so header and objects together
            // must stay below 256 bytes.
            table.push_back(char(out.size()));
            out += object;
        }
        const size_t tableAt = out.size();
        out += table;
        std::string trailer(32, '\0');
        // Byte 6 is the offset width and byte 7 the reference width. The object count, top object
        // and table offset are big-endian numbers ending at bytes 15, 23 and 31, so small values
        // need only the last byte; byte 23 stays 0 for object 0.
        trailer[6] = 1;
        trailer[7] = 1;
        trailer[15] = char(objects.size());
        trailer[31] = char(tableAt);
        return out + trailer;
    }

    std::string Bytes(std::initializer_list<int> values)
    {
        std::string s;
        for (int v : values)
            s.push_back(char(v));
        return s;
    }

    // A short ASCII string object.
    std::string Text(const std::string& text)
    {
        // The marker's low four bits hold the length, so "k" becomes 0x51 0x6B. Text must be
        // shorter than 15 characters, because 0x5F means that the length follows as an integer
        // object.
        return Bytes({0x50 + int(text.size())}) + text;
    }

    bool Parse(const std::string& data, plat::PlistValue& root, std::string& error)
    {
        // Cleared so that a reason left by an earlier parse cannot pass for this one's. The root
        // is not cleared here, so the parser has to replace it.
        error.clear();
        return plat::ParsePropertyList(data.data(), data.size(), root, error);
    }
}

// Every value kind, through the same entry point as XML: integers of each width, reals of both
// widths, strings of both encodings, data, dates and nested containers.
TEST(BinaryPropertyList, ReadsEveryValueKind)
{
    // The first object lists eight key references, 1 to 8, then eight value references, 9 to 16,
    // so key "i" at 1 pairs with object 9. Object 16 serves both key "b" and the array's first
    // element.
    const std::string list = BinaryList({
        Bytes({0xD8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
        Text("i"),
        Text("r"),
        Text("s"),
        Text("u"),
        Text("d"),
        Text("t"),
        Text("a"),
        Text("b"),
        Bytes({0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}),
        Bytes({0x22, 0x3E, 0x80, 0x00, 0x00}),
        Bytes({0x5F, 0x10, 0x03}) + "abc",
        Bytes({0x62, 0x00, 0xE9, 0xD8, 0x3D}),
        Bytes({0x42, 0x00, 0xFF}),
        Bytes({0x33, 0x41, 0xC1, 0xDE, 0xCA, 0x92, 0x80, 0x00, 0x00}),
        Bytes({0xA3, 16, 17, 18}),
        "\x09",
        Bytes({0x11, 0xFF, 0xFE}),
        Bytes({0xD0}),
    });
    plat::PlistValue root;
    std::string error;
    ASSERT_TRUE(Parse(list, root, error)) << error;
    ASSERT_EQ(root.type, plat::PlistValue::kDictionary);
    ASSERT_EQ(root.entries.size(), 8u);
    EXPECT_EQ(root.Find("i")->integer, -2);
    EXPECT_EQ(root.Find("r")->type, plat::PlistValue::kReal);
    EXPECT_EQ(root.Find("r")->real, 0.25);
    EXPECT_EQ(root.Find("s")->text, "abc");
    // An unpaired surrogate reads as U+FFFD.
    EXPECT_EQ(root.Find("u")->text, "\xC3\xA9\xEF\xBF\xBD");
    EXPECT_EQ(root.Find("d")->type, plat::PlistValue::kData);
    EXPECT_EQ(root.Find("d")->text, std::string("\0\xFF", 2));
    EXPECT_EQ(root.Find("t")->type, plat::PlistValue::kDate);
    // The stored double is 599627045, counted in seconds from the start of 2001 in UTC.
    EXPECT_EQ(root.Find("t")->text, "2020-01-02T03:04:05Z");
    const plat::PlistValue& array = *root.Find("a");
    ASSERT_EQ(array.type, plat::PlistValue::kArray);
    ASSERT_EQ(array.elements.size(), 3u);
    EXPECT_EQ(array.elements[0].type, plat::PlistValue::kBoolean);
    EXPECT_EQ(array.elements[0].integer, 1);
    EXPECT_EQ(array.elements[1].integer, 0xFFFE) << "two-byte integers are unsigned";
    EXPECT_EQ(array.elements[2].type, plat::PlistValue::kDictionary);
    // An object referenced twice is read at each place.
    EXPECT_EQ(root.Find("b")->type, plat::PlistValue::kBoolean);
}

// Damaged lists are refused with a reason: nothing is read outside the data, references that loop
// or share without end stop at the bounds, and unsupported objects are not guessed at.
TEST(BinaryPropertyList, RefusesDamagedLists)
{
    const std::string good = BinaryList({Bytes({0xA1, 1}), Text("k")});
    plat::PlistValue root;
    std::string error;
    ASSERT_TRUE(Parse(good, root, error)) << error;
    ASSERT_EQ(root.elements.size(), 1u);

    // An array whose two elements are the next array, 30 deep: 2^30 values when expanded.
    std::vector<std::string> doubling;
    for (int i = 0; i < 30; ++i)
        doubling.push_back(Bytes({0xA2, i + 1, i + 1}));
    doubling.push_back("\x09");
    std::string badTrailer = good;
    // The good list has 46 bytes: 8 of header, 4 of objects, 2 of table and 32 of trailer. Index
    // 46 - 26 = 20 is therefore trailer byte 6, the offset width; the edits below reach the table
    // offset, count and top object likewise.
    badTrailer[badTrailer.size() - 26] = 9;
    std::string tableOutside = good;
    tableOutside.back() = char(0xF0);
    std::string tooManyObjects = good;
    tooManyObjects[tooManyObjects.size() - 17] = 100;
    std::string topOutside = good;
    topOutside[topOutside.size() - 9] = 2;

    // Each reason is compared exactly, so a case must fail at the check it was built for. The 0xAF
    // 0x13 array claims 2^63 - 1 elements, a count that would overflow if it were multiplied
    // before being compared with the data left.
    const struct
    {
        std::string data;
        const char* reason;
    } kCases[] = {
        {"bplist00", "not a binary property list"},
        {good.substr(0, good.size() - 1), "malformed trailer"},
        {badTrailer, "malformed trailer"},
        {tableOutside, "malformed trailer"},
        {tooManyObjects, "malformed trailer"},
        {topOutside, "object reference out of range"},
        {BinaryList({Bytes({0xA1, 5})}), "object reference out of range"},
        {BinaryList({Bytes({0xA1, 0})}), "nesting too deep"},
        {BinaryList(doubling), "too many values"},
        {BinaryList({Bytes({0xA4, 1})}), "container past the end"},
        {BinaryList({Bytes({0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}), "container past the end"},
        {BinaryList({Bytes({0xAF, 0x14, 0x01})}), "malformed length"},
        {BinaryList({Bytes({0xD1, 1, 1}), "\x10\x01"}), "dictionary key is not a string"},
        {BinaryList({Bytes({0x55}) + "ab"}), "string past the end"},
        {BinaryList({Bytes({0x62, 0x00})}), "string past the end"},
        {BinaryList({Bytes({0x44, 0x00})}), "data past the end"},
        {BinaryList({Bytes({0x13, 0x00, 0x00})}), "malformed integer"},
        {BinaryList({Bytes({0x15, 0x00})}), "malformed integer"},
        {BinaryList({Bytes({0x21, 0x00, 0x00})}), "malformed real"},
        {BinaryList({Bytes({0x33, 0x7F, 0xF0, 0, 0, 0, 0, 0, 0})}), "malformed date"},
        {BinaryList({Bytes({0x00})}), "unsupported object"},
        {BinaryList({Bytes({0x80, 0x01})}), "unsupported object"},
        {BinaryList({Bytes({0xC1, 0x00})}), "unsupported object"},
    };
    for (const auto& c : kCases)
    {
        EXPECT_FALSE(Parse(c.data, root, error)) << c.reason;
        EXPECT_EQ(error, c.reason);
        // The root was filled by the good list before the loop, so this shows that a refusal
        // empties it.
        EXPECT_EQ(root.type, plat::PlistValue::kNone) << c.reason;
    }
}

TEST(BinaryPropertyList, MutatedListsNeverCrash)
{
    std::vector<std::string> objects = {Bytes({0xD2, 1, 2, 3, 4}), Text("k"), Text("v"), Bytes({0xA2, 5, 6}),
        Bytes({0x62, 0x00, 0x41, 0x00, 0x42}), Bytes({0x5F, 0x10, 0x03}) + "xyz",
        Bytes({0x33, 0, 0, 0, 0, 0, 0, 0, 0})};
    const std::string good = BinaryList(objects);
    std::mt19937 random(11);
    plat::PlistValue root;
    std::string error;
    for (int round = 0; round < 5000; ++round)
    {
        std::string data = good;
        // Edits and cuts spare the first 8 bytes, so the data keeps its header and still reaches
        // the binary reader.
        for (int edits = 1 + int(random() % 4); edits > 0; --edits)
            data[8 + random() % (data.size() - 8)] = char(random());
        if (random() % 5 == 0)
            data.resize(8 + random() % (data.size() - 8));
        if (!Parse(data, root, error))
        {
            EXPECT_FALSE(error.empty());
        }
    }
}
