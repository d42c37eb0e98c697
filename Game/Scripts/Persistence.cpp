/*
 * Keeps the player's progress in PlayerPrefs, through three types that work differently.
 * PlayerData holds no copy of the values: each getter reads the store and each setter writes to
 * it, with the row's default and any limits applied on the way. CoinWallet and GameData work on
 * fields instead, so their Load has to run before the fields mean anything. GameData's changes
 * write the new count at once and then call that counter's delegate, while CoinWallet writes only
 * on Save. Spending credit also goes out through Messenger, after the new balance is stored. The
 * registrations at the end describe these types, the callbacks and the exceptions to the runtime.
 */
#include "Game/Scripts/Persistence.h"

#include <algorithm>
#include <cmath>

#include "Game/Scripts/Messenger.h"

namespace Game
{
    namespace
    {
        using namespace GameLiterals::Prefs;
        using LudexEngine::PlayerPrefs;
        using Text::Str;

        // The row helpers take literal keys and build the managed string on each call. Methods
        // that get a key from their caller go to PlayerPrefs directly.
        int32_t ReadInt(const char* key, int32_t defaultValue)
        {
            return PlayerPrefs::GetInt(Str(key), defaultValue);
        }
        void WriteInt(const char* key, int32_t value)
        {
            PlayerPrefs::SetInt(Str(key), value);
        }
        bool ReadBool(const char* key, bool defaultValue)
        {
            // Only a stored 1 counts as true, so any other number reads as false, whatever the
            // default is. The default itself travels as 1 or 0 through the same comparison.
            return ReadInt(key, defaultValue ? 1 : 0) == 1;
        }
        void WriteBool(const char* key, bool value)
        {
            WriteInt(key, value ? 1 : 0);
        }
        System::String* ReadString(const char* key, const char* defaultValue)
        {
            return PlayerPrefs::GetString(Str(key), Str(defaultValue));
        }
        void WriteString(const char* key, System::String* value)
        {
            PlayerPrefs::SetString(Str(key), value);
        }
        // Builds the key for values stored per name. A getter and its setter must use the same
        // prefix, or the setter's value is never found again.
        System::String* Prefixed(const char* prefix, System::String* name)
        {
            return Text::Concat(Str(prefix), name);
        }
        // A stored value of a row that never goes below 0 reads as 0 when an edited store holds less.
        int32_t NotNegative(int32_t value)
        {
            return std::max(value, 0);
        }
    }

    PlayerData* PlayerData::get_Instance()
    {
        // Created on first use and kept in the static reference from then on. There is no lock, so
        // two threads making the first call could each create one.
        if (s_Instance.Get() == nullptr)
            s_Instance = ostrel::New<PlayerData>();
        return s_Instance;
    }

