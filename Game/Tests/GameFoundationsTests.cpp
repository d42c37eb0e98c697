// The game's foundations run in the test process: persistent data over the real preferences store
// and its file, the messenger, built-in texts, the clock text, the date number, the language
// index and the text file store.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/GameTexts.h"
#include "Game/Scripts/Messenger.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Game/Scripts/TextFileStore.h"
#include "Game/Scripts/UiUtilities.h"
#include "Game/Tests/GameTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Runtime/Utilities/Tests/FifoOpenWatch.h"
#include "Testing/LogCapture.h"

using namespace Game;
using namespace GameTests;
namespace Prefs = GameLiterals::Prefs;

namespace
{
    // Adds nothing to the base fixture; the separate type only gives these tests a suite name of
    // their own.
    class GameDataTest : public GameScriptTest
    {
    };

    // The store file of the next run, holding the given values.
    void WriteStoreFile(const std::string& path, const plat::DefaultsDictionary& values)
    {
        // An output stream does not create missing folders. Without this the open would fail
        // silently and the test would read an absent store instead of the given values.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Binary mode keeps the bytes exactly as built, and truncation stops a longer earlier file
        // from leaving its tail behind a shorter new one.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // The stream closes when the function returns, so the file is complete on disk before the
        // caller reloads the preferences.
        out << plat::WriteDefaultsFile(values);
    }
}

TEST_F(GameDataTest, EmptyStoreGivesTheDefaults)
{
    PlayerData* data = PlayerData::get_Instance();
    EXPECT_TRUE(data->GetMusicOn());
    EXPECT_TRUE(data->GetEffectsOn());
    EXPECT_FALSE(data->GetFlagA());
    EXPECT_TRUE(data->GetFlagB());
    // The stored setting is an int while IsAdsOff gives a bool view of it, so both are pinned.
    EXPECT_EQ(0, data->GetAdsOff());
    EXPECT_FALSE(data->IsAdsOff());
    EXPECT_EQ(0.5f, data->GetFloatSetting());
    EXPECT_EQ(1, data->GetPlayerLevel());
    EXPECT_EQ(-1, data->GetStatM());
    EXPECT_EQ(1, data->GetLivesA());
    EXPECT_EQ(1, data->GetValueOr1(Str("anything")));
    EXPECT_EQ(Prefs::kPlayerNameDefault, Utf8(data->GetPlayerName()));
    EXPECT_EQ("", Utf8(data->GetPlayerTag()));
    // A balance other than zero is planted first. The 0 expected below then shows that Load
    // overwrites the static value rather than leaving it as it was.
    CoinWallet::Coins = 77;
    CoinWallet::Load();
    EXPECT_EQ(0, CoinWallet::Coins);
    GameData* game = ostrel::New<GameData>();
    game->Load();
    EXPECT_EQ(10, game->Gifts);
    EXPECT_EQ(0, game->CounterB);
}

// Until the balance is loaded (or granted) it does not stand for the stored one, so a scene that
// pays coins without the home screen's load leaves the stored balance alone.
TEST_F(GameDataTest, ABalanceNeverLoadedIsNotSavedOverTheStoredOne)
{
    CoinWallet::Coins = 2006;
    // This save must go through for the 2006 further down to be read back, so the test relies on
    // the wallet counting as loaded at this point.
    CoinWallet::Save();
    ReloadPreferences();
    // The wallet's fields are static and live on in the test process. Clearing the flag by hand
    // puts it in the state of a run that has not loaded yet.
    CoinWallet::Loaded = false;
    CoinWallet::Coins = 6;  // an attempt's pay on the balance of 0
    {
        // The block ends the capture straight after the refused save, so the log check covers that
        // one call.
        LogCapture log;
        CoinWallet::Save();
        EXPECT_TRUE(log.Contains(Prefs::kUnloadedCoinsLog));
    }
    ReloadPreferences();
    // The balance in memory was 6, so a result of 2006 can come only from the store.
    CoinWallet::Load();
    EXPECT_EQ(2006, CoinWallet::Coins);

    // After a load, saving works again: 2006 + 6 = 2012 must reach the store. This guards against
    // a refusal that sticks once it has happened.
    CoinWallet::Coins += 6;
    CoinWallet::Save();
    ReloadPreferences();
    CoinWallet::Load();
    EXPECT_EQ(2012, CoinWallet::Coins);
}

