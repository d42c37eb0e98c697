// Feeds arbitrary bytes to the preferences file reader (first byte 0) or the property-list reader,
// XML or binary (first byte 1): malformed input is refused with a reason; an accepted preferences file writes
// back to one that reads the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // Each seed starts with the selector byte that LLVMFuzzerTestOneInput strips off, so together
    // they give the fuzzer a valid starting point for both readers.
    fuzz_support::Seeds PreferencesFileSeeds()
    {
        plat::DefaultsDictionary values;
        values["coins"] = plat::DefaultsValue::Integer(42);
        // The space, the signs and the line break check that keys and values with special
        // characters survive writing and reading.
        values["a@b c%"] = plat::DefaultsValue::String("line\nbreak");
        values["speed"] = plat::DefaultsValue::Real(0.25, 'f');
        values["flag"] = plat::DefaultsValue::Integer(1, 'c');
        fuzz_support::Seeds seeds;
        seeds.push_back(fuzz_support::Prefixed(0, fuzz_support::Bytes(plat::WriteDefaultsFile(values))));
        seeds.push_back(fuzz_support::Prefixed(1,
            fuzz_support::Bytes(
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>PreferenceSpecifiers</key>"
                "<array><dict><key>Key</key><string>a&amp;b</string><key>DefaultValue</key><true/>"
                "</dict><dict><key>File</key><string>Child</string></dict><integer>-3</integer>"
                "<real>1e3</real><data>AAE=</data></array></dict></plist>")));
        // The same specifiers in the binary form.
        const char kBinary[] =
            "\x62\x70\x6c\x69\x73\x74\x30\x30\xd1\x01\x02\x5f\x10\x14\x50\x72\x65\x66\x65\x72\x65\x6e\x63\x65"
            "\x53\x70\x65\x63\x69\x66\x69\x65\x72\x73\xa5\x03\x08\x0b\x0c\x0d\xd2\x04\x05\x06\x07\x5c\x44\x65"
            "\x66\x61\x75\x6c\x74\x56\x61\x6c\x75\x65\x53\x4b\x65\x79\x09\x53\x61\x26\x62\xd1\x09\x0a\x54\x46"
            "\x69\x6c\x65\x55\x43\x68\x69\x6c\x64\x13\xff\xff\xff\xff\xff\xff\xff\xfd\x23\x40\x8f\x40\x00\x00"
            "\x00\x00\x00\x42\x00\x01\x08\x0b\x22\x28\x2d\x3a\x3e\x3f\x43\x46\x4b\x51\x5a\x63\x00\x00\x00\x00"
            "\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x0e\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
            "\x00\x00\x00\x66";
        // The explicit length keeps the zero bytes inside the array, where a plain C string would
        // end at the first one. The minus one drops the literal's own terminator.
        seeds.push_back(fuzz_support::Prefixed(1, fuzz_support::Bytes(std::string(kBinary, sizeof(kBinary) - 1))));
        // And in the text form.
        seeds.push_back(fuzz_support::Prefixed(1,
            fuzz_support::Bytes("// c\n{ PreferenceSpecifiers = ({ Key = \"a\\tb\"; DefaultValue = <0001>; },"
                                " { File = Child; }, ); } /* end */")));
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(PreferencesFileSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a selector byte there is nothing to choose a reader by, and size - 1 would wrap
    // around.
    if (size == 0)
        return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    std::string error;
    // Parity decides, so every first byte is useful: 0, 2 and 4 go to the preferences reader, 1, 3
    // and 5 to the property-list reader.
    if (data[0] % 2 == 0)
    {
        plat::DefaultsDictionary values;
        const bool read = plat::ReadDefaultsFile(text, size - 1, values, error);
        // An abort is how the fuzzer learns of a broken rule; here the rule is that a refusal must
        // give a reason.
        if (!read && error.empty())
            std::abort();
        if (!read)
            return 0;
        const std::string again = plat::WriteDefaultsFile(values);
        plat::DefaultsDictionary reread;
        // The written text may differ from the input, so values are compared rather than bytes.
        // Both a refusal of the writer's own output and a changed value count as failures.
        if (!plat::ReadDefaultsFile(again.data(), again.size(), reread, error) || !(reread == values))
            std::abort();
    }
    else
    {
        plat::PlistValue root;
        // An accepted list is not examined further; this branch checks that parsing survives and
        // that a refusal is explained.
        if (!plat::ParsePropertyList(text, size - 1, root, error) && error.empty())
            std::abort();
    }
    return 0;
}
