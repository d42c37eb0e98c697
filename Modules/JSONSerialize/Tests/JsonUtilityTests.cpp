// Script objects to JSON and back through the kind 8 and 9 command lists, managed references,
// JsonUtility from a script with its errors, and the mutation test of the reader.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Managed/LudexEngine.JSONSerializeModule/JsonUtility.h"
#include "Modules/JSONSerialize/Tests/JsonTestDeclarations.h"
#include "Modules/JSONSerialize/Tests/JsonTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"
#include "Testing/LogCapture.h"

using namespace JsonTests;

namespace
{
    // Gives each test a MonoManager with the JSON test assembly loaded, and helpers that build
    // managed objects and turn results into std::string for comparison. Most tests fill an object
    // from New, write it with ToJson or read text into it through JsonSerialize, then compare
    // fields or literal JSON. FromJsonNew makes its own object, while FromJsonOverwrite works on
    // the one passed in.
    class JsonUtilityTest : public ::testing::Test
    {
    protected:
        // The managed runtime is started at suite level, whereas the manager is made and destroyed
        // around each test.
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override { m_Manager = NewJsonMonoManager(); }
        void TearDown() override { Object::DestroyObject(m_Manager); }

        // Allocates without running the constructor: a Record from here has a null text, not
        // "made", and the first test's expected "text":"" relies on that. The name must be that of
        // the managed class matching T, because the cast checks nothing.
        template<class T>
        static T* New(const char* name)
        {
            return reinterpret_cast<T*>(ScriptingApi::NewObject(TestClass(name)));
        }
        static ScriptingObjectPtr O(void* object) { return static_cast<ScriptingObjectPtr>(object); }
        static std::string ToJson(void* object, bool pretty = false)
        {
            // The size is passed along so that the copy does not stop at a NUL inside the text.
            const core::string text = JsonSerialize::ToJson(O(object), pretty);
            return std::string(text.c_str(), text.size());
        }
        static System::String* Str(const char* text) { return ostrel::NewString(text); }
        static std::string Utf8(System::String* s)
        {
            const core::string text = ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(s));
            return std::string(text.c_str(), text.size());
        }
        // "Class: message" of the managed exception the action throws, or "(none)".
        template<class Action>
        static std::string Thrown(Action action)
        {
            // Catches managed exceptions only; a C++ exception of another type passes through and
            // fails the test. As the result starts with the class name, a caller can compare the
            // whole string or just test that find returns 0 for the class.
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                System::Object* e = exception.Get();
                return std::string(ostrel_api_class_name(e->klass)) + ": " +
                    Utf8(static_cast<System::Exception*>(e)->get_Message());
            }
            return "(none)";
        }

        MonoManager* m_Manager = nullptr;
    };
}

TEST_F(JsonUtilityTest, FieldsPrintInDeclarationOrderWithTheirJsonForms)
{
    Record* r = New<Record>("Record");
    r->i = 3;
    r->flag = true;
    r->byte = 200;
    r->ch = u'A';
    r->big = -2;
    r->f = 0.5f;
    r->v = {1, 2, 3};
    r->mask.m_Mask = 8;
    r->pair = {4, -5};
    r->target = nullptr;
    const std::string text = ToJson(r);
    // A find result of 0 means the text starts with this piece. It fixes several forms: a char16_t
    // prints as its code (u'A' as 65), a whole float keeps a decimal (1.0), and a null string
    // prints as "".
    EXPECT_EQ(0u,
        text.find("{\"i\":3,\"flag\":true,\"byte\":200,\"ch\":65,\"big\":-2,\"ubig\":0,\"f\":0.5,\"d\":0.0,"
                  "\"text\":\"\",\"v\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},\"rect\":{\"serializedVersion\":\"2\""))
        << text;
    // These pieces may stand anywhere in the text. A null class field prints as a full default
    // object, whereas a null array or list prints as []. The last piece ends in two braces, one
    // for target and one for the record, so target is the final member.
    for (const char* piece : {"\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":8}",
             "\"ints\":[],\"floats\":[],"
             "\"names\":[],\"item\":{\"a\":0,\"b\":0.0,\"s\":\"\"},\"items\":[]",
             "\"pair\":{\"x\":4,\"y\":-5},\"pairs\":[],\"fixed\":{\"values\":[0,0,0,0]},"
             "\"target\":{\"m_FileID\":0,\"m_PathID\":0}}"})
        EXPECT_NE(std::string::npos, text.find(piece)) << piece << "\n" << text;
    // Null fields are written as defaults and stay null.
    EXPECT_EQ(nullptr, r->item.Get());
    EXPECT_EQ(nullptr, r->ints.Get());
    // Record has no field with the reference attribute, so no references section is added.
    EXPECT_EQ(std::string::npos, text.find("references"));

    const std::string pretty = ToJson(r, true);
    EXPECT_EQ(0u, pretty.find("{\n    \"i\": 3,\n    \"flag\": true,")) << pretty;
    // A class without fields prints as {} in both modes, with no line break inside the braces in
    // pretty mode.
    EXPECT_EQ("{}", ToJson(New<Target>("Target")));
    EXPECT_EQ("{}", ToJson(New<Target>("Target"), true));
}

