/*
 * Implements a set of small, mostly independent behaviours: a loading screen, a frame rate
 * display, a resource catalog, a persistent object that holds the current date, and a renderer
 * with a pause-time timer. The loading screen falls back to a promotion when no banner is loaded,
 * and its coroutine holds the new scene back until both the load and a minimum display time are
 * done. The catalog is created on first use and sorts names with a comparison that does not depend
 * on the system locale. The persistent object has to refresh its dates before their number is
 * asked for. Class tables at the end list the members by name.
 */
#include "Game/Scripts/SmallBehaviours.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/GameClock.h"
#include "Game/Scripts/Promotion.h"
#include "Game/Scripts/Shop.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"
#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"
#include "Managed/LudexEngine.SharedInternalsModule/StringFormatter.h"

namespace Game
{
    using Text::Str;

    // dotCount starts at 1 because Dots draws the current count before advancing it, so the first
    // text already has one dot.
    void LoadingOverlay::_ctor()
    {
        dotCount = 1;
        minimumTime = GameLiterals::kOverlayMinimumSeconds;
    }

    // The promotion stands in for a banner that is not loaded yet. The object is activated before
    // PickPromotion runs, because that method may switch it off again when the feed is empty. The
    // banner is requested in both cases.
    void LoadingOverlay::Start()
    {
        const bool showPromotion = !AdsManager::IsBannerLoaded();
        promotionObject->SetActive(showPromotion);
        if (showPromotion)
            PickPromotion();
        AdsManager::ShowBanner();
    }

    void LoadingOverlay::PickPromotion()
    {
        const int32_t count = PromoFeed::ItemCount();
        if (count <= 0)
        {
            promotionObject->SetActive(false);
            return;
        }
        // The integer Range leaves out its upper bound, so 3 items give 0, 1 or 2. The later test
        // falls back to the first item, which exists because an empty feed has already returned.
        int32_t index = LudexEngine::Random::Range(0, count);
        char text[96];
        std::snprintf(text, sizeof(text), GameLiterals::kPromotionPickLog, index, count);
        LudexEngine::Debug::Log(Str(text));
        if (index >= count)
            index = 0;
        promotionItem = PromoFeed::ItemAt(index);
        promotionImage->SetTexture(Ref<PromoItem>(promotionItem)->image);
    }

    void LoadingOverlay::HideBanner()
    {
        // Does nothing when there is no live ads manager.
        if (AdsManager::Instance)
            AdsManager::Instance->HideBanner();
    }

    void LoadingOverlay::Begin(System::String* sceneName)
    {
        // A coroutine can only be started on an active object, so the activation has to come
        // first.
        get_gameObject()->SetActive(true);
        StartCoroutine(LoadRoutine(sceneName));
    }

    // Builds the text from dotCount copies of the dot and then advances the count, so successive
    // calls show 1, 2, 3 and again 1. The label is optional; dotsText is updated either way.
    void LoadingOverlay::Dots()
    {
        System::String* text = Str("");
        for (int32_t i = 0; i < dotCount; ++i)
            text = Text::Concat(text, Str(GameLiterals::kLoadingDot));
        dotsText = text;
        if (dotsLabel)
            dotsLabel->SetText(text);
        dotCount = dotCount >= 3 ? 1 : dotCount + 1;
    }

    void LoadingOverlay::Show()
    {
        get_gameObject()->SetActive(true);
    }

    void LoadingOverlay::StopAnimator()
    {
        animator->set_enabled(false);
    }

    // Loads the scene in the background while animating the dots. The half-second waits set the
    // pace of the dots and also how often the end condition is checked. sceneName is read only
    // before the first yield; later steps use fields.
    ostrel::Coroutine LoadingOverlay::LoadRoutine(System::String* sceneName)
    {
        using LudexEngine::Time;
        startTime = Time::get_time();
        Dots();
        loadOperation = LudexEngine::SceneManagement::SceneManager::LoadSceneAsync(sceneName);
        // With activation held back, progress stops at 0.9 instead of reaching 1, which is why the
        // loop tests for 0.9. Waiting for 1 here would never end.
        loadOperation->set_allowSceneActivation(false);
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(0.5f);
        // Both conditions must hold. With a minimumTime of 2, a scene ready after 0.7 seconds
        // still waits until the first check at or after 2 seconds.
        while (!(loadOperation->get_progress() >= 0.9f && Time::get_time() - startTime >= minimumTime))
        {
            Dots();
            co_yield ostrel::New<LudexEngine::WaitForSeconds>(0.5f);
        }
        co_yield ostrel::New<LudexEngine::WaitForEndOfFrame>();
        Dots();
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(0.1f);
        // Only now may the loaded scene take over; without this call the overlay would stay up.
        loadOperation->set_allowSceneActivation(true);
    }

