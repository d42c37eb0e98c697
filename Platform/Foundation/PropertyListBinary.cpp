// Binary property lists ("bplist00"): a header, the objects, a table of their offsets and a
// 32-byte trailer naming the table, the object count and the top object. Every offset, length and
// reference is checked against the data; shared objects are read once per reference, within a
// bound on the values made, so that no list can nest or expand without end.
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Runtime/Utilities/UTF8.h"

namespace plat
{
    namespace
    {
        // This is also the lowest offset an object can have, since the objects follow the header.
        const size_t kBinaryPlistHeaderSize = 8;
        const size_t kBinaryPlistTrailerSize = 32;
        // Seconds from 1970-01-01 to 2001-01-01, the epoch of binary dates.
        const double kBinaryPlistDateEpoch = 978307200.0;

        // Most significant byte first: 01 02 gives 1 * 256 + 2 = 258. The result holds 8 bytes, so
        // callers must not ask for more.
        uint64_t ReadBigEndian(const uint8_t* p, size_t bytes)
        {
            uint64_t value = 0;
            for (size_t i = 0; i < bytes; ++i)
                value = (value << 8) | p[i];
            return value;
        }

        // Decodes objects by index, recursively. ParseBinaryPropertyList fills in the layout
        // fields and checks them against the data before the first ReadObject; the methods here
        // rely on that and check only what the objects themselves claim.
        struct BinaryPlistReader
        {
            const uint8_t* data = nullptr;
            // Objects lie between the header and the offset table.
            size_t objectsEnd = 0;
            // Equal to objectsEnd, as the table starts where the objects stop.
            size_t offsetTable = 0;
            // Bytes per table entry, 1 to 8.
            size_t offsetSize = 0;
            // Bytes per object reference inside arrays and dictionaries, 1 to 8.
            size_t refSize = 0;
            uint64_t objectCount = 0;
            // Values read so far in the whole tree, dictionary keys included. It is never reset or
            // lowered, so it limits the total and not just one branch.
            size_t values = 0;
            std::string error;

            bool Fail(const char* reason)
            {
                if (error.empty())
                    error = reason;
                return false;
            }

            // Whether count items of unit bytes start at `at` and end within the objects.
            bool Fits(size_t at, uint64_t count, uint64_t unit) const
            {
                // Dividing the room avoids the overflow that count * unit could have with a count
                // taken from the file. With objectsEnd 100, at 90 and unit 2, up to 5 items fit.
                // The first test keeps the subtraction from wrapping, and unit must not be zero.
                return at <= objectsEnd && count <= (objectsEnd - at) / unit;
            }

            bool ObjectAt(uint64_t index, size_t& at)
            {
                if (index >= objectCount)
                    return Fail("object reference out of range");
                // The index test above keeps this read inside the table, because objectCount was
                // checked against the table's room. With the table at 200 and 2-byte entries,
                // object 3 has its offset at 206.
                const uint64_t offset = ReadBigEndian(data + offsetTable + size_t(index) * offsetSize, offsetSize);
                // An offset that passes leaves at least the marker byte readable, which ReadObject
                // and ReadCount depend on.
                if (offset < kBinaryPlistHeaderSize || offset >= objectsEnd)
                    return Fail("object offset out of range");
                at = size_t(offset);
                return true;
            }

            // The count in the low half of the marker at `at`, or the integer after the marker when that
            // half is 15; `at` moves past both.
            bool ReadCount(size_t& at, uint64_t& count)
            {
                count = data[at++] & 0x0F;
                if (count != 0x0F)
                    return true;
                // The longer form is an integer object of its own, with a marker of 0x10 to 0x13
                // for 1, 2, 4 or 8 bytes. The bytes 5F 10 14 thus mean a string of 0x14 = 20
                // characters, and at ends up 3 bytes further on.
                if (at >= objectsEnd || (data[at] >> 4) != 0x1 || (data[at] & 0x0F) > 3)
                    return Fail("malformed length");
                const size_t bytes = size_t(1) << (data[at] & 0x0F);
                if (!Fits(at + 1, bytes, 1))
                    return Fail("malformed length");
                count = ReadBigEndian(data + at + 1, bytes);
                at += 1 + bytes;
                return true;
            }

            // Does no range check: the caller must have shown with Fits that all the references
            // lie within the objects.
            uint64_t ReadRef(size_t at, uint64_t i) const { return ReadBigEndian(data + at + i * refSize, refSize); }

