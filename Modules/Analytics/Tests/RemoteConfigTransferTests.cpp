// Script fields from the remote configuration's value tree: the readers' conversions and keys on
// native values, and transfer kind 13 over the JSON tests' managed classes (missing keys,
// arrays, lists, fixed buffers, nested objects, references and callbacks).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "Modules/Analytics/CoreStats/RemoteConfigTransfer.h"
#include "Modules/JSONSerialize/Tests/JsonTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // The members of {"v": <value>} as the store parses them; the store stays alive with the tree.
    struct Tree
    {
        // Wraps the members in a section "s", since the store hands out objects by section. If the
        // members don't parse, the tree is empty and map is null.
        explicit Tree(const std::string& members) : store(RemoteConfigStore::Create())
        {
            store->UpdateDocument(core::string(("{\"s\":{" + members + "}}").c_str()), true, true, 200);
            map = store->FindSectionObject("s");
        }
        ~Tree() { store->Release(); }
        // A copy would release the same store a second time.
        Tree(const Tree&) = delete;
        Tree& operator=(const Tree&) = delete;

        RemoteConfigStore* store;
        // Points into the store's tree, so it is valid only as long as this Tree lives.
        const RemoteConfigMap* map;
    };

    // The start value is what the target holds before the read. It tells a reader that writes a
    // zero from one that leaves its target alone. The result is returned by value because the tree
    // ends with the function.
    template<class T>
    T ReadV(const std::string& value, T start = T())
    {
        Tree tree("\"v\":" + value);
        RemoteConfigRead read(0, nullptr, tree.map);
        T out = start;
        read.Transfer(out, "v");
        return out;
    }
}

TEST(RemoteConfigReadTest, ScalarConversions)
{
    struct IntCase
    {
        const char* value;
        int32_t expected;
    };
    // 3000000000 keeps its low 32 bits: 3000000000 - 4294967296 = -1294967296. Fractions behave as
    // if clamped to the unsigned 64-bit range first: -2.7 becomes 0, not -2, and 1e30 becomes all
    // ones, which is -1 in 32 bits. Texts, objects, arrays and null give 0.
    const IntCase ints[] = {{"3000000000", -1294967296}, {"2.7", 2}, {"-2.7", 0}, {"true", 1}, {"\"5\"", 0},
        {"{\"a\":1}", 0}, {"-7", -7}, {"1e30", -1}, {"null", 0}, {"[1]", 0}};
    // Starting from 99 shows that an unsuitable value is written as 0 and doesn't just leave the
    // target as it was.
    for (const IntCase& c : ints)
        EXPECT_EQ(c.expected, ReadV<int32_t>(c.value, 99)) << c.value;
    EXPECT_EQ(-1.0f, ReadV<float>("-1"));
    // A float can't hold 2^64 - 1 exactly; the nearest one is 2^64, about 1.8446744e19.
    EXPECT_FLOAT_EQ(1.8446744e19f, ReadV<float>("18446744073709551615"));
    EXPECT_EQ(1.0, ReadV<double>("true"));
    EXPECT_EQ(0.0, ReadV<double>("\"1\"", 3.0));
    // Booleans are bytes: the low byte of the integer.
    EXPECT_EQ(1, ReadV<uint8_t>("true"));
    // 256 is 0x100, whose low byte is 0, so a number that isn't zero can still read as false.
    EXPECT_EQ(0, ReadV<uint8_t>("256"));
    EXPECT_EQ(2, ReadV<uint8_t>("2"));
    // Too large for 64 bits, so it stops at the maximum.
    EXPECT_EQ(uint64_t(18446744073709551615ull), ReadV<uint64_t>("1e40"));
    // 65535 is 0xFFFF, which is -1 as a signed 16-bit number.
    EXPECT_EQ(int16_t(-1), ReadV<int16_t>("65535"));
    // A value of the wrong kind empties the string; "kept" does not survive.
    EXPECT_EQ("", std::string(ReadV<core::string>("5", core::string("kept")).c_str()));
    EXPECT_EQ("hi", std::string(ReadV<core::string>("\"hi\"").c_str()));
    // A missing key writes nothing.
    Tree tree("\"other\":1");
    RemoteConfigRead read(0, nullptr, tree.map);
    int32_t kept = 42;
    EXPECT_FALSE(read.Transfer(kept, "v"));
    EXPECT_FALSE(read.found);
    EXPECT_EQ(42, kept);
}