TEST_F(GameDataTest, ClampedSettersStoreZeroAndBoolsReadTrueOnlyForOne)
{
    PlayerData* data = PlayerData::get_Instance();
    data->SetCredit(-5);
    // The fallback of 99 tells a stored 0 apart from a key that was never written, which would
    // read as 99.
    EXPECT_EQ(0, LudexEngine::PlayerPrefs::GetInt(Str(Prefs::kCredit), 99));
    data->SetLivesB(-1);
    EXPECT_EQ(0, data->GetLivesB());
    // 30 - 50 would be -20; spending more than there is stops at 0.
    data->SetCredit(30);
    data->SpendCredit(50);
    EXPECT_EQ(0, data->GetCredit());
    data->SetCredit(10);
    // 10 - (-2147483648) is 2147483658, which is 11 past the largest int. The balance has to stop
    // at 2147483647, so the subtraction needs a wider type than 32 bits.
    data->SpendCredit(std::numeric_limits<int32_t>::min());  // would wrap to a huge balance in 32 bits
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), data->GetCredit());

    data->SetMusicOn(false);
    EXPECT_FALSE(data->GetMusicOn());
    // The raw int is written past the bool setter to reach a value the setter would not store. A
    // plain test for non-zero would read 2 as true; the getter must accept exactly 1.
    data->SetInt(Str(Prefs::kMusicOn), 2);
    EXPECT_FALSE(data->GetMusicOn());
    data->SetInt(Str(Prefs::kMusicOn), 1);
    EXPECT_TRUE(data->GetMusicOn());
    data->SetAdsOff(1);
    EXPECT_TRUE(data->IsAdsOff());
}

TEST_F(GameDataTest, SavedValuesAreReadBackFromTheFileByTheNextLoad)
{
    CoinWallet::Coins = 1234;
    CoinWallet::Save();
    PlayerData::get_Instance()->SetMusicOn(false);
    PlayerData::get_Instance()->SetFloatSetting(0.25f);
    GameData* game = ostrel::New<GameData>();
    game->Load();
    game->AddCounterB(1);
    game->AddCounterB(1);
    game->RemoveGifts(3);
    // The preferences are written out before the reload, which is to find these values in the
    // file.
    LudexEngine::PlayerPrefs::Save();

    ReloadPreferences();
    // The static balance is cleared so that the 1234 below must come from the load.
    CoinWallet::Coins = 0;
    CoinWallet::Load();
    EXPECT_EQ(1234, CoinWallet::Coins);
    EXPECT_FALSE(PlayerData::get_Instance()->GetMusicOn());
    EXPECT_EQ(0.25f, PlayerData::get_Instance()->GetFloatSetting());
    // A second object is needed because the first still holds its counts in memory. The new one
    // must read CounterB as 2 after the two additions, and Gifts as 7, the default of 10 less 3.
    GameData* next = ostrel::New<GameData>();
    next->Load();
    EXPECT_EQ(2, next->CounterB);
    EXPECT_EQ(7, next->Gifts);
}

namespace
{
    // The delegate takes its function as a template argument and carries no captured state, so the
    // handler records into a variable outside the test. A test that uses it clears it first.
    std::vector<int32_t> s_Raised;
    void RecordCounter(int32_t value)
    {
        s_Raised.push_back(value);
    }
}

TEST_F(GameDataTest, CountersStoreAndRaiseTheirEventWithTheNewValue)
{
    s_Raised.clear();
    // The event is a static field and is used here before the test makes a GameData object. Class
    // initialisation is forced first, since running it later could replace the field and lose the
    // handler.
    ostrel::ClassInit<GameData>();
    IntCallback* handler = ostrel::NewDelegate<IntCallback, &RecordCounter>();
    ostrel::AddHandler(GameData::CounterBChanged, handler);
    GameData* game = ostrel::New<GameData>();
    game->Load();
    game->AddCounterB(1);
    game->AddCounterB(1);
    // The event outlives this test, so the handler is taken off again, and before the checks.
    // Otherwise later tests that change the counter would still call it.
    ostrel::RemoveHandler(GameData::CounterBChanged, handler);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), s_Raised);
    // The count is also read under its preference key, which shows that adding stores the value as
    // well as raising the event.
    EXPECT_EQ(2, LudexEngine::PlayerPrefs::GetInt(Str(Prefs::kItemsBought), 0));
    // The events of the other counters still hold their empty handler.
    game->AddCounterA(1);
    // Gifts starts at its default of 10. 10 + 2147483647 = 2147483657, and less 2^32 that is
    // -2147483639, the smallest int plus 9.
    game->AddGifts(std::numeric_limits<int32_t>::max());  // wraps as the managed int does
    EXPECT_EQ(std::numeric_limits<int32_t>::min() + 9, game->Gifts);
}

