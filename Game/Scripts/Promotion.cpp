// The cross-promotion feed: two JSON feeds (list and featured) read from a cache file filled from
// a built-in text on the first run, their items' pictures from built-in textures or cached image
// files, and the queues of items still waiting for a picture. Cached files and downloads are read
// through the web request module ("file://" addresses for the cache), as a script reads them.
#include <filesystem>
#include <string>
#include <vector>

#include "Game/Scripts/Messenger.h"
#include "Game/Scripts/PromoFeedReader.h"
#include "Game/Scripts/Promotion.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"
#include "Managed/LudexEngine.CoreModule/TextAsset.h"
#include "Managed/LudexEngine.ImageConversionModule/ImageConversion.h"
#include "Managed/LudexEngine.LudexWebRequestWWWModule/WWW.h"
#include "Runtime/Utilities/RegularFile.h"
#include "Runtime/Utilities/Word.h"

namespace Game
{
    using Text::Str;
    namespace PF = GameLiterals::Promo;
    using TextureList = System::Collections::Generic::List<LudexEngine::Texture2D*>;

    namespace
    {
        std::string PromoUtf8(System::String* text)
        {
            return Text::Utf8(text);
        }

        void PromoLog(const std::string& text)
        {
            LudexEngine::Debug::Log(Str(text));
        }

        void PromoLogError(const std::string& text)
        {
            LudexEngine::Debug::LogError(Str(text));
        }

        // The error_code form is used here and in the next two helpers so that a file system error
        // gives false instead of an exception.
        bool PromoFolderExists(const std::string& path)
        {
            std::error_code error;
            return std::filesystem::is_directory(path, error);
        }

        bool PromoFileExists(const std::string& path)
        {
            std::error_code error;
            return std::filesystem::is_regular_file(path, error);
        }

        // Creates missing parent folders too. Callers do not look at the result: if the folder is
        // missing, the write that follows fails and is logged.
        bool PromoCreateFolder(const std::string& path)
        {
            std::error_code error;
            std::filesystem::create_directories(path, error);
            return !error;
        }

        // The body of a finished request, when it succeeded and is not larger than the limit.
        bool PromoResponse(LudexEngine::WWW* request, size_t limit, std::string& bytes, std::string& error)
        {
            const std::string address = PromoUtf8(request->get_url());
            // The error is looked at before the body, as a failed request has no usable bytes. On
            // either failure bytes keeps its old content.
            if (System::String* failure = request->get_error())
            {
                error = "cannot read " + address + " (" + PromoUtf8(failure) + ")";
                return false;
            }
            Ref<ostrel::Array<uint8_t>> data = request->get_bytes();
            if (size_t(data->Length()) > limit)
            {
                error = address + " is larger than " + std::to_string(limit) + " bytes";
                return false;
            }
            bytes.assign(reinterpret_cast<const char*>(data->Data()), size_t(data->Length()));
            return true;
        }

        // A file of the cache, read as a "file://" address (local files are waited for).
        bool PromoReadFile(const std::string& path, size_t limit, std::string& bytes, std::string& error)
        {
            Ref<LudexEngine::WWW> request = ostrel::New<LudexEngine::WWW>(Str("file://" + path));
            // PromoResponse copies the body into bytes, so the request can be disposed of right
            // after it.
            const bool read = PromoResponse(request, limit, bytes, error);
            request->Dispose();
            return read;
        }

        // False (logged as "Cannot write <what><path> (<reason>)") when the file is not replaced.
        bool PromoWriteFile(const std::string& path, const std::string& bytes, const char* what)
        {
            std::string error;
            if (WriteRegularFile(path.c_str(), bytes.data(), bytes.size(), error))
                return true;
            PromoLogError("Cannot write " + std::string(what) + path + " (" + error + ")");
            return false;
        }

        // The name less its four-character extension; shorter names raise as the substring would.
        std::string PromoBaseName(const std::string& fileName)
        {
            if (fileName.size() < 4)
                ostrel::ThrowNew("System", "ArgumentOutOfRangeException",
                    "Length cannot be less than zero.\nParameter name: length");
            // The extension is cut by length, not at the dot: "icon.png" gives "icon", but
            // "icon.jpeg" gives "icon." with the dot left on.
            return fileName.substr(0, fileName.size() - 4);
        }