TEST(RemoteConfigReadTest, CompoundKeysAndVersionOneForms)
{
    // Compound values differ from scalars here: a number where an object is expected leaves the
    // vector untouched and does not zero it.
    const Vector3f kept = ReadV<Vector3f>("5", Vector3f(1, 2, 3));
    EXPECT_EQ(Vector3f(1, 2, 3), kept);
    EXPECT_EQ(Vector3f(7, 2, 3), ReadV<Vector3f>("{\"x\":7}", Vector3f(1, 2, 3)));

    // 4278190335 is 0xFF0000FF. Red is the lowest byte and alpha the highest, which gives red 255,
    // green 0, blue 0, alpha 255.
    const ColorRGBA32 color = ReadV<ColorRGBA32>("{\"rgba\":4278190335}");
    EXPECT_EQ(255, color.r);
    EXPECT_EQ(0, color.g);
    EXPECT_EQ(0, color.b);
    EXPECT_EQ(255, color.a);

    // 32 comes back as 0xFFFF0020, with the upper 16 bits set as well; as a signed number that is
    // -65504. The value 16 passes unchanged.
    EXPECT_EQ(int32_t(-65504), int32_t(ReadV<JSONBitField>("{\"m_Bits\":32}").m_Bits));
    EXPECT_EQ(16u, ReadV<JSONBitField>("{\"m_Bits\":16}").m_Bits);

    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = 1.0f;
    const Matrix4x4f read = ReadV<Matrix4x4f>("{\"e01\":5}", matrix);
    // "e01" is row 0, column 1. The matrix is stored column by column, so this is index 1 * 4 + 0
    // = 4. The other elements have no key and keep their 1.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i == 4 ? 5.0f : 1.0f, read.m_Data[i]) << i;

    const AABB box = ReadV<AABB>("{\"m_Center\":{\"y\":2},\"m_Extent\":{\"z\":3}}");
    EXPECT_EQ(2.0f, box.m_Center.y);
    EXPECT_EQ(3.0f, box.m_Extent.z);
    SphericalHarmonicsL2 sh = {};
    // The index in the key is padded to two characters with a space, so 3 is looked up as "sh[ 3]"
    // and 26 as "sh[26]".
    sh = ReadV<SphericalHarmonicsL2>("{\"sh[ 3]\":1.5,\"sh[26]\":2}", sh);
    EXPECT_EQ(1.5f, sh.sh[3]);
    EXPECT_EQ(2.0f, sh.sh[26]);
}

TEST(RemoteConfigReadTest, ArraysTakeFoundValuesElementByElement)
{
    Tree tree("\"ints\":[1,\"x\",2.9,true],\"vs\":[{\"x\":1},5],\"obj\":{\"a\":1}");
    RemoteConfigRead read(0, nullptr, tree.map);
    std::vector<int32_t> ints = {9};
    ASSERT_TRUE(read.TransferArray<int32_t>(ints, "ints"));
    // The old 9 is gone, and each element follows the scalar rules: "x" gives 0, 2.9 gives 2 and
    // true gives 1.
    EXPECT_EQ((std::vector<int32_t>{1, 0, 2, 1}), ints);
    std::vector<Vector3f> vs;
    ASSERT_TRUE(read.TransferArray<Vector3f>(vs, "vs"));
    ASSERT_EQ(2u, vs.size());
    EXPECT_EQ(Vector3f(1, 0, 0), vs[0]);
    // The element 5 is no object, so nothing is written over the zeroed start.
    EXPECT_EQ(Vector3f(0, 0, 0), vs[1]);
    // Every value type's new elements start zeroed, whatever its constructor leaves (w = 1, or
    // nothing at all); the old elements' storage is reused, so leftovers would show.
    Tree values("\"qs\":[{\"x\":1}],\"ms\":[{\"e01\":5}]");
    RemoteConfigRead valueRead(0, nullptr, values.map);
    dynamic_array<Quaternionf> qs(kMemTempAlloc);
    // Leaves sevens in the storage that the read reuses. Without zeroing, w would show 7, or 1
    // from a constructor.
    qs.push_back(Quaternionf(7, 7, 7, 7));
    ASSERT_TRUE(valueRead.TransferArray<Quaternionf>(qs, "qs"));
    ASSERT_EQ(1u, qs.size());
    EXPECT_EQ(1.0f, qs[0].x);
    EXPECT_EQ(0.0f, qs[0].w);
    dynamic_array<Matrix4x4f> ms(kMemTempAlloc);
    Matrix4x4f sevens;
    for (float& element : sevens.m_Data)
        element = 7.0f;
    ms.push_back(sevens);
    ASSERT_TRUE(valueRead.TransferArray<Matrix4x4f>(ms, "ms"));
    ASSERT_EQ(1u, ms.size());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i == 4 ? 5.0f : 0.0f, ms[0].m_Data[i]) << i;
    std::vector<int32_t> emptied = {1, 2};
    // The key exists, so the answer is true, but an object is no array and the vector is emptied.
    EXPECT_TRUE(read.TransferArray<int32_t>(emptied, "obj"));
    EXPECT_TRUE(emptied.empty());
    std::vector<int32_t> missing = {1, 2};
    // A missing key answers false and leaves the two elements in place.
    EXPECT_FALSE(read.TransferArray<int32_t>(missing, "none"));
    EXPECT_EQ(2u, missing.size());
}