    System::String* PlayerData::GetPlayerName()
    {
        return ReadString(kPlayerName, kPlayerNameDefault);
    }
    void PlayerData::SetPlayerName(System::String* value)
    {
        WriteString(kPlayerName, value);
    }
    int32_t PlayerData::GetPlayerLevel()
    {
        return ReadInt(kPlayerLevel, 1);
    }
    void PlayerData::SetPlayerLevel(int32_t value)
    {
        WriteInt(kPlayerLevel, value);
    }
    System::String* PlayerData::GetPlayerTag()
    {
        return ReadString(kPlayerTag, "");
    }
    void PlayerData::SetPlayerTag(System::String* value)
    {
        WriteString(kPlayerTag, value);
    }
    // Uses the caller's key as it stands, with no prefix, and gives 1 instead of 0 for a key that
    // has no value.
    int32_t PlayerData::GetValueOr1(System::String* key)
    {
        return PlayerPrefs::GetInt(key, 1);
    }
    void PlayerData::SetValue(System::String* key, int32_t value)
    {
        PlayerPrefs::SetInt(key, value);
    }
    int32_t PlayerData::GetStatA()
    {
        return ReadInt(kStatA, 0);
    }
    void PlayerData::SetStatA(int32_t value)
    {
        WriteInt(kStatA, value);
    }
    int32_t PlayerData::GetStatB()
    {
        return ReadInt(kStatB, 0);
    }
    void PlayerData::SetStatB(int32_t value)
    {
        WriteInt(kStatB, value);
    }
    int32_t PlayerData::GetStatC()
    {
        return ReadInt(kStatC, 0);
    }
    void PlayerData::SetStatC(int32_t value)
    {
        WriteInt(kStatC, value);
    }
    int32_t PlayerData::GetItemValue(System::String* name)
    {
        // The prefix keeps these values apart from those of GetNamedValue, so the same name can
        // have one value in each group.
        return PlayerPrefs::GetInt(Prefixed(kItemValuePrefix, name), 0);
    }
    void PlayerData::SetItemValue(System::String* name, int32_t value)
    {
        PlayerPrefs::SetInt(Prefixed(kItemValuePrefix, name), value);
    }
    int32_t PlayerData::GetCredit()
    {
        // The limit is applied on reading as well as on writing, because SetInt can store a value
        // under any key without passing through SetCredit.
        return NotNegative(ReadInt(kCredit, 0));
    }
    void PlayerData::SetCredit(int32_t value)
    {
        WriteInt(kCredit, NotNegative(value));
    }
    // Takes the amount off the balance, stopping at 0, and then announces the spending. With a
    // balance of 50 and an amount of 80, the difference of -30 is stored as 0 and the event
    // carries 50. A negative amount raises the balance, up to INT32_MAX.
    void PlayerData::SpendCredit(int32_t amount)
    {
        const int32_t before = GetCredit();
        // In 64 bits, so a huge amount clamps to 0 instead of wrapping into a large balance.
        const int64_t after = int64_t(before) - int64_t(amount);
        SetCredit(int32_t(std::clamp<int64_t>(after, 0, INT32_MAX)));
        // The argument is the balance before the spending, not the amount or the new balance. As
        // the new one is already stored, a handler can read it with GetCredit. It also stays
        // stored if a handler of the wrong type makes Broadcast raise.
        Messenger::Broadcast<int32_t>(Str(GameLiterals::Events::kCreditSpent), before);
    }
    int32_t PlayerData::GetStatD()
    {
        return ReadInt(kStatD, 0);
    }
    void PlayerData::SetStatD(int32_t value)
    {
        WriteInt(kStatD, value);
    }
    int32_t PlayerData::GetStatE()
    {
        return ReadInt(kStatE, 0);
    }
    void PlayerData::SetStatE(int32_t value)
    {
        WriteInt(kStatE, value);
    }
    System::String* PlayerData::GetLastSeen()
    {
        return ReadString(kLastSeen, "");
    }
    void PlayerData::SetLastSeen(System::String* value)
    {
        WriteString(kLastSeen, value);
    }
    int32_t PlayerData::GetStatF()
    {
        return ReadInt(kStatF, 0);
    }
    void PlayerData::SetStatF(int32_t value)
    {
        WriteInt(kStatF, value);
    }
    float PlayerData::GetFloatSetting()
    {
        const float value = PlayerPrefs::GetFloat(Str(kFloatSetting), 0.5f);
        // The setter stores whatever it is given, so NaN and infinity are caught here and read as
        // the default.
        return std::isfinite(value) ? value : 0.5f;
    }
    void PlayerData::SetFloatSetting(float value)
    {
        PlayerPrefs::SetFloat(Str(kFloatSetting), value);
    }
    int32_t PlayerData::GetStatG()
    {
        // The default is 1 here, not 0 as for most of the number rows; StatN does the same.
        return ReadInt(kStatG, 1);
    }
    void PlayerData::SetStatG(int32_t value)
    {
        WriteInt(kStatG, value);
    }
    int32_t PlayerData::GetStatH()
    {
        return ReadInt(kStatH, 0);
    }
    void PlayerData::SetStatH(int32_t value)
    {
        WriteInt(kStatH, value);
    }
    bool PlayerData::GetMusicOn()
    {
        return ReadBool(kMusicOn, true);
    }
    void PlayerData::SetMusicOn(bool value)
    {
        WriteBool(kMusicOn, value);
    }
    bool PlayerData::GetEffectsOn()
    {
        return ReadBool(kEffectsOn, true);
    }
    void PlayerData::SetEffectsOn(bool value)
    {
        WriteBool(kEffectsOn, value);
    }
    bool PlayerData::GetFlagA()
    {
        return ReadBool(kFlagA, false);
    }
    void PlayerData::SetFlagA(bool value)
    {
        WriteBool(kFlagA, value);
    }
    bool PlayerData::GetFlagB()
    {
        return ReadBool(kFlagB, true);
    }
    void PlayerData::SetFlagB(bool value)
    {
        WriteBool(kFlagB, value);
    }
    int32_t PlayerData::GetStatI()
    {
        return ReadInt(kStatI, 0);
    }
    void PlayerData::SetStatI(int32_t value)
    {
        WriteInt(kStatI, value);
    }
    int32_t PlayerData::GetAdsOff()
    {
        return ReadInt(kAdsOff, 0);
    }
    void PlayerData::SetAdsOff(int32_t value)
    {
        WriteInt(kAdsOff, value);
    }
    int32_t PlayerData::GetStatJ()
    {
        return ReadInt(kStatJ, 0);
    }
    void PlayerData::SetStatJ(int32_t value)
    {
        WriteInt(kStatJ, value);
    }
    int32_t PlayerData::GetStatK()
    {
        return ReadInt(kStatK, 0);
    }
    void PlayerData::SetStatK(int32_t value)
    {
        WriteInt(kStatK, value);
    }
    int32_t PlayerData::GetNamedValue(System::String* name)
    {
        return PlayerPrefs::GetInt(Prefixed(kNamedValuePrefix, name), 0);
    }
    void PlayerData::SetNamedValue(System::String* name, int32_t value)
    {
        PlayerPrefs::SetInt(Prefixed(kNamedValuePrefix, name), value);
    }
    int32_t PlayerData::GetStatL()
    {
        return ReadInt(kStatL, 0);
    }
    void PlayerData::SetStatL(int32_t value)
    {
        WriteInt(kStatL, value);
    }
    int32_t PlayerData::GetStatM()
    {
        // The default of -1 lets a caller tell a row that was never written from one that holds 0.
        return ReadInt(kStatM, -1);
    }
    void PlayerData::SetStatM(int32_t value)
    {
        WriteInt(kStatM, value);
    }
    int32_t PlayerData::GetStatN()
    {
        return ReadInt(kStatN, 1);
    }
    void PlayerData::SetStatN(int32_t value)
    {
        WriteInt(kStatN, value);
    }
    System::String* PlayerData::GetProfileText()
    {
        return ReadString(kProfileText, kProfileTextDefault);
    }
    void PlayerData::SetProfileText(System::String* value)
    {
        WriteString(kProfileText, value);
    }
    int32_t PlayerData::GetLivesA()
    {
        // The default of 1 applies only when nothing is stored. A stored 0 stays 0, and a stored
        // -3 reads as 0.
        return NotNegative(ReadInt(kLivesA, 1));
    }
    void PlayerData::SetLivesA(int32_t value)
    {
        WriteInt(kLivesA, NotNegative(value));
    }
    int32_t PlayerData::GetLivesB()
    {
        return NotNegative(ReadInt(kLivesB, 1));
    }
    void PlayerData::SetLivesB(int32_t value)
    {
        WriteInt(kLivesB, NotNegative(value));
    }

