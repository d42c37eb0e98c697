// The package's byte encoding: ids, the log gate, packed integers at every boundary, fixed-width and
// engine values, texts at the limit, byte arrays, growth and reading past the end.
#include <cmath>

#include "Managed/LudexEngine.Networking/NetworkBehaviour.h"
#include "Managed/LudexEngine.Networking/NetworkClient.h"
#include "Managed/LudexEngine.Networking/NetworkConnection.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"
#include "Managed/LudexEngine.Networking/PlayerController.h"
#include "Managed/LudexEngine.Networking/SyncList.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkTestSupport.h"
#include "Platform/Ostrel/OstrelApi.h"
#include "Testing/ObsoleteNotices.h"

namespace NetworkTests
{
    // Two functions for callables: an instance method and a static one.
    struct NamedCalls : System::Object
    {
        // The bodies stay empty because the tests never call these methods. They only wrap them in
        // InvokerFunction delegates and ask for their names, so the parameter lists have to fit
        // that delegate type.
        void OnSpawned(LudexEngine::Networking::NetworkBehaviour*, LudexEngine::Networking::NetworkReader*) {}
        static void ReadScore(LudexEngine::Networking::NetworkBehaviour*, LudexEngine::Networking::NetworkReader*) {}
    };
}

OSTREL_CLASS(NetworkTests::NamedCalls, System::Object)
{
    // The callable test expects exactly these two names back as text, so renaming a method means
    // changing it here and in that test.
    OSTREL_METHODS(OnSpawned, ReadScore)
}

using namespace LudexEngine::Networking;
using namespace NetworkTests;
using CoreModuleTests::Engine;
using CoreModuleTests::NewBound;

namespace
{
    class NetworkEncodingTest : public NetworkTest
    {
    };

    // Takes UTF-16 code units rather than UTF-8, so a test can build text that UTF-8 can't carry,
    // such as a lone surrogate. The length passed on counts code units: an emoji outside the basic
    // plane counts as two.
    System::String* Utf16Text(const std::u16string& text)
    {
        return ostrel::NewStringUTF16(text.data(), int32_t(text.size()));
    }
}

TEST_F(NetworkEncodingTest, IdsCompareByTypeAndValueAndAssetIdsParseTheirText)
{
    // Invalid and empty are different states. Invalid holds the largest 32-bit value, 4294967295,
    // and so isn't empty; the empty id is zero.
    EXPECT_FALSE(NetworkObjectId::get_Invalid().get_IsEmpty());
    EXPECT_TRUE(NetworkObjectId::get_Zero().get_IsEmpty());
    EXPECT_EQ("4294967295", Utf8(NetworkObjectId::get_Invalid().ToString()));
    const NetworkObjectId seven{7};
    EXPECT_TRUE(seven.EqualsImpl(ostrel::Box(NetworkObjectId{7})));
    // The value is the same but the boxed type isn't, so a network id never equals a scene id that
    // happens to have the same number.
    EXPECT_FALSE(seven.EqualsImpl(ostrel::Box(NetworkSceneObjectId{7})));
    EXPECT_FALSE(seven.EqualsImpl(nullptr));
    // The hash is the value itself taken as a signed 32-bit number: 0xFFFFFFFF becomes -1.
    EXPECT_EQ(-1, NetworkObjectId::get_Invalid().GetHashCodeImpl());

    // Parsing doesn't raise on odd text. Digits of either case are accepted, characters after the
    // 32nd are ignored, and short text is aligned to the right, so "1f" fills only the last byte.
    // A character that isn't a hex digit counts as 0, which is why a text made only of z gives an
    // id that isn't valid.
    const struct
    {
        const char* text;
        const char* bytes;  // the 16 bytes as the text form writes them
        bool valid;
    } parses[] = {
        {"0123456789abcdef0123456789ABCDEF", "0123456789abcdef0123456789abcdef", true},
        {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "00000000000000000000000000000000", false},
        {"0123456789abcdef0123456789abcdefFFFFFFFF", "0123456789abcdef0123456789abcdef", true},
        {"1f", "0000000000000000000000000000001f", true},
        {"", "00000000000000000000000000000000", false},
    };
    for (const auto& c : parses)
    {
        SCOPED_TRACE(c.text);
        const NetworkAssetId id = NetworkAssetId::ParseUtf8(c.text);
        EXPECT_EQ(c.bytes, Utf8(id.ToString()));
        EXPECT_EQ(c.valid, id.get_IsValid());
        // The text form has to parse back to an equal id, including for ids that aren't valid.
        EXPECT_TRUE(NetworkAssetId::Parse(id.ToString()) == id);
    }
    NetworkAssetId id = NetworkAssetId::ParseUtf8("0123456789abcdef0123456789ABCDEF");
    // Bytes are numbered in the order of the text, two digits each: byte 0 comes from "01", byte 7
    // from the first "ef" and byte 15 from the last "EF".
    EXPECT_EQ(0x01, id.GetByte(0));
    EXPECT_EQ(0xEF, id.GetByte(7));
    EXPECT_EQ(0xEF, id.GetByte(15));
    id.Reset();
    EXPECT_FALSE(id.get_IsValid());
    EXPECT_EQ(11, NetworkAssetId::HexDigitValue(u'B'));
    EXPECT_EQ(0, NetworkAssetId::HexDigitValue(u'g'));
}