TEST(RemoteConfigReadTest, RebuiltValuesStartFromTheirDefaults)
{
    AnimationCurve curve = RemoteConfigRead::DefaultCurve();
    {
        // The tree is gone before the checks below, so the curve must hold its own copy of the
        // keys.
        Tree tree("\"v\":{\"m_Curve\":[{\"time\":1,\"value\":2}]}");
        RemoteConfigRead read(0, nullptr, tree.map);
        ASSERT_TRUE(read.Transfer(curve, "v"));
    }
    ASSERT_EQ(1, curve.GetKeyCount());
    const Keyframe& key = curve.GetKey(0);
    EXPECT_EQ(1.0f, key.time);
    EXPECT_EQ(2.0f, key.value);
    // The text gives only time and value. The slopes of a new key start at 0 and its weights at
    // kDefaultWeight.
    EXPECT_EQ(0.0f, key.inSlope);
    EXPECT_EQ(0.0f, key.outSlope);
    EXPECT_EQ(kDefaultWeight, key.inWeight);
    EXPECT_EQ(kDefaultWeight, key.outWeight);
    // The infinity modes and the rotation order are not in the text either, and come out as 2, 2
    // and 4.
    EXPECT_EQ(2, curve.GetPreInfinityInternal());
    EXPECT_EQ(2, curve.GetPostInfinityInternal());
    EXPECT_EQ(4, curve.GetRotationOrder());

    Gradient gradient;
    {
        Tree tree("\"v\":{\"m_NumColorKeys\":1,\"key0\":{\"rgba\":4278190335},\"key2\":{\"rgba\":255}}");
        RemoteConfigRead read(0, nullptr, tree.map);
        ASSERT_TRUE(read.Transfer(gradient, "v"));
    }
    // The text asks for one colour key, but the result has at least two.
    EXPECT_GE(gradient.GetNumColorKeys(), 2);
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), gradient.GetKey(0));
    // A missing key repeats the colour before it.
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), gradient.GetKey(1));
    // 255 is 0x000000FF: red is full and alpha is 0, so this key is transparent although the one
    // before it is opaque.
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 0), gradient.GetKey(2));

    GUIStyle style = RemoteConfigRead::DefaultStyle();
    {
        Tree tree("\"v\":{\"m_FontSize\":12,\"m_Normal\":{\"m_Background\":{}},\"m_Font\":{\"instanceID\":7}}");
        RemoteConfigRead read(0, nullptr, tree.map);
        // Set first, so that the 0 expected below proves that the empty object in the text
        // replaced it.
        style.states[GUIStyle::kNormal].background = 5;
        ASSERT_TRUE(read.Transfer(style, "v"));
    }
    EXPECT_EQ(12, style.fontSize);
    EXPECT_EQ(7, style.font);
    EXPECT_EQ(0, style.states[GUIStyle::kNormal].background);
    // Keys missing from the text leave the values of the default style.
    EXPECT_TRUE(style.richText);
    EXPECT_TRUE(style.stretchWidth);
    EXPECT_FALSE(style.stretchHeight);
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), style.states[GUIStyle::kHover].textColor);

    // Plain instance IDs: "m_FileID" is the ID itself.
    EXPECT_EQ(0, ReadV<RemoteConfigObjectReference>("{\"m_FileID\":0}").instanceID);
    // "m_PathID" plays no part in this form. With the persistent flag set, references are read in
    // another way.
    EXPECT_EQ(12, ReadV<RemoteConfigObjectReference>("{\"m_FileID\":12,\"m_PathID\":3}").instanceID);
}