TEST_F(JsonUtilityTest, RecordsRoundTripThroughANewObject)
{
    Record* r = New<Record>("Record");
    r->i = -9;
    r->flag = true;
    r->ch = u'z';
    // This value and the one below need more than the 53 significant bits of a double, so they
    // survive only if integers stay integers both ways. The second is also above the int64_t
    // maximum, so it needs an unsigned path.
    r->big = 0x0102030405060708;
    r->ubig = 18446744073709551615ull;
    // One third has no exact decimal form, so the equality check further down holds only if enough
    // digits are written to restore the same double.
    r->d = 1.0 / 3.0;
    // Covers a two-byte UTF-8 character and quotes that must be escaped on writing and restored on
    // reading.
    r->text = Str("h\xC3\xA9llo \"you\"");
    r->rect = {1, 2, 3, 4};
    r->matrix.m01 = 5;
    r->ints = Array<int32_t>::New(3);
    (*r->ints)[2] = 77;
    r->floats = ostrel::New<List<float>>();
    r->floats->Add(1.5f);
    r->names = Array<Ref<System::String>>::New(2);
    (*r->names)[0] = Str("n0");
    r->item = New<Item>("Item");
    r->item->s = Str("inner");
    // Both elements are left null; they come back as constructed items, which the check on element
    // 1 confirms.
    r->items = Array<Ref<Item>>::New(2);
    r->pairs = Array<Pair>::New(1);
    (*r->pairs)[0] = {6, 7};
    r->fixed.values.FixedElementField = 11;

    const core::string text = JsonSerialize::ToJson(O(r), false);
    core::string error;
    Record* back = reinterpret_cast<Record*>(JsonSerialize::FromJsonNew(text, TestClass("Record"), error));
    ASSERT_NE(nullptr, back) << error.c_str();
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(-9, back->i);
    EXPECT_TRUE(back->flag);
    EXPECT_EQ(u'z', back->ch);
    EXPECT_EQ(r->big, back->big);
    EXPECT_EQ(r->ubig, back->ubig);
    EXPECT_EQ(r->d, back->d);
    EXPECT_EQ(Utf8(r->text), Utf8(back->text));
    EXPECT_EQ(4.0f, back->rect.height);
    EXPECT_EQ(5.0f, back->matrix.m01);
    ASSERT_NE(nullptr, back->ints.Get());
    EXPECT_EQ(77, (*back->ints)[2]);
    ASSERT_EQ(1, back->floats->get_Count());
    EXPECT_EQ(1.5f, back->floats->get_Item(0));
    EXPECT_EQ("n0", Utf8((*back->names)[0]));
    EXPECT_EQ("", Utf8((*back->names)[1]));  // null written as "", read as ""
    EXPECT_EQ("inner", Utf8(back->item->s));
    EXPECT_EQ(2, back->items->Length());
    EXPECT_NE(nullptr, (*back->items)[1].Get());
    EXPECT_EQ(7, (*back->pairs)[0].y);
    EXPECT_EQ(11, back->fixed.values.FixedElementField);
    // Compares texts because the objects are not identical: names[1] is null in r and "" in back,
    // yet both print as "". It also covers fields not checked one by one above, such as mask and
    // c32.
    EXPECT_EQ(ToJson(r), ToJson(back));
}

