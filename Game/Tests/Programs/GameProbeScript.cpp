// The script of the game's test player. Without an attempt in the scene: on the first scene start it
// logs what the game's persistent data loaded, changes it for the next run and reloads the scene
// through a loading overlay's routine, logging the overlay's dots and the time of the switch on the
// player's clock, and quits after the switch (the overlay runs as a plain managed object and its
// routine on the probe). With an attempt: a tap starts the power meter and the next one launches;
// the probe logs the meter, the launch, damage, slow motion, air time, the countdown, the scored
// values and restarts.
#include "Game/Tests/Programs/GameProbeScript.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Game/Scripts/ChallengeAndSelect.h"
#include "Game/Scripts/Persistence.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.InputLegacyModule/Input.h"
#include "Modules/Physics2D/Physics2DSettings.h"

namespace GameProbes
{
    namespace
    {
        void Log(const char* text)
        {
            // The engine's log takes a managed string, so the C text is copied into a new one on
            // each call.
            LudexEngine::Debug::Log(ostrel::NewString(text));
        }
    }

    // With an ads manager in the scene the ads kit keeps an interstitial ready.
    void GameProbe::Awake()
    {
        // The flag is static and stays set across scene reloads until AdsControl::Reset. While it
        // is set, LoadInterstitial and ShowInterstitial mark a new interstitial as loaded before
        // they return.
        if (ads)
            AdsKit::AdsControl::FillInterstitials = true;
    }

    // Runs once per scene load, and each load brings a new probe whose instance fields are empty.
    // Only the statics s_Starts and kept carry over, so they decide which half runs. With an
    // attempt it returns before counting, and Update does all the work.
    void GameProbe::Start()
    {
        using namespace Game;
        char text[256];
        if (attempt)
            return;
        ++s_Starts;
        if (s_Starts == 1)
        {
            // Held in a static so that the second start reads this same object. The gifts and
            // counter logged after the switch are then the ones left in memory, not values loaded
            // a second time.
            kept = ostrel::New<GameData>();
            Ref<GameData> data = kept;
            data->Load();
            CoinWallet::Load();
            PlayerData* player = PlayerData::get_Instance();
            // Logged before the changes below, so the line shows what the previous run left
            // behind.
            std::snprintf(text, sizeof(text),
                "loaded: coins=%d gifts=%d counterB=%d music=%d effects=%d float=%.2f credit=%d adsOff=%d",
                CoinWallet::Coins, data->Gifts, data->CounterB, int(player->GetMusicOn()), int(player->GetEffectsOn()),
                double(player->GetFloatSetting()), player->GetCredit(), player->GetAdsOff());
            Log(text);
            // Every run shifts the stored values: coins rise by 150, and the music setting flips,
            // so two runs in a row log opposite values for it. A check of the log has to know how
            // many runs came before.
            CoinWallet::Coins += 150;
            CoinWallet::Save();
            data->AddCounterB(1);
            data->RemoveGifts(1);
            player->SetMusicOn(!player->GetMusicOn());
            player->SetCredit(-5);
            player->SetFloatSetting(0.75f);
            // Writes the changed preferences out now, so they don't depend on how the process
            // ends.
            LudexEngine::PlayerPrefs::Save();

            // An object made with New is not a component, so the engine never calls its Start. The
            // probe calls it by hand, after promotionObject is set.
            overlay = ostrel::New<LoadingOverlay>();
            overlay->promotionObject = ostrel::New<LudexEngine::GameObject>(ostrel::NewString("Promotion"));
            overlay->Start();
            std::snprintf(text, sizeof(text), "overlay began at %.3f", double(LudexEngine::Time::get_time()));
            Log(text);
            // Start returns at once. From here Drive waits for the overlay's routine while Update
            // polls the overlay's fields each frame.
            StartCoroutine(Drive());
            return;
        }
        // Second start, in the reloaded scene. The new probe's overlay is null, so its Update
        // returns early until the player quits.
        Ref<GameData> data = kept;
        std::snprintf(text, sizeof(text), "scene switched at %.3f: gifts=%d counterB=%d",
            double(LudexEngine::Time::get_time()), data->Gifts, data->CounterB);
        Log(text);
        LudexEngine::Application::Quit();
    }

