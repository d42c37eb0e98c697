/*
 * Sets up the game when its first scene starts, holds the shared constants and loads scenes by
 * name. AppBootstrap applies the log switch and marks its object to outlive scene loads in Awake,
 * then Start initialises GameConfig, sets the frame rate and turns the system language into an
 * index from 1 to 5. Only after that index is stored does it start the loading screen, if there is
 * one. SceneLoader stands apart from this path: its static methods load scenes from fixed literals
 * and need no instance.
 */
#include "Game/Scripts/AppBootstrap.h"

#include "Game/Scripts/HomeAndMenus.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"

namespace Game
{
    using Text::Str;

    namespace
    {
        // The engine's SystemLanguage member names by value.
        constexpr const char* kSystemLanguageNames[] = {"Afrikaans", "Arabic", "Basque", "Belarusian", "Bulgarian",
            "Catalan", "Chinese", "Czech", "Danish", "Dutch", "English", "Estonian", "Faroese", "Finnish", "French",
            "German", "Greek", "Hebrew", "Hungarian", "Icelandic", "Indonesian", "Italian", "Japanese", "Korean",
            "Latvian", "Lithuanian", "Norwegian", "Polish", "Portuguese", "Romanian", "Russian", "SerboCroatian",
            "Slovak", "Slovenian", "Spanish", "Swedish", "Thai", "Turkish", "Ukrainian", "Vietnamese",
            "ChineseSimplified", "ChineseTraditional", "Unknown"};
        // Derived from the table, so a name added there widens the range check too. With 43 names
        // the last valid value is 42, "Unknown".
        constexpr int32_t kSystemLanguageCount = int32_t(
            sizeof(kSystemLanguageNames) / sizeof(kSystemLanguageNames[0]));
    }

    void AppBootstrap::_ctor()
    {
        logEnabled = true;
        languageIndex = 1;
    }

    void AppBootstrap::Awake()
    {
        // The index is 1 from here until ApplyLanguage runs in Start, so code that reads it during
        // other objects' Awake gets the fallback language.
        languageIndex = 1;
        Instance = this;
        LudexEngine::Debug::get_logger()->set_logEnabled(logEnabled);
        DontDestroyOnLoad(get_gameObject());
    }

    void AppBootstrap::Start()
    {
        // GameConfig's statics are zero or null until its _cctor has run, so this must come before
        // TargetFrameRate is read.
        ostrel::ClassInit<GameConfig>();
        LudexEngine::Application::set_targetFrameRate(GameConfig::TargetFrameRate);
        ApplyLanguage();
    }

    // Values outside the table fall back instead of reading past it: 10 gives "English", while -1
    // and 43 both give "Unknown".
    System::String* AppBootstrap::SystemLanguageName(int32_t language)
    {
        if (language < 0 || language >= kSystemLanguageCount)
            return Str("Unknown");
        return Str(kSystemLanguageNames[language]);
    }

    // Index 2 accepts two names, 3 to 5 accept one each. A name equal to kLanguageNames[4] fails
    // the first test, fails at member 3 and returns 4. Entry 1 is not tested because 1 is also the
    // answer for every unmatched name.
    int32_t AppBootstrap::LanguageIndexOf(System::String* name)
    {
        using GameLiterals::kLanguageNames;
        if (Text::Equals(name, GameLiterals::kLanguageFirstTest) || Text::Equals(name, kLanguageNames[2]))
            return 2;
        for (int32_t member = 3; member <= 5; ++member)
            if (Text::Equals(name, kLanguageNames[member]))
                return member;
        return 1;
    }

    void AppBootstrap::ApplyLanguage()
    {
        const int32_t language = int32_t(LudexEngine::Application::get_systemLanguage());
        // Stored before StartLoading, so whatever the loading screen triggers already sees the
        // detected language.
        languageIndex = LanguageIndexOf(SystemLanguageName(language));
        if (LoadingScreen::Instance)
            LoadingScreen::Instance->StartLoading();
    }

