/*
 * Builds the stunt stage from its content file and connects the scripts in it to one another.
 * AddStage reads the stage and the figure's prefab, registers the stage's entry handlers, builds
 * the objects and then runs three wiring steps for the launch, the results and the HUD. Each
 * wiring step looks up by key what it needs and writes to the scripts only if the lookups
 * succeeded. The objects made by the handlers reach the wiring through StageParts, so the wiring
 * can run only after the build.
 */
#include "Tools/ContentBuilder/GameScenesInternal.h"

#include <string>

#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/ChallengeAndSelect.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/Results.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Game/Scripts/WebPage.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiRawImage.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"
#include "Runtime/Transform/Transform.h"

namespace GameScenes
{
    namespace
    {
        using ostrel::Ref;

        // The launch: the controller's meter, panels, level and ride; the level's start; the slow motion and the
        // impact effects' pools.
        void WireLaunch(SceneContent& content, const StageParts& parts, bool vehicle,
            Game::LaunchController& controller)
        {
            // All lookups and numbers are gathered before the first assignment, so one test covers
            // them and the pointers can be used below without a check each. A new lookup belongs
            // in this block, above the test.
            auto* levelStart = content.Script<Game::LevelStart>("LevelStart");
            GameObject* start = content.Object("start");
            GameObject* seat = content.Object("seat");
            GameObject* figure = content.Object("figure");
            auto* slow = content.Script<Game::SlowMotion>("SlowMotion");
            auto* effects = content.Script<Game::ImpactEffects>("ImpactEffects");
            Game::SpawnedEffect* pools[2] = {content.Script<Game::SpawnedEffect>("SpawnedEffect", "poolA"),
                content.Script<Game::SpawnedEffect>("SpawnedEffect", "poolB")};
            GameObject* sparks[2] = {content.Object("sparkA"), content.Object("sparkB")};
            const int poolSizes[2] = {content.Int("SpawnedEffect", "poolA", "poolSize"),
                content.Int("SpawnedEffect", "poolB", "poolSize")};
            const float meterPeriod = content.Float("LaunchController", nullptr, "meterPeriod");
            const float launch[3] = {content.Float("LevelStart", nullptr, "launchX"),
                content.Float("LevelStart", nullptr, "launchY"), content.Float("LevelStart", nullptr, "launchForce")};
            const float slowTimes[3] = {content.Float("SlowMotion", nullptr, "duration"),
                content.Float("SlowMotion", nullptr, "slowScale"), content.Float("SlowMotion", nullptr, "normalScale")};
            UIN::Image* meter = content.Image("meter");
            GameObject* preLaunch = content.Object("preLaunch");
            GameObject* flight = content.Object("flight");
            GameObject* hint = content.Object("hint");
            auto* follow = content.Script<Game::CameraFollow>("CameraFollow");
            // The figure's body and the vehicle selector are not looked up by key but left in
            // parts by the "figure" and "vehiclespawner" handlers, so they are tested separately
            // from the content.
            if (!content.Ok() || parts.figureBody == nullptr || parts.vehicleSelector == nullptr)
                return;
            slow->duration = slowTimes[0];
            slow->slowScale = slowTimes[1];
            slow->normalScale = slowTimes[2];
            for (int i = 0; i < 2; ++i)
            {
                // Pools and sparks are paired by index: poolA copies sparkA and serves as the
                // first spawner, poolB copies sparkB as the second. The order within the lookup
                // arrays above must stay the same in each.
                pools[i]->prefab = Wrapper<LudexEngine::GameObject>(sparks[i]);
                pools[i]->poolSize = poolSizes[i];
            }
            effects->firstSpawner = pools[0];
            effects->secondSpawner = pools[1];
            levelStart->startPoint = Wrapper<LudexEngine::Transform>(start->QueryTransform());
            // The direction lies in the plane of the 2D stage, with z at 0, and is stored as read,
            // without normalising. With launchX 3 and launchY 4 its length is 5, apart from the
            // separate launchForce.
            levelStart->launchDirection = LudexEngine::Vector3{launch[0], launch[1], 0};
            levelStart->launchForce = launch[2];
            // The probe's vehicle stage seats the figure itself on the cart from the start.
            if (vehicle)
            {
                // The content can set this same field through a figure's "inVehicle" value; here
                // it is forced, together with the controller's vehicle mode, so that body and
                // controller agree.
                parts.figureBody->inVehicle = true;
                controller.vehicleMode = true;
            }
            controller.vehicleSelector = parts.vehicleSelector;
            controller.meterImage = meter;
            controller.meterPeriod = meterPeriod;
            controller.meterRunning = false;
            controller.preLaunchPanel = Wrapper<LudexEngine::GameObject>(preLaunch);
            controller.flightPanel = Wrapper<LudexEngine::GameObject>(flight);
            controller.hintObject = Wrapper<LudexEngine::GameObject>(hint);
            controller.spawnPoint = Wrapper<LudexEngine::Transform>(seat->QueryTransform());
            controller.cameraFollow = follow;
            // The stage has exactly one level, held at index 0 and joining the level's start to
            // the figure's object as its prefab.
            controller.levels = ostrel::Array<Ref<Game::LevelEntry>>::New(1);
            Ref<Game::LevelEntry> entry = ostrel::New<Game::LevelEntry>();
            entry->start = levelStart;
            entry->prefab = Wrapper<LudexEngine::GameObject>(figure);
            (*controller.levels)[0] = entry;
        }