            bool ReadNumber(uint8_t marker, size_t at, PlistValue& out)
            {
                // The low half of the marker is a power of two, so 0x12 means 4 bytes. The value
                // is used for reading only after the half has been checked, as it could be as
                // large as 32768.
                const size_t bytes = size_t(1) << (marker & 0x0F);
                if ((marker >> 4) == 0x1)
                {
                    if ((marker & 0x0F) > 4 || !Fits(at, bytes, 1))
                        return Fail("malformed integer");
                    // Shorter integers are unsigned; 8 bytes are signed; of 16 the low 8 are kept.
                    out.type = PlistValue::kInteger;
                    // Widening without sign extension makes the 2-byte FF FF 65535, while eight FF
                    // bytes become -1 through the cast. For 16 bytes the read starts 8 bytes in,
                    // at the low half.
                    out.integer = int64_t(
                        ReadBigEndian(data + at + (bytes > 8 ? bytes - 8 : 0), bytes > 8 ? 8 : bytes));
                    return true;
                }
                // Only 4-byte and 8-byte floating point values are accepted.
                if ((marker & 0x0F) < 2 || (marker & 0x0F) > 3 || !Fits(at, bytes, 1))
                    return Fail("malformed real");
                const uint64_t bits = ReadBigEndian(data + at, bytes);
                double real = 0;
                if (bytes == 4)
                {
                    const uint32_t narrow = uint32_t(bits);
                    float single = 0;
                    // Copying the bits reinterprets them as a float; a plain conversion would give
                    // the numeric value of the bit pattern instead.
                    std::memcpy(&single, &narrow, sizeof(single));
                    real = single;
                }
                else
                    std::memcpy(&real, &bits, sizeof(real));
                if ((marker >> 4) == 0x2)
                {
                    out.type = PlistValue::kReal;
                    out.real = real;
                    return true;
                }
                // ReadObject sends only integers, reals and the 0x33 marker here, so what remains
                // is an 8-byte date.
                return ReadDate(real, out);
            }

            // A date is kept as its XML text (UTC, whole seconds).
            bool ReadDate(double seconds, PlistValue& out)
            {
                // Rounds towards the past also for negative values: 0 gives 2001-01-01T00:00:00Z
                // and -0.5 gives 2000-12-31T23:59:59Z.
                const double since1970 = std::floor(seconds + kBinaryPlistDateEpoch);
                // Written as a negated "less than" so that NaN, for which every comparison is
                // false, is refused too. It must come before the cast, which is undefined for a
                // double that time_t cannot hold.
                if (!(std::fabs(since1970) < 1e15))
                    return Fail("malformed date");
                const time_t when = time_t(since1970);
                struct tm parts;
                char text[64];
                if (gmtime_r(&when, &parts) == nullptr ||
                    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &parts) == 0)
                    return Fail("malformed date");
                out.type = PlistValue::kDate;
                out.text = text;
                return true;
            }

            bool ReadText(uint8_t kind, size_t at, uint64_t count, PlistValue& out)
            {
                if (kind == 0x6)
                {
                    // count is in 16-bit units here, not bytes. Checking it before the vector is
                    // made keeps a false length from causing a huge allocation.
                    if (!Fits(at, count, 2))
                        return Fail("string past the end");
                    std::vector<uint16_t> units(static_cast<size_t>(count));
                    // Assembles each unit from its big-endian bytes, so the result does not depend
                    // on the byte order of the machine.
                    for (size_t i = 0; i < units.size(); ++i)
                        units[i] = uint16_t(ReadBigEndian(data + at + 2 * i, 2));
                    out.type = PlistValue::kString;
                    AppendUTF16AsUTF8(units.data(), units.size(), out.text);
                    return true;
                }
                if (!Fits(at, count, 1))
                    return Fail(kind == 0x4 ? "data past the end" : "string past the end");
                if (kind == 0x4)
                {
                    out.type = PlistValue::kData;
                    out.text.assign(reinterpret_cast<const char*>(data + at), size_t(count));
                    return true;
                }
                // Single-byte strings are ASCII; any other byte is taken as Latin-1.
                out.type = PlistValue::kString;
                char bytes[4];
                // A byte from 0x80 up becomes two bytes of UTF-8: E9 turns into C3 A9. The text
                // can therefore be longer than count.
                for (size_t i = 0; i < count; ++i)
                    out.text.append(bytes, EncodeUTF8(data[at + i], bytes));
                return true;
            }

