// The home menu's promotions in the test process: the promotion feed with its cache and pictures,
// read through the web request module as scripts read files (its job queue runs threads), the web
// page view behind promotion clicks, and the promotion views.
#include <gtest/gtest.h>

#include <mbedtls/base64.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Game/Scripts/Fuzz/PromoFeedFuzzDriver.h"
#include "Game/Scripts/MenuBehaviours.h"
#include "Game/Tests/GameRewardsTestSupport.h"
#include "Managed/LudexEngine.LudexWebRequestWWWModule/WWW.h"
#include "Modules/LudexWebRequest/LudexWebRequest.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Testing/LogCapture.h"

using namespace Game;
using namespace GameTests;

// ---- promotion feed, web page and panels --------------------------------------------------------

namespace
{
    constexpr const char* kPromoOwnBundle = "com.ludex.stunt";

    class PromoTestPlatform : public ApplicationPlatform
    {
    public:
        core::string GetApplicationIdentifier() override { return core::string(kPromoOwnBundle); }
        int GetInternetReachability() override { return reachability; }
        int GetSystemLanguage() override { return 10; }
        void OpenURL(const core::string& url) override { opened.push_back(url.c_str()); }
        int reachability = 2;
        std::vector<std::string> opened;
    };

    // A list feed: a built-in picture, the game's own application, a picture nowhere, a cached picture.
    const char* const kBuiltInListFeed = R"({"number": 4, "items": [
        {"title": "Caf\u00e9 Run", "image": "sky.png", "bundle": "com.other.cafe"},
        {"title": "Ourselves", "image": "sky.png", "bundle": "com.ludex.stunt"},
        {"title": "No Picture", "image": "none.png", "bundle": "com.other.none"},
        {"title": "Cached", "image": "cached.png", "bundle": "com.other.cached"}]})";
    const char* const kBuiltInFeaturedFeed = R"({"number": "2", "items": [
        {"title": "Deep Dive", "image": "sky.png", "bundle": "com.other.dive", "order": 9},
        {"title": "Ourselves", "image": "sky.png", "bundle": "com.ludex.stunt", "order": 1}]})";

    class GamePromotionConcurrent : public GameRewardsTest
    {
    protected:
        void SetUp() override
        {
            GameRewardsTest::SetUp();
            // The persistent data path needs the file system; cached files are read through the web
            // request module, on the background job queue.
            m_CreatedFileSystem = GetVirtualFileSystem() == nullptr;
            if (m_CreatedFileSystem)
                CreateVirtualFileSystem();
            m_CreatedJobQueue = GetBackgroundJobQueue() == nullptr;
            if (m_CreatedJobQueue)
                CreateBackgroundJobQueue();
            WebRequestModuleInitialize();
            ASSERT_FALSE(Utf8(LudexEngine::Application::get_persistentDataPath()).empty());
            m_PreviousPlatform = &GetApplicationPlatform();
            SetApplicationPlatform(&m_Platform);
            // Pictures are RGBA32 textures on a recording device.
            m_Device = std::make_unique<ScopedRecordingGfxDevice>();
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().maxTextureSize = 4096;
            for (bool sRGB : {false, true})
                GetGraphicsCaps().formatUsage[GetTextureGraphicsFormat(kTexFormatRGBA32, sRGB)] |= 1u << kUsageSample;
            if (GetResourceManager() == nullptr)
            {
                m_Resources = static_cast<ResourceManager*>(Object::Produce(TypeOf<ResourceManager>(),
                    TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
                SetManagerInContext(kResourceManager, m_Resources);
            }
            m_ListText = AddText("promo_list", kBuiltInListFeed);
            AddText("promo_featured", kBuiltInFeaturedFeed);
            Texture2D* sky = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            // Objects, textures and sprites the scripts make are destroyed at the end, before the device.
            for (const ClassDescriptor* type : {TypeOf<GameObject>(), TypeOf<Texture2D>(), TypeOf<Sprite>()})
            {
                dynamic_array<Object*> existing(kMemTempAlloc);
                Object::FindObjectsOfType(type, existing);
                for (Object* object : existing)
                    m_Existing.insert(object->GetInstanceID());
            }
            ASSERT_TRUE(sky->InitTexture(2, 2, kTexFormatRGBA32, 0));
            sky->SetName("sky");
            Keep(sky, "PromoImages/sky");
        }

        void TearDown() override
        {
            PromoFeed::Instance = nullptr;
            WebPageView::Instance = nullptr;
            PromoList::Instance = nullptr;
            Messenger::s_Shared = nullptr;
            if (m_Resources != nullptr)
            {
                SetManagerInContext(kResourceManager, nullptr);
                Object::DestroyObject(m_Resources);
            }
            for (Object* object : m_Made)
                Object::DestroyObject(object);
            for (const ClassDescriptor* type : {TypeOf<GameObject>(), TypeOf<Sprite>(), TypeOf<Texture2D>()})
            {
                dynamic_array<Object*> made(kMemTempAlloc);
                Object::FindObjectsOfType(type, made);
                std::vector<int32_t> ids;
                for (Object* object : made)
                    if (m_Existing.count(object->GetInstanceID()) == 0)
                        ids.push_back(object->GetInstanceID());
                // A game object takes its children with it.
                for (int32_t id : ids)
                    if (Object* object = Object::FindInstanceIDInMemory(id, false))
                        DestroyObjectHighLevel(object);
            }
            SetApplicationPlatform(m_PreviousPlatform);
            GetGraphicsCaps() = m_SavedCaps;
            m_Device.reset();
            WebRequestModuleCleanup();
            if (m_CreatedJobQueue)
            {
                GetBackgroundJobQueue()->GetJobQueue()->Shutdown(JobQueue::kQuitWhenEmpty);
                GetBackgroundJobQueue()->ExecuteMainThreadJobs();
                DestroyBackgroundJobQueue();
            }
            if (m_CreatedFileSystem)
                DestroyVirtualFileSystem();
            GameRewardsTest::TearDown();
        }

        void Keep(Object* object, const char* path)
        {
            m_Made.push_back(object);
            GetResourceManager()->m_Container.insert({path, PPtr<Object>(object)});
        }
        TextAsset* AddText(const char* path, const char* text)
        {
            TextAsset* asset = static_cast<TextAsset*>(
                Object::Produce(TypeOf<TextAsset>(), TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
            asset->SetText(text);
            asset->SetName(path);
            Keep(asset, path);
            return asset;
        }

        static std::string CacheRoot() { return Utf8(PromoFeed::CacheRoot()); }
        static std::string FeedPath(const char* file) { return CacheRoot() + "/feeds/" + file; }
        static void WriteFile(const std::string& path, const std::string& bytes)
        {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path, std::ios::binary) << bytes;
        }
        static std::string ReadFile(const std::string& path)
        {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // A 3 x 2 picture, written with libpng.
        static void WritePng(const std::string& path)
        {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            png_image image = {};
            image.version = PNG_IMAGE_VERSION;
            image.width = 3;
            image.height = 2;
            image.format = PNG_FORMAT_RGBA;
            const uint8_t pixels[2 * 3 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 1, 2, 3, 4, 5, 6, 7, 8,
                9, 10, 11, 12};
            ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr));
        }

        PromoFeed* NewFeed()
        {
            PromoFeed* feed = AddScript<PromoFeed>(NewObject("Feed"), "PromoFeed");
            feed->Awake();
            return feed;
        }
        // Runs the list picture's download to its end, waiting on the request as a frame loop would.
        static void RunListDownload(PromoFeed* feed, const std::string& address)
        {
            Ref<System::Collections::IEnumerator> routine = static_cast<System::Collections::IEnumerator*>(
                feed->DownloadImage(Str(address.c_str()), Str("picture.png"), PromoFeed::kListKind));
            for (int step = 0; step < 10000 && routine->MoveNext(); ++step)
            {
                auto* request = reinterpret_cast<LudexEngine::WWW*>(routine->get_Current());
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (request != nullptr && !request->get_isDone() && std::chrono::steady_clock::now() < limit)
                    GetBackgroundJobQueue()->WaitForMainThreadJobs(std::chrono::milliseconds(1));
            }
        }
        static std::vector<std::string> Titles(System::Collections::Generic::List<PromoItem*>* items)
        {
            std::vector<std::string> titles;
            for (int32_t i = 0; i < items->get_Count(); ++i)
                titles.push_back(Utf8(items->get_Item(i)->title));
            return titles;
        }

        PromoTestPlatform m_Platform;
        ApplicationPlatform* m_PreviousPlatform = nullptr;
        ResourceManager* m_Resources = nullptr;
        std::vector<Object*> m_Made;
        TextAsset* m_ListText = nullptr;
        bool m_CreatedFileSystem = false;
        bool m_CreatedJobQueue = false;
        std::unique_ptr<ScopedRecordingGfxDevice> m_Device;
        GraphicsCaps m_SavedCaps;
        std::set<int32_t> m_Existing;
    };
}

TEST_F(GamePromotionConcurrent, TheFirstRunCopiesTheBuiltInFeedToTheCacheAndTheNextRunReadsIt)
{
    WritePng(CacheRoot() + "/list_images/cached.png");
    PromoFeed* feed = NewFeed();
    ASSERT_FALSE(std::filesystem::exists(FeedPath("promo_list.txt")));
    feed->Load(PromoFeed::kListKind);
    // The copy is the built-in text byte for byte (UTF-8 kept).
    EXPECT_EQ(std::string(kBuiltInListFeed), ReadFile(FeedPath("promo_list.txt")));
    EXPECT_EQ(4, feed->feedNumber);
    // Pictured items in feed order, then the first item still without a picture.
    EXPECT_EQ((std::vector<std::string>{"Caf\xC3\xA9 Run", "Ourselves", "Cached", "No Picture"}),
        Titles(feed->listItems));
    EXPECT_EQ(0, feed->pendingListItems->get_Count());
    Ref<PromoItem> cached = feed->listItems->get_Item(2);
    ASSERT_TRUE(cached->image);
    EXPECT_EQ(3, cached->image->get_width());
    EXPECT_EQ(3, cached->order);
    EXPECT_FALSE(feed->listItems->get_Item(3)->image);
    // The game's own application is never shown.
    EXPECT_EQ((std::vector<std::string>{"Caf\xC3\xA9 Run", "Cached", "No Picture"}), Titles(feed->VisibleListItems()));

    // The next run reads the cache, not the built-in text.
    m_ListText->SetText(R"({"number": 1, "items": []})");
    PromoFeed* next = NewFeed();
    next->Load(PromoFeed::kListKind);
    EXPECT_EQ(4, next->feedNumber);
    EXPECT_EQ("Caf\xC3\xA9 Run", Utf8(next->listItems->get_Item(0)->title));

    // Featured: the own application is left out when added; the order is the item's number.
    next->Load(PromoFeed::kFeaturedKind);
    ASSERT_EQ(1, next->featuredItems->get_Count());
    EXPECT_EQ("Deep Dive", Utf8(next->featuredItems->get_Item(0)->title));
    EXPECT_EQ(9, next->featuredItems->get_Item(0)->order);
}

// A cached feed that is damaged, cut short, too large or not UTF-8 leaves the built-in feed in
// use (and in the cache); pictures that are not images and names that are paths are not used.
TEST_F(GamePromotionConcurrent, ADamagedCachedFeedLeavesTheBuiltInFeedInUse)
{
    const std::string full(kBuiltInListFeed);
    const std::string cases[] = {
        full.substr(0, full.size() / 2),
        "{\"number\": 4, \"items\": [{\"title\": \"\xC3\x28\", \"image\": \"a.png\", \"bundle\": \"b\"}]}",
        std::string(GameLiterals::Promo::kMaxFeedBytes + 1, ' '),
        R"({"number": 4, "items": [{"title": "No image key", "bundle": "b"}]})",
        R"({"number": "four", "items": []})",
        R"({"number": 4, "items": {"title": "x"}})",
        std::string(100000, '[') + std::string(100000, ']'),
        std::string("\0\0\0", 3),
    };
    for (const std::string& damaged : cases)
    {
        SCOPED_TRACE(damaged.substr(0, 40));
        WriteFile(FeedPath("promo_list.txt"), damaged);
        PromoFeed* feed = NewFeed();
        EXPECT_EQ("(none)", Raised([&] { feed->Load(PromoFeed::kListKind); }));
        // Two pictured items and the first one without a picture.
        EXPECT_EQ(3u, Titles(feed->listItems).size());
        EXPECT_EQ(full, ReadFile(FeedPath("promo_list.txt")));
    }

    // A cached picture that is no image loads as the image loader's 8 x 8 placeholder; a picture name
    // that is a path gives no picture.
    WriteFile(CacheRoot() + "/list_images/cached.png", "GIF89a not a picture");
    WritePng(CacheRoot() + "/secret.png");
    WriteFile(FeedPath("promo_list.txt"), R"({"number": 1, "items": [
        {"title": "Broken", "image": "cached.png", "bundle": "a"},
        {"title": "Escape", "image": "../secret.png", "bundle": "b"},
        {"title": "Short", "image": "png", "bundle": "c"}]})");
    PromoFeed* feed = NewFeed();
    // The short name raises out of the load, as its substring would; earlier items stay.
    EXPECT_EQ("ArgumentOutOfRangeException", Raised([&] { feed->Load(PromoFeed::kListKind); }).substr(0, 27));
    EXPECT_EQ((std::vector<std::string>{"Broken"}), Titles(feed->listItems));
    EXPECT_EQ(8, feed->listItems->get_Item(0)->image->get_width());
    EXPECT_EQ((std::vector<std::string>{"Escape"}), Titles(feed->pendingListItems));
}