        // The results panel, the score board's lines and the challenge.
        void WireResults(SceneContent& content, Game::GameSession& session, Game::ScoreBoard& board)
        {
            // This step follows the same order as the launch: look up, test once, then write.
            auto* results = content.Script<Game::ResultsPanel>("ResultsPanel");
            Component* resultsAnimator = content.AddedComponent("resultsAnimator");
            auto* resultsCloser = content.Script<Game::AnimatedPanel>("AnimatedPanel", "resultsCloser");
            UIN::Text* lines[6] = {};
            for (int i = 0; i < 6; ++i)
                lines[i] = content.Text(("line" + std::to_string(i)).c_str());
            GameObject* bonus = content.Object("bonus");
            UIN::Text* bonusText = content.Text("bonusText");
            UIN::Text* doubledText = content.Text("doubledText");
            UIN::Button* watch = content.Button("watch");
            const int pointsPerUnit = content.Int("ScoreBoard", nullptr, "pointsPerUnit");
            auto* challengePanel = content.Script<Game::ChallengePanel>("ChallengePanel");
            Component* challengeAnimator = content.AddedComponent("challengeAnimator");
            UIN::Text* challengeTexts[3] = {content.Text("challengeReward"), content.Text("challengeText"),
                content.Text("challengeProgress")};
            auto* calculator = content.Script<Game::RewardCalculator>("RewardCalculator");
            if (!content.Ok())
                return;
            results->animator = Wrapper<LudexEngine::AnimationModule::Animator>(resultsAnimator);
            // The closer drives the same animator as the panel it closes, so it is copied from the
            // panel after that one is set.
            resultsCloser->animator = results->animator;
            results->resultTexts = ostrel::Array<Ref<UIN::Text>>::New(6);
            for (int i = 0; i < 6; ++i)
                (*results->resultTexts)[i] = lines[i];
            results->bonusObject = Wrapper<LudexEngine::GameObject>(bonus);
            results->bonusText = bonusText;
            results->doubledText = doubledText;
            results->watchButton = watch;
            // The session and the board share one results panel, so both act on the same texts.
            session.resultsPanel = results;
            board.resultsPanel = results;
            // The position in this list becomes the line's index and so pairs it with a result
            // text: flipsLine is at position 3, gets lineIndex 3 and goes with the text found as
            // "line3". Reordering the list would move scores to other lines.
            Ref<Game::ScoreLine>* scoreLines[6] = {&board.coinLine, &board.damageLine, &board.airTimeLine,
                &board.flipsLine, &board.severeHitsLine, &board.partsLine};
            for (int i = 0; i < 6; ++i)
            {
                *scoreLines[i] = ostrel::New<Game::ScoreLine>();
                (*scoreLines[i])->lineIndex = i;
                (*scoreLines[i])->pointsPerUnit = pointsPerUnit;
            }
            challengePanel->animator = Wrapper<LudexEngine::AnimationModule::Animator>(challengeAnimator);
            challengePanel->rewardText = challengeTexts[0];
            challengePanel->descriptionText = challengeTexts[1];
            challengePanel->progressText = challengeTexts[2];
            // The session reaches the challenge panel through the calculator: the calculator holds
            // the panel and the session holds the calculator.
            calculator->panel = challengePanel;
            session.challenge = calculator;
        }