TEST_F(NetworkEncodingTest, LogGatesOpenAtAndAboveTheCurrentLevel)
{
    // A gate is open when its own rank is at least the current level, with ranks running from 0
    // for developer to 5 for fatal. At level 3 warning, error and fatal are open, giving "000111".
    // Level -1 opens all six gates, and 6 closes even fatal.
    const struct
    {
        int32_t level;
        const char* open;  // developer, debug, info, warning, error, fatal
    } cases[] = {{-1, "111111"}, {0, "111111"}, {1, "011111"}, {2, "001111"}, {3, "000111"}, {5, "000001"},
        {6, "000000"}};
    for (const auto& c : cases)
    {
        // The level is static state shared by all logging, so each row sets it before reading the
        // gates, and the last row's value stays in force for the rest of the test.
        LogFilter::set_currentLogLevel(c.level);
        const std::string open = std::string(LogFilter::get_DeveloperOn() ? "1" : "0") +
            (LogFilter::get_DebugOn() ? "1" : "0") + (LogFilter::get_InfoOn() ? "1" : "0") +
            (LogFilter::get_WarningOn() ? "1" : "0") + (LogFilter::get_ErrorOn() ? "1" : "0") +
            (LogFilter::get_FatalOn() ? "1" : "0");
        EXPECT_EQ(c.open, open) << c.level;
    }
    EXPECT_EQ("-10054", Utf8(LogFilter::SocketErrorText(-10054)));

    // The older level is marked deprecated for scripts.
    OstrelField* older = ostrel_api_class_find_field(ostrel::ClassOf<LogFilter>(), "logLevel");
    ASSERT_NE(nullptr, older);
    OstrelCustomAttrInfo* info = ostrel_api_custom_attrs_of_field(older);
    ASSERT_NE(nullptr, info);
    auto* all = reinterpret_cast<ostrel::Array<ostrel::Ref<System::Object>>*>(ostrel_api_custom_attrs_array(info));
    // The attribute array is fetched before the info is released and is used afterwards; it is an
    // object of its own and not a view into the info.
    ostrel_api_custom_attrs_free(info);
    // The length check has to stop the test here, because the lines below read element 0 and cast
    // it.
    ASSERT_TRUE(all != nullptr && all->Length() == 1);
    ASSERT_EQ(ostrel::ClassOf<System::ObsoleteAttribute>(), all->Data()[0]->klass);
    EXPECT_EQ("Use LogFilter.currentLogLevel instead",
        Utf8(static_cast<System::ObsoleteAttribute*>(all->Data()[0].Get())->get_Message()));
}

// The deprecated alias of the receive call, the older whole-list reads and the older peer-information entry
// points, whose job the migration manager took over, carry the notices scripts read through reflection.
TEST_F(NetworkEncodingTest, DeprecatedEntryPointsCarryTheirObsoleteNotices)
{
    // Messages are compared exactly, including case: this text starts with a small letter, while
    // the one on NetworkClient's get_Peers starts with a capital and ends with a full stop.
    const char* const moved = "moved to NetworkMigrationManager";
    const struct
    {
        ostrel::Class* klass;
        const char* method;
        std::string expected;
    } cases[] = {
        {ostrel::ClassOf<NetworkConnection>(), "TransportRecieve",
            "TransportRecieve has been deprecated. Use TransportReceive instead."},
        {ostrel::ClassOf<NetworkConnection>(), "TransportReceive", ""},
        {ostrel::ClassOf<NetworkClient>(), "get_Peers", "Moved to NetworkMigrationManager."},
        {ostrel::ClassOf<NetworkManager>(), "get_SendPeerInfo", moved},
        {ostrel::ClassOf<NetworkManager>(), "set_SendPeerInfo", moved},
        {ostrel::ClassOf<NetworkServer>(), "get_PeerInfoEnabled", moved},
        {ostrel::ClassOf<NetworkServer>(), "set_PeerInfoEnabled", moved},
        {ostrel::ClassOf<NetworkServer>(), "AnnouncePeerInfo", moved},
        {ostrel::ClassOf<SyncListString>(), "ReadNewList", "ReadReference is now used instead"},
        {ostrel::ClassOf<SyncListFloat>(), "ReadNewList", "ReadReference is now used instead"},
        {ostrel::ClassOf<SyncListInt>(), "ReadNewList", "ReadReference is now used instead"},
        {ostrel::ClassOf<SyncListUInt>(), "ReadNewList", "ReadReference is now used instead"},
        {ostrel::ClassOf<SyncListBool>(), "ReadNewList", "ReadReference is now used instead"},
        {ostrel::ClassOf<SyncListBool>(), "ReadReference", ""},
    };
    // Notices are looked up on methods, so a property is covered through its get_ and set_
    // accessors, each with a row of its own.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, obsolete_notices::OfMethod(c.klass, c.method)) << c.method;
}

