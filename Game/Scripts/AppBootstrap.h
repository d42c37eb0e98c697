// The first object of the loading scene (AppBootstrap, kept across scenes), the game's constants
// (GameConfig) and scene loading by fixed names (SceneLoader).
#pragma once

#include "Game/Scripts/GameCommon.h"

namespace Game
{
    // The game's own languages.
    enum class GameLanguage : int32_t
    {
        // Numbering starts at 1 to match languageIndex and the results of LanguageIndexOf, which
        // leaves 0 free of any language. Renumbering a member would break that match.
        English = 1,
        ChineseSimplified = 2,
        ChineseTraditional = 3,
        Japanese = 4,
        Korean = 5,
    };

    struct AppBootstrap : LudexEngine::MonoBehaviour
    {
        int32_t occasionCounter;
        bool logEnabled;
        float referenceWidth;
        float referenceHeight;
        int32_t copiedValue;
        bool oneTimeInterstitial;
        // A GameLanguage value kept as a plain integer.
        int32_t languageIndex;
        bool resumedOnce;
        int32_t promotionCounter;

        // Set in Awake, and it stays usable after scene changes because the object is marked not
        // to be destroyed on load.
        static inline Ref<AppBootstrap> Instance;

        void _ctor();
        void Awake();
        void Start();
        void ApplyLanguage();

        // The engine's name of a system language value ("English"), or "Unknown".
        static System::String* SystemLanguageName(int32_t language);
        // 1 to 5 for a system language's name.
        static int32_t LanguageIndexOf(System::String* systemLanguageName);
    };

    // Static values only, filled together by _cctor. Code that may run early should trigger the
    // class initialisation first, as AppBootstrap::Start does.
    struct GameConfig : System::Object
    {
        static inline float ReferenceAspect;
        static inline int32_t FirstNumber;
        static inline int32_t TargetFrameRate;
        static inline Ref<System::String> FirstText;
        static inline Ref<System::String> SecondText;
        // Built from the prefix and FirstText, by the same expression as FifthText.
        static inline Ref<System::String> ThirdText;
        static inline Ref<System::String> FourthText;
        static inline Ref<System::String> FifthText;
        static inline int32_t FirstPairA;
        static inline int32_t FirstPairB;
        static inline int32_t SecondPairA;
        static inline int32_t SecondPairB;
        static inline int32_t ThirdNumber;
        static inline float ReferenceHeight;

        static void _cctor();
    };

    // The static methods work without an instance; only LoadAsync and the fields need one.
    struct SceneLoader : System::Object
    {
        Ref<System::String> label;
        Ref<System::String> firstScene;
        Ref<System::String> secondScene;
        // Null until LoadAsync has started a load, and replaced by each later one.
        Ref<LudexEngine::AsyncOperation> operation;

        static inline Ref<SceneLoader> s_Instance;

        void _ctor();
        static SceneLoader* get_Instance();

        static void LoadFirstScene();
        static void LoadSecondScene();
        static void ReloadActive();
        static void LoadSecondSceneFrom(System::Object* control);
        static void Quit();
        ostrel::Coroutine LoadAsync();
    };
}