    // Runs the overlay's routine and logs when it has allowed the scene's activation.
    ostrel::Coroutine GameProbe::Drive()
    {
        // Yielding the inner coroutine suspends Drive until LoadRoutine has finished, so the time
        // logged below is the end of that routine and not its start.
        co_yield StartCoroutine(overlay->LoadRoutine(ostrel::NewString(GameLiterals::Scenes::kStage)));
        char text[64];
        std::snprintf(text, sizeof(text), "activation allowed at %.3f", double(LudexEngine::Time::get_time()));
        Log(text);
    }

    // Handles two separate modes. With an attempt all goes to UpdateAttempt; without one it polls
    // the overlay and logs each change once, comparing against what it last reported.
    void GameProbe::Update()
    {
        char text[128];
        if (attempt)
        {
            UpdateAttempt();
            return;
        }
        if (overlay.Get() == nullptr)
            return;
        // The flag limits this to the first frame after Start made the overlay, so it shows the
        // state that the overlay's Start left the promotion object in.
        if (!reportedPromotion)
        {
            reportedPromotion = true;
            std::snprintf(text, sizeof(text), "promotion shown: %d",
                int(Ref<LudexEngine::GameObject>(overlay->promotionObject)->get_activeSelf()));
            Log(text);
        }
        // Null until the overlay's routine has begun the load, hence the null test below.
        Ref<LudexEngine::AsyncOperation> load = overlay->loadOperation;
        // The engine holds progress at 0.9 while scene activation is not allowed, so waiting for
        // 1.0 would miss the moment the load is ready.
        if (!reportedReady && load.Get() != nullptr && load->get_progress() >= 0.9f)
        {
            reportedReady = true;
            std::snprintf(text, sizeof(text), "load ready at %.3f", double(LudexEngine::Time::get_time()));
            Log(text);
        }
        // Compared by content, so a new string object with the same dots logs nothing. The first
        // text is logged because lastDots starts as null. Going from one dot to two logs "dots 2".
        System::String* dots = overlay->dotsText;
        if (dots != nullptr && !System::String::op_Equality(dots, lastDots))
        {
            lastDots = dots;
            std::snprintf(text, sizeof(text), "dots %d at %.3f", dots->length, double(LudexEngine::Time::get_time()));
            Log(text);
        }
    }

    namespace
    {
        // The flash alpha each limb of the current figure last showed.
        std::vector<int> s_LimbAlphas;

        // The attribute makes the compiler check the arguments against the format, which is
        // parameter 1, with the values starting at parameter 2.
        void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
        void Report(const char* format, ...)
        {
            char text[256];
            va_list arguments;
            va_start(arguments, format);
            // Text longer than 255 characters is cut off, not written past the buffer.
            std::vsnprintf(text, sizeof(text), format, arguments);
            va_end(arguments);
            Log(text);
        }
    }

    // The references the scene's fields hold (set by the bundle's writer, read by the player) reach
    // the live objects of the other scripts and the engine objects; reported on the first frame,
    // once every script has started.
    void GameProbe::StartAttempt()
    {
        using namespace Game;
        // When the probe plays, it sets the manager's instance itself. In watch mode it leaves the
        // instance alone.
        if (!watch)
            Game::AdsManager::Instance = ads;
        Ref<LaunchController> launcher = controller;
        // Only the first level is reported, so the scene's controller must hold at least one entry
        // with its start and prefab set.
        Ref<LevelEntry> level = (*launcher->levels)[0];
        Ref<LevelStart> start = level->start;
        // Each flag is 1 when the stored reference and the live object are the same one. The
        // session counts only if its own controller is this launcher too, and the prefab only if
        // it carries a RagdollBody.
        Report("attempt wired: controller=%d session=%d board=%d slow=%d levels=%d start=%d prefab=%d follow=%d",
            int(launcher.Get() == LaunchController::Instance.Get()),
            int(session.Get() == GameSession::Instance.Get() &&
                Ref<GameSession>(session)->launchController.Get() == launcher.Get()),
            int(board.Get() == ScoreBoard::Instance.Get()), int(slowMotion.Get() == SlowMotion::Instance.Get()),
            int(launcher->levels->Length()), int(start->startPoint.Get() == start->get_transform()),
            int(Ref<LudexEngine::GameObject>(level->prefab)->GetComponent<RagdollBody>() != nullptr),
            int(launcher->cameraFollow.Get() != nullptr));
        // Nine significant digits are enough to recover a 32-bit float exactly, so two logs can be
        // compared for equality and not just closeness.
        const LudexEngine::Vector3 at = start->startPoint->get_position();
        Report("attempt start: %.9g %.9g force %.9g period %.9g", double(at.x), double(at.y),
            double(start->launchForce), double(launcher->meterPeriod));
    }