// A string field takes a string member up to its first NUL, and any other member as its text.
TEST_F(JsonUtilityTest, StringFieldsReadEveryKindOfMember)
{
    struct Case
    {
        const char* json;
        const char* text;
    } cases[] = {
        {"{\"text\":\"plain\"}", "plain"},
        {"{\"text\":\"h\\u00e9llo\"}", "h\xC3\xA9llo"},
        {"{\"text\":\"cut\\u0000off\"}", "cut"},
        {"{\"text\":\"\"}", ""},
        {"{\"text\":12}", "12"},
        {"{\"text\":-1.5}", "-1.500000"},
        {"{\"text\":true}", "true"},
        {"{\"text\":null}", ""},
        {"{\"text\":[1]}", ""},
    };
    for (const Case& c : cases)
    {
        Record* r = New<Record>("Record");
        // With a non-empty start value, the cases that expect "" prove that the field was written
        // and not merely skipped.
        r->text = Str("before");
        core::string error;
        ASSERT_TRUE(JsonSerialize::FromJsonOverwrite(core::string(c.json), O(r), error)) << c.json;
        EXPECT_EQ(c.text, Utf8(r->text)) << c.json;
    }
}

TEST_F(JsonUtilityTest, OverwriteChangesOnlyTheNamedFields)
{
    Record* r = New<Record>("Record");
    r->i = 1;
    r->f = 2;
    r->text = Str("keep");
    r->ints = Array<int32_t>::New(5);
    // Kept to tell an array filled in place from one that was replaced by another with equal
    // contents.
    Array<int32_t>* same = r->ints.Get();
    core::string error;
    ASSERT_TRUE(JsonSerialize::FromJsonOverwrite(core::string("{\"f\":4,\"I\":7,\"ints\":[1,2,3,4,5]}"), O(r), error));
    EXPECT_EQ(1, r->i);  // letter case counts
    EXPECT_EQ(4.0f, r->f);
    EXPECT_EQ("keep", Utf8(r->text));
    EXPECT_EQ(same, r->ints.Get());  // same length: the array is kept
    EXPECT_EQ(5, (*r->ints)[4]);
    // A null list becomes an empty list; a null class field a constructed instance.
    EXPECT_NE(nullptr, r->floats.Get());
    EXPECT_EQ(0, r->floats->get_Count());
    EXPECT_NE(nullptr, r->item.Get());
    // An array missing from the text stays null, unlike the list and class fields above. The next
    // read names it with a null value, and that gives an empty array.
    EXPECT_EQ(nullptr, r->names.Get());

    ASSERT_TRUE(JsonSerialize::FromJsonOverwrite(
        core::string("{\"ints\":[8],\"names\":null,\"fixed\":{\"values\":[1,2]}}"), O(r), error));
    // One element against the previous five: a change of length brings a new array.
    EXPECT_NE(same, r->ints.Get());
    EXPECT_EQ(1, r->ints->Length());
    ASSERT_NE(nullptr, r->names.Get());
    EXPECT_EQ(0, r->names->Length());
    // The second JSON value lands in the second slot of the fixed buffer, e1.
    EXPECT_EQ(2, r->fixed.values.e1);

    // A new object keeps its constructor's values where the text is silent.
    Record* made = reinterpret_cast<Record*>(
        JsonSerialize::FromJsonNew(core::string("{\"f\":1}"), TestClass("Record"), error));
    // FromJsonNew runs the constructor before reading, so i is 5 and text is "made" although the
    // text names only f.
    EXPECT_EQ(5, made->i);
    EXPECT_EQ("made", Utf8(made->text));

    // A member of the wrong kind does not fail the read. The number given for ints is logged and
    // the array keeps its one element from the step above, while the string "12" is converted to
    // the integer 12.
    LogCapture log;
    ASSERT_TRUE(JsonSerialize::FromJsonOverwrite(core::string("{\"ints\":5,\"i\":\"12\"}"), O(r), error));
    EXPECT_TRUE(log.Contains("Unexpected node type."));
    EXPECT_EQ(1, r->ints->Length());
    EXPECT_EQ(12, r->i);
}