    // From here on the methods pass the caller's key and value straight through. A key that
    // matches one of the rows above reaches that same row without its limits or defaults.
    void PlayerData::SetInt(System::String* key, int32_t value)
    {
        PlayerPrefs::SetInt(key, value);
    }
    void PlayerData::SetFloat(System::String* key, float value)
    {
        PlayerPrefs::SetFloat(key, value);
    }
    void PlayerData::SetString(System::String* key, System::String* value)
    {
        PlayerPrefs::SetString(key, value);
    }
    int32_t PlayerData::GetInt(System::String* key, int32_t defaultValue)
    {
        return PlayerPrefs::GetInt(key, defaultValue);
    }
    float PlayerData::GetFloat(System::String* key, float defaultValue)
    {
        return PlayerPrefs::GetFloat(key, defaultValue);
    }
    System::String* PlayerData::GetString(System::String* key, System::String* defaultValue)
    {
        return PlayerPrefs::GetString(key, defaultValue);
    }
    void PlayerData::DeleteKey(System::String* key)
    {
        PlayerPrefs::DeleteKey(key);
    }

    void CoinWallet::Load()
    {
        // A balance below 0 only comes from an edited or damaged store.
        Coins = NotNegative(ReadInt(kCoins, 0));
        // Save refuses to write until this is set, so it belongs after the balance has been read.
        Loaded = true;
    }