// What is not a regular file in place of the cached feed is neither waited on nor written through:
// a FIFO does not hold the game, and a link to the preferences leaves them as they were.
TEST_F(GamePromotionConcurrent, ACachedFeedThatIsNotARegularFileIsLeftAlone)
{
    const std::string path = FeedPath("promo_list.txt");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string prefs = m_Folder + "/prefs-copy";
    WriteFile(prefs, "LudexPreferences 1\nend 0\n");
    for (const char* kind : {"FIFO", "link"})
    {
        SCOPED_TRACE(kind);
        std::filesystem::remove(path);
        std::unique_ptr<FifoOpenWatch> watch;
        if (kind[0] == 'F')
            watch = std::make_unique<FifoOpenWatch>(path);
        else
            std::filesystem::create_symlink(prefs, path);
        LogCapture log;
        PromoFeed* feed = NewFeed();
        EXPECT_EQ("(none)", Raised([&] { feed->Load(PromoFeed::kListKind); }));
        EXPECT_FALSE(watch && watch->Released()) << "blocked on the FIFO";
        EXPECT_EQ(3u, Titles(feed->listItems).size());
        EXPECT_TRUE(log.Contains("Cannot write the promotion cache " + path + " (not a regular file)"));
        EXPECT_EQ("LudexPreferences 1\nend 0\n", ReadFile(prefs));
    }
}