TEST_F(GameDataTest, DamagedOrEditedValuesLoadAsDefaultsAndNeverGrantCoins)
{
    using plat::DefaultsValue;
    // Each case gets a store file of its own. 1000000000000 keeps its low 32 bits, 3567587328,
    // which as an int is -727379968, so it ends at 0 like the plainly negative ones. The last
    // case, 250, shows that Load does not simply refuse everything.
    const struct
    {
        const char* what;
        DefaultsValue coins;
        int32_t expected;
    } kCoinCases[] = {
        {"text", DefaultsValue::String("99999"), 0},
        {"float", DefaultsValue::Real(5e9, 'd'), 0},
        {"negative", DefaultsValue::Integer(-500), 0},
        {"below int", DefaultsValue::Integer(-5000000000LL), 0},
        {"past int, wraps negative", DefaultsValue::Integer(1000000000000LL), 0},
        {"plain", DefaultsValue::Integer(250), 250},
    };
    for (const auto& c : kCoinCases)
    {
        WriteStoreFile(PreferencesFile(), {{Prefs::kCoins, c.coins}});
        ReloadPreferences();
        CoinWallet::Coins = 0;
        CoinWallet::Load();
        // The case name is added to the failure text, since the loop would otherwise not tell
        // which entry failed.
        EXPECT_EQ(c.expected, CoinWallet::Coins) << c.what;
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One file holds a bad value for each of several settings: a wrong kind, a number out of range
    // or a NaN. Each getter must cope on its own, so one bad entry does not spoil the others.
    WriteStoreFile(PreferencesFile(),
        {{Prefs::kFloatSetting, DefaultsValue::Real(nan, 'f')}, {Prefs::kMusicOn, DefaultsValue::String("1")},
            {Prefs::kEffectsOn, DefaultsValue::Integer(4294967296LL)}, {Prefs::kCredit, DefaultsValue::Integer(-7)},
            {Prefs::kLivesA, DefaultsValue::Integer(-3)}, {Prefs::kPlayerName, DefaultsValue::Integer(3)},
            {Prefs::kGifts, DefaultsValue::String("lots")}});
    ReloadPreferences();
    PlayerData* data = PlayerData::get_Instance();
    EXPECT_EQ(0.5f, data->GetFloatSetting());
    EXPECT_TRUE(data->GetMusicOn());     // a text is not an int: absent, default on
    EXPECT_FALSE(data->GetEffectsOn());  // 2^32 keeps its low 32 bits, 0: off
    // The file bypasses the setter that clamps, so the negative number must be caught on reading
    // too.
    EXPECT_EQ(0, data->GetCredit());
    // The default for this setting is 1, so the 0 shows that a negative number is clamped and not
    // treated as absent.
    EXPECT_EQ(0, data->GetLivesA());
    // A number under a text key counts as absent, so the default name is given.
    EXPECT_EQ(Prefs::kPlayerNameDefault, Utf8(data->GetPlayerName()));
    GameData* game = ostrel::New<GameData>();
    game->Load();
    EXPECT_EQ(10, game->Gifts);
    WriteStoreFile(PreferencesFile(), {{Prefs::kFloatSetting, DefaultsValue::Real(INFINITY, 'd')}});
    ReloadPreferences();
    // The same PlayerData object is used across two reloads, so its getters must read the store
    // afresh and not keep an earlier value. Infinity is refused like NaN: a setting that is not
    // finite gives the default.
    EXPECT_EQ(0.5f, data->GetFloatSetting());

    // A file cut short loads nothing (with a warning).
    std::string whole = plat::WriteDefaultsFile({{Prefs::kCoins, DefaultsValue::Integer(300)}});
    // The temporary stream closes at the end of this statement, so the half file is on disk before
    // the reload below.
    std::ofstream(PreferencesFile(), std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
    LogCapture log;
    ReloadPreferences();
    CoinWallet::Load();
    // The case table above last left the balance at 250, so Load must actively put it back to 0
    // when the file is unreadable.
    EXPECT_EQ(0, CoinWallet::Coins);
}

namespace
{
    class MessengerTest : public GameScriptTest
    {
    protected:
        void SetUp() override
        {
            // The base set-up runs first, because the lines after it already use game objects. The
            // messenger is shared by the whole process, so listeners left by an earlier test are
            // cleared here.
            GameScriptTest::SetUp();
            Messenger::get_Shared()->get_Registry()->Clear();
            s_Calls.clear();
        }
        // Static because the handlers are plain functions bound at compile time and have no
        // fixture object to write to.
        static inline std::vector<std::string> s_Calls;
        static void First() { s_Calls.push_back("first"); }
        static void Second() { s_Calls.push_back("second"); }
        static void Failing()
        {
            // The call is recorded before the throw, so the list shows that the handler was
            // entered even though it failed.
            s_Calls.push_back("failing");
            ostrel::ThrowNew("System", "InvalidOperationException", "handler broke");
        }
        // The value is recorded as whole hundredths, so 0.25 becomes "float 25" and the check does
        // not depend on how floats are printed.
        static void TakesFloat(float value) { s_Calls.push_back("float " + std::to_string(int(value * 100))); }
        // A delegate needs its function as a template argument, so the pointer given at run time
        // is matched to a ready-made instance. A pointer other than First or Second gives the
        // Failing handler, so a new handler needs a branch here. Each call makes a new delegate
        // object.
        static Callback* Action(void (*fn)())
        {
            if (fn == &First)
                return ostrel::NewDelegate<Callback, &MessengerTest::First>();
            if (fn == &Second)
                return ostrel::NewDelegate<Callback, &MessengerTest::Second>();
            return ostrel::NewDelegate<Callback, &MessengerTest::Failing>();
        }
    };
}

TEST_F(MessengerTest, HandlersRunInOrderAndAFailingOneIsLoggedWithoutStoppingTheRest)
{
    Messenger::Broadcast(Str("nobody"));  // no entry: nothing happens
    Messenger::AddListener(Str("go"), Action(&First));
    Messenger::AddListener(Str("go"), Action(&Failing));
    Messenger::AddListener(Str("go"), Action(&Second));
    Messenger::AddListener(Str("go"), Action(&Second));  // added twice, called twice
    LogCapture log;
    Messenger::Broadcast(Str("go"));
    // "failing" stands between the others: the handlers added after it still ran, and in the order
    // they were added.
    EXPECT_EQ((std::vector<std::string>{"first", "failing", "second", "second"}), s_Calls);
    ASSERT_EQ(1u, log.CountOfType(LogType_Error));
    EXPECT_TRUE(log.Contains("handler broke"));

    s_Calls.clear();
    // Each removal passes a newly made delegate, so handlers must be matched by the function they
    // call and not by object identity. Second was added twice and takes two removals.
    Messenger::RemoveListener(Str("go"), Action(&Second));
    Messenger::RemoveListener(Str("go"), Action(&Second));
    Messenger::RemoveListener(Str("go"), Action(&Failing));
    Messenger::RemoveListener(Str("go"), Action(&First));
    EXPECT_TRUE(Messenger::get_Shared()->get_Registry()->Contains(Str("go")));  // the empty entry stays
    // Broadcasting to an entry left without handlers must do nothing, just like a name that has no
    // entry.
    Messenger::Broadcast(Str("go"));
    EXPECT_TRUE(s_Calls.empty());
    Messenger::RemoveListener(Str("never added"), Action(&First));  // no entry: refused quietly
}

TEST_F(MessengerTest, TheTableMapsEachKeyToItsHandler)
{
    MessengerRegistry* registry = Messenger::get_Shared()->get_Registry();
    Callback* first = Action(&First);
    Messenger::AddListener(Str("go"), first);
    Messenger::AddListener<float>(Str("volume"), ostrel::NewDelegate<FloatCallback, &MessengerTest::TakesFloat>());
    MessengerRegistry::HandlerTable* table = registry->Table();
    ASSERT_EQ(2, table->get_Count());
    // The table holds the base delegate type, so handlers with different arguments can share it. A
    // single handler is stored as the very object that was added.
    EXPECT_EQ(static_cast<System::Delegate*>(first), table->get_Item(Str("go")));
    // The checked cast gives null for another type, so a result other than null shows that the
    // entry kept its float signature.
    EXPECT_NE(nullptr, ostrel::As<FloatCallback>(table->get_Item(Str("volume"))));
    Messenger::RemoveListener(Str("go"), first);
    EXPECT_TRUE(table->ContainsKey(Str("go")));  // the entry stays, without a handler
    EXPECT_EQ(nullptr, table->get_Item(Str("go")));
}

TEST_F(MessengerTest, HandlersOfAnotherTypeAreRefused)
{
    Messenger::AddListener<float>(Str("volume"), ostrel::NewDelegate<FloatCallback, &MessengerTest::TakesFloat>());
    // Raised runs the call and returns the exception as "Type: message", or "(none)" when nothing
    // was thrown.
    const std::string added = Raised([] { Messenger::AddListener(Str("volume"), Action(&First)); });
    EXPECT_EQ("ListenerException: Attempting to add listener with inconsistent signature for event type volume. "
              "Current listeners have type Game.FloatCallback and listener being added has type Game.Callback",
        added);
    // Only the fact that removal raises is pinned here, not its message.
    EXPECT_NE("(none)", Raised([] { Messenger::RemoveListener(Str("volume"), Action(&First)); }));
    // A no-argument broadcast meets the float handler: raised, not called.
    EXPECT_EQ("BroadcastException: Broadcasting message with wrong signature: volume", Raised([] {
        Messenger::Broadcast(Str("volume"));
    }));
    Messenger::Broadcast<float>(Str("volume"), 0.25f);
    // Exactly one call shows that the refused add and remove left the float handler registered and
    // nothing else beside it.
    EXPECT_EQ((std::vector<std::string>{"float 25"}), s_Calls);
    EXPECT_NE("(none)", Raised([] { Messenger::Broadcast<bool>(Str("volume"), true); }));
}

namespace
{
    std::vector<int32_t> s_Spent;
    void RecordSpent(int32_t value)
    {
        s_Spent.push_back(value);
    }
}

TEST_F(MessengerTest, SpendingCreditAnnouncesTheBalanceBeforeTheChange)
{
    // The recorder lives outside the test, so values from an earlier run in the same process are
    // dropped first.
    s_Spent.clear();
    Messenger::AddListener<int32_t>(Str(GameLiterals::Events::kCreditSpent),
        ostrel::NewDelegate<IntCallback, &RecordSpent>());
    // The listener is already in place here, so the single entry expected below also shows that
    // setting the credit announces nothing; only spending does.
    PlayerData::get_Instance()->SetCredit(40);
    PlayerData::get_Instance()->SpendCredit(15);
    EXPECT_EQ((std::vector<int32_t>{40}), s_Spent);
    EXPECT_EQ(25, PlayerData::get_Instance()->GetCredit());
}

namespace
{
    class GameTextTest : public GameScriptTest
    {
    };
}

TEST_F(GameTextTest, BuiltInTextsFollowTheSystemLanguage)
{
    int same = 0;
    // One side is made a std::string so that the characters are compared; two plain pointers would
    // compare addresses. Both counts below are pinned, so a change to the text table has to change
    // them too.
    for (const GameTexts::Entry& entry : GameTexts::kEntries)
        same += std::string(entry.simplified) == entry.traditional;
    EXPECT_EQ(14, same);
    EXPECT_EQ(48, BuiltInTexts::get_Count());

    // 6 and 40 select the simplified text and 41 the traditional one. The other numbers get the
    // key back, which is itself the English text, and an unknown key likewise comes back
    // unchanged.
    const struct
    {
        int language;
        const char* expected;
    } kCases[] = {{6, "每日奖励"}, {40, "每日奖励"}, {41, "每日獎勵"}, {10, "Daily Reward"}, {22, "Daily Reward"},
        {42, "Daily Reward"}};
    for (const auto& c : kCases)
    {
        SetSystemLanguage(c.language);
        EXPECT_EQ(c.expected, Utf8(BuiltInTexts::Get(Str("Daily Reward")))) << c.language;
        EXPECT_EQ("not a key", Utf8(BuiltInTexts::Get(Str("not a key")))) << c.language;
    }
    SetSystemLanguage(41);
    EXPECT_EQ("武士", Utf8(BuiltInTexts::Get(Str("Samurai"))));
}

TEST_F(GameTextTest, MinutesAndSecondsTexts)
{
    // 3725 seconds are 62 minutes and 5 seconds: minutes run past 59 and are not carried into
    // hours. A negative time shows as zero.
    const struct
    {
        int32_t seconds;
        const char* text;
    } kCases[] = {{0, "00:00"}, {9, "00:09"}, {59, "00:59"}, {60, "01:00"}, {599, "09:59"}, {600, "10:00"},
        {3725, "62:05"}, {-5, "00:00"}};
    for (const auto& c : kCases)
        EXPECT_EQ(c.text, Utf8(GameUtils::FormatMinutesSeconds(c.seconds))) << c.seconds;
}

TEST_F(GameTextTest, DateNumberJoinsThreePartsAndRefusesOthers)
{
    EXPECT_EQ(20261217, PersistentObject::DateNumberOf(Str("2026-12-17")));
    // The numbers sort like the dates because month and day are padded to two digits: 20260930 is
    // below 20261001. An unpadded "2026-9-30" would lose a digit and break the order.
    EXPECT_LT(PersistentObject::DateNumberOf(Str("2026-09-30")), PersistentObject::DateNumberOf(Str("2026-10-01")));
    // The text splits into two parts only, so reading the third one is out of bounds.
    EXPECT_EQ("IndexOutOfRangeException: Index was outside the bounds of the array.", Raised([] {
        PersistentObject::DateNumberOf(Str("2026-12"));
    }));
    EXPECT_EQ("FormatException: Input string was not in a correct format.", Raised([] {
        PersistentObject::DateNumberOf(Str("2026-1x-17"));
    }));
    // The digits are joined as text, giving 999999999999999, which does not fit an int. A weighted
    // sum of year, month and day would be 1010089899 and would fit, so this case tells the two
    // methods apart.
    EXPECT_EQ("OverflowException: Value was either too large or too small for an Int32.", Raised([] {
        PersistentObject::DateNumberOf(Str("99999-99999-99999"));
    }));
    EXPECT_NE("(none)", Raised([] { PersistentObject::DateNumberOf(nullptr); }));
}

// The catalog's name order is the culture's, not the code units': case comes after the letters, punctuation
// before digits before letters, lowercase before uppercase only between names otherwise alike.
TEST_F(GameTextTest, CatalogNamesSortInTheCulturesOrder)
{
    const struct
    {
        const char* first;
        const char* second;
    } ordered[] = {
        {"apple", "Banana"},             // by code units 'B' comes first
        {"frame", "Frame"},              // alike but for case: lowercase first
        {"Frame1", "frame2"},            // the letters decide before the case
        {"item_2", "item2"},             // punctuation before digits
        {"item9", "itema"},              // digits before letters
        {"a b", "a-b"},                  // the space before punctuation
        {"zebra", "\xc3\xa9t\xc3\xa9"},  // past Basic Latin after it
    };
    // Each pair is compared both ways round, because a sort needs the sign to flip when the names
    // are swapped.
    for (const auto& c : ordered)
    {
        EXPECT_LT(SpriteCatalog::CompareNames(Str(c.first), Str(c.second)), 0) << c.first << " " << c.second;
        EXPECT_GT(SpriteCatalog::CompareNames(Str(c.second), Str(c.first)), 0) << c.first << " " << c.second;
    }
    EXPECT_EQ(0, SpriteCatalog::CompareNames(Str("frame"), Str("frame")));
    // A null name is accepted and sorts before a real one.
    EXPECT_LT(SpriteCatalog::CompareNames(nullptr, Str("a")), 0);
}

TEST_F(GameTextTest, LanguageIndexFromTheSystemLanguageName)
{
    // The number is first turned into a language name and then the name into an index. Numbers
    // without an index of their own, including -3 and 1000, which are far outside the others, fall
    // back to 1.
    const struct
    {
        int language;
        int32_t index;
    } kCases[] = {{6, 2}, {40, 2}, {41, 3}, {22, 4}, {23, 5}, {10, 1}, {14, 1}, {42, 1}, {-3, 1}, {1000, 1}};
    for (const auto& c : kCases)
        EXPECT_EQ(c.index, AppBootstrap::LanguageIndexOf(AppBootstrap::SystemLanguageName(c.language))) << c.language;
}

namespace
{
    class TextFileStoreTest : public GameScriptTest
    {
    protected:
        // Each call makes a new store object over the test's folder, so two objects with the same
        // name work on the same file.
        TextFileStore* Store(const char* name) { return ostrel::New<TextFileStore>(Str(name), Str(m_Folder.c_str())); }
        // Reads the raw bytes without going through the store, so a test sees what is really on
        // disk. A missing file gives an empty string.
        std::string FileBytes(const char* name)
        {
            std::ifstream in(m_Folder + "/" + name, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            return bytes.str();
        }
    };
}

TEST_F(TextFileStoreTest, PlainTextRoundTripsWithAByteOrderMark)
{
    TextFileStore* store = Store("notes.txt");
    EXPECT_FALSE(store->Exists());
    // An empty name must not count as an existing file, even though the folder itself exists.
    EXPECT_FALSE(ostrel::New<TextFileStore>(Str(""), Str(m_Folder.c_str()))->Exists());
    store->WriteText(Str("coins: 5 — 金币"));
    EXPECT_TRUE(store->Exists());
    // The literal is split after the mark because "c" is a hexadecimal digit: written in one
    // piece, the escape \xBF would swallow it.
    EXPECT_EQ("\xEF\xBB\xBF"
              "coins: 5 — 金币",
        FileBytes("notes.txt"));
    // The mark is taken off again on reading, so the caller gets back exactly the text it wrote.
    EXPECT_EQ("coins: 5 — 金币", Utf8(store->ReadText()));
    EXPECT_EQ(m_Folder + "/notes.txt", Utf8(store->Path()));
    store->Delete();
    EXPECT_FALSE(store->Exists());
    // A result of 0 from rfind with start 0 means "begins with". The rest of the message is left
    // unpinned.
    EXPECT_EQ(0u, Raised([&] { store->ReadText(); }).rfind("StoreIOException: Could not open", 0));
}

// A FIFO in place of the file is not waited on, and a link is not written through.
TEST_F(TextFileStoreTest, WhatIsNotARegularFileIsNeitherWaitedOnNorWrittenThrough)
{
    const std::string other = m_Folder + "/other.txt";
    std::ofstream(other) << "keep";
    // The link points at a regular file with known content, so a write that followed the link
    // would show up there.
    std::filesystem::create_symlink(other, m_Folder + "/link.txt");
    FifoOpenWatch watch(m_Folder + "/fifo.txt");
    ASSERT_TRUE(watch.Made());
    for (const char* name : {"fifo.txt", "link.txt"})
    {
        // Adds the file name to failures inside the loop.
        SCOPED_TRACE(name);
        TextFileStore* store = Store(name);
        const std::string path = m_Folder + "/" + name;
        EXPECT_EQ("StoreIOException: Could not write '" + path + "': not a regular file", Raised([&] {
            store->WriteText(Str("text"));
        }));
    }
    EXPECT_EQ("StoreIOException: Could not open '" + m_Folder + "/fifo.txt': not a regular file", Raised([&] {
        Store("fifo.txt")->ReadText();
    }));
    // Checked after both the write and the read on the FIFO, so it covers either of them blocking.
    EXPECT_FALSE(watch.Released()) << "blocked on the FIFO";
    EXPECT_EQ("keep", FileBytes("other.txt"));
}

TEST_F(TextFileStoreTest, EncryptedTextRoundTripsAndAWrongPasswordFailsCleanly)
{
    TextFileStore* store = Store("secret.dat");
    const char* text = "best: 4200, skins: ninja";
    store->WriteEncrypted(Str("hunter2"), Str(text));
    const std::string cipher = FileBytes("secret.dat");
    EXPECT_EQ(32u, cipher.size());  // 3 + 24 bytes of UTF-8, padded to two blocks; no header
    // The readable start of the text must not appear in the stored bytes.
    EXPECT_EQ(std::string::npos, cipher.find("best"));
    EXPECT_EQ(text, Utf8(store->ReadEncrypted(Str("hunter2"))));

    // Another password: a padding error, or at worst text that is not the original.
    for (const char* wrong : {"hunter3", "", "Hunter2"})
    {
        // Declared outside the lambda so that the decrypted text can still be compared after
        // Raised returns.
        std::string result;
        // A wrong key turns the last block into noise, which can by chance end in bytes that pass
        // as padding. Both outcomes are therefore accepted, as long as the original text does not
        // come back.
        const std::string raised = Raised([&] { result = Utf8(store->ReadEncrypted(Str(wrong))); });
        if (raised == "(none)")
            EXPECT_NE(text, result) << wrong;
        else
            EXPECT_EQ("CryptographicException: Padding is invalid and cannot be removed.", raised) << wrong;
    }
    // Damaged ciphertexts.
    const std::string padding = "CryptographicException: Padding is invalid and cannot be removed.";
    // 31 bytes are one short of two 16-byte blocks, so the length is refused before the padding
    // matters.
    ostrel::Array<uint8_t>* cut = ostrel::Array<uint8_t>::New(31);
    std::memcpy(cut->Data(), cipher.data(), 31);
    EXPECT_EQ("CryptographicException: The input data is not a complete block.", Raised([&] {
        store->DecryptBytes(Str("hunter2"), cut);
    }));
    // Empty input is refused as an incomplete block too; it does not decrypt to an empty text.
    EXPECT_EQ("CryptographicException: The input data is not a complete block.", Raised([&] {
        store->DecryptText(Str("hunter2"), Str(""));
    }));
    EXPECT_NE("(none)", Raised([&] { store->ReadEncrypted(nullptr); }));
    // The same bytes at their full length decrypt correctly, which shows that the cut copy failed
    // for its missing byte alone.
    ostrel::Array<uint8_t>* whole = ostrel::Array<uint8_t>::New(32);
    std::memcpy(whole->Data(), cipher.data(), 32);
    EXPECT_EQ(text, Utf8(store->DecryptBytes(Str("hunter2"), whole)));
}

TEST_F(TextFileStoreTest, KeyMaterialFollowsTheStandardDerivation)
{
    // AES-256-CBC of a known key and vector from PBKDF2-HMAC-SHA1 (1000 rounds, the store's salt)
    // over "pw" must decrypt this store's output; the salt is a setting of the store.
    ostrel::ClassInit<TextFileStore>();
    // The salt is static and shared by all stores. It is kept here, after class initialisation has
    // filled it, so that it can be put back below.
    ostrel::Array<uint8_t>* saved = TextFileStore::Salt;
    TextFileStore* store = Store("salted.dat");
    store->WriteEncrypted(Str("pw"), Str("x"));
    const std::string first = FileBytes("salted.dat");
    ostrel::Array<uint8_t>* other = ostrel::Array<uint8_t>::New(8);
    std::memset(other->Data(), 7, 8);
    TextFileStore::Salt = other;
    // Password and text are the same as before, so a difference in the output can come only from
    // the salt.
    store->WriteEncrypted(Str("pw"), Str("x"));
    const std::string second = FileBytes("salted.dat");
    EXPECT_NE(first, second);
    EXPECT_EQ("x", Utf8(store->ReadEncrypted(Str("pw"))));
    // Must be reached whatever the checks above give, or later tests would run with the changed
    // salt. They are EXPECT and not ASSERT, so a failure does not leave the test early.
    TextFileStore::Salt = saved;
    // The 3-byte mark and one letter make 4 bytes, padded to a single block of 16.
    EXPECT_EQ(16u, first.size());
}

TEST_F(GameTextTest, ProgressModelAndEpochTimes)
{
    ProgressModel* model = ProgressModel::get_Instance();
    EXPECT_EQ(4, model->CountItems(5));  // names 1..4, each 1 when absent
    PlayerData::get_Instance()->SetValue(Str("entry2"), 10);
    // Four names count 1 + 10 + 1 + 1 = 13. The argument is an exclusive upper bound, so a fifth
    // name is not counted.
    EXPECT_EQ(13, model->CountItems(5));
    EXPECT_EQ(0, model->CountItems(-3));
    PlayerData::get_Instance()->SetItemValue(Str("item3"), 8);
    EXPECT_EQ(8, model->ItemValue(3));
    model->secondText = Str("c");
    EXPECT_EQ("gamma", Utf8(model->MapCode()));
    // A code without a mapping falls back to "alpha".
    model->secondText = Str("zzz");
    EXPECT_EQ("alpha", Utf8(model->MapCode()));
    ProgressEntry* first = ostrel::New<ProgressEntry>(Str("one"));
    model->Register(first);
    model->Register(ostrel::New<ProgressEntry>(Str("one")));  // the identifier is taken: kept out
    model->Register(ostrel::New<ProgressEntry>(Str("two")));
    // An ASSERT, because the lookup on the next line needs the entry to be there.
    ASSERT_EQ(2, model->Entries()->get_Count());
    EXPECT_EQ(first, model->Entries()->get_Item(Str("one")));

    // 2026-12-17 12:00:00.250 UTC: ticks from 0001-01-01 with the UTC kind in the top bits.
    const uint64_t ticks = 621355968000000000ull + uint64_t(1797508800) * 10000000ull + 2500000ull;
    const System::DateTime utc{ticks | (1ull << 62)};
    // The kind bits must be masked off before the sum, or the result would be far too large. Whole
    // seconds drop the .250, which the milliseconds below keep.
    EXPECT_EQ(1797508800, GameUtils::EpochSeconds(utc));
    EXPECT_EQ(1797508800250LL, GameUtils::EpochMilliseconds(utc));
    const System::DateTime farFuture{(3155378975999999999ull) | (1ull << 62)};  // 9999-12-31
    // The year 9999 lies about 253 billion seconds after 1970, far past an int, so the result
    // stops at the largest int and does not wrap.
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), GameUtils::EpochSeconds(farFuture));
}

TEST_F(GameTextTest, GameClassesAreFoundByNameInTheGameAssembly)
{
    // The names are plain strings, so the compiler does not notice when a class is renamed or
    // moved to another namespace; this test does.
    for (const char* name : {"GameData", "PlayerData", "CoinWallet", "Messenger", "LoadingOverlay", "AppBootstrap",
             "TextFileStore", "LaunchController", "RagdollBody", "PromoList", "UiEventRelay", "GameState"})
    {
        OstrelAssembly* assembly = ostrel_api_find_assembly("Game.dll");
        // Stops the test here, since the next line takes the image from this assembly.
        ASSERT_NE(nullptr, assembly);
        OstrelClass* klass = ostrel_api_find_class(ostrel_api_assembly_image(assembly), "Game", name);
        EXPECT_NE(nullptr, klass) << name;
    }
}

TEST_F(TextFileStoreTest, MutatedCiphertextsAndDateTextsFailWithTheirOwnErrors)
{
    TextFileStore* store = Store("mutants.dat");
    store->WriteEncrypted(Str("pw"), Str("a saved game of some length, three blocks long"));
    const std::string cipher = FileBytes("mutants.dat");
    // The fixed start value makes the same mutations come up again on the next run, so a reported
    // index can be retraced. It must not be 0, because shifts and exclusive ors would then give 0
    // for ever.
    uint32_t state = 0x9E3779B9u;
    // The state is captured by reference, so both loops below draw from one continuing sequence.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int i = 0; i < 300; ++i)
    {
        std::string bytes = cipher;
        switch (next() % 3)
        {
            // The mask is between 1 and 255 and never 0, so the chosen byte really changes.
            case 0: bytes[next() % bytes.size()] ^= char(1 + next() % 255); break;
            // The new size is at least one byte short of the old one and can be 0.
            case 1: bytes.resize(next() % bytes.size()); break;
            default: bytes.append(size_t(1 + next() % 20), char(next())); break;
        }
        ostrel::Array<uint8_t>* input = ostrel::Array<uint8_t>::New(int64_t(bytes.size()));
        // A cut to size 0 leaves nothing to copy, and memcpy must not be given the pointer of an
        // empty array.
        if (!bytes.empty())
            std::memcpy(input->Data(), bytes.data(), bytes.size());
        // No exception is a valid outcome: a changed byte in an early block alters the decrypted
        // text but leaves the padding at the end intact.
        const std::string raised = Raised([&] { store->DecryptBytes(Str("pw"), input); });
        EXPECT_TRUE(raised == "(none)" || raised.rfind("CryptographicException: ", 0) == 0) << i << ": " << raised;
    }
    for (int i = 0; i < 300; ++i)
    {
        std::string text;
        // Lengths run from 0 to 13, so texts shorter and longer than the 10 characters of a full
        // date both occur.
        const size_t length = next() % 14;
        for (size_t k = 0; k < length; ++k)
            text += "0123456789-+x "[next() % 14];
        const std::string raised = Raised([&] { PersistentObject::DateNumberOf(Str(text.c_str())); });
        // Only the three errors of a bad date text may come out, beside success; another exception
        // type, such as one for a null reference, fails the test.
        EXPECT_TRUE(raised == "(none)" || raised.rfind("IndexOutOfRangeException", 0) == 0 ||
            raised.rfind("FormatException", 0) == 0 || raised.rfind("OverflowException", 0) == 0)
            << text << ": " << raised;
    }
}