    // The cart's wheels once driven, its rider leaving the seat and each change of the rider and
    // vehicle layers' collisions.
    void GameProbe::ReportVehicle(Game::LaunchVehicle* cart)
    {
        using namespace Game;
        Ref<LaunchVehicle> vehicle = cart;
        // The first wheel speaks for the whole cart. The absolute value below accepts either
        // direction: -450 counts as driven, 300 itself does not. The flag is not cleared, so this
        // is logged once per probe.
        const float speed = Ref<P2D::WheelJoint2D>((*vehicle->wheelJoints)[0])->get_jointSpeed();
        if (!wheelsDriven && std::fabs(speed) > 300)
        {
            wheelsDriven = true;
            Report("wheels driven at frame %d: speed %.9g", frame, double(speed));
        }
        // The last value starts as false, so nothing is logged until the rider first leaves the
        // seat.
        if (vehicle->riderLeftSeat != lastLeftSeat)
        {
            lastLeftSeat = vehicle->riderLeftSeat;
            Report("rider %s the seat at frame %d", lastLeftSeat ? "left" : "back on", frame);
        }
        const bool ignored = GetPhysics2DSettings()->GetIgnoreLayerCollision(GameLiterals::Layers::kRagdollIndex,
            GameLiterals::Layers::kVehicleIndex);
        // Frame 1 logs a starting state even if nothing changed. A cart that first appears later
        // logs only once the setting differs from the last one seen.
        if (frame == 1 || ignored != lastIgnored)
        {
            lastIgnored = ignored;
            Report("rider collisions %s at frame %d", ignored ? "off" : "on", frame);
        }
    }

    // What the game's own interface changed: the vehicle select's panel put away, the vehicle mode chosen in it,
    // the launch.
    void GameProbe::ReportChoice()
    {
        using namespace Game;
        Ref<LaunchController> launcher = controller;
        Ref<LevelSelect> select = Ref<GameSession>(session)->vehicleSelect;
        const bool shown =
            Ref<LudexEngine::AnimationModule::Animator>(select->animator)->get_gameObject()->get_activeSelf();
        // The first frame gives the baseline; after that only changes are logged.
        if (frame == 1 || shown != lastSelectShown)
        {
            lastSelectShown = shown;
            Report("select %s at frame %d", shown ? "shown" : "put away", frame);
        }
        if (launcher->vehicleMode != lastVehicleMode)
        {
            lastVehicleMode = launcher->vehicleMode;
            Report("vehicle mode %s at frame %d", lastVehicleMode ? "on" : "off", frame);
        }
        // The return to false is recorded without a line. That is needed for the next launch to
        // count as a change and be logged.
        if (GameState::Launched != lastLaunched)
        {
            lastLaunched = GameState::Launched;
            if (lastLaunched)
                Report("tap: launch at frame %d", frame);
        }
    }