    void FpsCounter::Start()
    {
        LudexEngine::Application::set_targetFrameRate(GameLiterals::kTargetFrameRate);
        // Real time is used so that the measurement does not change with the game's time scale.
        lastTime = LudexEngine::Time::get_realtimeSinceStartup();
        frameCount = 0;
    }

    void FpsCounter::Update()
    {
        if (!shown)
            return;
        ++frameCount;
        const float now = LudexEngine::Time::get_realtimeSinceStartup();
        // Divides by the time that really passed, not by interval, since a frame rarely ends
        // exactly on it: 31 frames in 0.52 seconds give about 59.6. The count and the start time
        // are reset together so the next window starts empty.
        if (now > lastTime + interval)
        {
            framesPerSecond = float(frameCount) / (now - lastTime);
            frameCount = 0;
            lastTime = now;
        }
    }

    // Draws the last finished measurement, which stays the same between windows. The colour is set
    // before the label because it applies to what is drawn after it.
    void FpsCounter::OnGUI()
    {
        if (!shown)
            return;
        auto* style = ostrel::New<LudexEngine::GUIStyle>();
        style->set_fontSize(20);
        LudexEngine::GUI::set_color(LudexEngine::Color::get_white());
        System::String* value = LudexEngine::StringFormatter::ArgumentText(ostrel::Box(framesPerSecond),
            Text::Str(GameLiterals::kFpsFormat));
        LudexEngine::GUI::Label(LudexEngine::Rect{0.0f, 0.0f, 200.0f, 200.0f},
            Text::Concat(Text::Str(GameLiterals::kFpsLabelPrefix), value), style);
    }

    SpriteCatalog* SpriteCatalog::get_Instance()
    {
        // Created on first request and kept in the static reference, so the cached assets are
        // shared by callers that come through here.
        if (s_Instance.Get() == nullptr)
            s_Instance = ostrel::New<SpriteCatalog>();
        return s_Instance;
    }

    namespace
    {
        // Copies the loaded array into a list in the same order. A folder without assets gives an
        // empty list.
        System::Collections::Generic::List<LudexEngine::Object*>* LoadAllUnder(const char* folder)
        {
            Ref<ostrel::Array<Ref<LudexEngine::Object>>> assets = LudexEngine::Resources::LoadAll(Str(folder),
                ostrel::TypeObjectOf<LudexEngine::Object>());
            auto* list = ostrel::New<System::Collections::Generic::List<LudexEngine::Object*>>();
            for (int64_t i = 0; i < assets->Length(); ++i)
                list->Add((*assets)[i]);
            return list;
        }
    }

    System::Collections::Generic::List<LudexEngine::Object*>* SpriteCatalog::LoadAllAsList()
    {
        return LoadAllUnder(GameLiterals::Resources::kAudioFolder);
    }

    // Sorts the list's backing array in place. Only the first get_Count() entries are sorted,
    // because the array can have spare slots past them that hold no object. Assets with equal
    // names keep their load order.
    System::Collections::Generic::List<LudexEngine::Object*>* SpriteCatalog::LoadAllSortedByName()
    {
        Ref<System::Collections::Generic::List<LudexEngine::Object*>> list = LoadAllUnder(
            GameLiterals::Resources::kFramesFolder);
        LudexEngine::Object** items = list->_items->Data();
        std::stable_sort(items, items + list->get_Count(), [](LudexEngine::Object* a, LudexEngine::Object* b) {
            return CompareNames(Ref<LudexEngine::Object>(a)->get_name(), Ref<LudexEngine::Object>(b)->get_name()) < 0;
        });
        return list;
    }