        // Any kind other than the featured one counts as the list. The same name serves as the
        // cache file's name and, less its extension, as the built-in text's resource name.
        std::string FeedFileOf(PromoFeed* feed, int32_t kind)
        {
            return PromoUtf8(kind == PromoFeed::kFeaturedKind ? feed->featuredFeedFile : feed->listFeedFile);
        }

        // The built-in feed text: the text resource named like the feed file less its extension.
        std::string BuiltInFeedText(const std::string& fileName)
        {
            Ref<LudexEngine::TextAsset> asset = LudexEngine::Resources::Load<LudexEngine::TextAsset>(
                Str(PromoBaseName(fileName)));
            // There is nothing left to fall back on at this point, so the exception ends the Load
            // that asked for the text.
            if (!asset)
                ostrel::ThrowNew("System", "NullReferenceException",
                    ("No built-in feed text " + PromoBaseName(fileName)).c_str());
            return PromoUtf8(asset->get_text());
        }

        // The picture of a cached image file, or null (logged) when it cannot be read or decoded.
        LudexEngine::Texture2D* PromoCachedTexture(const std::string& path)
        {
            std::string bytes, error;
            if (!PromoReadFile(path, PF::kMaxImageFileBytes, bytes, error))
            {
                PromoLogError(error);
                return nullptr;
            }
            Ref<ostrel::Array<uint8_t>> data = ostrel::Array<uint8_t>::New(int64_t(bytes.size()));
            for (size_t i = 0; i < bytes.size(); ++i)
                (*data)[int64_t(i)] = uint8_t(bytes[i]);
            // The texture is created small and then filled by LoadImage from the encoded bytes.
            Ref<LudexEngine::Texture2D> texture = ostrel::New<LudexEngine::Texture2D>(2, 2,
                LudexEngine::TextureFormat::RGBA32, false);
            if (!LudexEngine::ImageConversion::LoadImage(texture, data, false))
            {
                PromoLogError("Not an image: " + path);
                return nullptr;
            }
            return texture.Get();
        }

        // Compares the identifiers by content and with case, so two separate strings with the same
        // characters count as the same bundle.
        template<typename Item>
        bool HasBundle(System::Collections::Generic::List<Item*>* items, System::String* bundle)
        {
            const std::string wanted = PromoUtf8(bundle);
            Ref<System::Collections::Generic::List<Item*>> list = items;
            for (int32_t i = 0; i < list->get_Count(); ++i)
                if (PromoUtf8(Ref<Item>(list->get_Item(i))->bundleIdentifier) == wanted)
                    return true;
            return false;
        }

        template<typename Item>
        Ref<System::Collections::Generic::List<Item*>> NewItemList()
        {
            return ostrel::New<System::Collections::Generic::List<Item*>>();
        }
    }

    // Creates every list up front, so that loading, clearing and counting need no null tests
    // later.
    void PromoFeed::_ctor()
    {
        featuredFeedFile = Str(PF::kFeaturedFeedFile);
        listFeedFile = Str(PF::kListFeedFile);
        listImages = ostrel::New<TextureList>();
        featuredImages = ostrel::New<TextureList>();
        listItems = NewItemList<PromoItem>();
        featuredItems = NewItemList<FeaturedPromoItem>();
        pendingListItems = NewItemList<PromoItem>();
        pendingFeaturedItems = NewItemList<FeaturedPromoItem>();
        cacheFolder = Str("");
    }

    void PromoFeed::Awake()
    {
        Instance = this;
    }

    // Gives up Instance only if it still points here: when a second feed has taken it over in its
    // Awake, destroying the first must not clear it.
    void PromoFeed::OnDestroy()
    {
        if (Instance.Get() == this)
            Instance = nullptr;
    }

    // The feed has to outlive scene changes, since panels in later scenes read it through
    // Instance. Both loads write the same feedNumber, so the list feed, loaded second, has the
    // last word.
    void PromoFeed::Start()
    {
        DontDestroyOnLoad(get_gameObject());
        Load(kFeaturedKind);
        Load(kListKind);
    }

    void PromoFeed::ReloadAll()
    {
        Load(kFeaturedKind);
        Load(kListKind);
    }

    void PromoFeed::ReloadList()
    {
        Load(kListKind);
    }