namespace
{
    class RemoteConfigTransferTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            // Registered before the first Apply, and the cache is cleared so that nothing cached
            // by an earlier test is used.
            RegisterAnalyticsConfigTransfer();
            SerializationCache::Clear();
            m_Manager = JsonTests::NewJsonMonoManager();
        }
        void TearDown() override { Object::DestroyObject(m_Manager); }

        template<class T>
        static T* NewConstructed(const char* name)
        {
            // Created through its constructor, so a test starts from the values the class gives
            // its fields.
            return reinterpret_cast<T*>(Scripting::NewObjectConstructedLogged(JsonTests::TestClass(name)));
        }
        // The lock covers the whole transfer because map points into the store's tree. It is
        // declared after the tree, so it is let go before the tree's destructor releases the
        // store.
        static void Apply(void* object, const std::string& members, uint32_t flags = 0)
        {
            Tree tree(members);
            ASSERT_NE(nullptr, tree.map);
            std::lock_guard<std::mutex> lock(tree.store->GetLock());
            ApplyRemoteConfigToObject(*tree.map, static_cast<ScriptingObjectPtr>(object), flags);
        }
        static std::string Utf8(System::String* s)
        {
            // Keeps a null string apart from an empty one in the comparisons.
            if (s == nullptr)
                return "(null)";
            const core::string text = ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(s));
            return std::string(text.c_str(), text.size());
        }

        MonoManager* m_Manager = nullptr;
    };
}

TEST_F(RemoteConfigTransferTest, MissingKeysKeepFieldsAndNullClassFieldsAreMade)
{
    JsonTests::Record* r = NewConstructed<JsonTests::Record>("Record");
    // The array and the list get recognisable content, since a transfer that rebuilt them despite
    // the missing key would lose the 8 or the 1.5.
    r->ints = ostrel::Array<int32_t>::New(2);
    (*r->ints)[1] = 8;
    r->floats = ostrel::New<System::Collections::Generic::List<float>>();
    r->floats->Add(1.5f);
    // Makes sure the field is null beforehand, or finding an object in it afterwards would prove
    // nothing.
    ASSERT_EQ(nullptr, r->item.Get());
    Apply(r, "\"unrelated\":1");
    EXPECT_EQ(5, r->i);
    EXPECT_EQ("made", Utf8(r->text.Get()));
    ASSERT_NE(nullptr, r->ints.Get());
    EXPECT_EQ(8, (*r->ints)[1]);
    EXPECT_EQ(1, r->floats->get_Count());
    EXPECT_NE(nullptr, r->item.Get());
}

TEST_F(RemoteConfigTransferTest, FieldsTakeTheirMembersByName)
{
    JsonTests::Record* r = NewConstructed<JsonTests::Record>("Record");
    // Five elements against three in the text: the list must shrink to the new length and not just
    // overwrite its start.
    r->floats = ostrel::New<System::Collections::Generic::List<float>>();
    for (int i = 0; i < 5; ++i)
        r->floats->Add(float(i));
    // The text has one element for the fixed buffer, so the first entry changes to 9 and the later
    // one has to stay 103.
    r->fixed.values.FixedElementField = 100;
    r->fixed.values.e3 = 103;
    // Several members have an unsuitable kind on purpose: 256 for a flag, whose low byte is 0, a
    // number for a text, and a text among integers. They follow the same conversions as the native
    // readers above.
    Apply(r,
        "\"i\":3000000000,\"flag\":256,\"byte\":2,\"f\":-1,\"d\":true,\"text\":5,\"big\":-3,"
        "\"v\":{\"y\":4},\"mask\":{\"m_Bits\":32},\"c32\":{\"rgba\":4278190335},\"matrix\":{\"e01\":5},"
        "\"ints\":[1,\"x\",2.9,true],\"floats\":[7,8,9],\"names\":[\"a\",3],"
        "\"item\":{\"a\":9,\"s\":\"n\"},\"items\":[{\"a\":1},{\"b\":2.5}],\"pair\":{\"y\":-5},"
        "\"pairs\":[{\"x\":6}],\"fixed\":{\"values\":[9]},\"target\":{\"m_FileID\":0}");
    EXPECT_EQ(-1294967296, r->i);
    EXPECT_FALSE(r->flag);
    EXPECT_EQ(2, r->byte);
    EXPECT_EQ(-1.0f, r->f);
    EXPECT_EQ(1.0, r->d);
    EXPECT_EQ("", Utf8(r->text.Get()));
    EXPECT_EQ(-3, r->big);
    EXPECT_EQ(0.0f, r->v.x);
    EXPECT_EQ(4.0f, r->v.y);
    EXPECT_EQ(-65504, r->mask.m_Mask);
    EXPECT_EQ(255, r->c32.r);
    EXPECT_EQ(255, r->c32.a);
    EXPECT_EQ(5.0f, r->matrix.m01);
    ASSERT_NE(nullptr, r->ints.Get());
    ASSERT_EQ(4, int(r->ints->Length()));
    EXPECT_EQ(0, (*r->ints)[1]);
    EXPECT_EQ(2, (*r->ints)[2]);
    EXPECT_EQ(3, r->floats->get_Count());
    EXPECT_EQ(9.0f, r->floats->get_Item(2));
    ASSERT_NE(nullptr, r->names.Get());
    // The number 3 in an array of texts gives an empty string, not null.
    EXPECT_EQ("", Utf8((*r->names)[1].Get()));
    ASSERT_NE(nullptr, r->item.Get());
    EXPECT_EQ(9, r->item->a);
    EXPECT_EQ("n", Utf8(r->item->s.Get()));
    ASSERT_NE(nullptr, r->items.Get());
    ASSERT_EQ(2, int(r->items->Length()));
    EXPECT_EQ(1, (*r->items)[0]->a);
    EXPECT_EQ(2.5f, (*r->items)[1]->b);
    EXPECT_EQ(-5, r->pair.y);
    ASSERT_NE(nullptr, r->pairs.Get());
    EXPECT_EQ(6, (*r->pairs)[0].x);
    EXPECT_EQ(9, r->fixed.values.FixedElementField);
    EXPECT_EQ(103, r->fixed.values.e3);
    // A file ID of 0 stands for no object.
    EXPECT_EQ(nullptr, r->target.Get());

    // A value that is not an array empties a list and an array.
    Apply(r, "\"floats\":5,\"ints\":{\"a\":1}");
    EXPECT_EQ(0, r->floats->get_Count());
    EXPECT_EQ(0, int(r->ints->Length()));
}