TEST_F(NetworkEncodingTest, CallablesAreNamedByTheirMethodAndTheMarkersSitOnTheSendCalls)
{
    // The instance method needs an object to bind to; the static one below is wrapped without a
    // target. Both kinds must give their plain method name.
    auto* target = ostrel::New<NamedCalls>();
    InvokerFunction* onSpawned = ostrel::NewDelegate<InvokerFunction, &NamedCalls::OnSpawned>(target);
    InvokerFunction* readScore = ostrel::NewDelegate<InvokerFunction, &NamedCalls::ReadScore>();
    EXPECT_EQ("OnSpawned", Utf8(LogFilter::CallableMethodName(onSpawned)));
    EXPECT_EQ("ReadScore", Utf8(LogFilter::CallableMethodName(readScore)));
    EXPECT_EQ("ReadScore", Utf8(LogFilter::CallableMethodName(System::Delegate::Combine(onSpawned, readScore))))
        << "a combined callable is named by its last member";
    EXPECT_EQ("null", Utf8(LogFilter::CallableMethodName(nullptr)));

    // The markers on the package's members, as a script's reflection reads them.
    auto marks = [](const char* methodName, ostrel::Class* marker) {
        // The iterator keeps the enumeration's place between calls. It has to start as null and be
        // passed back unchanged, or the walk over the class's methods would not advance properly.
        void* iterator = nullptr;
        ostrel::Class* behaviour = ostrel::ClassOf<NetworkBehaviour>();
        while (OstrelMethod* method = ostrel_api_class_next_method(behaviour, &iterator))
        {
            if (std::string(ostrel_api_method_name(method)) != methodName)
                continue;
            // The info may be null for a method without attributes, so both the query and the
            // release are guarded. The answer is stored first because the info can't be asked once
            // it is freed.
            OstrelCustomAttrInfo* info = ostrel_api_custom_attrs_of_method(method);
            const bool has = info != nullptr && ostrel_api_custom_attrs_has(info, marker);
            if (info != nullptr)
                ostrel_api_custom_attrs_free(info);
            // The first method with the name decides, so a later overload would not be looked at.
            return has;
        }
        // A name that no method has also answers false, so a method renamed in NetworkBehaviour
        // must be renamed in the expectations below too.
        return false;
    };
    ostrel::Class* serverOnly = ostrel::ClassOf<ServerOnlyAttribute>();
    ostrel::Class* clientOnly = ostrel::ClassOf<ClientOnlyAttribute>();
    EXPECT_TRUE(marks("SendCommand", clientOnly));
    EXPECT_TRUE(marks("SendRpc", serverOnly));
    EXPECT_TRUE(marks("SendTargetRpc", serverOnly));
    EXPECT_FALSE(marks("SendCommand", serverOnly));
    EXPECT_FALSE(marks("SendSyncEvent", serverOnly));
    // The direct parent is compared, so a marker that reached ScriptMarkerAttribute through a
    // class in between would fail.
    for (ostrel::Class* marker :
        {ostrel::ClassOf<SyncValueAttribute>(), ostrel::ClassOf<CommandAttribute>(), ostrel::ClassOf<RpcAttribute>(),
            ostrel::ClassOf<TargetRpcAttribute>(), ostrel::ClassOf<SyncEventAttribute>(), serverOnly,
            ostrel::ClassOf<ServerCallbackAttribute>(), clientOnly, ostrel::ClassOf<ClientCallbackAttribute>()})
        EXPECT_EQ(ostrel::ClassOf<ScriptMarkerAttribute>(), ostrel_api_class_parent(marker)) << marker->name;
}