    // With an empty data path this returns the bare suffix, so callers that write test the data
    // path itself and not this result.
    System::String* PromoFeed::CacheRoot()
    {
        return Str(PromoUtf8(LudexEngine::Application::get_persistentDataPath()) + PF::kCacheSuffix);
    }

    // Reloads one kind of feed entirely within the call: images, cache folder, text, then Parse,
    // which fills the items and broadcasts. It raises when the built-in text is needed but absent,
    // or when Parse refuses the text, so code after a call may not be reached.
    void PromoFeed::Load(int32_t kind)
    {
        // 1. Both lists hold every built-in promotion image.
        Ref<ostrel::Array<Ref<LudexEngine::Object>>> textures = LudexEngine::Resources::LoadAll(Str(PF::kImagesFolder),
            ostrel::TypeObjectOf<LudexEngine::Texture2D>());
        // New lists on each load keep a reload from adding the same images twice. Both are rebuilt
        // whichever kind is loaded.
        listImages = ostrel::New<TextureList>();
        featuredImages = ostrel::New<TextureList>();
        for (int64_t i = 0; i < textures->Length(); ++i)
        {
            Ref<LudexEngine::Texture2D> texture = LudexEngine::CastChecked<LudexEngine::Texture2D>((*textures)[i]);
            listImages->Add(texture);
            featuredImages->Add(texture);
        }
        // 2-3. The cache folder.
        const std::string folder = PromoUtf8(CacheRoot()) + PF::kFeedFolderSuffix;
        cacheFolder = Str(folder);
        // Parse queues the items without pictures again, so those still waiting from an earlier
        // load must go first or they would be queued twice. The other kind's queue is left alone.
        if (kind == kFeaturedKind)
            pendingFeaturedItems->Clear();
        else
            pendingListItems->Clear();
        // Without a data folder the cache path would start at the file system's root.
        const bool cached = !PromoUtf8(LudexEngine::Application::get_persistentDataPath()).empty();
        if (!cached)
            PromoLogError("No persistent data folder: the promotion feed is not cached");
        else if (!PromoFolderExists(folder))
        {
            PromoLog("Creating the promotion cache " + folder);
            PromoCreateFolder(folder);
        }
        // 4-5. The cached copy, or the built-in text copied to the cache (as UTF-8).
        const std::string fileName = FeedFileOf(this, kind);
        const std::string path = folder + "/" + fileName;
        std::string text;
        // Becomes true only when the file was read and its text parses as a feed of this kind.
        bool fromCache = false;
        if (cached && PromoFileExists(path))
        {
            std::string error;
            if (PromoReadFile(path, PF::kMaxFeedBytes, text, error))
            {
                PromoFeedReader::Feed feed;
                // A trial reading whose records are dropped; Parse reads the text again. It comes
                // first because Parse raises on a fault, whereas here a damaged cache file just
                // leads to the built-in text.
                fromCache = PromoFeedReader::Read(text.data(), text.size(), kind == kFeaturedKind, feed, error);
            }
            if (!fromCache)
                PromoLogError("The cached promotion feed " + path + " does not read (" + error +
                    "); the built-in feed replaces it");
        }
        else
        {
            PromoLog("No cached promotion feed " + path);
        }
        // The built-in text also overwrites a missing or damaged cache file, so the next load can
        // use the cache. If that write fails it is only logged, and the text in memory is used all
        // the same.
        if (!fromCache)
        {
            text = BuiltInFeedText(fileName);
            PromoLog(text);
            if (cached)
                PromoWriteFile(path, text, "the promotion cache ");
        }
        // 6.
        if (!text.empty())
            Parse(Str(text), kind);
    }

    namespace
    {
        // An item's picture: a built-in image of its name, else a cached picture file of that name.
        Ref<LudexEngine::Texture2D> PromoPicture(TextureList* images, const std::string& imageFile, bool featured,
            const std::string& root)
        {
            Ref<TextureList> list = images;
            // Built-in images are tried before cached files, so a built-in image wins when both
            // exist. The file name needs at least four characters, or the lookup raises.
            const int32_t found = PromoFeed::FindImage(list, Str(imageFile));
            if (found >= 0)
                return list->get_Item(found);
            // From here on the name becomes part of a path, so something like "../a.png" is
            // refused. The null result sends the item to the waiting queue.
            if (!PromoFeedReader::IsBareFileName(imageFile))
            {
                PromoLogError("Promotion image names a path: " + imageFile);
                return nullptr;
            }
            const std::string cached = root + (featured ? PF::kFeaturedImagesSuffix : PF::kListImagesSuffix) + "/" +
                imageFile;
            // A missing file gives null without a log entry, because the caller logs the item as
            // lacking a picture.
            return PromoFileExists(cached) ? PromoCachedTexture(cached) : nullptr;
        }