            bool ReadObject(uint64_t index, PlistValue& out, int depth)
            {
                // Also what stops an array that contains itself, since each turn of such a cycle
                // goes one level deeper.
                if (depth > kPlistMaxDepth)
                    return Fail("nesting too deep");
                // Counted per visit and not per object, so a small file whose arrays refer to the
                // same child many times over cannot grow into an enormous tree.
                if (++values > kPlistMaxValues)
                    return Fail("too many values");
                size_t at = 0;
                if (!ObjectAt(index, at))
                    return false;
                const uint8_t marker = data[at];
                const uint8_t kind = marker >> 4;
                if (marker == 0x08 || marker == 0x09)
                {
                    out.type = PlistValue::kBoolean;
                    out.integer = marker == 0x09 ? 1 : 0;
                    return true;
                }
                // Dates have a single valid marker, so the whole byte is compared; other markers
                // of kind 3 fall through to "unsupported object".
                if (kind == 0x1 || kind == 0x2 || marker == 0x33)
                    return ReadNumber(marker, at + 1, out);
                if (kind != 0x4 && kind != 0x5 && kind != 0x6 && kind != 0xA && kind != 0xD)
                    return Fail("unsupported object");
                uint64_t count = 0;
                if (!ReadCount(at, count))
                    return false;
                if (kind == 0x4 || kind == 0x5 || kind == 0x6)
                    return ReadText(kind, at, count, out);
                // A dictionary stores two references per entry, one for the key and one for the
                // value.
                if (!Fits(at, count, kind == 0xD ? 2 * refSize : refSize))
                    return Fail("container past the end");
                // values is at most kPlistMaxValues at this point, so the subtraction cannot wrap.
                // The test comes before the resize calls below, so that the slots made never
                // exceed the values still allowed.
                if (count > kPlistMaxValues - values)
                    return Fail("too many values");
                if (kind == 0xA)
                {
                    out.type = PlistValue::kArray;
                    out.elements.resize(size_t(count));
                    for (uint64_t i = 0; i < count; ++i)
                        if (!ReadObject(ReadRef(at, i), out.elements[size_t(i)], depth + 1))
                            return false;
                    return true;
                }
                out.type = PlistValue::kDictionary;
                out.entries.resize(size_t(count));
                for (uint64_t i = 0; i < count; ++i)
                {
                    PlistValue key;
                    // All the key references come first, then all the value references: with 3
                    // entries, 0 to 2 are keys, and the value of key i is reference 3 + i. A key
                    // is read as a full object and so counts towards the depth and value limits.
                    if (!ReadObject(ReadRef(at, i), key, depth + 1))
                        return false;
                    if (key.type != PlistValue::kString)
                        return Fail("dictionary key is not a string");
                    out.entries[size_t(i)].key = std::move(key.text);
                    if (!ReadObject(ReadRef(at, count + i), out.entries[size_t(i)].value, depth + 1))
                        return false;
                }
                return true;
            }
        };
    }

    bool IsBinaryPropertyList(const char* data, size_t size)
    {
        // The size test must come first, so that memcmp does not read beyond shorter data.
        return size >= kBinaryPlistHeaderSize && std::memcmp(data, "bplist00", kBinaryPlistHeaderSize) == 0;
    }

    bool ParseBinaryPropertyList(const char* data, size_t size, PlistValue& out, std::string& error)
    {
        // Text is appended to out while reading, so it has to start empty.
        out = PlistValue();
        BinaryPlistReader reader;
        reader.data = reinterpret_cast<const uint8_t*>(data);
        // Header and trailer need 40 bytes together; with fewer they would overlap or the trailer
        // would start before the data.
        bool ok = IsBinaryPropertyList(data, size) && size >= kBinaryPlistHeaderSize + kBinaryPlistTrailerSize;
        if (!ok)
            reader.Fail("not a binary property list");
        uint64_t top = 0;
        if (ok)
        {
            const uint8_t* trailer = reader.data + size - kBinaryPlistTrailerSize;
            reader.offsetSize = trailer[6];
            reader.refSize = trailer[7];
            reader.objectCount = ReadBigEndian(trailer + 8, 8);
            top = ReadBigEndian(trailer + 16, 8);
            const uint64_t table = ReadBigEndian(trailer + 24, 8);
            const size_t tableEnd = size - kBinaryPlistTrailerSize;
            // The order matters: offsetSize is known to be nonzero and table to be at most
            // tableEnd before the division uses them. For 100 bytes of data tableEnd is 68; a
            // table at 60 with 1-byte offsets has room for 8 objects. The table must start after
            // the header, which leaves at least one byte for objects.
            ok = reader.offsetSize >= 1 && reader.offsetSize <= 8 && reader.refSize >= 1 && reader.refSize <= 8 &&
                table > kBinaryPlistHeaderSize && table <= tableEnd &&
                reader.objectCount <= (tableEnd - size_t(table)) / reader.offsetSize;
            if (!ok)
                reader.Fail("malformed trailer");
            reader.offsetTable = size_t(table);
            reader.objectsEnd = size_t(table);
        }
        // Runs only with a checked trailer. The top index needs no test here, because ObjectAt
        // refuses one that is out of range, and so a list with no objects as well.
        ok = ok && reader.ReadObject(top, out, 0);
        if (!ok)
        {
            error = reader.error;
            out = PlistValue();
        }
        return ok;
    }
}
