// The script of the game's test player: on the first scene start it logs what the game's persistent
// data loaded, changes it for the next run and reloads the scene through a loading overlay's
// routine, logging the overlay's dots and the time of the switch on the player's clock, and quits
// after the switch. (Scripts
// cannot add script components yet, so the game's behaviours run here as plain managed objects and
// the routine runs on the probe.)
#include <cstdarg>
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

// The attempt probe: starts the power meter, reports its fill every frame, launches when the bar shows
// full, then reports the figure, the limb hits, slow motion and the countdown every frame, the scored
// attempt, and the restarts the input script's R presses make.
#include <string>

#include "Managed/Game/GameClasses.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

namespace GameProbes
{
    struct AttemptProbe : LudexEngine::MonoBehaviour
    {
        int32_t frame;
        int32_t phase;  // 0 waiting, 1 meter, 2 flight, 3 scored
        int32_t swingFrames;
        int32_t lastRestarts;
        int32_t lastEnded;
        Ref<ostrel::Array<int32_t>> lastLevels;

        void Update();
    };

    void Report(const char* format, ...)
    {
        char text[512];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof(text), format, arguments);
        va_end(arguments);
        LudexEngine::Debug::Log(ostrel::NewString(text));
    }

    void AttemptProbe::Update()
    {
        using namespace Game;
        ++frame;
        Ref<LaunchController> controller = LaunchController::Instance;
        Ref<GameSession> session = GameSession::Instance;
        Ref<ScoreBoard> board = ScoreBoard::Instance;
        Ref<RagdollBody> body = controller->ragdoll;
        if (frame == 1)
            Report("attempt: prompt=%d figure=%d limbs=%d managed=%d", int(session->launchPrompt->get_activeSelf()),
                int(bool(body)), int(body->limbs->Length()), int(!body->noGameManager));
        if (phase == 0 && frame == 5)
        {
            controller->StartPowerMeter();
            phase = 1;
            Report("meter started: prompt=%d", int(session->launchPrompt->get_activeSelf()));
            return;
        }
        if (phase == 1)
        {
            Report("meter %a %a", double(controller->meterFill), double(controller->meterShown));
            // Two and a half sweeps, then the tap as the bar shows full.
            if (++swingFrames > 75 && controller->meterShown == 1.0f)
            {
                controller->Launch();
                phase = 2;
                lastLevels = ostrel::Array<int32_t>::New(body->limbs->Length());
            }
            return;
        }
        if (phase == 2 && body)
        {
            const LudexEngine::Vector3 at = body->get_transform()->get_position();
            Report("flight %d t=%a scale=%a fixed=%a pos=%a,%a air=%a airborne=%d flips=%a angle=%a severe=%d "
                   "damage=%d countdown=%d:%s slow=%d",
                frame, double(LudexEngine::Time::get_time()), double(LudexEngine::Time::get_timeScale()),
                double(LudexEngine::Time::get_fixedDeltaTime()), double(at.x), double(at.y), double(body->airTime),
                int(body->airborne), double(body->flips), double(body->get_transform()->get_eulerDegrees().z),
                body->severeHits, board->damagePoints, int(session->countdownShown),
                session->countdownValue.Get() ? Game::Text::Utf8(session->countdownValue).c_str() : "-",
                int(Ref<SlowMotion>(SlowMotion::Instance)->active));
            for (int64_t i = 0; i < body->limbs->Length(); ++i)
            {
                Ref<RagdollLimb> limb = (*body->limbs)[i];
                const int32_t level = limb->flashColor.a;
                if (level != (*lastLevels)[i])
                    Report("limb %s level %d force %a severe %d at %a", Game::Text::Utf8(limb->get_name()).c_str(),
                        level, double(limb->reactionForce), int(limb->severe),
                        double(LudexEngine::Time::get_time()));
                (*lastLevels)[i] = level;
            }
        }
        if (session->endedAttempts != lastEnded)
        {
            lastEnded = session->endedAttempts;
            phase = 3;
            Report("scored: air=%a severe=%d flips=%a damage=%d launched=%d", double(board->scoredAirTime),
                board->scoredSevereHits, double(board->scoredFlips), board->damagePoints, int(GameState::Launched));
        }
        Ref<AdsManager> ads = AdsManager::Instance;
        if (controller->restartCount != lastRestarts || (phase == 3 && frame % 1000 == 0))
        {
            lastRestarts = controller->restartCount;
            Report("restart count=%d interstitials=%d figure=%d", controller->restartCount, ads->interstitialsShown,
                int(bool(controller->ragdoll)));
        }
    }
}

OSTREL_CLASS(GameProbes::AttemptProbe, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(frame, NotSerialized)
    OSTREL_FIELD(phase, NotSerialized)
    OSTREL_FIELD(swingFrames, NotSerialized)
    OSTREL_FIELD(lastRestarts, NotSerialized)
    OSTREL_FIELD(lastEnded, NotSerialized)
    OSTREL_FIELD(lastLevels, NotSerialized)
    OSTREL_METHODS(Update)
}