// Without a data folder the cache would lie at the file system's root: the built-in feed is used
// and nothing is written.
TEST_F(GamePromotionConcurrent, WithoutADataFolderTheBuiltInFeedIsUsedUncached)
{
    SetUserFolders("", "");
    ASSERT_EQ("", Utf8(LudexEngine::Application::get_persistentDataPath()));
    PromoFeed* feed = NewFeed();
    EXPECT_EQ("(none)", Raised([&] { feed->Load(PromoFeed::kListKind); }));
    EXPECT_EQ(3, feed->listItems->get_Count());
    EXPECT_FALSE(std::filesystem::exists("/promo"));
    SetUserDataFolder(m_Folder.c_str());
}

TEST_F(GamePromotionConcurrent, MutatedFeedsNeverCrashTheReader)
{
    std::mt19937 random(113);
    const fuzz_support::Seeds seeds = promo_feed_fuzz::Seeds();
    for (int run = 0; run < 3000; ++run)
    {
        std::vector<uint8_t> bytes = seeds[size_t(run) % seeds.size()];
        fuzz_support::Mutate(bytes, random);
        const char* failure = promo_feed_fuzz::Run(bytes.data(), bytes.size());
        ASSERT_EQ(nullptr, failure) << run;
    }
}

// A download goes through the web request module: a picture becomes the current item's and is kept
// in the downloads folder; an address that gives nothing leaves the item without a picture.
TEST_F(GamePromotionConcurrent, ADownloadedPictureIsKeptAndGivesTheItemItsPicture)
{
    namespace PF = GameLiterals::Promo;
    const std::string source = m_Folder + "/served/picture.png";
    WritePng(source);
    const std::string kept = CacheRoot() + PF::kDownloadSuffix + PF::kDownloadFolders[0] + "/picture.png";
    for (const bool present : {true, false})
    {
        SCOPED_TRACE(present);
        PromoFeed* feed = NewFeed();
        feed->currentListItem = ostrel::New<PromoItem>();
        feed->currentListItem->title = Str("Downloaded");
        feed->currentListItem->bundleIdentifier = Str("com.other.downloaded");
        const std::string address = "file://" + (present ? source : m_Folder + "/served/missing.png");
        LogCapture log;
        RunListDownload(feed, address);
        EXPECT_EQ(present ? 1 : 0, feed->listItems->get_Count());
        EXPECT_EQ(present, std::filesystem::exists(kept));
        if (present)
        {
            EXPECT_EQ(3, feed->listItems->get_Item(0)->image->get_width());
            EXPECT_TRUE(feed->listItems->get_Item(0)->fetched);
            EXPECT_TRUE(log.Contains("file://" + kept));
            std::filesystem::remove(kept);
        }
        else
        {
            EXPECT_TRUE(log.Contains("cannot read " + address + " (404 Not Found)"));
        }
    }
}