TEST_F(JsonUtilityTest, FormerNamesServeNestedClassesButNotTheRoot)
{
    // Maps an old member name to the current field name for the named class.
    AddFieldRenameConversion("Item", "oldA", "a");
    AddFieldRenameConversion("Record", "oldI", "i");
    Record* r = New<Record>("Record");
    r->i = 1;
    core::string error;
    ASSERT_TRUE(JsonSerialize::FromJsonOverwrite(
        core::string("{\"oldI\":7,\"item\":{\"oldA\":3},\"items\":[{\"oldA\":4}]}"), O(r), error));
    // The root skips "oldI" although a rename is registered for Record, so i keeps 1. Item takes
    // its old name both as a single field and as an array element.
    EXPECT_EQ(1, r->i);
    EXPECT_EQ(3, r->item->a);
    EXPECT_EQ(4, (*r->items)[0]->a);
}

TEST_F(JsonUtilityTest, ParseErrorsAndNonObjectRootsAreReported)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"[1,2]", "JSON must represent an object type."},
        {"\"x\"", "JSON must represent an object type."},
        {"   ", "JSON parse error: The document is empty."},
        {"{}{}", "JSON parse error: The document root must not follow by other values."},
        {"nope", "JSON parse error: Invalid value."},
        {"{\"a\" 1}", "JSON parse error: Missing a colon after a name of object member."},
        {"{\"a\":1e999}", "JSON parse error: Number too big to be stored in double."},
        {"{\"a\":\"\\x\"}", "JSON parse error: Invalid escape character in string."},
    };
    Record* r = New<Record>("Record");
    r->i = 8;
    for (const auto& c : cases)
    {
        core::string error;
        EXPECT_EQ(nullptr, JsonSerialize::FromJsonNew(core::string(c.text), TestClass("Record"), error)) << c.text;
        EXPECT_EQ(std::string(c.error), error.c_str()) << c.text;
        // A fresh string, so the message left by FromJsonNew cannot satisfy the check on the
        // overwrite.
        core::string overwriteError;
        EXPECT_FALSE(JsonSerialize::FromJsonOverwrite(core::string(c.text), O(r), overwriteError));
        EXPECT_EQ(std::string(c.error), overwriteError.c_str());
    }
    EXPECT_EQ(8, r->i);
    // A code without a message of its own falls back to this text.
    EXPECT_STREQ("Unknown error.", JsonSerialize::ParseErrorText(18));
}

