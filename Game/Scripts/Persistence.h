// The game's lasting state in the preferences store: PlayerData (typed settings), CoinWallet (the
// coin balance) and GameData (the gift counter and four progress counters, kept across scenes).
// Values a damaged or edited store holds load as the defaults or clamps: a value of another type
// or a float that is not finite reads as absent, a negative balance as 0.
#pragma once

#include "Game/Scripts/GameCommon.h"

namespace Game
{
    struct PlayerData : System::Object
    {
        static inline Ref<PlayerData> s_Instance;

        static PlayerData* get_Instance();

        // 1-3
        System::String* GetPlayerName();
        void SetPlayerName(System::String* value);
        int32_t GetPlayerLevel();
        void SetPlayerLevel(int32_t value);
        System::String* GetPlayerTag();
        void SetPlayerTag(System::String* value);
        // 4: any key, 1 when absent.
        int32_t GetValueOr1(System::String* key);
        void SetValue(System::String* key, int32_t value);
        // 5-7
        int32_t GetStatA();
        void SetStatA(int32_t value);
        int32_t GetStatB();
        void SetStatB(int32_t value);
        int32_t GetStatC();
        void SetStatC(int32_t value);
        // 8
        int32_t GetItemValue(System::String* name);
        void SetItemValue(System::String* name, int32_t value);
        // 9: never below 0.
        int32_t GetCredit();
        void SetCredit(int32_t value);
        void SpendCredit(int32_t amount);
        // 10-13
        int32_t GetStatD();
        void SetStatD(int32_t value);
        int32_t GetStatE();
        void SetStatE(int32_t value);
        System::String* GetLastSeen();
        void SetLastSeen(System::String* value);
        int32_t GetStatF();
        void SetStatF(int32_t value);
        // 14: 0.5 when absent or not a finite number.
        float GetFloatSetting();
        void SetFloatSetting(float value);
        // 15, 16
        int32_t GetStatG();
        void SetStatG(int32_t value);
        int32_t GetStatH();
        void SetStatH(int32_t value);
        // 17-20: stored as 1 and 0, true exactly when 1.
        bool GetMusicOn();
        void SetMusicOn(bool value);
        bool GetEffectsOn();
        void SetEffectsOn(bool value);
        bool GetFlagA();
        void SetFlagA(bool value);
        bool GetFlagB();
        void SetFlagB(bool value);
        // 21-24
        int32_t GetStatI();
        void SetStatI(int32_t value);
        int32_t GetAdsOff();
        void SetAdsOff(int32_t value);
        bool IsAdsOff() { return GetAdsOff() == 1; }
        int32_t GetStatJ();
        void SetStatJ(int32_t value);
        int32_t GetStatK();
        void SetStatK(int32_t value);
        // 25
        int32_t GetNamedValue(System::String* name);
        void SetNamedValue(System::String* name, int32_t value);
        // 26-29
        int32_t GetStatL();
        void SetStatL(int32_t value);
        int32_t GetStatM();
        void SetStatM(int32_t value);
        int32_t GetStatN();
        void SetStatN(int32_t value);
        System::String* GetProfileText();
        void SetProfileText(System::String* value);
        // 30, 31: never below 0.
        int32_t GetLivesA();
        void SetLivesA(int32_t value);
        int32_t GetLivesB();
        void SetLivesB(int32_t value);

        // Generic operations on any key; none of them saves the store.
        void SetInt(System::String* key, int32_t value);
        void SetFloat(System::String* key, float value);
        void SetString(System::String* key, System::String* value);
        int32_t GetInt(System::String* key, int32_t defaultValue);
        float GetFloat(System::String* key, float defaultValue);
        System::String* GetString(System::String* key, System::String* defaultValue);
        void DeleteKey(System::String* key);
    };

    struct CoinWallet : System::Object
    {
        static inline int32_t Coins;
        // Coins stands for the stored balance: set by Load and by the first-launch grant. Until then
        // Save leaves the stored balance alone.
        static inline bool Loaded;

        static void Load();
        static void Save();
        static bool CanAfford(int32_t price) { return Coins >= price; }
    };

    struct GameData : LudexEngine::MonoBehaviour
    {
        int32_t giftsDefault;
        int32_t Gifts;
        int32_t CounterA;  // challenges completed
        int32_t CounterB;  // shop items bought
        int32_t CounterC;  // skins bought
        int32_t CounterD;  // reward bonuses granted

        static inline Ref<GameData> Instance;
        static inline Ref<IntCallback> GiftsChanged;
        static inline Ref<IntCallback> CounterAChanged;
        static inline Ref<IntCallback> CounterBChanged;
        static inline Ref<IntCallback> CounterCChanged;
        static inline Ref<IntCallback> CounterDChanged;
        static inline Ref<IntCallback> SpareEventA;  // never raised
        static inline Ref<IntCallback> SpareEventB;  // never raised

        static void _cctor();
        void _ctor();

        void Awake();
        void Start() { Load(); }
        void Refresh() { Load(); }
        void Load();

        void AddGifts(int32_t n);
        void RemoveGifts(int32_t n);
        void AddCounterA(int32_t n);
        void AddCounterB(int32_t n);
        void AddCounterC(int32_t n);
        void AddCounterD(int32_t n);

        int32_t get_Gifts() { return Gifts; }
        void set_Gifts(int32_t value) { Gifts = value; }
        int32_t get_CounterA() { return CounterA; }
        void set_CounterA(int32_t value) { CounterA = value; }
        int32_t get_CounterB() { return CounterB; }
        void set_CounterB(int32_t value) { CounterB = value; }
        int32_t get_CounterC() { return CounterC; }
        void set_CounterC(int32_t value) { CounterC = value; }
        int32_t get_CounterD() { return CounterD; }
        void set_CounterD(int32_t value) { CounterD = value; }

        static void NoHandler(int32_t) {}
    };
}