// A picture that cannot be kept raises after its log: the item gets no picture and the queue stays.
TEST_F(GamePromotionConcurrent, ADownloadedPictureThatCannotBeKeptRaises)
{
    namespace PF = GameLiterals::Promo;
    const std::string source = m_Folder + "/served/picture.png";
    WritePng(source);
    // A file where the downloads folder belongs.
    const std::string folder = CacheRoot() + PF::kDownloadSuffix + PF::kDownloadFolders[0];
    WriteFile(folder, "in the way");
    PromoFeed* feed = NewFeed();
    feed->currentListItem = ostrel::New<PromoItem>();
    feed->currentListItem->bundleIdentifier = Str("com.other.downloaded");
    Ref<PromoItem> waiting = ostrel::New<PromoItem>();
    feed->pendingListItems->Add(waiting);
    LogCapture log;
    const std::string raised = Raised([&] { RunListDownload(feed, "file://" + source); });
    EXPECT_EQ("Exception: Cannot write " + folder + "/picture.png", raised);
    const std::vector<std::string> logged = log.Messages();
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const std::string& line) {
        return line.rfind("Cannot write " + folder + "/picture.png (", 0) == 0;
    }));
    EXPECT_EQ(0, feed->listItems->get_Count());
    EXPECT_EQ(1, feed->pendingListItems->get_Count());
    EXPECT_FALSE(feed->currentListItem->image);
}

// Adding an item logs the decision and the count; an application already listed is not added again.
TEST_F(GamePromotionConcurrent, AnItemOfAListedApplicationIsNotAddedAgain)
{
    PromoFeed* feed = NewFeed();
    LogCapture log;
    for (int i = 0; i < 2; ++i)
    {
        Ref<PromoItem> item = ostrel::New<PromoItem>();
        item->bundleIdentifier = Str("com.other.twice");
        feed->AddListItem(item);
        Ref<FeaturedPromoItem> featured = ostrel::New<FeaturedPromoItem>();
        featured->bundleIdentifier = Str("com.other.twice");
        feed->AddFeaturedItem(featured);
    }
    EXPECT_EQ(1, feed->listItems->get_Count());
    EXPECT_EQ(1, feed->featuredItems->get_Count());
    EXPECT_EQ(
        (std::vector<std::string>{"Promotion listed, 1 in all", "Featured promotion listed, 1 in all",
            "Promotion already listed: com.other.twice, 1 in all",
            "Featured promotion already listed: com.other.twice, 1 in all"}),
        log.Messages());
}