TEST_F(JsonUtilityTest, ScriptsCallJsonUtilityAndSeeArgumentExceptions)
{
    using LudexEngine::JsonUtility;
    EXPECT_EQ(std::string("LudexEngine.JSONSerializeModule"),
        ostrel_api_class_assembly_name(ostrel::ClassOf<JsonUtility>()))
        << "the class is its module's own";
    Record* r = New<Record>("Record");
    r->i = 42;
    System::String* json = nullptr;
    std::string first = Thrown([&] { json = JsonUtility::ToJson(r); });
    // Stops the test here on failure, since the calls below read json, which would still be null.
    ASSERT_EQ("(none)", first);
    EXPECT_EQ(0u, Utf8(json).find("{\"i\":42,"));
    EXPECT_EQ("(none)", Thrown([&] { JsonUtility::FromJson<Record>(json); }));
    EXPECT_EQ("(none)", Thrown([&] { JsonUtility::ToJson(nullptr); }));
    EXPECT_EQ(0u, Utf8(JsonUtility::ToJson(r, true)).find("{\n    \"i\": 42,"));
    // A null object gives an empty string and raises nothing.
    EXPECT_EQ("", Utf8(JsonUtility::ToJson(nullptr)));

    Record* back = JsonUtility::FromJson<Record>(json);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(42, back->i);
    Record* target = New<Record>("Record");
    JsonUtility::FromJsonOverwrite(Str("{\"i\":6}"), target);
    EXPECT_EQ(6, target->i);
    // Empty text returns null even with a null type, so it is dealt with before the type is
    // checked. Blank text is different: two spaces reach the parser and fail as an empty document.
    EXPECT_EQ(nullptr, JsonUtility::FromJson(Str(""), nullptr));

    EXPECT_EQ("ArgumentException: JSON must represent an object type.", Thrown([&] {
        JsonUtility::FromJson(Str("[1,2]"), ostrel::TypeObjectOf<Record>());
    }));
    EXPECT_EQ("ArgumentException: JSON parse error: The document is empty.", Thrown([&] {
        JsonUtility::FromJson(Str("  "), ostrel::TypeObjectOf<Record>());
    }));
    EXPECT_EQ("ArgumentException: JSON parse error: Invalid value.", Thrown([&] {
        JsonUtility::FromJsonOverwrite(Str("{\"i\":?}"), target);
    }));
    // The failed overwrite left the earlier value in place.
    EXPECT_EQ(6, target->i);
    // Only the class name at the start is compared, which leaves the wording of the message open.
    EXPECT_EQ(0u, Thrown([&] { JsonUtility::FromJson(json, nullptr); }).find("ArgumentNullException"));
    EXPECT_EQ(0u, Thrown([&] { JsonUtility::FromJsonOverwrite(json, nullptr); }).find("ArgumentNullException"));
    // Target derives from the engine's Object but is not a behaviour script, so it is refused as a
    // type to create, just as it is refused for writing below.
    EXPECT_EQ(0u, Thrown([&] {
        JsonUtility::FromJson(json, ostrel::TypeObjectOf<Target>());
    }).find("ArgumentException"));

    // Engine objects: behaviour scripts are allowed, other engine objects are not.
    Script* script = New<Script>("Script");
    script->score = 3;
    EXPECT_EQ("{\"score\":3}", Utf8(JsonUtility::ToJson(script)));
    EXPECT_EQ(0u, Thrown([&] { JsonUtility::ToJson(New<Target>("Target")); }).find("ArgumentException"));
}