TEST_F(NetworkEncodingTest, PackedIntegersAtEveryByteBoundary)
{
    // The first byte tells the form. Up to 240 it is the value. 241 to 248 add one byte: 2287 -
    // 240 = 2047 = 7 * 256 + 255, giving 241 + 7 = F8, then FF. 249 adds two bytes, high byte
    // first, holding the value minus 2288: 67823 gives FF FF. From 250 on, the first byte
    // announces three to eight bytes of the plain value, low byte first: 67824 is 0x0108F0, giving
    // F0 08 01. The rows sit on both sides of each change of form.
    const struct
    {
        uint64_t value;
        const char* bytes;
    } cases[] = {
        {0, "00"},
        {240, "F0"},
        {241, "F1 01"},
        {2287, "F8 FF"},
        {2288, "F9 00 00"},
        {67823, "F9 FF FF"},
        {67824, "FA F0 08 01"},
        {16777215, "FA FF FF FF"},
        {16777216, "FB 00 00 00 01"},
        {4294967295u, "FB FF FF FF FF"},
        {4294967296ull, "FC 00 00 00 00 01"},
        {(1ull << 40) - 1, "FC FF FF FF FF FF"},
        {1ull << 40, "FD 00 00 00 00 00 01"},
        {(1ull << 48) - 1, "FD FF FF FF FF FF FF"},
        {1ull << 48, "FE 00 00 00 00 00 00 01"},
        {(1ull << 56) - 1, "FE FF FF FF FF FF FF FF"},
        {1ull << 56, "FF 00 00 00 00 00 00 00 01"},
        {~0ull, "FF FF FF FF FF FF FF FF FF"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        NetworkWriter* writer64 = NewWriter();
        writer64->WritePackedUInt64(c.value);
        const Bytes bytes = Written(writer64);
        EXPECT_EQ(c.bytes, Hex(bytes));
        NetworkReader* reader = ReaderOver(bytes);
        EXPECT_EQ(c.value, reader->ReadPackedUInt64());
        // The reader must stop exactly at the end of the value; otherwise whatever follows it in a
        // message would be read from the wrong place.
        EXPECT_EQ(bytes.size(), reader->get_Position());
        // Both widths share one format: a value that fits 32 bits gives the same bytes from either
        // writer, and the 32-bit reader accepts what the 64-bit writer produced.
        if (c.value <= 0xFFFFFFFFu)
        {
            NetworkWriter* writer32 = NewWriter();
            writer32->WritePackedUInt32(uint32_t(c.value));
            EXPECT_EQ(c.bytes, Hex(Written(writer32)));
            EXPECT_EQ(c.value, ReaderOver(bytes)->ReadPackedUInt32());
        }
        // Every shorter prefix runs past the end.
        for (size_t n = 0; n < bytes.size(); ++n)
        {
            // The prefixes run from no bytes at all to one byte short, so the read is cut at the
            // first byte and at each later one.
            const Bytes prefix(bytes.begin(), bytes.begin() + long(n));
            EXPECT_NE("(none)", Raised([&] { ReaderOver(prefix)->ReadPackedUInt64(); })) << n;
        }
    }
    // The 32-bit reader takes the 64-bit first bytes as four further bytes.
    NetworkReader* reader = ReaderOver({0xFC, 0x01, 0x02, 0x03, 0x04});
    // 0x04030201 is 67305985: the four bytes after 0xFC are put together low byte first.
    EXPECT_EQ(67305985u, reader->ReadPackedUInt32());
    EXPECT_EQ(5u, reader->get_Position());
    // The 64-bit reader wants five bytes after 0xFC and finds four, so it raises at position 5
    // with all of them consumed.
    EXPECT_EQ("IndexOutOfRangeException: ReadByte out of range: NetBuffer sz:5 pos:5", Raised([] {
        ReaderOver({0xFC, 0x01, 0x02, 0x03, 0x04})->ReadPackedUInt64();
    }));
}

TEST_F(NetworkEncodingTest, FixedWidthAndEngineValuesRoundTrip)
{
    NetworkWriter* writer = NewWriter();
    writer->WriteByte(0xAB);
    writer->WriteSByte(-2);
    // Only the low byte of a character travels: 0x0141 is written as 41 and comes back as 0x41.
    // The 01 after it in the expected bytes is the boolean, not the high half.
    writer->WriteChar(char16_t(0x0141));
    writer->WriteBoolean(true);
    writer->WriteInt16(-2);
    writer->WriteUInt16(0x1234);
    writer->WriteInt32(-5);
    writer->WriteUInt32(0x89ABCDEFu);
    writer->WriteInt64(-3);
    writer->WriteUInt64(0x0102030405060708ull);
    writer->WriteSingle(1.5f);
    writer->WriteDouble(-0.25);
    const Bytes head = Written(writer);
    // Numbers wider than a byte go low byte first and negatives as two's complement, so -5 is FB
    // FF FF FF. Floats keep their IEEE bits: 1.5f is 0x3FC00000, written 00 00 C0 3F.
    EXPECT_EQ("AB FE 41 01 FE FF 34 12 FB FF FF FF EF CD AB 89 FD FF FF FF FF FF FF FF 08 07 06 05 04 03 02 01 "
              "00 00 C0 3F 00 00 00 00 00 00 D0 BF",
        Hex(head));

    writer->WriteObjectId(NetworkObjectId{300});
    writer->WriteSceneObjectId(NetworkSceneObjectId{5});
    writer->WriteAssetId(NetworkAssetId::ParseUtf8("000102030405060708090a0b0c0d0e0f"));
    writer->WriteVector2(LudexEngine::Vector2{1, 2});
    writer->WriteVector3(LudexEngine::Vector3{3, 4, 5});
    writer->WriteVector4(LudexEngine::Vector4{6, 7, 8, 9});
    writer->WriteColor(LudexEngine::Color{0.1f, 0.2f, 0.3f, 0.4f});
    writer->WriteColor32(LudexEngine::Color32{1, 2, 3, 4});
    writer->WriteQuaternion(LudexEngine::Quaternion{0, 0, 2, 0});
    LudexEngine::Rect rect;
    rect._ctor(1, 2, 3, 4);
    writer->WriteRect(rect);
    LudexEngine::Plane plane{LudexEngine::Vector3{0, 3, 0}, -2};
    writer->WritePlane(plane);
    writer->WriteRay(LudexEngine::Ray{LudexEngine::Vector3{1, 2, 3}, LudexEngine::Vector3{0, 0, 5}});
    LudexEngine::Matrix4x4 matrix;
    float elements[16];
    for (int i = 0; i < 16; ++i)
        elements[i] = float(i);  // element of row r, column c at r + 4c
    // The floats are copied straight over the matrix, so its memory must be sixteen floats in
    // column order, as Element(i) is expected to read them.
    std::memcpy(&matrix, elements, sizeof(elements));
    writer->WriteMatrix4x4(matrix);

    NetworkReader* reader = ostrel::New<NetworkReader>(writer);
    // A reader made from a writer sees the writer's whole array, with the unused room at the end,
    // so its length is no sign of where the data stops.
    EXPECT_EQ(writer->AsArray()->Length(), reader->get_Length());
    // Values carry no type tag, so the reads must follow the writes in the same order and with the
    // same types. One read of the wrong width would shift everything after it.
    EXPECT_EQ(0xAB, reader->ReadByte());
    EXPECT_EQ(-2, reader->ReadSByte());
    EXPECT_EQ(char16_t(0x41), reader->ReadChar());
    EXPECT_TRUE(reader->ReadBoolean());
    EXPECT_EQ(-2, reader->ReadInt16());
    EXPECT_EQ(0x1234, reader->ReadUInt16());
    EXPECT_EQ(-5, reader->ReadInt32());
    EXPECT_EQ(0x89ABCDEFu, reader->ReadUInt32());
    EXPECT_EQ(-3, reader->ReadInt64());
    EXPECT_EQ(0x0102030405060708ull, reader->ReadUInt64());
    EXPECT_EQ(1.5f, reader->ReadSingle());
    EXPECT_EQ(-0.25, reader->ReadDouble());
    EXPECT_EQ(300u, reader->ReadObjectId().m_Value);
    EXPECT_EQ(5u, reader->ReadSceneObjectId().m_Value);
    EXPECT_EQ("000102030405060708090a0b0c0d0e0f", Utf8(reader->ReadAssetId().ToString()));
    EXPECT_EQ(2.0f, reader->ReadVector2().y);
    EXPECT_EQ(5.0f, reader->ReadVector3().z);
    EXPECT_EQ(9.0f, reader->ReadVector4().w);
    EXPECT_EQ(0.3f, reader->ReadColor().b);
    EXPECT_EQ(4, reader->ReadColor32().a);
    EXPECT_EQ(2.0f, reader->ReadQuaternion().z);  // taken as it is
    const LudexEngine::Rect readRect = reader->ReadRect();
    EXPECT_EQ(2.0f, readRect.get_yMin());
    EXPECT_EQ(4.0f, readRect.get_height());
    const LudexEngine::Plane readPlane = reader->ReadPlane();  // written as it was given
    // The normal (0, 3, 0) comes back with length 1, while the distance stays -2 and isn't scaled
    // along with it.
    EXPECT_EQ(1.0f, readPlane.normal.y);
    EXPECT_EQ(-2.0f, readPlane.distance);
    const LudexEngine::Ray ray = reader->ReadRay();
    EXPECT_EQ(3.0f, ray.origin.z);
    EXPECT_EQ(1.0f, ray.direction.z);
    // Kept so that the second reader below can skip to the first byte of the matrix and look at
    // the raw order of its floats.
    const uint32_t matrixStart = reader->get_Position();
    const LudexEngine::Matrix4x4 readMatrix = reader->ReadMatrix4x4();
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(matrix.Element(i), readMatrix.Element(i)) << i;
    // Equal positions show that the reads together consumed exactly as many bytes as were written,
    // which the single value checks can't show for the last one.
    EXPECT_EQ(uint32_t(writer->get_Position()), reader->get_Position());
    // Row by row: m00 m01 ... so the second float is row 0, column 1 (element 4).
    NetworkReader* rows = ostrel::New<NetworkReader>(writer);
    for (uint32_t i = 0; i < matrixStart; ++i)
        rows->ReadByte();
    EXPECT_EQ(0.0f, rows->ReadSingle());
    EXPECT_EQ(4.0f, rows->ReadSingle());

    // Decimals: the magnitude's words, then the flags; flags outside the sign and scale 0..28 raise.
    NetworkWriter* decimals = NewWriter();
    System::Decimal money;
    // The flags 0x80020000 set the sign bit and a scale of 2. Low byte first they end the record
    // as 00 00 02 80.
    money._ctor(1, 2, 3, int32_t(0x80020000u));
    decimals->WriteDecimal(money);
    EXPECT_EQ("01 00 00 00 02 00 00 00 03 00 00 00 00 00 02 80", Hex(Written(decimals)));
    const System::Decimal readMoney = ostrel::New<NetworkReader>(decimals)->ReadDecimal();
    EXPECT_EQ(3, readMoney.hi);
    EXPECT_EQ(int32_t(0x80020000u), readMoney.flags);
    // The three cases are a scale of 29, one above the largest; a bit set in the low half; and a
    // bit set between the scale and the sign.
    for (uint32_t flags : {0x001D0000u, 0x00000001u, 0x40000000u})
    {
        // Twelve zero bytes stand for the magnitude's three words, and the loop appends the flags
        // low byte first, as the writer lays them out.
        Bytes bad(12, 0);
        for (int i = 0; i < 4; ++i)
            bad.push_back(uint8_t(flags >> (8 * i)));
        NetworkReader* badReader = ReaderOver(bad);
        EXPECT_EQ(0u, Raised([&] { badReader->ReadDecimal(); }).rfind("ArgumentException", 0)) << flags;
        // All sixteen bytes are consumed before the flags are rejected, so the reader stands
        // behind the bad record after the exception.
        EXPECT_EQ(16u, badReader->get_Position());
    }

    // Only 1 is true; a zero-length normal reads as the zero vector.
    EXPECT_FALSE(ReaderOver({2})->ReadBoolean());
    Bytes tiny(16, 0);
    const LudexEngine::Plane flat = ReaderOver(tiny)->ReadPlane();
    // Dividing by a zero length would give NaN, which compares unequal to 0 and would fail here.
    EXPECT_EQ(0.0f, flat.normal.x + flat.normal.y + flat.normal.z);
}

TEST_F(NetworkEncodingTest, TextsUpToTheLimitAndNoFurther)
{
    NetworkWriter* writer = NewWriter();
    writer->WriteString(nullptr);
    writer->WriteString(ostrel::NewString(""));
    writer->WriteString(Utf16Text(u"a\u00e9\u20ac\U0001F600"));
    writer->WriteString(Utf16Text(std::u16string(1, char16_t(0xD800))));  // a lone surrogate
    // The two-byte prefix, low byte first, counts UTF-8 bytes and not characters: 1 + 2 + 3 + 4 =
    // 10 is 0A 00. The lone surrogate has no UTF-8 form and is written as the replacement
    // character's three bytes. Null takes just a zero prefix.
    EXPECT_EQ("00 00 00 00 0A 00 61 C3 A9 E2 82 AC F0 9F 98 80 03 00 EF BF BD", Hex(Written(writer)));
    NetworkReader* reader = ostrel::New<NetworkReader>(writer);
    // Null isn't preserved: it comes back as a string object of length 0, so the caller can use
    // the result without a null check.
    EXPECT_EQ(0, reader->ReadString()->length);
    EXPECT_EQ(2u, reader->get_Position());
    EXPECT_EQ(0, reader->ReadString()->length);
    System::String* text = reader->ReadString();
    // Four characters make five UTF-16 units because the emoji is a surrogate pair. The assertion
    // stops the test before five units are read from a shorter string.
    ASSERT_EQ(5, text->length);
    EXPECT_EQ(std::u16string(u"a\u00e9\u20ac\U0001F600"), std::u16string(text->chars, 5));
    EXPECT_EQ(char16_t(0xFFFD), reader->ReadString()->chars[0]);
    // Malformed UTF-8 reads as replacement characters.
    System::String* malformed = ReaderOver({0x03, 0x00, 0xC3, 0x28, 0xFF})->ReadString();
    // C3 announces a second byte that 28 can't be, so it is replaced alone and 28 stays as "(". FF
    // never occurs in UTF-8 and is replaced too.
    EXPECT_EQ(std::u16string(u"\uFFFD(\uFFFD"), std::u16string(malformed->chars, size_t(malformed->length)));

    // 32767 UTF-8 bytes are written; 32768 raise and leave the buffer as it was.
    NetworkWriter* limit = NewWriter();
    limit->WriteString(Utf16Text(std::u16string(32767, u'x')));
    // The writer's position is a signed 16-bit number. 2 + 32767 = 32769 doesn't fit and shows as
    // -32767; the cast to unsigned turns it back.
    EXPECT_EQ(32769, int32_t(uint16_t(limit->get_Position())));
    EXPECT_EQ(32767, ostrel::New<NetworkReader>(limit)->ReadString()->length);
    limit->Rewind();
    // 16384 characters of two bytes each make 32768 bytes, one over the limit. The limit is on the
    // bytes, but the message gives the number of characters.
    EXPECT_EQ("IndexOutOfRangeException: Serialize(string) too long: 16384", Raised([&] {
        limit->WriteString(Utf16Text(std::u16string(16384, u'\u00e9')));
    }));
    // The size is checked before the prefix goes out, so a refused string leaves no stray length
    // behind.
    EXPECT_EQ(0, limit->get_Position());

    // 00 80 is 32768. The reader refuses it on the prefix alone, so it stands at 2 and the message
    // gives the byte count.
    NetworkReader* tooLong = ReaderOver({0x00, 0x80, 0x41});
    EXPECT_EQ("IndexOutOfRangeException: ReadString() too long: 32768", Raised([&] { tooLong->ReadString(); }));
    EXPECT_EQ(2u, tooLong->get_Position());
    NetworkReader* cut = ReaderOver({0x05, 0x00, 0x41});
    EXPECT_NE("(none)", Raised([&] { cut->ReadString(); }));
    // The prefix asks for five bytes and one is there. Only the prefix is consumed; the lone byte
    // stays unread.
    EXPECT_EQ(2u, cut->get_Position());

    // The readers' shared scratch doubles until a string fits, and never shrinks.
    NetworkReader::s_StringReadBuffer = LudexEngine::Networking::ByteArray::New(1024);
    NetworkWriter* big = NewWriter();
    big->WriteString(Utf16Text(std::u16string(3000, u'y')));
    EXPECT_EQ(3000, ostrel::New<NetworkReader>(big)->ReadString()->length);
    // 1024, 2048, 4096: the last is the first size that holds 3000 bytes. The scratch is static,
    // and the 32767-byte read above needed a larger one, so this number holds only because the
    // test has just put a 1024-byte array in its place.
    EXPECT_EQ(4096, NetworkReader::s_StringReadBuffer->Length());
}

TEST_F(NetworkEncodingTest, ByteArraysAtTheSixtyFourKilobyteLimit)
{
    LudexEngine::Networking::ByteArray* large = LudexEngine::Networking::ByteArray::New(65536);
    large->Data()[0] = 0x5A;
    NetworkWriter* writer = NewWriter();
    writer->WriteBytesAndSize(large, 65535);
    // The buffer's own position is used here because the writer's wraps at 16 bits: 2 + 65535 =
    // 65537 would show as 1.
    EXPECT_EQ(65537u, writer->m_Buffer->get_Position());
    EXPECT_EQ(0xFF, writer->AsArray()->Data()[0]);
    EXPECT_EQ(0xFF, writer->AsArray()->Data()[1]);
    EXPECT_EQ(0x5A, writer->AsArray()->Data()[2]);
    // The prefix FF FF has to be read as unsigned; as a signed 16-bit number it would be -1.
    EXPECT_EQ(65535, ostrel::New<NetworkReader>(writer)->ReadBytesAndSize()->Length());

    // The lambdas capture nothing, so they convert to plain function pointers and one table can
    // hold calls to different methods. They all receive the same 65536-byte array.
    const struct
    {
        const char* what;
        void (*write)(NetworkWriter*, LudexEngine::Networking::ByteArray*);
    } refused[] = {
        {"size 65536", [](NetworkWriter* w, LudexEngine::Networking::ByteArray* a) { w->WriteBytesAndSize(a, 65536); }},
        {"raw 65536", [](NetworkWriter* w, LudexEngine::Networking::ByteArray* a) { w->WriteBytes(a, 65536); }},
        {"full 65536", [](NetworkWriter* w, LudexEngine::Networking::ByteArray* a) { w->WriteBytesFull(a); }},
        {"at 65536", [](NetworkWriter* w, LudexEngine::Networking::ByteArray* a) { w->WriteBytesAt(a, 0, 65536); }},
        {"past the array",
            [](NetworkWriter* w, LudexEngine::Networking::ByteArray*) {
                // Ignores the shared array: the count is small enough for the format but one more
                // than this array's four elements.
                w->WriteBytes(LudexEngine::Networking::ByteArray::New(4), 5);
            }},
        {"negative", [](NetworkWriter* w, LudexEngine::Networking::ByteArray* a) { w->WriteBytesAndSize(a, -1); }},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.what);
        // Cleared for each row, so the single line expected below comes from this row's call and
        // not from an earlier one.
        Lines().clear();
        NetworkWriter* w = NewWriter();
        c.write(w, large);
        // A refusal is logged, not raised, and nothing reaches the buffer, not even the size
        // prefix.
        EXPECT_EQ(0, w->get_Position());
        ASSERT_EQ(1u, Lines().size());
        EXPECT_EQ(0u, Lines()[0].rfind("error:NetworkWriter", 0)) << Lines()[0];
    }
    // Silent below the error level.
    Lines().clear();
    LogFilter::set_currentLogLevel(5);
    NewWriter()->WriteBytesFull(large);
    EXPECT_TRUE(Lines().empty());

    NetworkWriter* small = NewWriter();
    small->WriteBytesAndSize(nullptr, 3);
    small->WriteBytesFull(nullptr);
    small->WriteBytesAndSize(large, 0);
    // Each of the three calls writes only a two-byte zero count. With a null array the requested
    // size of 3 is dropped, so the reader isn't told to expect bytes that never come.
    EXPECT_EQ("00 00 00 00 00 00", Hex(Written(small)));
    EXPECT_EQ(0, ReaderOver({0, 0})->ReadBytesAndSize()->Length());

    // Absolute writes move the position only forward.
    NetworkWriter* at = NewWriter();
    at->WriteUInt32(0);
    at->WriteBytesAt(ArrayOf({7, 8}), 1, 2);
    // The two bytes land at offsets 1 and 2 while the position stays at 4, so the last zero still
    // belongs to the written data.
    EXPECT_EQ("00 07 08 00", Hex(Written(at)));
    at->WriteBytesAt(ArrayOf({9}), 6, 1);
    // Writing one byte at offset 6 moves the position from 4 to 7. Offsets 4 and 5, which nothing
    // wrote, now count as data and show as zeros.
    EXPECT_EQ("00 07 08 00 00 00 09", Hex(Written(at)));
}