namespace
{
    int s_ListAnnouncements = 0;
    void CountListAnnouncement()
    {
        ++s_ListAnnouncements;
    }
}

// A fault in the feed text raises where the reading meets it: the feed number and the items read
// before it are kept (and announced), and the waiting queue is not moved on.
TEST_F(GamePromotionConcurrent, AFeedFaultKeepsWhatWasReadBeforeIt)
{
    const struct
    {
        const char* text;
        int32_t feedNumber;
        std::vector<std::string> loaded;
        std::vector<std::string> pending;
    } cases[] = {
        {R"({"number": 7, "items": [{"title": "Kept", "image": "sky.png", "bundle": "com.a"},
            {"title": "Waits", "image": "none.png", "bundle": "com.b"}, {"title": "No image key", "bundle": "c"}]})",
            7, {"Kept"}, {"Waits"}},
        {R"({"number": 5, "items": [{"title": "Kept", "image": "sky.png", "bundle": "com.a"}, 3]})", 5, {"Kept"}, {}},
        {R"({"number": 6})", 6, {}, {}},
        {R"({"number": "six", "items": []})", -3, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        PromoFeed* feed = NewFeed();
        feed->Load(PromoFeed::kListKind);  // the built-in pictures
        feed->pendingListItems->Clear();
        feed->feedNumber = -3;
        s_ListAnnouncements = 0;
        Messenger::AddListener(Str(GameLiterals::Events::kPromoListChanged),
            ostrel::NewDelegate<Callback, &CountListAnnouncement>());
        EXPECT_EQ("FormatException", Raised([&] { feed->Parse(Str(c.text), PromoFeed::kListKind); }).substr(0, 15));
        EXPECT_EQ(c.feedNumber, feed->feedNumber);
        EXPECT_EQ(c.loaded, Titles(feed->listItems));
        EXPECT_EQ(c.pending, Titles(feed->pendingListItems));
        EXPECT_EQ(int(c.loaded.size()), s_ListAnnouncements);
        Messenger::s_Shared = nullptr;
    }
}

// An older feed record's picture comes from its Base64 text (less the data-address prefix, which the
// text loses); no text or text that is not Base64 gives the fallback. Bytes that are no picture load as
// the image loader's placeholder, as for any script.
TEST_F(GamePromotionConcurrent, ARecordDecodesItsPictureOrGivesItsFallback)
{
    const std::string file = m_Folder + "/record.png";
    WritePng(file);
    const std::string png = ReadFile(file);
    std::vector<unsigned char> encoded(png.size() * 2 + 4);
    size_t length = 0;
    ASSERT_EQ(0,
        mbedtls_base64_encode(encoded.data(), encoded.size(), &length,
            reinterpret_cast<const unsigned char*>(png.data()), png.size()));
    const std::string base64(reinterpret_cast<const char*>(encoded.data()), length);

    Ref<LudexEngine::Texture2D> fallback = ostrel::New<LudexEngine::Texture2D>(4, 4);
    const struct
    {
        std::string text;
        int width;  // 0: the fallback
        std::string kept;
    } cases[] = {
        {GameLiterals::Promo::kRecordImagePrefix + base64, 3, base64},
        {base64, 3, base64},
        {"", 0, ""},
        {"not base64 at all!", 0, "not base64 at all!"},
        {"R0lGODlh", 8, "R0lGODlh"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 30));
        Ref<PromoRecord> record = ostrel::New<PromoRecord>();
        record->imageBase64 = Str(c.text.c_str());
        record->fallbackTexture = fallback;
        LudexEngine::Texture2D* texture = record->GetTexture();
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.width == 0, texture == fallback.Get());
        if (c.width != 0)
        {
            EXPECT_EQ(c.width, texture->get_width());
        }
        EXPECT_EQ(c.kept, Utf8(record->imageBase64));
    }

    // The list's accessor answers null outside it, its count 0 without a list.
    Ref<PromoRecordList> list = ostrel::New<PromoRecordList>();
    EXPECT_EQ(0, list->get_Count());
    EXPECT_EQ(nullptr, list->get_Item(0));
    list->records = ostrel::New<System::Collections::Generic::List<PromoRecord*>>();
    Ref<PromoRecord> only = ostrel::New<PromoRecord>();
    list->records->Add(only);
    EXPECT_EQ(1, list->get_Count());
    EXPECT_EQ(only.Get(), list->get_Item(0));
    EXPECT_EQ(nullptr, list->get_Item(-1));
    EXPECT_EQ(nullptr, list->get_Item(1));
}

namespace
{
    std::vector<bool> s_PromoAvailability;
    void PromoAvailabilitySeen(bool available)
    {
        s_PromoAvailability.push_back(available);
    }
}