    namespace
    {
        // Basic Latin in the common collation order: spaces, punctuation, symbols, digits, letters (a case
        // folded to its lowercase letter). Other controls weigh nothing; characters past Basic Latin follow
        // by code.
        constexpr char kCollationOrder[] =
            "\t\n\v\f\r _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$0123456789"
            "abcdefghijklmnopqrstuvwxyz";

        // Returns the position in the table plus one, leaving 0 to mean that the character is
        // ignored. A tab gives 1 and a space 6; 'A' and 'a' give the same weight. Codes from 128
        // up land above the whole table.
        int32_t PrimaryWeight(char16_t c)
        {
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
            if (c >= 128)
                return int32_t(sizeof kCollationOrder) + c;
            // strchr would match the terminating zero of the table, so a zero character is sorted
            // out first.
            const char* at = c == 0 ? nullptr : std::strchr(kCollationOrder, int(c));
            return at == nullptr ? 0 : int32_t(at - kCollationOrder) + 1;
        }

        // Ignored characters are left out rather than stored as 0, so they don't shift the ones
        // after them. Null text gives no weights, like empty text.
        std::vector<int32_t> PrimaryWeights(System::String* text)
        {
            std::vector<int32_t> weights;
            for (int32_t i = 0; text != nullptr && i < text->get_Length(); ++i)
                if (const int32_t weight = PrimaryWeight(text->chars[i]))
                    weights.push_back(weight);
            return weights;
        }

        // Lowercase (and caseless) before uppercase, character by character.
        std::vector<int32_t> CaseWeights(System::String* text)
        {
            // Skips the same characters as PrimaryWeights, so entries at one position in both
            // lists belong to the same character.
            std::vector<int32_t> weights;
            for (int32_t i = 0; text != nullptr && i < text->get_Length(); ++i)
                if (PrimaryWeight(text->chars[i]) != 0)
                    weights.push_back(text->chars[i] >= u'A' && text->chars[i] <= u'Z' ? 1 : 0);
            return weights;
        }