TEST_F(NetworkEncodingTest, ReadingPastTheEndRaisesWithoutProducingAValue)
{
    NetworkReader* reader = ReaderOver({1, 2, 3, 4, 5, 6});
    reader->ReadUInt32();
    // Wide reads go byte by byte: two of the four bytes are taken before the third is found
    // missing at position 6.
    EXPECT_EQ("IndexOutOfRangeException: ReadByte out of range: NetBuffer sz:6 pos:6", Raised([&] {
        reader->ReadInt32();
    }));
    EXPECT_EQ(6u, reader->get_Position());  // the two bytes left were consumed
    EXPECT_NE("(none)", Raised([&] { reader->ReadByte(); }));
    EXPECT_EQ(6u, reader->get_Position());

    NetworkReader* bytes = ReaderOver({1, 2, 3});
    // Unlike the wide reads, a block read checks its whole count first, so a refused one moves
    // nothing and the three bytes can still be read below.
    EXPECT_EQ("IndexOutOfRangeException: ReadBytes out of range: (4) NetBuffer sz:3 pos:0", Raised([&] {
        bytes->ReadBytes(4);
    }));
    EXPECT_EQ(0u, bytes->get_Position());
    EXPECT_NE("(none)", Raised([&] { bytes->ReadBytes(-1); }));
    EXPECT_EQ(0u, bytes->get_Position());
    EXPECT_EQ(3, bytes->ReadBytes(3)->Length());
    EXPECT_NE("(none)", Raised([] { ReaderOver({0x05, 0x00, 1, 2})->ReadBytesAndSize(); }));
    EXPECT_NE("(none)", Raised([] { ReaderOver({})->ReadBoolean(); }));
}