TEST_F(GamePromotionConcurrent, TheRotationWrapsWhenTheVisibleListShrinks)
{
    WritePng(CacheRoot() + "/list_images/cached.png");
    PromoFeed* feed = NewFeed();
    feed->Load(PromoFeed::kListKind);
    s_PromoAvailability.clear();
    Messenger::AddListener<bool>(Str(GameLiterals::Events::kPromoAvailabilityChanged),
        ostrel::NewDelegate<BoolCallback, &PromoAvailabilitySeen>());
    EXPECT_EQ("Caf\xC3\xA9 Run", Utf8(feed->NextPromo()->title));
    EXPECT_EQ("Cached", Utf8(feed->NextPromo()->title));
    EXPECT_EQ("No Picture", Utf8(feed->NextPromo()->title));
    EXPECT_EQ(3, feed->rotationIndex);
    feed->listItems->RemoveAt(3);
    EXPECT_EQ("Caf\xC3\xA9 Run", Utf8(feed->NextPromo()->title));
    feed->listItems->Clear();
    EXPECT_EQ(nullptr, feed->NextPromo());
    EXPECT_EQ((std::vector<bool>{true, true, true, true, false}), s_PromoAvailability);
}

// ---- web page view ---------------------------------------------------------------------------------

namespace
{
    int64_t s_WebNow = 0;
    int64_t WebTestClock()
    {
        return s_WebNow;
    }
}

TEST_F(GamePromotionConcurrent, APromotionClickShowsThePageOnlyAfterAWeekAndALoadedPage)
{
    namespace WP = GameLiterals::WebPage;
    s_WebNow = 1800000000;
    GameClock::SetSource(&WebTestClock);
    GameObject* holder = NewObject("Web");
    EmbeddedWebView* kit = AddScript<EmbeddedWebView>(holder, "EmbeddedWebView");
    WebPageView* view = AddScript<WebPageView>(holder, "WebPageView");
    view->webView = kit;
    view->pageAddress = Str("https://example.com/more");
    view->frame = Managed(NewObject("Frame", false));
    view->Start();
    EXPECT_EQ("2027-01-15T08:00:00Z",
        Utf8(LudexEngine::PlayerPrefs::GetString(Str(GameLiterals::Prefs::kFirstRunTime))));
    EXPECT_FALSE(kit->backKeyEnabled);

    // Shown directly before the page is loaded: it starts loading and shows nothing.
    view->Show();
    EXPECT_EQ("https://example.com/more", Utf8(kit->requestedAddress));
    EXPECT_FALSE(kit->shown);
    struct Case
    {
        int64_t daysLater;
        bool pageLoaded;
        bool viewShown;
    };
    const Case cases[] = {{0, true, false}, {6, true, false}, {7, false, false}, {7, true, true}, {30, true, true}};
    // The session's more-games button takes the same way.
    GameSession* session = AddScript<GameSession>(NewObject("Session"), "GameSession");
    for (int opener = 0; opener < 2; ++opener)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.daysLater * 10 + c.pageLoaded + opener * 1000);
            s_WebNow = 1800000000 + c.daysLater * 86400;
            view->loaded = c.pageLoaded;
            kit->shown = false;
            m_Platform.opened.clear();
            if (opener == 0)
                OpenUrlButton::Open();
            else
                session->OpenMoreGames();
            EXPECT_EQ(c.viewShown, kit->shown);
            EXPECT_EQ(c.viewShown, view->frame->get_activeSelf());
            EXPECT_EQ(c.viewShown ? 0u : 1u, m_Platform.opened.size());
            if (c.viewShown)
            {
                EXPECT_FALSE(kit->lastFade);
                EXPECT_EQ(0.4f, kit->lastDuration);
                view->Hide();
            }
        }

    // The remote page finishes: loaded. A remote error falls back to the local page, which is not
    // asked for again when it fails too.
    view->loaded = false;
    view->LoadPage();
    kit->FinishRemote(200);
    EXPECT_TRUE(view->loaded);
    view->loaded = false;
    view->LoadPage();
    const int32_t loads = kit->loadCount;
    kit->FailRemote(-1009, Str("offline"));
    EXPECT_FALSE(view->loaded);
    EXPECT_EQ(loads + 1, kit->loadCount);
    EXPECT_EQ(Utf8(EmbeddedWebView::GetLocalFileUrl(Str(WP::kLocalPage))), Utf8(kit->requestedAddress));
    // Without the internet the local page is asked for at once.
    m_Platform.reachability = 0;
    view->LoadPage();
    EXPECT_EQ(Utf8(EmbeddedWebView::GetLocalFileUrl(Str(WP::kLocalPage))), Utf8(kit->requestedAddress));
    GameClock::SetSource(&RewardsTestClock);
}

