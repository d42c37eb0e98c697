// Forms and URLs of the managed web request: a form's body and headers, its boundary, the URL a
// script's text becomes before the native request sees it, and the targets of redirects.
#include <gtest/gtest.h>

#include "Managed/LudexEngine.LudexWebRequestModule/WWWForm.h"
#include "Managed/LudexEngine.LudexWebRequestModule/WebRequestUtils.h"
#include "Modules/LudexWebRequest/Tests/WebRequestScriptingTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

using namespace WebScriptTests;
using LudexEngine::WWWForm;
using LudexEngineInternal::WebRequestUtils;
using System::Text::Encoding;

namespace
{
    // Starts the managed runtime once for the whole suite, since the tests below create managed
    // strings, forms and URLs.
    class WebFormAndUrlTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }

        // Folds both outcomes into one string so that a table row can expect either. Without an
        // exception it is the URL; otherwise it is the raised text up to its first colon, which is
        // the exception's type name. A null target is passed on as a null managed string, which is
        // a different input from "".
        static std::string Initial(const char* target)
        {
            std::string out;
            const std::string raised = Raised([&] {
                out = Text(WebRequestUtils::MakeInitialUrl(target != nullptr ? Str(target) : nullptr,
                    Str("http://localhost/")));
            });
            return raised == "(none)" ? out : raised.substr(0, raised.find(':'));
        }
    };
}

TEST_F(WebFormAndUrlTest, AFormEncodesItsFieldsInOrderAndNamesItsMediaType)
{
    ostrel::Ref<WWWForm> form = ostrel::New<WWWForm>();
    EXPECT_EQ("", Bytes(form->get_data()));
    form->AddField(Str("first"), Str("a b&c"));
    form->AddField(Str("caf\xc3\xa9"), Str("\xc3\xa9"));
    // The same letter gives different bytes by encoding: without one it is written as UTF-8, C3
    // A9, so %C3%A9; in iso-8859-1 it is the single byte E9, so %E9.
    form->AddField(Str("latin"), Str("\xc3\xa9"), Encoding::GetEncoding(Str("iso-8859-1")));
    form->AddField(Str("n"), -42);
    EXPECT_EQ("first=a%20b%26c&caf%C3%A9=%C3%A9&latin=%E9&n=-42", Bytes(form->get_data()));

    // A refused value leaves both lists as they were.
    EXPECT_EQ(0u, Raised([&] { form->AddField(Str("x"), nullptr); }).find("ArgumentNullException"));
    // A null encoding surfaces as a different exception from the null value above.
    EXPECT_EQ(0u, Raised([&] { form->AddField(Str("x"), Str("v"), nullptr); }).find("NullReferenceException"));
    EXPECT_EQ(4, form->fieldNames->get_Count());
    EXPECT_EQ(4, form->formData->get_Count());

    ostrel::Ref<LudexEngine::LudexWebRequestModule::StringDictionary> headers = form->get_headers();
    ASSERT_EQ(1, headers->get_Count());
    EXPECT_EQ("application/x-www-form-urlencoded", Text(headers->get_Item(Str("Content-Type"))));
    // A second call builds another dictionary, so a caller holds its own object and not one shared
    // through the form.
    EXPECT_NE(headers.Get(), form->get_headers());
    // The reported default is ASCII, although AddField without an encoding wrote UTF-8 bytes
    // above.
    EXPECT_EQ(Encoding::get_ASCII(), WWWForm::get_DefaultEncoding());
}

TEST_F(WebFormAndUrlTest, TheBoundaryIsFortyLettersAndDigits)
{
    ostrel::Ref<WWWForm> first = ostrel::New<WWWForm>();
    ostrel::Ref<WWWForm> second = ostrel::New<WWWForm>();
    ASSERT_EQ(40, first->boundary->length);
    for (uint8_t c : Bytes(first->boundary) + Bytes(second->boundary))
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << int(c);
    // Two forms are needed here: a constant boundary would pass the length and alphabet checks.
    EXPECT_NE(Bytes(first->boundary), Bytes(second->boundary));
}

TEST_F(WebFormAndUrlTest, ScriptTextsBecomeAbsoluteEscapedUrls)
{
    struct Case
    {
        const char* target;
        const char* url;
    } cases[] = {
        {nullptr, ""},
        {"", ""},
        {"/data/x.json", "http://localhost/data/x.json"},
        {"//cdn.test/x", "http://cdn.test/x"},
        {"https://h.test/a b/", "https://h.test/a%20b/"},
        {"https://h.test/a%20b c", "https://h.test/a%20b c"},
        {"HTTP://H.test:80/./x", "http://h.test/x"},
        {"example.test/path?q", "http://example.test/path?q"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"localhost:5000/x", "http://localhost:5000/x"},
        {"localhost.example.test/x", "http://localhost.example.test/x"},
        {"localhosts/x", "http://localhost/localhosts/x"},
        {"relative/x", "http://localhost/relative/x"},
        {"../up", "http://localhost/up"},
        {"file:///tmp/a%20b+c.png", "file:///tmp/a b+c.png"},
        {"file://localhost/tmp/caf%C3%A9", "file:///tmp/caf\xc3\xa9"},
        {"file://server/share/x", "file://server/share/x"},
        {"jar:file:///app.apk!/assets/x", "jar:file:///app.apk!/assets/x"},
        {"jar:file:/app.apk!/x", "jar:file:///app.apk!/x"},
        {"mailto:a b", "mailto:a%20b"},
        {"http://h.test:99999/", "UriFormatException"},
        {"http://h.test/a\nb", "UriFormatException"},
        {".\n", "UriFormatException"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(Str(c.url)), Initial(c.target)) << (c.target != nullptr ? c.target : "(null)");
}

TEST_F(WebFormAndUrlTest, RedirectsLeadToAbsoluteUrls)
{
    struct Case
    {
        const char* location;
        const char* url;
    } cases[] = {
        {"https://other.test/x", "https://other.test/x"},
        {"/root?y", "http://h.test:81/root?y"},
        {"//cdn.test/z", "http://cdn.test/z"},
        {"next", "http://h.test:81/a/next"},
        {"../up b", "http://h.test:81/up%20b"},
        {"?page=2", "http://h.test:81/a/b?page=2"},
        {"http://h.test:bad/", "UriFormatException"},
        {"", "IndexOutOfRangeException"},
    };
    for (const Case& c : cases)
    {
        std::string out;
        const std::string raised = Raised([&] {
            out = Text(WebRequestUtils::RedirectTo(Str("http://h.test:81/a/b?q"), Str(c.location)));
        });
        EXPECT_EQ(c.url, raised == "(none)" ? out : raised.substr(0, raised.find(':'))) << c.location;
    }
    EXPECT_EQ(0u, Raised([] {
        WebRequestUtils::RedirectTo(Str("http://h.test/"), nullptr);
    }).find("NullReferenceException"));
}