        // Sets the fields both item types share. picture may be null, which marks an item that
        // still has to wait for one.
        template<typename Item>
        Ref<Item> NewPromoItem(const PromoFeedReader::Entry& entry, int32_t order, LudexEngine::Texture2D* picture)
        {
            Ref<Item> made = ostrel::New<Item>();
            made->title = Str(entry.title);
            made->imageFile = Str(entry.imageFile);
            made->bundleIdentifier = Str(entry.bundleIdentifier);
            made->order = order;
            made->image = picture;
            return made;
        }

        // One element of the feed, pictured (loaded and announced) or waiting for its picture.
        void AddFeedEntry(PromoFeed* feed, const PromoFeedReader::Entry& entry, int32_t index, bool featured)
        {
            Ref<LudexEngine::Texture2D> picture = PromoPicture(
                featured ? feed->featuredImages.Get() : feed->listImages.Get(), entry.imageFile, featured,
                PromoUtf8(PromoFeed::CacheRoot()));
            if (featured)
            {
                // A featured item's order comes from the feed's own number, not from its place in
                // the array.
                Ref<FeaturedPromoItem> made = NewPromoItem<FeaturedPromoItem>(entry, entry.number, picture);
                if (!picture)
                {
                    PromoLog("Featured promotion without a picture: " + entry.title);
                    feed->pendingFeaturedItems->Add(made);
                    return;
                }
                // The running application's own promotion is left out here, as the item is added.
                // List items are kept instead and filtered in VisibleListItems. The broadcast
                // follows in both cases.
                if (entry.bundleIdentifier != PromoUtf8(LudexEngine::Application::get_identifier()))
                    feed->featuredItems->Add(made);
                PromoLog("Featured promotion " + entry.title);
                Messenger::Broadcast(Str(GameLiterals::Events::kFeaturedPromosChanged));
                return;
            }
            // index counts the waiting items too, so an item pictured later still sorts back to
            // its place in the feed.
            Ref<PromoItem> made = NewPromoItem<PromoItem>(entry, index, picture);
            if (!picture)
            {
                PromoLogError("Promotion without a picture: " + entry.title);
                feed->pendingListItems->Add(made);
                return;
            }
            // The item is added before the broadcast because listeners read the list at once. Four
            // pictured items mean four broadcasts, with one to four items of this load listed.
            feed->listItems->Add(made);
            PromoLog("Promotion " + entry.title);
            Messenger::Broadcast(Str(GameLiterals::Events::kPromoListChanged));
        }
    }

    // Replaces the items of one kind with those of the text and then starts on the waiting queue.
    // The old items go before the text is read, so a refused text does not bring them back.
    void PromoFeed::Parse(System::String* text, int32_t kind)
    {
        const bool featured = kind == kFeaturedKind;
        if (featured)
            featuredItems->Clear();
        else
            listItems->Clear();
        const std::string bytes = PromoUtf8(text);
        PromoFeedReader::Feed feed;
        std::string error;
        const bool read = PromoFeedReader::Read(bytes.data(), bytes.size(), featured, feed, error);
        // A fault raises where the reading meets it: the number and the items before it are kept.
        if (feed.hasFeedNumber)
            feedNumber = feed.feedNumber;
        for (size_t index = 0; index < feed.entries.size(); ++index)
            AddFeedEntry(this, feed.entries[index], int32_t(index), featured);
        // Raised only after the good items are in: if the third of five is faulty, the first two
        // are listed and announced. The queue is then not advanced.
        if (!read)
            ostrel::ThrowNew("System", "FormatException", ("Promotion feed: " + error).c_str());
        // Makes the first waiting item the current one, which is the item DownloadImage fills.
        if (featured)
            AdvanceFeaturedQueue();
        else
            AdvanceListQueue();
    }