    // The frame's work in order: taps, the meter, the cart, then the figure and the scores. It
    // returns early while there is no figure or the figure has no main body, so the score,
    // countdown, panel and T key parts below are skipped in those frames.
    void GameProbe::UpdateAttempt()
    {
        using namespace Game;
        // Counted before use, so the first frame is 1 and a launchFrame of 0 can mean that no tap
        // has launched yet.
        ++frame;
        Ref<LaunchController> launcher = controller;
        if (frame == 1)
            StartAttempt();
        if (watch)
            ReportChoice();
        // In watch mode the loop never runs, since the same taps already reach the game through
        // its interface and would otherwise act twice.
        for (int32_t i = 0; i < LudexEngine::Input::get_touchCount() && !watch; ++i)
        {
            // Only the start of a touch counts; a finger held down for many frames is one tap.
            if (LudexEngine::Input::GetTouch(i).phase != LudexEngine::TouchPhase::Began)
                continue;
            if (launcher->meterRunning)
            {
                // Logged before Launch so that the bar is the one the tap caught.
                Report("tap: launch at frame %d, bar %.9g", frame, double(launcher->meterImage->GetFillAmount()));
                launcher->Launch();
                launchFrame = frame;
            }
            else if (!GameState::Launched)
            {
                // A tap after the launch, with the meter stopped, does nothing.
                Report("tap: meter started at frame %d", frame);
                launcher->StartPowerMeter();
            }
        }
        if (launcher->meterRunning)
            Report("meter %.9g %.9g", double(launcher->meterFill), double(launcher->meterImage->GetFillAmount()));

        Ref<LaunchVehicle> cart = launcher->vehicle;
        if (cart.Get() != nullptr)
            ReportVehicle(cart);
        // In vehicle mode the figure is the cart's rider, otherwise the launcher's own ragdoll.
        Ref<RagdollBody> body = cart.Get() != nullptr ? cart->rider : launcher->ragdoll;
        if (body.Get() == nullptr)
            return;
        // Compares identity, so a respawned figure counts as new even at the same place.
        if (body.Get() != lastBody.Get())
        {
            // A new figure: spawned at the level's start point, seated.
            const LudexEngine::Vector3 at = body->get_transform()->get_position();
            Report("figure spawned at %.9g %.9g", double(at.x), double(at.y));
            lastBody = body;
            lastAirborne = false;
            // One entry per limb, all starting at 0. The limb loop below indexes by this figure's
            // limb count, so the list has to be resized before it runs.
            s_LimbAlphas.assign(size_t(body->limbs->Length()), 0);
        }
        if (body->mainBody.Get() == nullptr)
            return;
        // Read one frame after the tap: a launch at frame 40 is reported at frame 41. Cart
        // launches are left out, and in watch mode launchFrame stays 0.
        if (launchFrame != 0 && frame == launchFrame + 1 && cart.Get() == nullptr)
        {
            const LudexEngine::Vector2 v = body->mainBody->get_velocity();
            const LudexEngine::Vector3 at = Ref<LevelStart>(body->levelStart)->get_transform()->get_position();
            Report("launched: velocity %.9g %.9g dynamic=%d start %.9g %.9g", double(v.x), double(v.y),
                int(body->mainBody->get_bodyType() == P2D::RigidbodyType2D::Dynamic), double(at.x), double(at.y));
        }
        if (body->airborne != lastAirborne)
        {
            lastAirborne = body->airborne;
            // The hexadecimal form prints the value exactly, with no decimal rounding.
            Report("%s at frame %d, air time %a", lastAirborne ? "left the ground" : "landed", frame,
                double(body->airTime));
        }
        Ref<ScoreBoard> scores = board;
        // Any difference counts, so a drop back to 0 is logged as well as a hit.
        if (scores->damagePoints != lastDamage)
        {
            lastDamage = scores->damagePoints;
            Report("damage %d", lastDamage);
        }
        for (int64_t i = 0; i < body->limbs->Length(); ++i)
        {
            // Logged per limb and only on change, so a fading flash gives one line per new alpha
            // step with its time.
            const int alpha = Ref<RagdollLimb>((*body->limbs)[i])->flashColor.a;
            if (alpha == s_LimbAlphas[size_t(i)])
                continue;
            s_LimbAlphas[size_t(i)] = alpha;
            Report("flash %d %d at %a", int(i), alpha, double(LudexEngine::Time::get_time()));
        }
        Ref<SlowMotion> slow = slowMotion;
        if (slow->active != lastSlow)
        {
            lastSlow = slow->active;
            Report("slow motion %s: scale %.9g fixed %.9g", lastSlow ? "on" : "off",
                double(LudexEngine::Time::get_timeScale()), double(LudexEngine::Time::get_fixedDeltaTime()));
        }
        Ref<GameSession> game = session;
        Ref<LudexEngine::UI::Text> countdownText = game->countdownText;
        // A disabled text counts as no countdown. If "3" is shown, hidden and shown again, it is
        // logged twice, because the hidden frame stores null.
        System::String* countdown = countdownText->get_enabled() ? countdownText->GetText() : nullptr;
        if (countdown != nullptr && !System::String::op_Equality(countdown, lastCountdown))
            Report("countdown %s", Text::Utf8(countdown).c_str());
        lastCountdown = countdown;
        // The attempt count serves as the signal that scoring took place, so two attempts with
        // equal scores still give two reports.
        if (scores->scoredAttempts != lastScored)
        {
            lastScored = scores->scoredAttempts;
            Report("scored: damage=%d flips=%a air=%a severe=%d", scores->damagePoints, double(scores->scoredFlips),
                double(scores->scoredAirTime), scores->scoredSevereHits);
            Report("results: open=%d scale=%.9g paused=%d score=%d coins=%d wallet=%d",
                int(Ref<ResultsPanel>(game->resultsPanel)->get_gameObject()->get_activeSelf()),
                double(LudexEngine::Time::get_timeScale()), int(GameState::Paused), scores->score, scores->coins,
                CoinWallet::Coins);
        }
        // The results panel's scale as its animator opens and closes it.
        Ref<LudexEngine::GameObject> panel = Ref<ResultsPanel>(game->resultsPanel)->get_gameObject();
        // A closed panel counts as scale 0, equal to the starting value of lastPanelScale, so
        // nothing is logged before it first opens.
        const float panelScale = panel->get_activeSelf() ? panel->get_transform()->get_localScale().x : 0.0f;
        if (panelScale != lastPanelScale)
        {
            lastPanelScale = panelScale;
            Report("panel scale %.9g", double(panelScale));
        }
        // T presses the results' retry button.
        if (LudexEngine::Input::GetKeyDown(LudexEngine::KeyCode::T))
        {
            game->Retry();
            Report("retry: scale=%.9g paused=%d", double(LudexEngine::Time::get_timeScale()), int(GameState::Paused));
        }
        // Checked after the T key, so a restart that Retry carries out at once is logged in the
        // same frame.
        if (launcher->restartCount != lastRestarts)
        {
            lastRestarts = launcher->restartCount;
            Report("restart: count=%d interstitials=%d damage=%d launched=%d", lastRestarts,
                AdsKit::AdsControl::InterstitialsShown, scores->damagePoints, int(GameState::Launched));
        }
    }
}