        // The session's and the board's HUD: the counters, the prompt, the badge, the banner and the blink.
        void WireHud(SceneContent& content, const StageParts& parts, Game::LaunchController& controller,
            Game::GameSession& session, Game::ScoreBoard& board)
        {
            UIN::Text* coins = content.Text("coins");
            UIN::Text* score = content.Text("score");
            UIN::Text* best = content.Text("best");
            UIN::Text* countdown = content.Text("countdown");
            GameObject* prompt = content.Object("prompt");
            // The session's in-flight panel has its own key, "inFlight", apart from the "flight"
            // key that gives the launch controller its flight panel.
            GameObject* inFlight = content.Object("inFlight");
            GameObject* badge = content.Object("badge");
            UIN::Text* badgeCount = content.Text("badgeCount");
            auto* featured = content.Script<Game::FeaturedPromoPanel>("FeaturedPromoPanel");
            GameObject* bannerRoot = content.Object("bannerRoot");
            auto* bannerPicture = content.Script<UIN::RawImage>("RawImage", "bannerPicture");
            auto* blink = content.Script<Game::BlinkingRenderer>("BlinkingRenderer");
            Component* blinkRenderer = content.AddedComponent("blinkRenderer");
            if (!content.Ok())
                return;
            session.coinText = coins;
            board.scoreText = score;
            board.bestText = best;
            session.countdownText = countdown;
            session.launchPrompt = Wrapper<LudexEngine::GameObject>(prompt);
            session.inFlightPanel = Wrapper<LudexEngine::GameObject>(inFlight);
            session.launchController = &controller;
            session.badgeText = badgeCount;
            session.badge = Wrapper<LudexEngine::GameObject>(badge);
            featured->popupRoot = Wrapper<LudexEngine::GameObject>(bannerRoot);
            featured->picture = bannerPicture;
            blink->blinkRenderer = Wrapper<LudexEngine::Renderer>(blinkRenderer);
            session.blinkingRenderer = blink;
            // The select is taken from parts without a test, so a stage whose content has no
            // vehicleselect entry still gets the rest of its HUD.
            session.vehicleSelect = parts.vehicleSelect;
        }
    }

    // Each failure returns early with what out holds so far. The controller, session and board are
    // filled only at the end, so a caller can tell from them whether the stage was completed;
    // slowMotion and ads may be set even if Finish fails.
    StageScripts AddStage(Authoring& a, const char* sceneFile, bool vehicle, bool withAds)
    {
        StageScripts out;
        ContentText::Document document;
        if (!ReadContent("Scenes/Stunt.content", document))
            return out;
        SceneWriter w(a, sceneFile);
        SceneContent content(w, document);
        // The flags are set before Build so that they are in place when the entries are handled.
        if (vehicle)
            content.SetFlag("vehicle");
        if (withAds)
            content.SetFlag("ads");
        // Resolves the animator controller names used in the content. Only "results" and "panel"
        // are known, and any other name gives null; the vehicle select's animator does not pass
        // through here, as its handler sets the controller directly.
        content.SetAnimatorControllers([&](const std::string& name) -> AnimatorController* {
            if (name == "results")
                return ResultsController(a);
            return name == "panel" ? PanelController(a) : nullptr;
        });
        ContentText::Document figureDocument;
        if (!ReadContent("Prefabs/Figure.content", figureDocument))
            return out;
        SceneContent figureContent(w, figureDocument);
        FigureLook figureLook;
        // The figure's look is read before the stage is built because the "figure" handler refuses
        // to work without it. Both documents go through the same writer but have their own
        // SceneContent.
        if (!ReadFigureLook(figureContent, figureDocument, figureLook) || !figureContent.Finish())
            return out;
        StageParts parts;
        // parts keeps only a pointer to this local, which is valid because the handlers run within
        // this method.
        parts.figureLook = &figureLook;
        HandleStageEntries(w, content, parts);
        if (!content.Build())
            return out;
        // The three main scripts are tested before the wiring starts, as they are passed on by
        // reference.
        auto* controller = content.Script<Game::LaunchController>("LaunchController");
        auto* session = content.Script<Game::GameSession>("GameSession");
        auto* board = content.Script<Game::ScoreBoard>("ScoreBoard");
        if (!content.Ok())
            return out;
        WireLaunch(content, parts, vehicle, *controller);
        WireResults(content, *session, *board);
        WireHud(content, parts, *controller, *session, *board);
        out.slowMotion = content.Script<Game::SlowMotion>("SlowMotion");
        // The ads manager is looked up only when asked for, matching the "ads" flag set above;
        // looking it up without the flag could make the content fail.
        out.ads = withAds ? content.Script<Game::AdsManager>("AdsManager") : nullptr;
        if (!content.Finish())
            return out;
        // The scripts are enabled last, once the wiring is done, so that none is switched on with
        // its references still unset. Any new wiring belongs above this line.
        w.EnableScripts();
        w.DisposeTextGenerators();
        out.controller = controller;
        out.session = session;
        out.board = board;
        return out;
    }
}