    // Texture names are compared without an extension: "icon.png" finds the texture named "icon".
    // The first match wins, and -1 means none.
    int32_t PromoFeed::FindImage(TextureList* images, System::String* fileName)
    {
        const std::string name = PromoBaseName(PromoUtf8(fileName));
        Ref<TextureList> list = images;
        for (int32_t i = 0; i < list->get_Count(); ++i)
            if (PromoUtf8(Ref<LudexEngine::Texture2D>(list->get_Item(i))->get_name()) == name)
                return i;
        return -1;
    }

    PromoItem* PromoFeed::NextPromo()
    {
        Ref<System::Collections::Generic::List<PromoItem*>> visible = VisibleListItems();
        // The visible list is built anew at each call and may have shrunk. With three items the
        // calls return places 0, 1 and 2; the index is then 3 and goes back to 0 here.
        if (rotationIndex >= visible->get_Count())
            rotationIndex = 0;
        if (visible->get_Count() > 0)
        {
            Ref<PromoItem> item = visible->get_Item(rotationIndex);
            rotationIndex = WrapAdd(rotationIndex, 1);
            // Listeners are told on each call whether there is a promotion, not just when that
            // changes.
            Messenger::Broadcast<bool>(Str(GameLiterals::Events::kPromoAvailabilityChanged), true);
            return item;
        }
        Messenger::Broadcast<bool>(Str(GameLiterals::Events::kPromoAvailabilityChanged), false);
        return nullptr;
    }

    // Returns a new list at each call, so changing it does not touch listItems. It leaves out the
    // running application's own promotion but keeps items without a picture, which
    // AdvanceListQueue also lists; the views therefore test the image.
    System::Collections::Generic::List<PromoItem*>* PromoFeed::VisibleListItems()
    {
        const std::string own = PromoUtf8(LudexEngine::Application::get_identifier());
        Ref<System::Collections::Generic::List<PromoItem*>> visible = NewItemList<PromoItem>();
        for (int32_t i = 0; i < listItems->get_Count(); ++i)
        {
            Ref<PromoItem> item = listItems->get_Item(i);
            if (PromoUtf8(item->bundleIdentifier) != own)
                visible->Add(item);
        }
        return visible;
    }

    // Adds an item unless one of the same bundle is listed. After a download the item is usually
    // there already, put in by AdvanceListQueue; being the same object, it shows its new picture
    // without a second entry.
    void PromoFeed::AddListItem(PromoItem* item)
    {
        Ref<PromoItem> added = item;
        if (HasBundle(listItems.Get(), added->bundleIdentifier))
        {
            PromoLog("Promotion already listed: " + PromoUtf8(added->bundleIdentifier) + ", " +
                std::to_string(listItems->get_Count()) + " in all");
            return;
        }
        listItems->Add(item);
        PromoLog("Promotion listed, " + std::to_string(listItems->get_Count()) + " in all");
    }

    // Follows the same rule for the featured list: one entry per bundle, where the item already
    // listed stays and the new one is dropped.
    void PromoFeed::AddFeaturedItem(FeaturedPromoItem* item)
    {
        Ref<FeaturedPromoItem> added = item;
        if (HasBundle(featuredItems.Get(), added->bundleIdentifier))
        {
            PromoLog("Featured promotion already listed: " + PromoUtf8(added->bundleIdentifier) + ", " +
                std::to_string(featuredItems->get_Count()) + " in all");
            return;
        }
        featuredItems->Add(item);
        PromoLog("Featured promotion listed, " + std::to_string(featuredItems->get_Count()) + " in all");
    }

    // Moves one waiting item, oldest first, into the list and makes it current. It does not
    // broadcast, so callers announce the change where needed. With an empty queue currentListItem
    // stays what it was.
    void PromoFeed::AdvanceListQueue()
    {
        PromoLog("Promotions waiting: " + std::to_string(pendingListItems->get_Count()));
        if (pendingListItems->get_Count() > 0)
        {
            currentListItem = pendingListItems->get_Item(0);
            pendingListItems->RemoveAt(0);
            listItems->Add(currentListItem);
        }
        PromoLog("Promotions waiting: " + std::to_string(pendingListItems->get_Count()));
    }

