// The web page view, store links and the featured promotion panel.
#pragma once

#include "Game/Scripts/GameTypes.h"
#include "Game/Scripts/WebViewKit.h"
#include "Managed/LudexEngine.UI/UiRawImage.h"

namespace Game
{
    struct WebPageView : LudexEngine::MonoBehaviour
    {
        Ref<EmbeddedWebView> webView;
        Ref<System::String> pageAddress;
        Ref<LudexEngine::GameObject> frame;
        bool loaded;
        static inline Ref<WebPageView> Instance;

        void Start();
        void LoadPage();
        void LoadLocalPage();
        void OnPageFinished(EmbeddedWebView* view, int32_t statusCode, System::String* address);
        void OnPageError(EmbeddedWebView* view, int32_t errorCode, System::String* message);
        void Show();
        void Hide();
        void Reload() { LoadPage(); }
        bool get_IsLoaded() { return loaded; }
        void set_IsLoaded(bool value) { loaded = value; }
        // The first-run time is stored as UTC "yyyy-MM-ddTHH:mm:ssZ"; a stored text that does not
        // read as one is replaced by now.
        static bool FirstRunWeekOld();
        static System::String* FormatFirstRunTime(int64_t utcSeconds);
        static bool ParseFirstRunTime(System::String* text, int64_t& utcSeconds);
    };

    // Every promotion click: the web page once it is a week old and loaded, else the store.
    struct OpenUrlButton : LudexEngine::MonoBehaviour
    {
        static void Open();
    };

    struct FeaturedPromoPanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> popupRoot;
        Ref<LudexEngine::UI::RawImage> picture;
        Ref<FeaturedPromoItem> shownItem;

        void OnEnable();
        void ShowRandom();
        int32_t RandomIndex(int32_t count);
        void ShowItem(FeaturedPromoItem* item);
        void Close();
        void OnClick();
        void HideBanner();
    };
}
