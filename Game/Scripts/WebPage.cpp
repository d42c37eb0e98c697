// The in-app web page behind promotion clicks, shown only once the game is a week old and the page
// has loaded, else the store address; and the banner area's featured promotion.
#include <cstdio>
#include <ctime>
#include <string>

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/GameClock.h"
#include "Game/Scripts/Promotion.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Game/Scripts/WebPage.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"

namespace Game
{
    using Text::Str;
    namespace WP = GameLiterals::WebPage;

    namespace
    {
        System::String* FirstRunKey()
        {
            return Str(GameLiterals::Prefs::kFirstRunTime);
        }

        // Overwrites any stored time, so callers decide beforehand whether the week should start
        // over.
        void StoreFirstRunNow()
        {
            LudexEngine::PlayerPrefs::SetString(FirstRunKey(),
                WebPageView::FormatFirstRunTime(GameClock::UtcNowSeconds()));
        }

        void OpenStore()
        {
            LudexEngine::Application::OpenURL(Str(GameLiterals::kStoreAddress));
        }
    }

    // Writes the exact form ParseFirstRunTime accepts: 0 becomes "1970-01-01T00:00:00Z", 20
    // characters, which fits the buffer with room for the terminator.
    System::String* WebPageView::FormatFirstRunTime(int64_t utcSeconds)
    {
        const time_t seconds = time_t(utcSeconds);
        struct tm fields;
        gmtime_r(&seconds, &fields);
        char text[32];
        strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &fields);
        return Str(text);
    }

    // Accepts only a complete, valid UTC time and leaves utcSeconds untouched when it returns
    // false.
    bool WebPageView::ParseFirstRunTime(System::String* text, int64_t& utcSeconds)
    {
        const std::string value = Text::Utf8(text);
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        char zone = 0;
        int used = 0;
        // sscanf must fill seven fields; %n is not counted among them but reports how far the
        // reading got, so a partial match is refused.
        if (value.size() != 20 ||
            std::sscanf(value.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &year, &month, &day, &hour, &minute, &second,
                &zone, &used) != 7 ||
            used != 20 || zone != 'Z')
            return false;
        // %d also takes signs and leading blanks, so "2024-+1-05T00:00:00Z" gets past sscanf; this
        // check of each digit position rejects it.
        for (size_t i : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(5), size_t(6), size_t(8), size_t(9),
                 size_t(11), size_t(12), size_t(14), size_t(15), size_t(17), size_t(18)})
            if (value[i] < '0' || value[i] > '9')
                return false;
        // February is listed with 29 days, and the leap-year test below refuses the 29th in other
        // years: 2000 has one, 1900 does not.
        static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        // The month is checked before it indexes kDays; the order of these conditions matters.
        if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
            (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59)
            return false;
        struct tm fields = {};
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        fields.tm_hour = hour;
        fields.tm_min = minute;
        fields.tm_sec = second;
        // timegm reads the fields as UTC, where mktime would shift them by the local zone.
        utcSeconds = int64_t(timegm(&fields));
        return true;
    }

    // Not a pure query: an unreadable stored time is replaced as a side effect. Without a stored
    // time the answer is false and nothing is written.
    bool WebPageView::FirstRunWeekOld()
    {
        if (!LudexEngine::PlayerPrefs::HasKey(FirstRunKey()))
            return false;
        int64_t stored = 0;
        if (!ParseFirstRunTime(LudexEngine::PlayerPrefs::GetString(FirstRunKey()), stored))
        {
            // A text this cannot read (an earlier form, an edited file) starts the week again.
            StoreFirstRunNow();
            return false;
        }
        // A clock set back before the stored time gives a negative age, which counts as less than
        // a week.
        return double(GameClock::UtcNowSeconds() - stored) >= WP::kWeekSeconds;
    }

    void WebPageView::Start()
    {
        // Written only when missing, so later launches do not restart the week.
        if (!LudexEngine::PlayerPrefs::HasKey(FirstRunKey()))
            StoreFirstRunNow();
        Instance = this;
        DontDestroyOnLoad(get_gameObject());
        // Both handlers have to be attached before any load, because a local address reports its
        // result from inside Load.
        webView->add_OnPageFinished(ostrel::NewDelegate<WebViewPageFinished, &WebPageView::OnPageFinished>(this));
        webView->add_OnPageError(ostrel::NewDelegate<WebViewPageError, &WebPageView::OnPageError>(this));
        // The view's constructor turns this on. Hide is the path that takes down the frame
        // together with the view.
        webView->backKeyEnabled = false;
    }

    void WebPageView::LoadPage()
    {
        if (loaded)
            return;
        if (LudexEngine::Application::get_internetReachability() == LudexEngine::NetworkReachability::NotReachable)
            LoadLocalPage();
        else
            webView->Load(pageAddress);
    }

    void WebPageView::LoadLocalPage()
    {
        webView->Load(EmbeddedWebView::GetLocalFileUrl(Str(WP::kLocalPage)));
    }

    // The status code is not examined. The local page sets the flag too, so after an offline load
    // LoadPage asks for nothing more until the flag is cleared.
    void WebPageView::OnPageFinished(EmbeddedWebView*, int32_t, System::String* address)
    {
        LudexEngine::Debug::LogError(Text::Concat(Str(WP::kFinishedLogPrefix), address));
        loaded = true;
    }

    void WebPageView::OnPageError(EmbeddedWebView*, int32_t, System::String* message)
    {
        LudexEngine::Debug::LogError(Text::Concat(Str(WP::kErrorLogPrefix), message));
        // Cleared before the fallback, since loading an existing local file calls OnPageFinished
        // before Load returns; clearing afterwards would wipe out that success.
        loaded = false;
        // A local page that fails is not asked for again: that would repeat without end.
        if (Text::Utf8(webView->requestedAddress) != Text::Utf8(EmbeddedWebView::GetLocalFileUrl(Str(WP::kLocalPage))))
            LoadLocalPage();
    }

    // A call before the page has loaded only starts the load and shows nothing, even if a local
    // page finishes at once; another call is needed to show it.
    void WebPageView::Show()
    {
        if (!loaded)
        {
            LoadPage();
            return;
        }
        frame->SetActive(true);
        webView->Show(false, 0, WP::kTransitionSeconds);
    }

    void WebPageView::Hide()
    {
        frame->SetActive(false);
        webView->Hide(false, 0, WP::kTransitionSeconds);
    }

    void OpenUrlButton::Open()
    {
        Ref<WebPageView> view = WebPageView::Instance;
        // The age is asked for last, so a stored time is read, and possibly rewritten, only when a
        // loaded page exists.
        if (view && view->loaded && WebPageView::FirstRunWeekOld())
            view->Show();
        else
            OpenStore();
    }

    // ---- the banner area's featured promotion ---------------------------------------------------

    void FeaturedPromoPanel::OnEnable()
    {
        // The promotion fills the area only while no banner is loaded. The state is taken before
        // ShowBanner, which runs in both cases.
        const bool free = !AdsManager::IsBannerLoaded();
        popupRoot->SetActive(free);
        // The popup is activated first because ShowRandom may switch it off again when there is
        // nothing to show.
        if (free)
            ShowRandom();
        AdsManager::ShowBanner();
    }

    void FeaturedPromoPanel::ShowRandom()
    {
        Ref<PromoFeed> feed = PromoFeed::Instance;
        // A missing feed is treated like an empty one.
        const int32_t count = feed ? feed->featuredItems->get_Count() : 0;
        if (count <= 0)
        {
            popupRoot->SetActive(false);
            return;
        }
        shownItem = feed->featuredItems->get_Item(RandomIndex(count));
        ShowItem(shownItem);
    }

    // count must be positive, which ShowRandom ensures. The upper bound of Range is exclusive for
    // integers, so 3 gives 0, 1 or 2.
    int32_t FeaturedPromoPanel::RandomIndex(int32_t count)
    {
        const int32_t index = LudexEngine::Random::Range(0, count);
        char text[96];
        // snprintf cuts a longer message to the buffer rather than writing past it.
        std::snprintf(text, sizeof(text), GameLiterals::kPromotionPickLog, index, count);
        LudexEngine::Debug::Log(Str(text));
        return index;
    }

    void FeaturedPromoPanel::ShowItem(FeaturedPromoItem* item)
    {
        picture->SetTexture(Ref<FeaturedPromoItem>(item)->image);
    }

    void FeaturedPromoPanel::Close()
    {
        popupRoot->SetActive(false);
    }

    void FeaturedPromoPanel::OnClick()
    {
        // The popup goes away whether the click leads to the page or to the store.
        Close();
        OpenUrlButton::Open();
    }

    void FeaturedPromoPanel::HideBanner()
    {
        // HideBanner works on an instance, so with no ads manager there is nothing to do.
        if (AdsManager::Instance)
            Ref<AdsManager>(AdsManager::Instance)->HideBanner();
    }

    // ---- the loading overlay's promotion ------------------------------------------------------

    void LoadingOverlay::OpenPromotion()
    {
        // The promotion is hidden before either destination opens.
        promotionObject->SetActive(false);
        OpenUrlButton::Open();
    }
}