    // Does the same for featured items. currentFeaturedItem must not move on before a download has
    // filled it, so DownloadImage calls this last.
    void PromoFeed::AdvanceFeaturedQueue()
    {
        if (pendingFeaturedItems->get_Count() > 0)
        {
            currentFeaturedItem = pendingFeaturedItems->get_Item(0);
            pendingFeaturedItems->RemoveAt(0);
            featuredItems->Add(currentFeaturedItem);
        }
    }

    // Puts a new feed text in the file that Load reads and loads it after a delay. The text is not
    // checked here: if it does not parse, Load logs that and replaces it with the built-in feed.
    void PromoFeed::StoreFeedText(int32_t kind, System::String* text)
    {
        if (PromoUtf8(LudexEngine::Application::get_persistentDataPath()).empty())
        {
            PromoLogError("No persistent data folder: the promotion feed is not cached");
            return;
        }
        const std::string folder = PromoUtf8(CacheRoot()) + PF::kFeedFolderSuffix;
        cacheFolder = Str(folder);
        if (!PromoFolderExists(folder))
            PromoCreateFolder(folder);
        const std::string path = folder + "/" + FeedFileOf(this, kind);
        // A failed write is logged and nothing more; the delayed load still runs and takes
        // whatever file is there.
        PromoWriteFile(path, PromoUtf8(text), "the promotion cache ");
        if (kind == kFeaturedKind)
            StartCoroutine(DelayedAction(ostrel::NewDelegate<Callback, &PromoFeed::LoadFetchedFeatured>(this),
                PF::kStoreDelaySeconds));
        else
            StartCoroutine(DelayedAction(ostrel::NewDelegate<Callback, &PromoFeed::LoadFetchedList>(this),
                PF::kStoreDelaySeconds));
    }

    ostrel::Coroutine PromoFeed::DelayedAction(Callback* action, float seconds)
    {
        // Holds the delegate through the wait, as the parameter is a plain pointer.
        Ref<Callback> kept = action;
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(seconds);
        kept->Invoke();
    }

    void PromoFeed::LoadFetchedList()
    {
        // Set before Load, so listeners called during the load already see the flag.
        listFetched = true;
        Load(kListKind);
    }

    void PromoFeed::LoadFetchedFeatured()
    {
        featuredFetched = true;
        Load(kFeaturedKind);
    }

    // Fetches one picture, stores it in the cache and gives it to the current item of its kind,
    // then moves the queue on. It expects AdvanceListQueue or AdvanceFeaturedQueue to have chosen
    // that item beforehand.
    ostrel::Coroutine PromoFeed::DownloadImage(System::String* url, System::String* fileName, int32_t kind)
    {
        const bool featured = kind == kFeaturedKind;
        const std::string name = PromoUtf8(fileName);
        const std::string address = PromoUtf8(url);
        // The name becomes part of a path.
        if (!PromoFeedReader::IsBareFileName(name))
        {
            // Ends before any request is made, with the queue and the current item unchanged.
            PromoLogError("Promotion image names a path: " + name);
            co_return;
        }
        const std::string folder = PromoUtf8(CacheRoot()) + PF::kDownloadSuffix +
            PF::kDownloadFolders[featured ? 1 : 0];
        Ref<LudexEngine::WWW> request = ostrel::New<LudexEngine::WWW>(url);
        // Execution continues here once the request has finished, so the current item is read only
        // after the wait.
        co_yield request;
        Ref<LudexEngine::Texture2D> texture;
        std::string bytes, error;
        const bool fetched = PromoResponse(request, PF::kMaxImageFileBytes, bytes, error);
        request->Dispose();
        if (fetched)
        {
            Ref<ostrel::Array<uint8_t>> data = ostrel::Array<uint8_t>::New(int64_t(bytes.size()));
            for (size_t i = 0; i < bytes.size(); ++i)
                (*data)[int64_t(i)] = uint8_t(bytes[i]);
            // Decoding comes before the file is written, so bytes that are not an image never
            // reach the cache.
            texture = ostrel::New<LudexEngine::Texture2D>(2, 2, LudexEngine::TextureFormat::RGBA32, false);
            if (!LudexEngine::ImageConversion::LoadImage(texture, data, false))
            {
                // From here a null texture stands for failure of either kind, and error holds the
                // reason for the log below.
                texture = nullptr;
                error = "not an image: " + address;
            }
        }
        // Without a data folder the picture still goes to the current item in memory; only the
        // file is skipped.
        if (texture && PromoUtf8(LudexEngine::Application::get_persistentDataPath()).empty())
        {
            PromoLogError("No persistent data folder: the picture is not cached");
        }
        else if (texture)
        {
            if (!PromoFolderExists(folder))
                PromoCreateFolder(folder);
            const std::string target = folder + "/" + name;
            // A picture that cannot be kept raises after the log, as the failed file write does.
            if (!PromoWriteFile(target, bytes, ""))
                ostrel::ThrowNew("System", "Exception", ("Cannot write " + target).c_str());
            PromoLog("file://" + target);
        }
        else
        {
            PromoLogError(error);
        }
        PromoLog(featured ? "featured" : "list");
        if (featured)
        {
            if (texture)
            {
                // This is the very object the queue step put into featuredItems, so filling its
                // fields updates the listed entry too.
                Ref<FeaturedPromoItem> current = currentFeaturedItem;
                current->imageFile = fileName;
                current->image = texture.Get();
                current->fetched = true;
                AddFeaturedItem(current);
            }
            PromoLog("Featured promotions: " + std::to_string(featuredItems->get_Count()));
            Messenger::Broadcast(Str(GameLiterals::Events::kFeaturedPromosChanged));
            // Runs after a failed download as well, so one bad picture does not hold up the items
            // behind it.
            AdvanceFeaturedQueue();
        }
        else
        {
            if (texture)
            {
                Ref<PromoItem> current = currentListItem;
                current->imageFile = fileName;
                current->image = texture.Get();
                current->fetched = true;
                AddListItem(current);
            }
            // Here the queue moves before the broadcast, so listeners already find the next item
            // in the list; the featured branch broadcasts first.
            AdvanceListQueue();
            Messenger::Broadcast(Str(GameLiterals::Events::kPromoListChanged));
        }
    }