TEST_F(JsonUtilityTest, SharedAndNullReferencesRoundTripThroughTheReferencesSection)
{
    // Builds first and second as the same node a, a->link as l, and l->node as b, which is also
    // nodes[0]; empty, nodes[1] and b->link stay null.
    Graph* g = New<Graph>("Graph");
    Node* a = New<Node>("Node");
    Link* l = New<Link>("Link");
    Node* b = New<Node>("Node");
    a->value = 1;
    a->link = l;
    l->tag = 5;
    l->node = b;
    b->value = 2;
    g->first = a;
    g->second = a;
    g->nodes = Array<Ref<Node>>::New(2);
    (*g->nodes)[0] = b;
    g->tail = 9;
    const std::string text = ToJson(g);
    // Ids are given at first meeting: a gets 0, the null in empty gets 1, and b gets 2 from nodes.
    // Link l is met only while a's data is written and gets 3, so the section grows as it is being
    // written. All nulls share entry 1, whose class is empty. Array elements wrap their id in
    // "reference", and a marker entry closes the section.
    EXPECT_EQ(
        "{\"first\":{\"id\":0},\"second\":{\"id\":0},\"empty\":{\"id\":1},"
        "\"nodes\":[{\"reference\":{\"id\":2}},{\"reference\":{\"id\":1}}],\"tail\":9,"
        "\"references\":{"
        "\"00000000\":{\"type\":{\"class\":\"Node\",\"ns\":\"JsonTests\",\"asm\":\"JsonTests\"},"
        "\"data\":{\"value\":1,\"link\":{\"id\":3}}},"
        "\"00000001\":{\"type\":{\"class\":\"\",\"ns\":\"\",\"asm\":\"\"},\"data\":{}},"
        "\"00000002\":{\"type\":{\"class\":\"Node\",\"ns\":\"JsonTests\",\"asm\":\"JsonTests\"},"
        "\"data\":{\"value\":2,\"link\":{\"id\":1}}},"
        "\"00000003\":{\"type\":{\"class\":\"Link\",\"ns\":\"JsonTests\",\"asm\":\"JsonTests\"},"
        "\"data\":{\"tag\":5,\"node\":{\"id\":2}}},"
        "\"EndOfObjectListMarker\":{\"type\":{\"class\":\"Terminus\",\"ns\":\"LudexEngine.DMAT\","
        "\"asm\":\"FAKE_ASM\"},\"data\":{}}}}",
        text);

    core::string error;
    Graph* back = reinterpret_cast<Graph*>(
        JsonSerialize::FromJsonNew(core::string(text.c_str(), text.size()), TestClass("Graph"), error));
    ASSERT_NE(nullptr, back);
    ASSERT_NE(nullptr, back->first.Get());
    // Sharing is restored: one id yields one object, not two equal copies.
    EXPECT_EQ(back->first.Get(), back->second.Get());
    EXPECT_EQ(nullptr, back->empty.Get());
    EXPECT_EQ(1, back->first->value);
    ASSERT_NE(nullptr, back->first->link.Get());
    EXPECT_EQ(5, back->first->link->tag);
    // The same node reached by two routes, through the link and through the array, is again a
    // single object.
    EXPECT_EQ(back->first->link->node.Get(), (*back->nodes)[0].Get());
    EXPECT_EQ(nullptr, (*back->nodes)[0]->link.Get());
    EXPECT_EQ(nullptr, (*back->nodes)[1].Get());
    EXPECT_EQ(9, back->tail);

    // Unknown classes and missing entries read as null; referenced objects run no constructor.
    Graph* partial = reinterpret_cast<Graph*>(JsonSerialize::FromJsonNew(
        core::string("{\"first\":{\"id\":0},\"second\":{\"id\":1},\"references\":{\"00000000\":{\"type\":{\"class\":"
                     "\"Gone\",\"ns\":\"JsonTests\",\"asm\":\"JsonTests\"},\"data\":{}}}}"),
        TestClass("Graph"), error));
    // Entry 0 names a class that does not exist and id 1 has no entry. Both fields become null,
    // and the graph itself is still returned.
    EXPECT_EQ(nullptr, partial->first.Get());
    EXPECT_EQ(nullptr, partial->second.Get());
}

TEST_F(JsonUtilityTest, TheEleventhReferenceIsNamedWithUpperCaseHex)
{
    Graph* g = New<Graph>("Graph");
    g->nodes = Array<Ref<Node>>::New(11);
    for (int i = 0; i < 11; ++i)
        (*g->nodes)[i] = New<Node>("Node");
    // Setting the three single fields to nodes already in the array keeps nulls from taking an
    // early id. The eleven nodes then get 0 to 10, and the last is named 0000000A. Their null
    // links are met later and share the next id, 11.
    g->empty = (*g->nodes)[0].Get();
    g->first = (*g->nodes)[0].Get();
    g->second = (*g->nodes)[1].Get();
    const std::string text = ToJson(g);
    EXPECT_NE(std::string::npos, text.find("\"00000009\":")) << text;
    EXPECT_NE(std::string::npos, text.find("\"0000000A\":")) << text;
    EXPECT_EQ(std::string::npos, text.find("\"0000000a\":"));
}