    void CoinWallet::Save()
    {
        // Without this check, a wallet that was never loaded would overwrite the stored balance
        // with whatever its field holds.
        if (!Loaded)
        {
            LudexEngine::Debug::LogWarning(Str(kUnloadedCoinsLog));
            return;
        }
        WriteInt(kCoins, Coins);
        // Has to follow the write, so that the new balance is part of what PlayerPrefs saves. The
        // other setters in this code only set their value and don't ask for a save.
        PlayerPrefs::Save();
    }

    void GameData::_cctor()
    {
        // Every event starts with a handler that stands for none, so Count can invoke the delegate
        // without a null check even when nobody has subscribed.
        GiftsChanged = ostrel::NewDelegate<IntCallback, &GameData::NoHandler>();
        CounterAChanged = ostrel::NewDelegate<IntCallback, &GameData::NoHandler>();
        CounterBChanged = ostrel::NewDelegate<IntCallback, &GameData::NoHandler>();
        CounterCChanged = ostrel::NewDelegate<IntCallback, &GameData::NoHandler>();
        CounterDChanged = ostrel::NewDelegate<IntCallback, &GameData::NoHandler>();
        SpareEventA = ostrel::NewDelegate<IntCallback, &GameData::NoHandler>();
        SpareEventB = ostrel::NewDelegate<IntCallback, &GameData::NoHandler>();
    }

    void GameData::_ctor()
    {
        // Load uses this as the number of gifts when none is stored yet.
        giftsDefault = GameLiterals::kGiftsDefault;
    }

    void GameData::Awake()
    {
        // A live instance only: once its object is destroyed, the next one takes over.
        if (Instance && Instance.Get() != this)
        {
            // A second instance removes its own game object and returns before touching Instance,
            // so the first one and its counts stay in use.
            DestroyImmediate(get_gameObject());
            return;
        }
        Instance = this;
        // The counts live in this object's fields, so it has to outlast the scene that created it.
        DontDestroyOnLoad(get_gameObject());
    }

    void GameData::Load()
    {
        Gifts = ReadInt(kGifts, giftsDefault);
        // The current field serves as the default, so a counter without a stored value keeps what
        // it has. Gifts differ: they fall back to giftsDefault. Loading calls none of the change
        // events.
        CounterA = ReadInt(kChallengesDone, CounterA);
        CounterB = ReadInt(kItemsBought, CounterB);
        CounterC = ReadInt(kSkinsBought, CounterC);
        CounterD = ReadInt(kBonusesTaken, CounterD);
    }

    namespace
    {
        // Shared path of all the counter changes: add, store, then notify with the new total. With
        // 5 in the field and n of 2, 7 is stored and handlers receive 7.
        void Count(int32_t& field, int32_t n, const char* key, Ref<IntCallback>& changed)
        {
            // The static constructor fills the event delegates, so it must have run before Invoke.
            // The delegate comes in by reference for the same reason: a copy taken at the call
            // could still be the empty one.
            ostrel::ClassInit<GameData>();
            field = WrapAdd(field, n);
            WriteInt(key, field);
            // Comes last, so a handler that reads the field or the store finds the new total in
            // both.
            changed->Invoke(field);
        }
    }