// A first-run time in another form (an earlier version's local text) starts the week again
// instead of failing every click.
TEST_F(GamePromotionConcurrent, AnUnreadableFirstRunTimeIsRewrittenAsNow)
{
    const char* key = GameLiterals::Prefs::kFirstRunTime;
    EXPECT_FALSE(WebPageView::FirstRunWeekOld());
    for (const char* stored : {"12/19/2026 1:22:00 PM", "", "2026-02-30T00:00:00Z", "2026-12-19T13:22:00", "x"})
    {
        SCOPED_TRACE(stored);
        LudexEngine::PlayerPrefs::SetString(Str(key), Str(stored));
        EXPECT_FALSE(WebPageView::FirstRunWeekOld());
        EXPECT_EQ(Utf8(WebPageView::FormatFirstRunTime(s_RewardsNow)),
            Utf8(LudexEngine::PlayerPrefs::GetString(Str(key))));
    }
    LudexEngine::PlayerPrefs::SetString(Str(key), WebPageView::FormatFirstRunTime(s_RewardsNow - 604800));
    EXPECT_TRUE(WebPageView::FirstRunWeekOld());

    // The loading overlay's promotion tap opens the store in the first week.
    GameObject* go = NewObject("Overlay");
    LoadingOverlay* overlay = AddScript<LoadingOverlay>(go, "LoadingOverlay");
    overlay->promotionObject = Managed(NewObject("Promotion"));
    LudexEngine::PlayerPrefs::SetString(Str(key), WebPageView::FormatFirstRunTime(s_RewardsNow));
    overlay->OpenPromotion();
    EXPECT_FALSE(overlay->promotionObject->get_activeSelf());
    EXPECT_EQ(std::vector<std::string>{GameLiterals::kStoreAddress}, m_Platform.opened);
}

// ---- promotion views ---------------------------------------------------------------------------

TEST_F(GamePromotionConcurrent, TheFeaturedPanelHidesBehindABannerAndWithoutItems)
{
    PromoFeed* feed = NewFeed();
    GameObject* go = NewObject("Featured");
    FeaturedPromoPanel* panel = AddScript<FeaturedPromoPanel>(go, "FeaturedPromoPanel");
    panel->popupRoot = Managed(NewObject("Root"));
    panel->picture = AddScript<LudexEngine::UI::RawImage>(NewObject("Picture", false), "LudexEngine.UI.dll",
        "LudexEngine.UI", "RawImage");
    ads->bannerLoaded = true;
    panel->OnEnable();
    EXPECT_FALSE(panel->popupRoot->get_activeSelf());
    ads->bannerLoaded = false;
    panel->OnEnable();
    EXPECT_FALSE(panel->popupRoot->get_activeSelf());
    feed->Load(PromoFeed::kFeaturedKind);
    panel->OnEnable();
    EXPECT_TRUE(panel->popupRoot->get_activeSelf());
    EXPECT_EQ("Deep Dive", Utf8(panel->shownItem->title));
    EXPECT_EQ(panel->shownItem->image.Get(), panel->picture->GetTexture());
    panel->OnClick();
    EXPECT_FALSE(panel->popupRoot->get_activeSelf());
    EXPECT_EQ(std::vector<std::string>{GameLiterals::kStoreAddress}, m_Platform.opened);
}

// The list shows the visible items by their order field; a fill with nothing visible leaves the
// earlier views as they were.
TEST_F(GamePromotionConcurrent, ThePromotionListShowsVisibleItemsByOrder)
{
    namespace PF = GameLiterals::Promo;
    WritePng(CacheRoot() + "/list_images/cached.png");
    PromoFeed* feed = NewFeed();
    feed->Load(PromoFeed::kListKind);
    // Found in another order than the feed's.
    Ref<PromoItem> first = feed->listItems->get_Item(0);
    feed->listItems->RemoveAt(0);
    feed->listItems->Add(first);

    GameObject* root = NewObject("List", false);
    auto child = [&](const char* name, GameObject* parent) {
        GameObject* go = NewObject(name);
        go->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
        return go;
    };
    GameObject* templateObject = child(PF::kListTemplateChild, root);
    AddScript<LudexEngine::UI::Image>(child(PF::kItemImageChild, templateObject), "LudexEngine.UI.dll",
        "LudexEngine.UI", "Image");
    AddScript<LudexEngine::UI::Button>(child(PF::kItemButtonChild, templateObject), "LudexEngine.UI.dll",
        "LudexEngine.UI", "Button");
    GameObject* caption = child(PF::kItemCaptionChild, templateObject);
    caption->SetActive(false);
    AddScript<UiText>(caption, "LudexEngine.UI.dll", "LudexEngine.UI", "Text");
    AddScript<PromoItemView>(templateObject, "PromoItemView");
    AddScript<LudexEngine::UI::Button>(child(PF::kListCloseChild, root), "LudexEngine.UI.dll", "LudexEngine.UI",
        "Button");
    for (const char* name : {PF::kListLoadingChild, PF::kListSideChildren[0], PF::kListSideChildren[1]})
        AddScript<LudexEngine::UI::Image>(child(name, root), "LudexEngine.UI.dll", "LudexEngine.UI", "Image");
    child(PF::kListContentChild, root);
    PromoList* list = AddScript<PromoList>(root, "PromoList");
    list->Awake();
    list->Populate();
    ASSERT_EQ(3, list->views->get_Count());
    std::vector<std::string> shown;
    for (int32_t i = 0; i < list->views->get_Count(); ++i)
        shown.push_back(Shown(list->views->get_Item(i)->caption));
    EXPECT_EQ((std::vector<std::string>{"Caf\xC3\xA9 Run", "No Picture", "Cached"}), shown);

    feed->listItems->Clear();
    list->Populate();
    EXPECT_EQ(3, list->views->get_Count());
    EXPECT_TRUE(list->views->get_Item(0)->shownItem);

    // A click on a shown item opens the promotion target; the close button without a screen stack
    // hides the list.
    list->views->get_Item(0)->OnClick();
    EXPECT_EQ(std::vector<std::string>{GameLiterals::kStoreAddress}, m_Platform.opened);
    root->SetActive(true);
    list->OnClose();
    EXPECT_FALSE(root->IsActive());
}

