// Feeds arbitrary bytes to the preferences file reader (first byte 0) or the property-list reader
// (first byte 1): malformed input is refused with a reason; an accepted preferences file writes
// back to one that reads the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Testing/FuzzSupport.h"

namespace
{
    fuzz_support::Seeds PreferencesFileSeeds()
    {
        plat::DefaultsDictionary values;
        values["coins"] = plat::DefaultsValue::Integer(42);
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
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(PreferencesFileSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    std::string error;
    if (data[0] % 2 == 0)
    {
        plat::DefaultsDictionary values;
        const bool read = plat::ReadDefaultsFile(text, size - 1, values, error);
        if (!read && error.empty())
            std::abort();
        if (!read)
            return 0;
        const std::string again = plat::WriteDefaultsFile(values);
        plat::DefaultsDictionary reread;
        if (!plat::ReadDefaultsFile(again.data(), again.size(), reread, error) || !(reread == values))
            std::abort();
    }
    else
    {
        plat::PlistValue root;
        if (!plat::ParsePropertyList(text, size - 1, root, error) && error.empty())
            std::abort();
    }
    return 0;
}