    void GameData::AddGifts(int32_t n)
    {
        Count(Gifts, n, kGifts, GiftsChanged);
    }
    void GameData::RemoveGifts(int32_t n)
    {
        // Removal is an addition of the negated count: taking 3 from 10 adds -3 and reports 7.
        // Handlers of GiftsChanged therefore get the total for both directions and no sign of
        // which one it was.
        Count(Gifts, WrapSub(0, n), kGifts, GiftsChanged);
    }
    void GameData::AddCounterA(int32_t n)
    {
        Count(CounterA, n, kChallengesDone, CounterAChanged);
    }
    void GameData::AddCounterB(int32_t n)
    {
        Count(CounterB, n, kItemsBought, CounterBChanged);
    }
    void GameData::AddCounterC(int32_t n)
    {
        Count(CounterC, n, kSkinsBought, CounterCChanged);
    }
    void GameData::AddCounterD(int32_t n)
    {
        Count(CounterD, n, kBonusesTaken, CounterDChanged);
    }
}

// clang-format off
OSTREL_NAMESPACE(Game, "Game.dll")

OSTREL_CLASS(Game::Callback, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(Game::BoolCallback, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(Game::IntCallback, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(Game::FloatCallback, System::MulticastDelegate, Sealed) {}
// MessengerRegistry raises this one when a key's present handler and the offered one differ in
// type.
OSTREL_CLASS(Game::ListenerException, System::Exception) { OSTREL_CTOR() }
// Messenger raises this one during a broadcast, on reaching a handler whose type doesn't fit the
// argument.
OSTREL_CLASS(Game::BroadcastException, System::Exception) { OSTREL_CTOR() }
OSTREL_CLASS(Game::StoreIOException, System::Exception) { OSTREL_CTOR() }
OSTREL_CLASS(Game::CryptographicException, System::Exception) { OSTREL_CTOR() }
OSTREL_CLASS(Game::KeyNotFoundException, System::Exception) { OSTREL_CTOR() }

// The lists below repeat the member names of the struct, so a rename has to be made in both
// places.
OSTREL_CLASS(Game::PlayerData, System::Object)
{
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_METHODS(get_Instance, GetPlayerName, SetPlayerName, GetPlayerLevel, SetPlayerLevel, GetPlayerTag, SetPlayerTag, GetValueOr1, SetValue, GetStatA, SetStatA, GetStatB)
    OSTREL_METHODS(SetStatB, GetStatC, SetStatC, GetItemValue, SetItemValue, GetCredit, SetCredit, SpendCredit, GetStatD, SetStatD, GetStatE, SetStatE)
    OSTREL_METHODS(GetLastSeen, SetLastSeen, GetStatF, SetStatF, GetFloatSetting, SetFloatSetting, GetStatG, SetStatG, GetStatH, SetStatH, GetMusicOn, SetMusicOn)
    OSTREL_METHODS(GetEffectsOn, SetEffectsOn, GetFlagA, SetFlagA, GetFlagB, SetFlagB, GetStatI, SetStatI, GetAdsOff, SetAdsOff, IsAdsOff, GetStatJ)
    OSTREL_METHODS(SetStatJ, GetStatK, SetStatK, GetNamedValue, SetNamedValue, GetStatL, SetStatL, GetStatM, SetStatM, GetStatN, SetStatN, GetProfileText)
    OSTREL_METHODS(SetProfileText, GetLivesA, SetLivesA, GetLivesB, SetLivesB, SetInt, SetFloat, SetString, GetInt, GetFloat, GetString, DeleteKey)
}

OSTREL_CLASS(Game::CoinWallet, System::Object, Sealed)
{
    OSTREL_FIELDS(Coins, Loaded)
    OSTREL_METHODS(Load, Save, CanAfford)
}

OSTREL_CLASS(Game::GameData, LudexEngine::MonoBehaviour)
{
    // The instance fields come first, then the static Instance and the event delegates that _cctor
    // fills.
    OSTREL_FIELDS(giftsDefault)
    OSTREL_FIELDS(Gifts, CounterA, CounterB, CounterC, CounterD)
    OSTREL_FIELDS(Instance, GiftsChanged, CounterAChanged, CounterBChanged, CounterCChanged, CounterDChanged,
        SpareEventA, SpareEventB)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, Start, Refresh, Load, AddGifts, RemoveGifts, AddCounterA, AddCounterB, AddCounterC,
        AddCounterD, get_Gifts, set_Gifts, get_CounterA, set_CounterA, get_CounterB, set_CounterB, get_CounterC,
        set_CounterC, get_CounterD, set_CounterD)
    OSTREL_METHOD(NoHandler, Private)
}