// The panel switches to the next visible item once its display time is over; without a visible
// item it has nothing to click.
TEST_F(GamePromotionConcurrent, ThePromotionPanelRotatesThroughTheVisibleItems)
{
    PromoFeed* feed = NewFeed();
    feed->Load(PromoFeed::kListKind);
    GameObject* go = NewObject("Panel", false);
    auto* own = AddScript<LudexEngine::UI::Image>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "Image");
    AddScript<LudexEngine::UI::Button>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "Button");
    AddScript<PromoAppearEffect>(go, "PromoAppearEffect");
    GameObject* picture = NewObject(GameLiterals::Promo::kPanelChild, false);
    picture->QueryComponent<Transform>()->SetParent(go->QueryComponent<Transform>(), false);
    AddScript<LudexEngine::UI::Image>(picture, "LudexEngine.UI.dll", "LudexEngine.UI", "Image");
    PromoPanel* panel = AddScript<PromoPanel>(go, "PromoPanel");
    panel->Awake();
    EXPECT_FALSE(own->get_enabled());
    EXPECT_FALSE(panel->button->get_enabled());

    TimeManager& time = GetTimeManager();
    time.SetFrameTime(10);
    panel->OnEnable();
    ASSERT_TRUE(panel->shownItem);
    EXPECT_EQ("Caf\xC3\xA9 Run", Utf8(panel->shownItem->title));
    EXPECT_TRUE(own->get_enabled());
    ASSERT_NE(nullptr, own->GetSprite());
    EXPECT_TRUE(panel->childImage->get_enabled());
    EXPECT_EQ(15.0f, panel->nextSwitchTime);
    EXPECT_EQ(0.3f, panel->get_transform()->get_localScale().x);
    time.SetFrameTime(15);
    panel->Update();
    EXPECT_EQ("Caf\xC3\xA9 Run", Utf8(panel->shownItem->title));
    time.SetFrameTime(15.5);
    panel->Update();
    EXPECT_EQ("No Picture", Utf8(panel->shownItem->title));
    panel->OnClick();
    EXPECT_EQ(std::vector<std::string>{GameLiterals::kStoreAddress}, m_Platform.opened);

    // The panel's delayed action starts the frame animator playing (its image shown), also when
    // the animator missed the availability event.
    GameObject* frames = NewObject("Frames", false);
    auto* framesImage = AddScript<LudexEngine::UI::Image>(frames, "LudexEngine.UI.dll", "LudexEngine.UI", "Image");
    SpriteFrameAnimator* animator = AddScript<SpriteFrameAnimator>(frames, "SpriteFrameAnimator");
    animator->Awake();
    EXPECT_FALSE(framesImage->get_enabled());
    panel->StartFrameAnimator();
    EXPECT_TRUE(animator->playing);
    EXPECT_TRUE(framesImage->get_enabled());

    feed->listItems->Clear();
    panel->ShowNext();
    EXPECT_FALSE(panel->shownItem);
    panel->OnClick();
    EXPECT_EQ(1u, m_Platform.opened.size());
    panel->OnDisable();
}

// Without a feed the panel still shows (picture, button, switch time) though it has no item to
// open; its own image keeps what it had.
TEST_F(GamePromotionConcurrent, ThePromotionPanelShowsWithoutAFeed)
{
    ASSERT_FALSE(PromoFeed::Instance);
    GameObject* go = NewObject("Panel", false);
    auto* own = AddScript<LudexEngine::UI::Image>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "Image");
    AddScript<LudexEngine::UI::Button>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "Button");
    AddScript<PromoAppearEffect>(go, "PromoAppearEffect");
    GameObject* picture = NewObject(GameLiterals::Promo::kPanelChild, false);
    picture->QueryComponent<Transform>()->SetParent(go->QueryComponent<Transform>(), false);
    AddScript<LudexEngine::UI::Image>(picture, "LudexEngine.UI.dll", "LudexEngine.UI", "Image");
    PromoPanel* panel = AddScript<PromoPanel>(go, "PromoPanel");
    panel->Awake();

    GetTimeManager().SetFrameTime(10);
    panel->OnEnable();
    EXPECT_FALSE(panel->shownItem);
    EXPECT_FALSE(own->get_enabled());
    EXPECT_TRUE(panel->childImage->get_enabled());
    EXPECT_TRUE(panel->button->get_enabled());
    EXPECT_TRUE(panel->appearEffect->get_enabled());
    EXPECT_TRUE(panel->switchPending);
    EXPECT_EQ(15.0f, panel->nextSwitchTime);
    panel->OnClick();
    EXPECT_TRUE(m_Platform.opened.empty());
    panel->OnDisable();
}