    // Decodes the record's picture at each call and keeps no copy, so a caller that needs it often
    // should hold on to the result. Empty text, text that does not decode and bytes that are not
    // an image all give the fallback texture.
    LudexEngine::Texture2D* PromoRecord::GetTexture()
    {
        std::string text = PromoUtf8(imageBase64);
        if (text.empty())
            return fallbackTexture.Get();
        const std::string prefix = PF::kRecordImagePrefix;
        if (text.compare(0, prefix.size(), prefix) == 0)
        {
            text.erase(0, prefix.size());
            // The shortened text is stored back, so later calls find no prefix to remove.
            imageBase64 = Str(text);
        }
        // The first call has no target and only asks for the size; the second fills the buffer. A
        // result of 0 from either means there is nothing to show.
        const size_t size = Base64Decode(text.data(), text.size(), nullptr, 0);
        std::vector<uint8_t> bytes(size);
        const size_t decoded = size != 0 ? Base64Decode(text.data(), text.size(), bytes.data(), bytes.size()) : 0;
        if (decoded == 0)
            return fallbackTexture.Get();
        // Sized by what the second call wrote, not by the size asked for first, so no unfilled
        // bytes at the end reach the image decoder.
        Ref<ostrel::Array<uint8_t>> data = ostrel::Array<uint8_t>::New(int64_t(decoded));
        for (size_t i = 0; i < decoded; ++i)
            (*data)[int64_t(i)] = bytes[i];
        Ref<LudexEngine::Texture2D> texture = ostrel::New<LudexEngine::Texture2D>(PF::kRecordTextureSize,
            PF::kRecordTextureSize, LudexEngine::TextureFormat::RGBA32, false);
        if (!LudexEngine::ImageConversion::LoadImage(texture, data, false))
            return fallbackTexture.Get();
        return texture.Get();
    }

    // Returns null for an index outside the list instead of raising: with three records, both -1
    // and 3 give null. The test for a missing list comes first because the count is read from it.
    PromoRecord* PromoRecordList::get_Item(int32_t index)
    {
        if (records.Get() == nullptr || index < 0 || index >= records->get_Count())
            return nullptr;
        return records->get_Item(index);
    }

    // A missing list counts as empty, so a loop up to this count needs no test of its own.
    int32_t PromoRecordList::get_Count()
    {
        return records.Get() != nullptr ? records->get_Count() : 0;
    }
}
