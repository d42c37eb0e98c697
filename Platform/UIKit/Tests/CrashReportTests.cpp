// The crash report's reader of mangled function names, which must work without allocating: the plain nested
// names it reads, and the names it leaves as they are.
#include <gtest/gtest.h>

#include <string>

#include "Platform/UIKit/CrashReport.h"

TEST(CrashReportTest, PlainMangledNamesReadAsQualifiedNamesAndTheRestAreLeftAlone)
{
    struct Case
    {
        const char* mangled;
        const char* readable;  // null: not read
    };
    const Case cases[] = {
        {"_ZN18MisbehavingScripts11NullPointer6UpdateEv", "MisbehavingScripts::NullPointer::Update"},
        {"_ZNK5Space5Thing3getEv", "Space::Thing::get"},
        {"_ZN5Space5ThingC2Ei", "Space::Thing::Thing"},
        {"_ZN5Space5ThingD0Ev", "Space::Thing::~Thing"},
        {"_ZN12_GLOBAL__N_114RunEngineFrameEv", "(anonymous namespace)::RunEngineFrame"},
        {"_Z3fooi", "foo"},
        {"_ZL3barv", "bar"},
        {"_ZN3Foo3barEv.cold", "Foo::bar"},
        // C names, templates, the standard library's abbreviations, operators, ABI tags and damaged names.
        {"main", nullptr},
        {"_ZN6ostrel6InvokeIXadL_ZN3Foo3barEvEEEEvPv", nullptr},
        {"_ZNSt6vectorIiSaIiEE9push_backEOi", nullptr},
        {"_Z3fooIiEvv", nullptr},
        {"_ZN3FooplERKS_", nullptr},
        {"_ZN3Foo3barB5cxx11Ev", nullptr},
        {"_ZN3Foo", nullptr},
        {"_ZN99Foo", nullptr},
        {"_ZN3FooC1Ev", "Foo::Foo"},
        {"_ZNC1Ev", nullptr},
        {"_Z", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mangled);
        char out[64] = "unchanged";
        const bool read = plat::DemangleFunctionName(c.mangled, out, sizeof(out));
        EXPECT_EQ(c.readable != nullptr, read);
        if (c.readable != nullptr)
        {
            EXPECT_EQ(std::string(c.readable), out);
        }
    }
    // A name that does not fit the buffer is not read.
    char small[12];
    EXPECT_FALSE(plat::DemangleFunctionName("_ZN18MisbehavingScripts11NullPointer6UpdateEv", small, sizeof(small)));
    EXPECT_FALSE(plat::DemangleFunctionName(nullptr, small, sizeof(small)));
}
