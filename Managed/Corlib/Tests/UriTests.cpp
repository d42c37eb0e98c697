// System.Uri: absolute texts escaped and made canonical, the parser's refusals, references resolved
// against a base as the generic syntax resolves them, and the parts a URI answers.
#include <gtest/gtest.h>

#include <string>

#include "Managed/Corlib/CorlibUri.h"

using System::Uri;
using System::UriKind;

namespace
{
    class UriTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE(ostrel_api_init("CorlibTests")); }

        static System::String* S(const char* text) { return ostrel::NewString(text); }
        // Null gets its own text, so a missing part can't pass for an empty one. A unit outside
        // ASCII becomes '?', which makes an unescaped character stand out in a comparison.
        static std::string Ascii(System::String* text)
        {
            if (text == nullptr)
                return "(null)";
            std::string out;
            for (int32_t i = 0; i < text->length; ++i)
                out += text->chars[i] < 0x80 ? char(text->chars[i]) : '?';
            return out;
        }
        // The escaped text, or the class of what parsing raised.
        template<typename Make>
        static std::string Absolute(Make&& make)
        {
            try
            {
                // Construction and reading the text both happen inside the try, so a refusal by
                // the parser and one by get_AbsoluteUri are reported alike.
                return Ascii(make()->get_AbsoluteUri());
            }
            catch (const ostrel::ManagedException& exception)
            {
                return ostrel_api_class_name(exception.Get()->klass);
            }
        }
    };
}

TEST_F(UriTest, AbsoluteTextsAreEscapedAndMadeCanonical)
{
    // Pairs of input and canonical text, or the class raised. Scheme and host become lower case,
    // the default ports 80 and 443 go while 8443 stays, and dot segments are resolved. The valid
    // escape %20 is kept, but the percent of "%zz" is itself escaped to %25. The e-acute is
    // escaped as its UTF-8 bytes C3 A9. Outer spaces are trimmed, while a line break inside the
    // text is refused.
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://Example.COM", "http://example.com/"},
        {"HTTP://h.test:80/a/./b/../c?q=1 2#f g", "http://h.test/a/c?q=1%202#f%20g"},
        {"https://h.test:443/x", "https://h.test/x"},
        {"https://h.test:8443/x", "https://h.test:8443/x"},
        {"http://127.0.0.1:5000/a%20b/%zz", "http://127.0.0.1:5000/a%20b/%25zz"},
        {"http://user:pw@h.test/caf\xc3\xa9", "http://user:pw@h.test/caf%C3%A9"},
        {"  http://h.test/trimmed  ", "http://h.test/trimmed"},
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"file:///tmp/a b.txt", "file:///tmp/a%20b.txt"},
        {"file:/tmp/x", "file:///tmp/x"},
        {"mailto:someone@h.test?subject=hi", "mailto:someone@h.test?subject=hi"},
        {"jar:file:///app.apk!/assets/x", "jar:file:///app.apk!/assets/x"},
        {"", "UriFormatException"},
        {"no-scheme/path", "UriFormatException"},
        {"http://h.test:99999/", "UriFormatException"},
        {"http://h.test:8x/", "UriFormatException"},
        {"http:///nohost", "UriFormatException"},
        {"http://bad host/", "UriFormatException"},
        {"http://[::1/", "UriFormatException"},
        {"http://h.test/a\r\nInjected: 1", "UriFormatException"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, Absolute([&] { return ostrel::New<Uri>(S(c.in)); })) << c.in;
    // The cast gives the null a string type, as a bare nullptr would not say which pointer is
    // meant.
    EXPECT_EQ("ArgumentNullException", Absolute([&] {
        return ostrel::New<Uri>(static_cast<System::String*>(nullptr));
    }));
    // An absolute text contradicts UriKind::Relative, so the constructor refuses it. The relative
    // text below passes the constructor and raises when its absolute text is read.
    EXPECT_EQ("UriFormatException", Absolute([&] { return ostrel::New<Uri>(S("http://h.test/"), UriKind::Relative); }));
    // A relative reference has no absolute text.
    EXPECT_EQ("InvalidOperationException", Absolute([&] { return ostrel::New<Uri>(S("a/b"), UriKind::Relative); }));
}

