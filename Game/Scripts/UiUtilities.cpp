/*
 * Looks up translations in a table indexed on first use, keeps the open menu screens as a stack,
 * runs callbacks after a delay, and converts textures, dates and durations. The translation index
 * is filled by the class initialiser, so the lookups force that initialiser to run before they
 * touch the index. The screen stack exists only after Awake: opening pushes an entry and attaches
 * its view under this transform, closing pops the entry and detaches the view, and replacing does
 * both in turn. The two date conversions share one helper that yields ticks since 1970 in UTC. The
 * registrations at the end describe the classes to the scripting runtime.
 */
#include "Game/Scripts/UiUtilities.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_map>

#include "Game/Scripts/GameTexts.h"
#include "Game/Scripts/MenuScreens.h"
#include "Managed/LudexEngine.ImageConversionModule/ImageConversion.h"
#include "Managed/LudexEngine.UIModule/UIModule.h"
#include "Runtime/Utilities/RegularFile.h"

namespace Game
{
    using Text::Str;

    namespace
    {
        // Key text -> row of GameTexts::kEntries; built once by the class initialiser.
        std::unordered_map<std::string, int>& TextIndex()
        {
            // A function-local static is constructed on the first call, so the map exists however
            // early a class initialiser asks for it.
            static std::unordered_map<std::string, int> index;
            return index;
        }
    }

    void BuiltInTexts::Initialize()
    {
        std::unordered_map<std::string, int>& index = TextIndex();
        // A repeated call leaves a filled index as it is.
        if (!index.empty())
            return;
        // emplace keeps the first row when a key occurs twice, so a later row with the same key is
        // not reachable and get_Count counts that key once.
        for (int i = 0; i < GameTexts::kEntryCount; ++i)
            index.emplace(GameTexts::kEntries[i].key, i);
    }

    int32_t BuiltInTexts::get_Count()
    {
        ostrel::ClassInit<BuiltInTexts>();
        return int32_t(TextIndex().size());
    }

    // The language is decided before the text is looked at: outside the Chinese settings a null
    // text comes straight back, while under them it raises an argument-null exception. The lookup
    // needs the exact text; one without a row is returned as the same object.
    System::String* BuiltInTexts::Get(System::String* text)
    {
        ostrel::ClassInit<BuiltInTexts>();
        using LudexEngine::SystemLanguage;
        const SystemLanguage language = LudexEngine::Application::get_systemLanguage();
        bool simplified;
        // The general Chinese setting shares the simplified column; only the explicit traditional
        // setting selects the other one.
        if (language == SystemLanguage::Chinese || language == SystemLanguage::ChineseSimplified)
            simplified = true;
        else if (language == SystemLanguage::ChineseTraditional)
            simplified = false;
        else
            return text;
        if (text == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("key"));
        const auto found = TextIndex().find(Text::Utf8(text));
        if (found == TextIndex().end())
            return text;
        const GameTexts::Entry& entry = GameTexts::kEntries[found->second];
        return Str(simplified ? entry.simplified : entry.traditional);
    }

    // The other stack methods use this list without a null check, so Awake has to run before them.
    void CanvasSetup::Awake()
    {
        screens = ostrel::New<System::Collections::Generic::List<UiListEntry*>>();
    }

    // The entry keeps the view beside its id, so closing later detaches this very view without
    // asking the factory again. The same id can be on the stack more than once, as nothing here
    // looks for an existing entry.
    void CanvasSetup::Open(int32_t screenId, bool animate)
    {
        Ref<UiListItem> view = UiListItemFactory::get_Instance()->GetScreen(screenId);
        UiListEntry* entry = ostrel::New<UiListEntry>();
        entry->screenId = screenId;
        entry->view = view;
        screens->Add(entry);
        Ref<UiListOrdering>(view->holder)->AttachTo(get_transform(), animate);
        SetRenderMode(screenId != 0);
    }