TEST_F(NetworkEncodingTest, BuffersGrowByHalfAndPositionsWrapToSixteenBits)
{
    NetworkWriter* writer = NewWriter();
    for (int i = 0; i < 63; ++i)
        writer->WriteByte(uint8_t(i));
    // Growth comes one byte early: after 63 bytes the array still has 64, and the 64th write
    // enlarges it although it would just have fitted. A write therefore grows the array whenever
    // position plus count reaches the length.
    EXPECT_EQ(64, writer->AsArray()->Length());
    writer->WriteByte(63);
    EXPECT_EQ(96, writer->AsArray()->Length());
    std::vector<int64_t> capacities;
    for (int i = 0; i < 4000; ++i)
    {
        writer->WriteByte(0);
        if (capacities.empty() || capacities.back() != writer->AsArray()->Length())
            capacities.push_back(writer->AsArray()->Length());
    }
    // Each size is one and a half times the last, rounded up: 729 gives 1093.5 and so 1094. In all
    // 4064 bytes are written, which is more than 3693 and less than 5540, so the list ends there.
    const std::vector<int64_t> expected = {96, 144, 216, 324, 486, 729, 1094, 1641, 2462, 3693, 5540};
    EXPECT_EQ(expected, capacities);
    // Contents survive growth.
    EXPECT_EQ(62, writer->AsArray()->Data()[62]);

    // One growth call takes as many steps as the count needs.
    NetworkWriter* jump = NewWriter();
    jump->WriteBytes(LudexEngine::Networking::ByteArray::New(1000), 1000);
    // 1094 is the first size in the series above that exceeds 1000.
    EXPECT_EQ(1094, jump->AsArray()->Length());

    NetworkWriter* wide = NewWriter();
    wide->WriteBytes(LudexEngine::Networking::ByteArray::New(40000), 40000);
    // 40000 doesn't fit a signed 16-bit position and wraps to -25536, so the writer's position
    // can't serve as a byte count for large messages. The used segment below can.
    EXPECT_EQ(40000 - 65536, wide->get_Position());
    // The used segment counts every byte written, past 32767 too, in the writer's own array.
    const ByteSegment used = wide->UsedSegment();
    EXPECT_EQ(wide->AsArray(), used.get_Array());
    EXPECT_EQ(0, used.get_Offset());
    EXPECT_EQ(40000, used.get_Count());
    EXPECT_EQ(40000, wide->m_Buffer->UsedSegment().get_Count());

    NetworkWriter* fresh = NewWriter();
    fresh->WriteBytes(ArrayOf({1, 2, 3, 4, 5}), 5);
    // The reader's length is the capacity of 64, not the 5 bytes written; ToArray is the call that
    // gives only the used bytes.
    EXPECT_EQ(64, ostrel::New<NetworkReader>(fresh)->get_Length());
    EXPECT_EQ(5, fresh->ToArray()->Length());
    EXPECT_EQ("NetBuf sz:64 pos:5", Utf8(fresh->m_Buffer->ToString()));

    // Over a caller's array until it has to grow.
    LudexEngine::Networking::ByteArray* own = LudexEngine::Networking::ByteArray::New(4);
    NetworkWriter* over = ostrel::New<NetworkWriter>(own);
    over->WriteUInt16(0x0201);
    EXPECT_EQ(1, own->Data()[0]);
    over->WriteUInt16(0x0403);
    // The second write would end exactly at the array's length of 4, and that already makes the
    // buffer grow. From here on the writer has another array, and the caller's no longer receives
    // what is written.
    EXPECT_NE(own, over->AsArray());
    EXPECT_EQ("01 02 03 04", Hex(Written(over)));
    // An empty one grows too.
    NetworkWriter* overEmpty = ostrel::New<NetworkWriter>(LudexEngine::Networking::ByteArray::New(0));
    // Half of zero is zero, so growing by half can't by itself get an array of length 0 started;
    // the four bytes have to arrive all the same.
    overEmpty->WriteUInt32(0x04030201);
    EXPECT_EQ("01 02 03 04", Hex(Written(overEmpty)));
}