        // Gives -1, 0 or 1. When one run is the beginning of the other, the shorter sorts first.
        template<typename T>
        int32_t CompareRuns(const T& a, const T& b)
        {
            if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()))
                return -1;
            return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end()) ? 1 : 0;
        }
    }

    // Compares in three levels, each consulted only when the one before ties. "Ab" sorts before
    // "aC" because b precedes c, whatever the case; "a" sorts before "A" by case. Digits are
    // compared one by one, so "frame10" comes before "frame2". The last level compares raw
    // character codes, so 0 means identical text, with null equal to empty.
    int32_t SpriteCatalog::CompareNames(System::String* a, System::String* b)
    {
        if (const int32_t primary = CompareRuns(PrimaryWeights(a), PrimaryWeights(b)))
            return primary;
        if (const int32_t byCase = CompareRuns(CaseWeights(a), CaseWeights(b)))
            return byCase;
        const std::u16string left = a == nullptr ? u"" : std::u16string(a->chars, size_t(a->get_Length()));
        const std::u16string right = b == nullptr ? u"" : std::u16string(b->chars, size_t(b->get_Length()));
        return CompareRuns(left, right);
    }

    LudexEngine::Object* SpriteCatalog::LoadByName(System::String* name)
    {
        // The two strings are joined without a separator, so any slash has to be part of basePath
        // or name.
        return LudexEngine::Resources::Load(Text::Concat(basePath, name));
    }

    LudexEngine::Object* SpriteCatalog::LoadFixed()
    {
        return LudexEngine::Resources::Load(Str(GameLiterals::Resources::kScreenHolder));
    }

    LudexEngine::Object* SpriteCatalog::LoadDefault()
    {
        return LudexEngine::Resources::Load(Str(GameLiterals::Resources::kCatalogFixed));
    }

    LudexEngine::Object* SpriteCatalog::LoadPrefixed(System::String* name)
    {
        return LudexEngine::Resources::Load(Text::Concat(Str(GameLiterals::Resources::kCatalogPrefix), name));
    }

    // Zero and negative numbers load the bare path; 3 appends "3" to it.
    LudexEngine::Object* SpriteCatalog::LoadNumbered(int32_t number)
    {
        std::string path = GameLiterals::Resources::kCatalogNumbered;
        if (number > 0)
            path += std::to_string(number);
        return LudexEngine::Resources::Load(Str(path));
    }

    LudexEngine::Object* SpriteCatalog::LoadCached()
    {
        // A load that finds nothing leaves the field empty, so the next call tries again.
        if (!cachedAsset)
            cachedAsset = LoadDefault();
        return cachedAsset;
    }

    ostrel::Array<Ref<LudexEngine::Object>>* SpriteCatalog::LoadAllCached()
    {
        // Tests the array reference, not its length, so an empty result is kept and the folder is
        // not read again.
        if (cachedList.Get() == nullptr)
            cachedList = LudexEngine::Resources::LoadAll(Str(GameLiterals::Resources::kCatalogFolder),
                ostrel::TypeObjectOf<LudexEngine::Object>());
        return cachedList;
    }

    // Reads the sprite from the prefab itself without creating an instance. The prefab needs a
    // SpriteRenderer on its root object.
    LudexEngine::Sprite* SpriteCatalog::LoadPrefabSprite(System::String* name)
    {
        Ref<LudexEngine::GameObject> prefab = LudexEngine::CastChecked<LudexEngine::GameObject>(
            LudexEngine::Resources::Load(Text::Concat(Str(GameLiterals::Resources::kCatalogPrefabs), name)));
        return Ref<LudexEngine::SpriteRenderer>(prefab->GetComponent<LudexEngine::SpriteRenderer>())->get_sprite();
    }

    // A later copy destroys its own object and leaves Instance alone, so the first one keeps its
    // dates across scene loads.
    void PersistentObject::Awake()
    {
        // A live instance only: once its object is destroyed, the next one takes over.
        if (!Instance)
            Instance = this;
        else if (Instance.Get() != this)
            Destroy(get_gameObject());
        DontDestroyOnLoad(get_gameObject());
    }

    void PersistentObject::StartRefresh()
    {
        // The coroutine is started by name, so renaming RefreshDates also means changing this
        // constant.
        StartCoroutine(Str(GameLiterals::kRefreshDatesRoutine));
    }

    // Takes both texts from a single UTC reading, so date and time of day can't fall on different
    // sides of midnight. There is no wait inside; co_return alone makes it a coroutine.
    ostrel::Coroutine PersistentObject::RefreshDates()
    {
        const time_t now = time_t(GameClock::UtcNowSeconds());
        struct tm fields;
        gmtime_r(&now, &fields);
        char text[64];
        strftime(text, sizeof(text), GameLiterals::kDateFormat, &fields);
        firstDate = Str(text);
        strftime(text, sizeof(text), GameLiterals::kTimeOfDayFormat, &fields);
        secondDate = Str(text);
        co_return;
    }

    int32_t PersistentObject::DateNumber()
    {
        return DateNumberOf(firstDate);
    }

    // Joins the first three dash-separated parts and reads them as one number: "2024-03-07"
    // becomes 20240307. Nothing is padded, so "2024-3-7" becomes 202437, and numbers compare like
    // dates only with zero-padded, year-first text. Parts after the third are ignored.
    int32_t PersistentObject::DateNumberOf(System::String* date)
    {
        const std::string text = Text::Utf8(Ref<System::String>(date).Get());
        std::string parts[3];
        size_t count = 0;
        size_t start = 0;
        // The loop runs one step past the last character so that the end of the text closes the
        // final part just as a dash does.
        for (size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || text[i] == '-')
            {
                if (count < 3)
                    parts[count] = text.substr(start, i - start);
                ++count;
                start = i + 1;
            }
        if (count < 3)
            ostrel::ThrowNew("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
        const std::string joined = parts[0] + parts[1] + parts[2];
        // An integer in the invariant form: optional sign, digits, no overflow.
        size_t i = 0;
        const bool negative = !joined.empty() && joined[0] == '-';
        if (!joined.empty() && (joined[0] == '-' || joined[0] == '+'))
            ++i;
        // Reached by text such as "--", which has three parts but no digits.
        if (i == joined.size())
            ostrel::ThrowNew("System", "FormatException", "Input string was not in a correct format.");
        int64_t value = 0;
        for (; i < joined.size(); ++i)
        {
            if (joined[i] < '0' || joined[i] > '9')
                ostrel::ThrowNew("System", "FormatException", "Input string was not in a correct format.");
            value = value * 10 + (joined[i] - '0');
            // Checked after each digit, which keeps value small enough that the 64-bit
            // multiplication can't overflow.
            if (value > int64_t(INT32_MAX) + 1)
                ostrel::ThrowNew("System", "OverflowException",
                    "Value was either too large or too small for an Int32.");
        }
        if (negative)
            value = -value;
        // The loop lets 2147483648 through; without a minus sign it is one too large and is
        // rejected here.
        if (value > INT32_MAX)
            ostrel::ThrowNew("System", "OverflowException", "Value was either too large or too small for an Int32.");
        return int32_t(value);
    }

    // Starts the timer but does not clear elapsed; Hide and the end of the timer do that. The
    // sound is optional and is skipped when the scene has no SoundToggle.
    void BlinkingRenderer::Show()
    {
        counting = true;
        blinkRenderer->set_enabled(true);
        Ref<SoundToggle> sounds = FindObjectOfType<SoundToggle>();
        if (sounds)
            sounds->PlaySound2();
    }

    void BlinkingRenderer::Hide()
    {
        elapsed = 0;
        counting = false;
        blinkRenderer->set_enabled(false);
    }

    void BlinkingRenderer::Update()
    {
        // Time is counted only while the game is practically paused. Scaled frame time would be
        // near zero then, hence the unscaled delta below.
        if (!counting || LudexEngine::Time::get_timeScale() >= 0.01f)
            return;
        elapsed += LudexEngine::Time::get_unscaledDeltaTime();
        // Ends the count only; the renderer stays enabled until Hide is called.
        if (elapsed > 5.0f)
        {
            elapsed = 0;
            counting = false;
        }
    }
}