OSTREL_NAMESPACE(GameProbes, "GameProbes.dll")

// clang-format off
OSTREL_CLASS(GameProbes::GameProbe, LudexEngine::MonoBehaviour)
{
    // These are the stored fields the bundle's writer fills. The NotSerialized ones below are
    // running state that starts empty in every scene, so new bookkeeping belongs with them.
    OSTREL_FIELDS(attempt, watch, controller, session, board, slowMotion, ads)
    OSTREL_FIELD(overlay, NotSerialized)
    OSTREL_FIELD(lastDots, NotSerialized)
    OSTREL_FIELD(reportedPromotion, NotSerialized)
    OSTREL_FIELD(reportedReady, NotSerialized)
    OSTREL_FIELD(frame, NotSerialized)
    OSTREL_FIELD(launchFrame, NotSerialized)
    OSTREL_FIELD(lastBody, NotSerialized)
    OSTREL_FIELD(lastDamage, NotSerialized)
    OSTREL_FIELD(lastSlow, NotSerialized)
    OSTREL_FIELD(lastAirborne, NotSerialized)
    OSTREL_FIELD(lastScored, NotSerialized)
    OSTREL_FIELD(lastPanelScale, NotSerialized)
    OSTREL_FIELD(lastRestarts, NotSerialized)
    OSTREL_FIELD(lastCountdown, NotSerialized)
    OSTREL_FIELD(wheelsDriven, NotSerialized)
    OSTREL_FIELD(lastLeftSeat, NotSerialized)
    OSTREL_FIELD(lastIgnored, NotSerialized)
    OSTREL_FIELD(lastVehicleMode, NotSerialized)
    OSTREL_FIELD(lastSelectShown, NotSerialized)
    OSTREL_FIELD(lastLaunched, NotSerialized)
    OSTREL_FIELDS(s_Starts, kept)
    OSTREL_METHODS(Awake, Start, Update, Drive, StartAttempt, UpdateAttempt, ReportVehicle, ReportChoice)
}