TEST_F(NetworkEncodingTest, ReferencesTravelAsObjectIds)
{
    NetworkIdentity* identity = NewBound<NetworkIdentity>();
    identity->SetObjectId(NetworkObjectId{300});
    LudexEngine::GameObject* withIdentity = NewBound<LudexEngine::GameObject>();
    LudexEngine::GameObject* plain = NewBound<LudexEngine::GameObject>();

    NetworkWriter* writer = NewWriter();
    writer->WriteIdentity(nullptr);
    writer->WriteIdentity(identity);
    // The object has no real components. The fake engine hands out fastPathResult as the answer to
    // the component lookup, so it must be set before the write and cleared before the plain object
    // is written.
    Engine().fastPathResult = identity;
    writer->WriteGameObject(withIdentity);
    Engine().fastPathResult = nullptr;
    writer->WriteGameObject(plain);
    writer->WriteGameObject(nullptr);
    // Only the native side goes away; the managed object and its id of 300 are still there, yet
    // the write below gives 00.
    CoreModuleTests::FakeEngine::DestroyNative(identity);
    writer->WriteIdentity(identity);  // destroyed counts as none
    writer->WriteTransform(nullptr);
    // 300 - 240 = 60 is 3C, so the id packs as F1 3C, once for the identity and once for the
    // object that has it. The other five writes each give a single 00.
    EXPECT_EQ("00 F1 3C F1 3C 00 00 00 00", Hex(Written(writer)));
    // Only the object without an identity is worth a warning; null references and the destroyed
    // identity are written as none without a line.
    ASSERT_EQ(1u, Lines().size());
    EXPECT_EQ(0u, Lines()[0].rfind("warning:NetworkWriter", 0)) << Lines()[0];
    EXPECT_NE(std::string::npos, Lines()[0].find("has no NetworkIdentity"));

    // Nothing is spawned, so every id reads as none; a debug line names it.
    LogFilter::set_currentLogLevel(LogFilter::kDebug);
    Lines().clear();
    // The bytes hold the packed ids 0, 300, 7 and 8, one for each read below.
    NetworkReader* reader = ReaderOver({0x00, 0xF1, 0x3C, 0x07, 0x08});
    EXPECT_EQ(nullptr, reader->ReadGameObject());
    EXPECT_EQ(nullptr, reader->ReadGameObject());
    EXPECT_EQ(nullptr, reader->ReadIdentity());
    EXPECT_EQ(nullptr, reader->ReadTransform());
    EXPECT_EQ(5u, reader->get_Position());
    // Four reads give three lines: id 0 means no reference was sent, so the first read returns
    // null without reporting anything.
    const std::vector<std::string> lines = {"log:ReadGameObject netId:300 not found",
        "log:ReadIdentity netId:7 not found", "log:ReadTransform netId:8 not found"};
    EXPECT_EQ(lines, Lines());
}