    void CanvasSetup::SetRenderMode(bool cameraMode)
    {
        using LudexEngine::UIModule::Canvas;
        using LudexEngine::UIModule::RenderMode;
        Ref<LudexEngine::GameObject> canvasObject = LudexEngine::GameObject::Find(Str(GameLiterals::kCanvasObjectName));
        // Without the canvas object the screen is still pushed and attached; just the mode change
        // is skipped.
        if (!canvasObject)
            return;
        Ref<Canvas>(canvasObject->GetComponent<Canvas>())
            ->set_renderMode(cameraMode ? RenderMode::ScreenSpaceCamera : RenderMode::ScreenSpaceOverlay);
    }

    void CanvasSetup::CloseTop(bool animate)
    {
        const int32_t count = screens->get_Count();
        if (count == 0)
            return;
        // The entry is held in a local before it leaves the list, because its view is still needed
        // for the detach.
        Ref<UiListEntry> top = screens->get_Item(count - 1);
        screens->RemoveAt(count - 1);
        Ref<UiListItem> view = top->view;
        Ref<UiListOrdering>(view->holder)->Detach(animate);
    }

    // Closing comes first, since CloseTop acts on whatever is last: after Open it would remove the
    // new screen. On an empty stack this is a plain Open.
    void CanvasSetup::Replace(int32_t screenId)
    {
        CloseTop(true);
        Open(screenId, true);
    }

    void CanvasSetup::CloseAll()
    {
        // The entries stay in the list during the walk, so the indexes hold, and are dropped
        // together afterwards.
        for (int32_t i = screens->get_Count() - 1; i >= 0; --i)
        {
            Ref<UiListEntry> entry = screens->get_Item(i);
            Ref<UiListItem> view = entry->view;
            Ref<UiListOrdering>(view->holder)->Detach(true);
        }
        screens->Clear();
    }

    void CoroutineRunner::OnDestroy()
    {
        // Awake overwrites Instance without a check, so a newer runner may already be registered
        // when an older one is destroyed; the test keeps the newer one in place.
        if (Instance.Get() == this)
            Instance = nullptr;
    }

    // The wait runs on game time, so it stretches or stalls with the time scale; RunAfterRealtime
    // is the choice for a delay that must pass while the game is paused.
    void CoroutineRunner::RunAfter(Callback* action, float seconds)
    {
        StartCoroutine(RunAfterRoutine(action, seconds));
    }

    void CoroutineRunner::RunAfterRealtime(Callback* action, float seconds)
    {
        StartCoroutine(RunAfterRealtimeRoutine(action, seconds));
    }

    void CoroutineRunner::StopNamed()
    {
        StopCoroutine(Str(GameLiterals::kCoroutineRunnerRoutine));
    }

    ostrel::Coroutine CoroutineRunner::RunAfterRoutine(Callback* action, float seconds)
    {
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(seconds);
        // A null action is accepted and the routine then ends after its wait with no effect.
        if (action != nullptr)
            action->Invoke();
    }

    ostrel::Coroutine CoroutineRunner::RunAfterRealtimeRoutine(Callback* action, float seconds)
    {
        co_yield ostrel::New<LudexEngine::WaitForSecondsRealtime>(seconds);
        if (action != nullptr)
            action->Invoke();
    }

