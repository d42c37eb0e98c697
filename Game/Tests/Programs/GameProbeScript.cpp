// The script of the game's test player: on the first scene start it logs what the game's persistent
// data loaded, changes it for the next run and reloads the scene through a loading overlay's
// routine, logging the overlay's dots and the time of the switch on the player's clock, and quits
// after the switch. (Scripts
// cannot add script components yet, so the game's behaviours run here as plain managed objects and
// the routine runs on the probe.)
#include <cstdio>

#include "Managed/Game/Persistence.h"
#include "Managed/Game/SmallBehaviours.h"

namespace GameProbes
{
    using ostrel::Ref;

    struct GameProbe : LudexEngine::MonoBehaviour
    {
        Ref<Game::LoadingOverlay> overlay;
        Ref<System::String> lastDots;
        bool reportedPromotion;
        bool reportedReady;

        static inline int32_t s_Starts;
        static inline Ref<Game::GameData> kept;

        void Start();
        void Update();
        ostrel::Coroutine Drive();
    };

    namespace
    {
        void Log(const char* text)
        {
            LudexEngine::Debug::Log(ostrel::NewString(text));
        }
    }

    void GameProbe::Start()
    {
        using namespace Game;
        char text[256];
        ++s_Starts;
        if (s_Starts == 1)
        {
            kept = ostrel::New<GameData>();
            Ref<GameData> data = kept;
            data->Load();
            CoinWallet::Load();
            PlayerData* player = PlayerData::get_Instance();
            std::snprintf(text, sizeof(text),
                "loaded: coins=%d gifts=%d counterB=%d music=%d effects=%d float=%.2f credit=%d adsOff=%d",
                CoinWallet::Coins, data->Gifts, data->CounterB, int(player->GetMusicOn()), int(player->GetEffectsOn()),
                double(player->GetFloatSetting()), player->GetCredit(), player->GetAdsOff());
            Log(text);
            CoinWallet::Coins += 150;
            CoinWallet::Save();
            data->AddCounterB(1);
            data->RemoveGifts(1);
            player->SetMusicOn(!player->GetMusicOn());
            player->SetCredit(-5);
            player->SetFloatSetting(0.75f);
            LudexEngine::PlayerPrefs::Save();

            overlay = ostrel::New<LoadingOverlay>();
            overlay->promotionObject = ostrel::New<LudexEngine::GameObject>(ostrel::NewString("Promotion"));
            overlay->Start();
            std::snprintf(text, sizeof(text), "overlay began at %.3f", double(LudexEngine::Time::get_time()));
            Log(text);
            StartCoroutine(Drive());
            return;
        }
        Ref<GameData> data = kept;
        std::snprintf(text, sizeof(text), "scene switched at %.3f: gifts=%d counterB=%d",
            double(LudexEngine::Time::get_time()), data->Gifts, data->CounterB);
        Log(text);
        LudexEngine::Application::Quit();
    }

    // Runs the overlay's routine and logs when it has allowed the scene's activation.
    ostrel::Coroutine GameProbe::Drive()
    {
        co_yield StartCoroutine(overlay->LoadRoutine(ostrel::NewString(GameLiterals::Scenes::kStage)));
        char text[64];
        std::snprintf(text, sizeof(text), "activation allowed at %.3f", double(LudexEngine::Time::get_time()));
        Log(text);
    }

    void GameProbe::Update()
    {
        char text[128];
        if (overlay.Get() == nullptr)
            return;
        if (!reportedPromotion)
        {
            reportedPromotion = true;
            std::snprintf(text, sizeof(text), "promotion shown: %d",
                int(Ref<LudexEngine::GameObject>(overlay->promotionObject)->get_activeSelf()));
            Log(text);
        }
        Ref<LudexEngine::AsyncOperation> load = overlay->loadOperation;
        if (!reportedReady && load.Get() != nullptr && load->get_progress() >= 0.9f)
        {
            reportedReady = true;
            std::snprintf(text, sizeof(text), "load ready at %.3f", double(LudexEngine::Time::get_time()));
            Log(text);
        }
        System::String* dots = overlay->dotsText;
        if (dots != nullptr && !System::String::op_Equality(dots, lastDots))
        {
            lastDots = dots;
            std::snprintf(text, sizeof(text), "dots %d at %.3f", dots->length, double(LudexEngine::Time::get_time()));
            Log(text);
        }
    }
}

OSTREL_NAMESPACE(GameProbes, "GameProbes.dll")

// clang-format off
OSTREL_CLASS(GameProbes::GameProbe, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(overlay, NotSerialized)
    OSTREL_FIELD(lastDots, NotSerialized)
    OSTREL_FIELD(reportedPromotion, NotSerialized)
    OSTREL_FIELD(reportedReady, NotSerialized)
    OSTREL_FIELDS(s_Starts, kept)
    OSTREL_METHODS(Start, Update, Drive)
}