TEST_F(NetworkEncodingTest, PlayerControllerRecords)
{
    PlayerController* empty = ostrel::New<PlayerController>();
    EXPECT_FALSE(empty->get_IsValid());
    // A record made without a player has the id -1 and prints null for both the identity and the
    // player instead of failing on them.
    EXPECT_EQ("ID=-1 NetworkIdentity NetID=null Player=null", Utf8(empty->ToString()));

    NetworkIdentity* identity = NewBound<NetworkIdentity>();
    identity->SetObjectId(NetworkObjectId{12});
    LudexEngine::GameObject* player = NewBound<LudexEngine::GameObject>();
    // The constructor is given only the player and finds the identity by a component lookup, which
    // the fake engine answers with this object.
    Engine().fastPathResult = identity;
    PlayerController* record = ostrel::New<PlayerController>(player, int16_t(0));
    EXPECT_TRUE(record->get_IsValid());
    EXPECT_EQ(identity, record->Identity.Get());
    // Only the start is compared, because the player's own text follows.
    EXPECT_EQ(0u, Utf8(record->ToString()).rfind("ID=0 NetworkIdentity NetID=12 Player=", 0));
    CoreModuleTests::FakeEngine::DestroyNative(player);
    // A destroyed player prints as null although the record still refers to it. The identity was
    // not destroyed, so its id of 12 is still shown.
    EXPECT_EQ("ID=0 NetworkIdentity NetID=12 Player=null", Utf8(record->ToString()));
    // Without a player there is nothing to look the identity up on, so construction raises. The
    // cast gives the null its type so that the right constructor is chosen.
    EXPECT_NE("(none)", Raised([] {
        ostrel::New<PlayerController>(static_cast<LudexEngine::GameObject*>(nullptr), int16_t(1));
    }));
}