    // Looks at the direct children first and then descends into each child in order, so a direct
    // child wins over a deeper match. Below that the search is depth-first: with A/C/X and B/X
    // under the root, "X" gives A/C/X. The root's own name is not tested, and null means no match.
    LudexEngine::GameObject* ChildFinder::FindDeep(LudexEngine::GameObject* root, System::String* name)
    {
        Ref<LudexEngine::Transform> transform = Ref<LudexEngine::GameObject>(root)->get_transform();
        Ref<LudexEngine::Transform> found = transform->Find(name);
        if (found)
            return found->get_gameObject();
        const int32_t count = transform->get_childCount();
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<LudexEngine::Transform> child = transform->GetChild(i);
            LudexEngine::GameObject* match = FindDeep(child->get_gameObject(), name);
            if (match != nullptr)
                return match;
        }
        return nullptr;
    }

    LudexEngine::Sprite* GameUtils::TextureToSprite(LudexEngine::Texture* texture)
    {
        Ref<LudexEngine::Texture> source = texture;
        // The size is read before the cast, so a null texture fails here rather than at the cast.
        const float width = float(source->get_width());
        const float height = float(source->get_height());
        LudexEngine::Texture2D* texture2D = LudexEngine::CastChecked<LudexEngine::Texture2D>(source.Get());
        return LudexEngine::Sprite::Create(texture2D, LudexEngine::Rect{0, 0, width, height},
            LudexEngine::Vector2{0, 0}, 100.0f);
    }

    // Collects the children first and destroys them in a second pass, so a change to the child
    // list cannot shift the indexes of the first loop. Grandchildren go with their parents.
    void GameUtils::DestroyChildren(LudexEngine::Transform* transform)
    {
        Ref<LudexEngine::Transform> parent = transform;
        auto* children = ostrel::New<System::Collections::Generic::List<LudexEngine::GameObject*>>();
        const int32_t count = parent->get_childCount();
        for (int32_t i = 0; i < count; ++i)
            children->Add(Ref<LudexEngine::Transform>(parent->GetChild(i))->get_gameObject());
        for (int32_t i = 0; i < children->get_Count(); ++i)
            LudexEngine::Object::Destroy(children->get_Item(i));
    }

    System::String* GameUtils::FormatMinutesSeconds(int32_t seconds)
    {
        using GameLiterals::kClockLeading;
        // A negative count (a clock set back) shows as zero rather than as "00:0-5".
        const int32_t s = seconds < 0 ? 0 : seconds;
        std::string minutes;
        int32_t rest;
        // Minutes are not carried into hours: 3600 gives 60 minutes. For 75 the minutes are the
        // leading text and "1", with 15 seconds left; from 600 on the minutes have two digits and
        // need no leading text.
        if (s >= 60)
        {
            rest = s % 60;
            minutes = (s < 600 ? std::string(kClockLeading) : std::string()) + std::to_string(s / 60);
        }
        else
        {
            rest = s;
            minutes = std::string(kClockLeading) + "0";
        }
        const std::string restText = (rest <= 9 ? std::string(kClockLeading) : std::string()) + std::to_string(rest);
        return Str(minutes + GameLiterals::kClockSeparator + restText);
    }

    namespace
    {
        // A tick is 100 nanoseconds, hence ten million to the second.
        constexpr int64_t kTicksPerSecond = 10000000;
        constexpr int64_t kEpochTicks = 621355968000000000;  // 1970-01-01 in ticks from 0001-01-01

        // Ticks from the epoch in UTC. The date, not the epoch, goes through the time zone, at its own
        // daylight rule: shifting the epoch instead would put a UTC date off by the zone's offset and a
        // summer date off by an hour.
        int64_t UtcTicksFromEpoch(System::DateTime date)
        {
            // The low 62 bits hold the ticks and the top two the kind; without the mask the kind
            // would swamp the tick count.
            const int64_t ticks = int64_t(date._dateData & 0x3FFFFFFFFFFFFFFFull) - kEpochTicks;
            const uint64_t kind = date._dateData >> 62;
            if (kind == 1)  // UTC
                return ticks;
            // Local or unspecified: the wall-clock seconds read as local time.
            const int64_t wall = ticks >= 0
                ? ticks / kTicksPerSecond
                : -((-ticks + kTicksPerSecond - 1) / kTicksPerSecond);
            // gmtime_r serves only to split the wall-clock seconds into calendar fields. Before
            // the epoch those seconds are rounded down: one tick before it is second -1, not 0.
            const time_t asUtc = time_t(wall);
            struct tm fields;
            if (gmtime_r(&asUtc, &fields) == nullptr)
                return ticks;
            // -1 lets mktime work out whether daylight time applies on that date.
            fields.tm_isdst = -1;
            const time_t local = mktime(&fields);
            if (local == time_t(-1))
                return ticks;
            // Only the zone's shift is added, so the fraction of a second survives. In a zone two
            // hours ahead, wall 43200 becomes local 36000 and the ticks drop by 7200 seconds.
            return ticks + (int64_t(local) - wall) * kTicksPerSecond;
        }
    }

    int32_t GameUtils::EpochSeconds(System::DateTime date)
    {
        // The division drops the fraction towards zero, so half a second on either side of the
        // epoch gives 0.
        const int64_t seconds = UtcTicksFromEpoch(date) / kTicksPerSecond;
        // Held at the 32-bit limits rather than wrapped into a date on the other side of the epoch.
        if (seconds > INT32_MAX)
            return INT32_MAX;
        if (seconds < INT32_MIN)
            return INT32_MIN;
        return int32_t(seconds);
    }

    int64_t GameUtils::EpochMilliseconds(System::DateTime date)
    {
        // There are 10000 ticks in a millisecond. The result stays 64 bits wide, so it needs no
        // limits like those in EpochSeconds.
        return UtcTicksFromEpoch(date) / 10000;
    }

    LudexEngine::Texture2D* GameUtils::CaptureScreenshot(LudexEngine::Rect rect)
    {
        // Fractions of the rectangle's size are cut off, so the texture has whole pixels.
        const int32_t width = int32_t(rect.width), height = int32_t(rect.height);
        Ref<LudexEngine::Texture2D> texture = ostrel::New<LudexEngine::Texture2D>(width, height,
            LudexEngine::TextureFormat::RGB24, false);
        texture->ReadPixels(rect, 0, 0);
        texture->Apply();
        Ref<ostrel::Array<uint8_t>> png = LudexEngine::ImageConversion::EncodeToPNG(texture);
        // The folder and the file name are joined as they are, so any separator has to come from
        // the literal.
        const std::string path = Text::Utf8(LudexEngine::Application::get_dataPath()) +
            GameLiterals::kScreenshotFileName;
        std::string error;
        // A failed encoding takes the same error branch as a failed write, and the texture is
        // returned in both cases.
        if (png && WriteRegularFile(path.c_str(), png->Data(), size_t(png->Length()), error))
            LudexEngine::Debug::Log(Text::Str((std::string(GameLiterals::kScreenshotLog) + path).c_str()));
        else
            LudexEngine::Debug::LogError(Text::Str(("The screenshot could not be written to " + path).c_str()));
        return texture.Get();
    }
}

// clang-format off
OSTREL_CLASS(Game::BuiltInTexts, System::Object, Sealed)
{
    // Ties Initialize to the class initialiser, which is what ClassInit relies on in Get and
    // get_Count.
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(Initialize, Get, get_Count)
}

OSTREL_CLASS(Game::CanvasSetup, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(screens, Private)
    OSTREL_METHODS(Awake, Screens, SetRenderMode, Open, CloseTop, Replace, CloseAll)
}

OSTREL_CLASS(Game::CoroutineRunner, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(Instance)
    OSTREL_METHODS(Awake, OnDestroy, RunAfter, RunAfterRealtime, StopNamed, RunAfterRoutine, RunAfterRealtimeRoutine)
}

OSTREL_CLASS(Game::ChildFinder, System::Object, Sealed)
{
    OSTREL_METHODS(FindDeep)
}

OSTREL_CLASS(Game::GameUtils, System::Object, Sealed)
{
    OSTREL_METHODS(TextureToSprite, DestroyChildren, FormatMinutesSeconds, EpochSeconds, EpochMilliseconds,
        CaptureScreenshot)
}