TEST_F(RemoteConfigTransferTest, AfterDeserializeRunsOnceUnlessCallbacksAreSkipped)
{
    JsonTests::Callbacks* c = NewConstructed<JsonTests::Callbacks>("Callbacks");
    Apply(c, "\"value\":4");
    EXPECT_EQ(4, c->value);
    EXPECT_EQ(1, c->after);
    // Only the callback that follows a read runs; the one that precedes a write has no part in
    // applying a configuration.
    EXPECT_EQ(0, c->before);
    Apply(c, "\"value\":6", RemoteConfigRead::kSkipSerializationCallbacks);
    EXPECT_EQ(6, c->value);
    // Still 1 from the first Apply, though the value itself was written.
    EXPECT_EQ(1, c->after);
}

TEST_F(RemoteConfigTransferTest, MutatedDocumentsFillRecordsWithoutCrashing)
{
    const std::string seed =
        "{\"s\":{\"i\":1,\"text\":\"t\",\"v\":{\"x\":1},\"ints\":[1,2],\"floats\":[1.5],\"names\":[\"a\"],"
        "\"item\":{\"a\":2},\"items\":[{\"a\":3},null],\"pairs\":[{\"x\":1}],\"fixed\":{\"values\":[1,2,3,4,5]},"
        "\"target\":{\"m_FileID\":3,\"m_PathID\":4},\"matrix\":{\"e33\":2},\"mask\":{\"m_Bits\":32}}}";
    std::mt19937 random(124);
    LogCapture log;
    for (int i = 0; i < 600; ++i)
    {
        std::vector<uint8_t> bytes = fuzz_support::Bytes(seed);
        // The first pass applies the seed undamaged.
        if (i > 0)
            fuzz_support::Mutate(bytes, random);
        RemoteConfigStore* store = RemoteConfigStore::Create();
        // The length is passed because mutated bytes may include zeros.
        store->UpdateDocument(core::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), true, true, 200);
        {
            std::lock_guard<std::mutex> lock(store->GetLock());
            // The damage may break the JSON or the name "s". The map is then null and there is
            // nothing to apply.
            if (const RemoteConfigMap* map = store->FindSectionObject("s"))
            {
                JsonTests::Record* r = NewConstructed<JsonTests::Record>("Record");
                // Alternating the flag sends the damaged "target" through both ways of reading a
                // reference.
                ApplyRemoteConfigToObject(*map, static_cast<ScriptingObjectPtr>(static_cast<void*>(r)),
                    i % 2 == 0 ? 0 : RemoteConfigRead::kPersistentReferences);
                // Holds whatever the document contains, as a null class field is filled with an
                // object even without its key.
                ASSERT_NE(nullptr, r->item.Get());
            }
        }
        // Comes after the inner block, because the guard there has to unlock the store's mutex
        // while the store still exists.
        store->Release();
    }
}