// The examples of the generic syntax's reference resolution, on its base.
TEST_F(UriTest, ReferencesResolveAgainstTheirBase)
{
    // The base has the path /b/c/d;p and the query q. A relative path replaces what follows the
    // last slash, so "g" is joined to /b/c/.
    ostrel::Ref<Uri> base = ostrel::New<Uri>(S("http://a.test/b/c/d;p?q"));
    // "?y" keeps the whole path and "#s" keeps the query as well. In "../../../g" two steps up
    // reach the root and the third has no effect. In "g;x=1/../y" the text "g;x=1" is one segment,
    // which the ".." takes away. A reference with its own scheme ignores the base.
    struct Case
    {
        const char* reference;
        const char* out;
    } cases[] = {
        {"g", "http://a.test/b/c/g"},
        {"./g", "http://a.test/b/c/g"},
        {"g/", "http://a.test/b/c/g/"},
        {"/g", "http://a.test/g"},
        {"//g.test", "http://g.test/"},
        {"?y", "http://a.test/b/c/d;p?y"},
        {"g?y#s", "http://a.test/b/c/g?y#s"},
        {"#s", "http://a.test/b/c/d;p?q#s"},
        {"", "http://a.test/b/c/d;p?q"},
        {".", "http://a.test/b/c/"},
        {"..", "http://a.test/b/"},
        {"../..", "http://a.test/"},
        {"../../../g", "http://a.test/g"},
        {"/./g/../h", "http://a.test/h"},
        {"g;x=1/../y", "http://a.test/b/c/y"},
        {"https://other.test/x", "https://other.test/x"},
        {"a b", "http://a.test/b/c/a%20b"},
        {"http://h.test:bad/", "UriFormatException"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, Absolute([&] { return ostrel::New<Uri>(base.Get(), S(c.reference)); })) << c.reference;
    // The original text of a resolved URI is the joined text before escaping: neither the bare
    // reference "a b" nor the form with %20.
    EXPECT_EQ("http://a.test/b/c/a b", Ascii(ostrel::New<Uri>(base.Get(), S("a b"))->get_OriginalString()));
    // This kind accepts a text without a scheme as relative instead of raising. Such a URI can't
    // serve as a base, as the last check shows.
    ostrel::Ref<Uri> relative = ostrel::New<Uri>(S("g"), UriKind::RelativeOrAbsolute);
    EXPECT_FALSE(relative->get_IsAbsoluteUri());
    EXPECT_EQ("InvalidOperationException", Absolute([&] { return ostrel::New<Uri>(relative.Get(), S("x")); }));
}

TEST_F(UriTest, PartsOfAUri)
{
    // Mixed case, a port other than the default, an escaped slash and a raw space, so the
    // canonical parts can be told from the original text.
    ostrel::Ref<Uri> web = ostrel::New<Uri>(S("https://H.test:8443/a%2Fb/c d?x=1#top"));
    EXPECT_EQ("https", Ascii(web->get_Scheme()));
    EXPECT_EQ("h.test", Ascii(web->get_Host()));
    EXPECT_EQ(8443, web->get_Port());
    // The space is escaped, but %2F stays as it is: decoded, it would read as a separator and
    // change the segments.
    EXPECT_EQ("/a%2Fb/c%20d", Ascii(web->get_AbsolutePath()));
    EXPECT_EQ("/a%2Fb/c%20d?x=1", Ascii(web->get_PathAndQuery()));
    // The query carries its "?" and the fragment its "#", so the parts can be joined without
    // adding separators.
    EXPECT_EQ("?x=1", Ascii(web->get_Query()));
    EXPECT_EQ("#top", Ascii(web->get_Fragment()));
    EXPECT_EQ("https://H.test:8443/a%2Fb/c d?x=1#top", Ascii(web->get_OriginalString()));
    EXPECT_FALSE(web->get_IsFile());
    EXPECT_FALSE(web->get_IsLoopback());
    // No port in the text, so the answer is the default of the scheme.
    EXPECT_EQ(80, ostrel::New<Uri>(S("http://h.test"))->get_Port());

    // A file URI with an empty host counts as loopback, and one naming a server does not.
    // "127.0.0.1.test" merely begins like the loopback address and is an ordinary name.
    // "LocalHost" matches whatever its case.
    struct Case
    {
        const char* in;
        bool file;
        bool loopback;
    } cases[] = {{"file:///tmp/x", true, true}, {"file://localhost/tmp/x", true, true},
        {"file://server/share", true, false}, {"http://127.0.0.1/", false, true},
        {"http://127.0.0.1.test/", false, false}, {"http://LocalHost:8080/", false, true},
        {"http://[::1]/", false, true}};
    for (const Case& c : cases)
    {
        ostrel::Ref<Uri> uri = ostrel::New<Uri>(S(c.in));
        EXPECT_EQ(c.file, uri->get_IsFile()) << c.in;
        EXPECT_EQ(c.loopback, uri->get_IsLoopback()) << c.in;
    }
}