    void GameConfig::_cctor()
    {
        using namespace GameLiterals::Config;
        ReferenceAspect = kReferenceAspect;
        FirstNumber = kFirstNumber;
        TargetFrameRate = GameLiterals::kTargetFrameRate;
        FirstText = Str(kFirstText);
        SecondText = Str(kSecondText);
        // FirstText must be assigned before this line and the FifthText line, since both append it
        // to the prefix.
        ThirdText = Text::Concat(Str(kTextPrefix), FirstText);
        FourthText = Str(kFourthText);
        FifthText = Text::Concat(Str(kTextPrefix), FirstText);
        FirstPairA = kFirstPair[0];
        FirstPairB = kFirstPair[1];
        SecondPairA = kSecondPair[0];
        SecondPairB = kSecondPair[1];
        ThirdNumber = kThirdNumber;
        ReferenceHeight = kReferenceHeight;
    }

    // The fields are copies for readers of the instance. The static load methods take the literals
    // directly, so changing a field does not change which scene is loaded.
    void SceneLoader::_ctor()
    {
        label = Str(GameLiterals::Scenes::kLoaderLabel);
        firstScene = Str(GameLiterals::Scenes::kLoaderFirst);
        secondScene = Str(GameLiterals::Scenes::kLoaderSecond);
    }

    SceneLoader* SceneLoader::get_Instance()
    {
        // Created on first use and then kept by the static reference for later calls.
        if (s_Instance.Get() == nullptr)
            s_Instance = ostrel::New<SceneLoader>();
        return s_Instance;
    }

    void SceneLoader::LoadFirstScene()
    {
        LudexEngine::SceneManagement::SceneManager::LoadScene(Str(GameLiterals::Scenes::kLoaderFirst));
    }

    void SceneLoader::LoadSecondScene()
    {
        LudexEngine::SceneManagement::SceneManager::LoadScene(Str(GameLiterals::Scenes::kLoaderSecond));
    }

    void SceneLoader::ReloadActive()
    {
        using LudexEngine::SceneManagement::SceneManager;
        SceneManager::LoadScene(SceneManager::GetActiveScene().get_name());
    }

    // The argument is ignored, so the method fits callers that pass a sender, and null will do.
    void SceneLoader::LoadSecondSceneFrom(System::Object*)
    {
        LoadSecondScene();
    }

    void SceneLoader::Quit()
    {
        LudexEngine::Application::Quit();
    }

    ostrel::Coroutine SceneLoader::LoadAsync()
    {
        operation = LudexEngine::SceneManagement::SceneManager::LoadSceneAsync(Str(GameLiterals::Scenes::kLoaderAsync));
        operation->set_allowSceneActivation(false);
        co_yield operation;
        operation->set_allowSceneActivation(true);
    }
}

// clang-format off
OSTREL_ENUM(Game::GameLanguage)
{
    OSTREL_ENUM_VALUES(English, ChineseSimplified, ChineseTraditional, Japanese, Korean)
}

OSTREL_CLASS(Game::AppBootstrap, LudexEngine::MonoBehaviour)
{
    // The macro takes the members' own names, so renaming a field in the header means renaming it
    // here as well.
    OSTREL_FIELDS(occasionCounter, logEnabled, referenceWidth, referenceHeight, copiedValue, oneTimeInterstitial,
        languageIndex, resumedOnce, promotionCounter, Instance)
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, Start, ApplyLanguage, SystemLanguageName, LanguageIndexOf)
}

OSTREL_CLASS(Game::GameConfig, System::Object, Sealed)
{
    OSTREL_FIELDS(ReferenceAspect, FirstNumber, TargetFrameRate, FirstText, SecondText, ThirdText, FourthText,
        FifthText, FirstPairA, FirstPairB, SecondPairA, SecondPairB, ThirdNumber, ReferenceHeight)
    OSTREL_CCTOR(_cctor)
}

OSTREL_CLASS(Game::SceneLoader, System::Object)
{
    OSTREL_FIELDS(label, firstScene, secondScene, operation)
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Instance, LoadFirstScene, LoadSecondScene, ReloadActive, LoadSecondSceneFrom, Quit, LoadAsync)
}