// clang-format off
OSTREL_CLASS(Game::LoadingOverlay, LudexEngine::MonoBehaviour)
{
    // The tables refer to members by name, so a renamed or removed member has to be changed here
    // too.
    OSTREL_FIELDS(animator, promotionObject, promotionImage, dotsText, promotionItem, dotCount, loadOperation,
        startTime, minimumTime)
    OSTREL_FIELDS(dotsLabel)
    OSTREL_CTOR()
    OSTREL_METHODS(Start, PickPromotion, OpenPromotion, HideBanner, Begin, Dots, Show, StopAnimator, LoadRoutine)
}

OSTREL_CLASS(Game::QuitButton, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(address)
    OSTREL_METHODS(Quit, OpenPage)
}

OSTREL_CLASS(Game::FpsCounter, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(interval, shown, lastTime, frameCount, framesPerSecond)
    OSTREL_CTOR()
    OSTREL_METHODS(Start, Update, OnGUI)
}

OSTREL_CLASS(Game::SpriteCatalog, System::Object)
{
    OSTREL_FIELDS(basePath, cachedAsset, cachedList)
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Instance, LoadAllAsList, LoadAllSortedByName, LoadByName, LoadFixed, LoadDefault, LoadPrefixed,
        LoadNumbered, LoadCached, LoadAllCached, LoadPrefabSprite)
}

OSTREL_CLASS(Game::PersistentObject, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(secondDate, firstDate, Instance)
    OSTREL_METHODS(Awake, StartRefresh, RefreshDates, DateNumber, DateNumberOf)
}

OSTREL_CLASS(Game::GameTuning, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(valueA, valueB, valueC)
    OSTREL_CTOR()
}

OSTREL_CLASS(Game::BlinkingRenderer, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(elapsed, counting, blinkRenderer)
    OSTREL_METHODS(Show, Update, Hide)
}

OSTREL_CLASS(Game::PairHolder, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(entries)
    OSTREL_CTOR()
}

OSTREL_CLASS(Game::UnlockableItemList, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(items)
    OSTREL_METHODS(RefreshAll)
}

OSTREL_CLASS(Game::UnusedTypeA, System::Object) {}
OSTREL_CLASS(Game::UnusedTypeB, System::Object) {}
OSTREL_CLASS(Game::UnusedTypeC, System::Object) {}
OSTREL_CLASS(Game::UnusedBehaviour, LudexEngine::MonoBehaviour) {}
