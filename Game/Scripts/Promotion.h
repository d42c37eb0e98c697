// The cross-promotion feed and its items.
#pragma once

#include "Game/Scripts/GameTypes.h"
#include "Managed/LudexEngine.CoreModule/Texture.h"

namespace Game
{
    struct PromoItem : System::Object
    {
        Ref<LudexEngine::Texture2D> image;
        Ref<System::String> title;
        Ref<System::String> bundleIdentifier;
        bool fetched;
        Ref<System::String> imageFile;
        int32_t order;

        void _ctor() { imageFile = Text::Str(""); }
    };

    struct FeaturedPromoItem : System::Object
    {
        Ref<LudexEngine::Texture2D> image;
        Ref<System::String> title;
        Ref<System::String> bundleIdentifier;
        bool fetched;
        Ref<System::String> imageFile;
        int32_t order;

        void _ctor() { imageFile = Text::Str(""); }
    };

    struct PromoFeed : LudexEngine::MonoBehaviour
    {
        int32_t feedNumber;
        ListOf<LudexEngine::Texture2D> listImages;
        ListOf<LudexEngine::Texture2D> featuredImages;
        Ref<System::Collections::Generic::List<PromoItem*>> listItems;
        Ref<System::Collections::Generic::List<FeaturedPromoItem*>> featuredItems;
        Ref<System::Collections::Generic::List<PromoItem*>> pendingListItems;
        Ref<System::Collections::Generic::List<FeaturedPromoItem*>> pendingFeaturedItems;
        Ref<PromoItem> currentListItem;
        Ref<FeaturedPromoItem> currentFeaturedItem;
        Ref<System::String> featuredFeedFile;
        Ref<System::String> listFeedFile;
        Ref<System::String> cacheFolder;
        bool featuredFetched;
        bool listFetched;
        int32_t rotationIndex;

        static inline Ref<PromoFeed> Instance;

        // PromoKind.
        static constexpr int32_t kListKind = 0;
        static constexpr int32_t kFeaturedKind = 1;

        void _ctor();
        void Awake();
        void OnDestroy();
        void Start();
        void ReloadAll();
        void ReloadList();
        static System::String* CacheRoot();
        // A cached feed that does not read is replaced by the built-in text.
        void Load(int32_t kind);
        void Parse(System::String* text, int32_t kind);
        static int32_t FindImage(System::Collections::Generic::List<LudexEngine::Texture2D*>* images,
            System::String* fileName);
        PromoItem* NextPromo();
        System::Collections::Generic::List<PromoItem*>* VisibleListItems();
        void AddListItem(PromoItem* item);
        void AddFeaturedItem(FeaturedPromoItem* item);
        void AdvanceListQueue();
        void AdvanceFeaturedQueue();
        void StoreFeedText(int32_t kind, System::String* text);
        ostrel::Coroutine DelayedAction(Callback* action, float seconds);
        void LoadFetchedList();
        void LoadFetchedFeatured();
        // Local-file addresses only: no web request reaches scripts yet.
        ostrel::Coroutine DownloadImage(System::String* url, System::String* fileName, int32_t kind);

        // The loaded list items (0 without a live feed).
        static int32_t ItemCount()
        {
            if (!Instance || Ref<PromoFeed>(Instance)->listItems.Get() == nullptr)
                return 0;
            return Ref<PromoFeed>(Instance)->listItems->get_Count();
        }
        static PromoItem* ItemAt(int32_t index) { return Ref<PromoFeed>(Instance)->listItems->get_Item(index); }
    };

    // A feed record of the older form: its picture as Base64 text, with a texture to show without one.
    struct PromoRecord : System::Object
    {
        Ref<System::Object> field1;
        Ref<System::Object> field2;
        Ref<System::Object> field3;
        Ref<System::Object> field4;
        Ref<System::String> imageBase64;
        Ref<LudexEngine::Texture2D> fallbackTexture;

        // A new texture of the decoded picture (the text loses its data-address prefix for good), or
        // the fallback texture when the text is empty or no picture can be read from it.
        LudexEngine::Texture2D* GetTexture();
    };

    struct PromoRecordList : System::Object
    {
        int32_t number;
        ListOf<PromoRecord> records;

        // The record at an index; null outside the list.
        PromoRecord* get_Item(int32_t index);
        // 0 without a list.
        int32_t get_Count();
    };
}