TEST_F(JsonUtilityTest, SerializationCallbacksRunOncePerTransfer)
{
    Callbacks* c = New<Callbacks>("Callbacks");
    c->value = 4;
    EXPECT_EQ("{\"value\":4}", ToJson(c));
    // Writing calls only the before callback, and reading below calls only the after callback, so
    // each counter moves once.
    EXPECT_EQ(1, c->before);
    EXPECT_EQ(0, c->after);
    core::string error;
    ASSERT_TRUE(JsonSerialize::FromJsonOverwrite(core::string("{\"value\":5}"), O(c), error));
    EXPECT_EQ(1, c->before);
    EXPECT_EQ(1, c->after);
    EXPECT_EQ(5, c->value);

    // With flag 0x80 neither runs.
    JSONWrite writer(0x80);
    JSONWriteScriptingObject(writer, O(c), TestClass("Callbacks"));
    JSONRead reader("{\"value\":6}", 0x80);
    JSONReadScriptingObject(reader, O(c), TestClass("Callbacks"));
    EXPECT_EQ(1, c->before);
    EXPECT_EQ(1, c->after);
    // The flag stops the callbacks but not the fields: value is still read.
    EXPECT_EQ(6, c->value);
}

TEST_F(JsonUtilityTest, MutatedTextsNeverCrash)
{
    Graph* g = New<Graph>("Graph");
    g->first = New<Node>("Node");
    g->nodes = Array<Ref<Node>>::New(2);
    Record* r = New<Record>("Record");
    r->ints = Array<int32_t>::New(2);
    r->items = Array<Ref<Item>>::New(1);
    // The seeds cover a graph with a references section and a record in compact and pretty form,
    // so edits also hit ids, type names and white space.
    std::vector<std::string> seeds = {ToJson(g), ToJson(r), ToJson(r, true)};
    const char* const kInserts[] = {"[", "{", "]", "}", ",", ":", "\"", "null", "NaN", "-Infinity", "1e999",
        "18446744073709551616", "{\"id\":4000000000}", "{\"id\":-1}", "\\u0000", "\xFF", "0000000A"};
    LogCapture log;
    // A fixed seed makes the generator give the same sequence on each run, so a failing round can
    // be repeated.
    std::mt19937 random(20261230);
    for (int round = 0; round < 600; ++round)
    {
        std::string text = seeds[size_t(round) % seeds.size()];
        const int edits = 1 + int(random() % 4);
        // Erasing or cutting can empty the text, and the remainder by text.size() on the next pass
        // would then divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e)
        {
            const size_t at = random() % text.size();
            switch (random() % 4)
            {
                case 0: text[at] = char(random() % 256); break;
                // Removes one to eight bytes; std::string shortens the count itself when fewer
                // remain.
                case 1: text.erase(at, 1 + random() % 8); break;
                case 2: text.insert(at, kInserts[random() % (sizeof(kInserts) / sizeof(kInserts[0]))]); break;
                default: text.resize(at); break;
            }
        }
        // Results are not examined, since most inputs are expected to be malformed; the test
        // passes if the calls return.
        RunJsonFuzzInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    // Nests 100,000 arrays where an object is expected. Code that used a stack frame for each
    // level could run out of stack on this input.
    std::string deep = "{\"item\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    RunJsonFuzzInput(reinterpret_cast<const uint8_t*>(deep.data()), deep.size());
}

// Engine objects are written by instance ID (0 once destroyed) and read back to their wrapper; a
// present member without an ID reads as null.
TEST_F(JsonUtilityTest, EngineObjectReferencesGoByInstanceID)
{
    GameObject* native = Physics2DTests::Produce<GameObject>();
    ScriptingObjectPtr wrapper = ScriptingApi::NewObjectForNative(TestClass("Target"), native);
    Record* r = New<Record>("Record");
    r->target = reinterpret_cast<Target*>(wrapper);
    const std::string text = ToJson(r);
    // The native object's instance ID stands in m_FileID, and m_PathID is 0.
    const std::string member = "\"target\":{\"m_FileID\":" + std::to_string(native->GetInstanceID()) +
        ",\"m_PathID\":0}";
    EXPECT_NE(std::string::npos, text.find(member)) << text;

    core::string error;
    Record* back = reinterpret_cast<Record*>(
        JsonSerialize::FromJsonNew(core::string(text.c_str()), TestClass("Record"), error));
    ASSERT_NE(nullptr, back) << error.c_str();
    // The ID leads back to the very wrapper that was written, not to a second one for the same
    // native object.
    EXPECT_EQ(wrapper, O(back->target.Get()));
    ASSERT_TRUE(JsonSerialize::FromJsonOverwrite(core::string("{\"i\":1}"), O(back), error));
    // A text that does not mention target leaves the reference alone, unlike the two cases below,
    // where the member is present.
    EXPECT_EQ(wrapper, O(back->target.Get()));
    for (const char* json : {"{\"target\":{}}", "{\"target\":{\"m_FileID\":0}}"})
    {
        // Set again for each case, as the previous one left the field null and would hide a read
        // that did nothing.
        back->target = reinterpret_cast<Target*>(wrapper);
        ASSERT_TRUE(JsonSerialize::FromJsonOverwrite(core::string(json), O(back), error));
        EXPECT_EQ(nullptr, back->target.Get()) << json;
    }

    // Destroying the native object leaves r->target pointing at the wrapper, so the zero ID
    // written next comes from the missing native object and not from a null field.
    Object::DestroyObject(native);
    EXPECT_NE(std::string::npos, ToJson(r).find("\"target\":{\"m_FileID\":0,\"m_PathID\":0}"));
}

TEST_F(JsonUtilityTest, FixedBuffersAndClassArraysTakeTheJsonLength)
{
    Record* r = New<Record>("Record");
    core::string error;
    const struct
    {
        // A fixed buffer never changes size: of six values the last two are dropped, and with two
        // values the slots after them keep what they had.
        const char* json;
        int32_t values[4];
    } buffers[] = {
        {"{\"fixed\":{\"values\":[1,2,3,4,5,6]}}", {1, 2, 3, 4}},
        {"{\"fixed\":{\"values\":[1,2]}}", {1, 2, 9, 9}},
        {"{\"fixed\":{}}", {9, 9, 9, 9}},
    };
    for (const auto& c : buffers)
    {
        // The nines mark the slots that the read did not touch.
        r->fixed.values = {9, 9, 9, 9};
        ASSERT_TRUE(JsonSerialize::FromJsonOverwrite(core::string(c.json), O(r), error));
        const Int4Buffer& v = r->fixed.values;
        // Without the outer parentheses, the commas between the braces would split the macro's
        // arguments.
        EXPECT_EQ((std::vector<int32_t>(c.values, c.values + 4)),
            (std::vector<int32_t>{v.FixedElementField, v.e1, v.e2, v.e3}))
            << c.json;
    }

    // Another length makes new elements (nothing carried over); the same length fills them in place.
    r->items = Array<Ref<Item>>::New(1);
    (*r->items)[0] = New<Item>("Item");
    (*r->items)[0]->b = 7;
    // The old element holds b = 7, so a new element with b at 0 shows that the longer array did
    // not reuse it.
    Item* old = (*r->items)[0].Get();
    ASSERT_TRUE(JsonSerialize::FromJsonOverwrite(core::string("{\"items\":[{\"a\":1},{\"a\":2}]}"), O(r), error));
    ASSERT_EQ(2, r->items->Length());
    EXPECT_NE(old, (*r->items)[0].Get());
    EXPECT_EQ(0.0f, (*r->items)[0]->b);
    Item* kept = (*r->items)[1].Get();
    ASSERT_TRUE(JsonSerialize::FromJsonOverwrite(core::string("{\"items\":[{\"a\":3},{\"a\":4}]}"), O(r), error));
    EXPECT_EQ(kept, (*r->items)[1].Get());
    EXPECT_EQ(4, kept->a);

    // Writing replaces a null element of a class array by the constructed instance it wrote.
    r->items = Array<Ref<Item>>::New(1);
    // Called for its effect on the object, so the text is dropped. Writing can therefore change an
    // array, whereas the null class field in the first test stayed null after writing.
    ToJson(r);
    EXPECT_NE(nullptr, (*r->items)[0].Get());
}
