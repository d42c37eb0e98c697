/*
 * Registers handlers for the stage content's own entry kinds and builds the objects they describe:
 * the palette, impact sparks and sounds, figures, the vehicle spawner and the vehicle select. Most
 * handlers read and check an entry's values first, then hand them to an Add function that creates
 * the objects through the SceneWriter. Results that later code needs go into the shared
 * StageParts: a figure takes the palette from it, and the stage's wiring later takes the figure's
 * body, the vehicle selector and the vehicle select. This makes the order of entries matter, since
 * a palette has to stand above the figures that use it.
 */
#include "Tools/ContentBuilder/GameScenesInternal.h"

#include <cstring>
#include <vector>

#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/ChallengeAndSelect.h"
#include "Game/Scripts/Effects.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Transform/Transform.h"

namespace GameScenes
{
    namespace
    {
        using ostrel::Ref;

        // An impact spark's burst as its entry describes it.
        struct SparkTuning
        {
            float x = 0;
            // The two colours come from different entries: endColor is the "color" of the spark
            // entry itself, startColor is the "startColor" of its particles child. AddSpark blends
            // from the one to the other over a particle's life.
            ColorRGBAf startColor, endColor;
            int seed = 0, burst = 0;
            int16_t order = 0;
            float length = 0, radius = 0, lifetime = 0, minSpeed = 0, maxSpeed = 0, minSize = 0, maxSize = 0,
                  gravity = 0;
        };

        // A "spark" entry with its "emission" and "particles" children; false (reported) when it is bad.
        bool ReadSpark(SceneContent& content, const ContentText::Entry& entry, SparkTuning& spark)
        {
            // The spark's own values are read here and the rest from its two children, which may
            // stand in either order. Errors from these reads are not tested at once; they surface
            // through content.Ok() further down.
            spark.x = content.FloatOf(entry, "x", 0);
            spark.endColor = content.ColorOf(entry, "color");
            bool emission = false, particles = false;
            for (const ContentText::Entry& child : entry.children)
            {
                // The flag in the condition makes each child unique. A second emission entry, or
                // one with children of its own, matches neither branch and ends in the Fail below,
                // just like an unknown kind.
                if (child.kind == "emission" && !emission && child.children.empty())
                {
                    emission = true;
                    spark.seed = content.IntOf(child, "seed", 0, 0);
                    spark.length = content.FloatOf(child, "length", 0);
                    spark.burst = content.IntOf(child, "burst", 0, 0);
                    spark.radius = content.FloatOf(child, "radius", 0);
                    // The bounds handed to IntOf are those of int16_t, so a value within them
                    // survives the narrowing cast. Widening them here without changing the field's
                    // type would let large orders wrap.
                    spark.order = int16_t(content.IntOf(child, "order", 0, INT16_MIN, INT16_MAX));
                    if (!content.Ok())
                        return false;
                }
                else if (child.kind == "particles" && !particles && child.children.empty())
                {
                    particles = true;
                    spark.lifetime = content.FloatOf(child, "lifetime", 0);
                    spark.minSpeed = content.FloatOf(child, "minSpeed", 0);
                    spark.maxSpeed = content.FloatOf(child, "maxSpeed", 0);
                    spark.minSize = content.FloatOf(child, "minSize", 0);
                    spark.maxSize = content.FloatOf(child, "maxSize", 0);
                    spark.gravity = content.FloatOf(child, "gravity", 0);
                    // Nothing is tested in this branch; a bad value among the particles is caught
                    // by the content.Ok() that ends the method.
                    spark.startColor = content.ColorOf(child, "startColor");
                }
                else
                    return content.Fail(child, "a spark holds one emission and one particles entry");
            }
            // Reached when every child was accepted, so what can still be wrong is a missing one.
            // A spark with emission alone fails here instead of keeping zero lifetime, speed and
            // size.
            if (!emission || !particles)
                return content.Fail(entry, "a spark needs its emission and particles");
            return content.Ok();
        }

        // An impact spark: a burst of particles that stops by itself, stored inactive (the pools copy it).
        GameObject& AddSpark(SceneWriter& w, const char* name, const SparkTuning& tuning)
        {
            GameObject& spark = w.Node(name, nullptr, tuning.x, 0);
            spark.SetActive(false);
            ParticleSystem& system = w.Add<ParticleSystem>(spark);
            ParticleSystemReadOnlyState& main = system.GetReadOnlyState();
            // The seed takes effect as given only with automatic seeding off, so the same content
            // yields the same burst on each run. Anything that compares rendered frames depends on
            // this pair.
            main.autoRandomSeed = false;
            main.randomSeed = uint32_t(tuning.seed);
            main.looping = false;
            main.playOnAwake = true;
            main.lengthInSec = tuning.length;
            ParticleSystemModuleSet& modules = system.GetModules();
            modules.initial.startLifetime.Reset(kMMCScalar, tuning.lifetime);
            // Reset chooses the mode and puts in a placeholder value; the two limits are written
            // after it, the lower in minScalar and the upper in scalar. With minSpeed 2 and
            // maxSpeed 5, a particle starts at a speed between 2 and 5. The size below follows the
            // same pattern.
            modules.initial.startSpeed.Reset(kMMCTwoConstants, 1.0f);
            modules.initial.startSpeed.minScalar = tuning.minSpeed;
            modules.initial.startSpeed.scalar = tuning.maxSpeed;
            modules.initial.startSize.Reset(kMMCTwoConstants, 1.0f);
            modules.initial.startSize.minScalar = tuning.minSize;
            modules.initial.startSize.scalar = tuning.maxSize;
            modules.initial.gravityModifier.Reset(kMMCScalar, tuning.gravity);
            modules.shape.enabled = true;
            modules.shape.type = kShapeCircle;
            modules.shape.radius.Reset(tuning.radius);
            modules.emission.enabled = true;
            // The steady rate is zero, so the particles come only from the single burst at time 0.
            // With burst 12 the system emits 12 particles at the start and none later.
            modules.emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
            modules.emission.data.burstCount = 1;
            modules.emission.data.bursts[0].time = 0.0f;
            modules.emission.data.bursts[0].countCurve.Reset(kMMCScalar, float(tuning.burst));
            modules.color.enabled = true;
            modules.color.gradient.Reset(kMMGGradient);
            // The gradient runs over a particle's life, with key times 0 at birth and 1 at death.
            // Colour goes from startColor to endColor, while alpha has its own keys from 1 to 0,
            // so a particle fades out completely instead of vanishing at once.
            Gradient& gradient = modules.color.gradient.GetOrCreateMaxGradient();
            const GradientColorKey colors[2] = {{tuning.startColor, 0.0f}, {tuning.endColor, 1.0f}};
            gradient.SetColorKeys(colors, 2);
            const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
            gradient.SetAlphaKeys(alphas, 2);
            ParticleSystemRenderer& renderer = w.PlaceAddedWith<ParticleSystemRenderer>(spark);
            // The material slot is created before it is filled, as index 0 needs a count of at
            // least one.
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(w.a.particleMaterial->GetInstanceID(), 0);
            renderer.SetSortingOrder(tuning.order);
            auto* toggler = w.Script<Game::ParticleToggler>(spark, "ParticleToggler");
            toggler->particles = Wrapper<LudexEngine::ParticleSystemModule::ParticleSystem>(&system);
            return spark;
        }

        // The select's items (the "ride" children of its entry): name, key (none: the plain figure), picture's
        // sprite and colour, price and the card's place.
        struct RideLook
        {
            std::string name;
            // An empty key marks the plain figure, and AddVehicleSelect decides by it alone: the
            // picture uses the height "h" instead of "vehicleH", gets no tyres, and the record's
            // key is left unset.
            std::string key;
            ::Sprite* sprite = nullptr;
            ColorRGBAf color;
            int32_t price = 0;
            float x = 0;
        };

        // Collects the rides in the order of the content, which becomes the order of the cards and
        // records. On failure the list may already hold some rides, so the caller must drop it, as
        // the vehicleselect handler does by returning false.
        bool ReadRides(SceneWriter& w, SceneContent& content, const ContentText::Entry& entry,
            std::vector<RideLook>& rides)
        {
            for (const ContentText::Entry& child : entry.children)
            {
                // Other children are the panel's parts, such as "card" or "tyre", which PanelParts
                // handles. They are passed over here without an error.
                if (child.kind != "ride")
                    continue;
                if (child.words.size() != 1 || !child.children.empty())
                    return content.Fail(child, "a vehicle select's ride has its name and no children");
                RideLook ride;
                ride.name = child.words[0];
                ride.key = content.TextOf(child, "key");
                const std::string sprite = content.TextOf(child, "sprite");
                // Only these two names are accepted. Any other text gives null and fails below, so
                // each ride that reaches the list has had its sprite name matched.
                ride.sprite = sprite == "disc" ? w.a.disc : (sprite == "panel" ? w.a.panel : nullptr);
                if (ride.sprite == nullptr)
                    return content.Fail(child, "a ride's 'sprite' is disc or panel");
                ride.color = content.ColorOf(child, "color");
                ride.price = content.IntOf(child, "price", 0);
                ride.x = content.FloatOf(child, "x", 0);
                rides.push_back(ride);
            }
            // The count is tested after the loop, on the rides alone: an entry with nine parts and
            // one ride passes, one with nine rides fails.
            if (rides.empty() || rides.size() > 8)
                return content.Fail(entry, "a vehicle select holds 1 to 8 rides");
            return content.Ok();
        }

        // The vehicle select: a panel with one card per ride, each card's button choosing it; a locked ride's buy
        // button would cover its card with the price. The entry holds the select's place and its parts; a vehicle's
        // picture is lower than the figure's, with a tyre either side.
        Game::LevelSelect* AddVehicleSelect(SceneWriter& w, SceneContent& content, const ContentText::Entry& entry,
            PanelParts& parts, GameObject& hud, UIN::Button& prompt, const std::vector<RideLook>& rides)
        {
            // The root is placed from the entry's own x, y, w and h, and the panel with its
            // contents is built beneath it. These reads happen while objects are being made, so
            // their errors show only in the handler's last content.Ok().
            GameObject& root = w.Rect("VehicleSelect", &hud, content.FloatOf(entry, "x", 0),
                content.FloatOf(entry, "y", 0), content.FloatOf(entry, "w", 0), content.FloatOf(entry, "h", 0));
            auto* select = w.Script<Game::LevelSelect>(root, "LevelSelect", -100);
            select->root = Wrapper<LudexEngine::GameObject>(&root);
            GameObject& panel = parts.Box(w, "panel", "Panel", root);
            auto& animator = static_cast<Animator&>(w.AddByName(panel, "Animator"));
            animator.SetRuntimeAnimatorController(SelectController(w.a));
            select->animator = Wrapper<LudexEngine::AnimationModule::Animator>(&animator);
            w.Script<Game::LevelSelectCloser>(panel, "LevelSelectCloser");
            parts.Text(w, "title", "Title", panel);
            GameObject& items = parts.Rect(w, "items", "Items", &panel);
            select->container = Wrapper<LudexEngine::Transform>(items.QueryTransform());
            // The array is sized once from the rides and filled at index i in the same loop that
            // makes the cards, so record i belongs to the i-th card under Items. Skipping a ride
            // in the loop would leave an empty slot at the end and must be matched here.
            select->records = ostrel::Array<Ref<Game::SkinItemRecord>>::New(int32_t(rides.size()));
            const float tyreX = parts.Float("tyre", "x");
            int i = 0;
            for (const RideLook& look : rides)
            {
                const bool vehicle = !look.key.empty();
                GameObject* card = nullptr;
                // The card is itself the button that chooses the ride. w.Button returns the button
                // component and gives the card's object through its last argument, which the parts
                // below use as their parent. Only x comes from the ride; height, size and colour
                // are shared by all cards.
                UIN::Button* choose = w.Button(look.name.c_str(), items, look.x, parts.Float("card", "y"),
                    parts.Float("card", "w"), parts.Float("card", "h"), parts.Color("card"), nullptr, 0, nullptr,
                    nullptr, nullptr, &card);
                auto* item = w.Script<Game::SkinItem>(*card, "SkinItem");
                item->selectButton = choose;
                GameObject& picture = w.Rect("Picture", card, parts.Float("picture", "x"), parts.Float("picture", "y"),
                    parts.Float("picture", "w"), parts.Float("picture", vehicle ? "vehicleH" : "h"));
                // The image is given the ride's colour but no sprite; the sprite goes into the
                // record further down.
                item->image = w.Image(picture, look.color, nullptr);
                // The tyres are children of the picture and mirrored about its centre line: a tyre
                // x of 30 puts one at -30 and one at 30. Both share the same y and size.
                if (vehicle)
                    for (float x : {-tyreX, tyreX})
                        w.Image(w.Rect("Tyre", &picture, x, parts.Float("tyre", "y"), parts.Float("tyre", "w"),
                                    parts.Float("tyre", "h")),
                            parts.Color("tyre"), w.a.disc);
                item->nameText = parts.Text(w, "name", "Name", *card, look.name.c_str());
                GameObject* buyObject = nullptr;
                item->buyButton = parts.Button(w, "buy", "Buy", *card, &buyObject);
                // The price is a child of the buy button's object, so switching that object off
                // just below hides the price along with the button.
                item->priceText = parts.Text(w, "price", "Price", *buyObject);
                buyObject->SetActive(false);
                Ref<Game::SkinItemRecord> record = ostrel::New<Game::SkinItemRecord>();
                if (vehicle)
                    record->key = ostrel::NewString(look.key.c_str());
                record->sprite = Wrapper<LudexEngine::Sprite>(look.sprite);
                record->price = look.price;
                (*select->records)[i++] = record;
            }
            // The call is bound by name, so renaming the select's Close method needs the same
            // change in this string.
            w.AddCall(prompt, select, "Close");
            return select;
        }

        // The skin palette, a script asset of the shared assets, with its two colours.
        bool AddPalette(Authoring& a, SceneContent& content, const ContentText::Entry& entry, StageParts& parts)
        {
            const ColorRGBAf first = content.ColorOf(entry, "first");
            const ColorRGBAf second = content.ColorOf(entry, "second");
            // Both colours are tested before anything is created, so a bad palette entry leaves no
            // half-filled asset behind.
            if (!content.Ok())
                return false;
            // The asset sits in the shared assets under the fixed local ID 1000, so no other
            // object there may take that ID.
            auto& paletteHost = a.b.Make<::MonoBehaviour>(kAssets, 1000);
            paletteHost.SetName("Palette");
            paletteHost.SetScript(a.GameScript("SkinPalette"));
            // The cast is valid only because SetScript has just bound the SkinPalette class to
            // this host. The name in that call and the type here have to change together, and
            // GetInstance must come after it.
            parts.palette = reinterpret_cast<Game::SkinPalette*>(paletteHost.GetInstance());
            parts.palette->colors = ostrel::Array<LudexEngine::Color>::New(2);
            (*parts.palette->colors)[0] = LudexEngine::Color{first.r, first.g, first.b, first.a};
            (*parts.palette->colors)[1] = LudexEngine::Color{second.r, second.g, second.b, second.a};
            return true;
        }

        // The impact sounds on the object: the sources, and the clip sets drawn from the game's sounds in turn.
        bool AddImpactSounds(SceneWriter& w, SceneContent& content, const ContentText::Entry& entry, GameObject& host)
        {
            const int sources = content.IntOf(entry, "sources", 0);
            const int sets[3] = {content.IntOf(entry, "firstSet", 0), content.IntOf(entry, "secondSet", 0),
                content.IntOf(entry, "thirdSet", 0)};
            if (!content.Ok())
                return false;
            // The limits are tested before the script is added and the arrays are allocated,
            // because these numbers are used directly as array lengths. Zero is allowed and gives
            // an empty array.
            if (sources < 0 || sources > 16 || sets[0] < 0 || sets[0] > 16 || sets[1] < 0 || sets[1] > 16 ||
                sets[2] < 0 || sets[2] > 16)
                return content.Fail(entry, "impact sounds hold 0 to 16 sources and clips a set");
            auto* sounds = w.Script<Game::ImpactSounds>(host, "ImpactSounds", -100);
            sounds->audioSources = ostrel::Array<Ref<LudexEngine::AudioModule::AudioSource>>::New(sources);
            for (int i = 0; i < sources; ++i)
            {
                auto& source = static_cast<AudioSource&>(w.AddByName(host, "AudioSource"));
                // The sources stay silent on load and sound only when something plays them.
                source.SetPlayOnAwake(false);
                (*sounds->audioSources)[i] = Wrapper<LudexEngine::AudioModule::AudioSource>(&source);
            }
            std::vector<AudioClip*> clips;
            // The clips are picked by exclusion: each loaded clip not named exactly "Music" counts
            // as an impact sound. A renamed music clip, or a second one under another name, would
            // end up in the sets.
            for (AudioClip* clip : FindAll<AudioClip>())
                if (std::strcmp(clip->GetName(), "Music") != 0)
                    clips.push_back(clip);
            // Fills a set by going round the clips: with 3 clips and a count of 5 the indices are
            // 0, 1, 2, 0, 1. Each set starts again at clip 0, so sets of equal size hold the same
            // clips. The empty test also keeps the remainder from dividing by zero; without clips
            // the set keeps its length but its slots stay unfilled.
            auto clipSet = [&](int count) {
                auto* set = ostrel::Array<Ref<LudexEngine::AudioModule::AudioClip>>::New(count);
                for (int i = 0; i < count && !clips.empty(); ++i)
                    (*set)[i] = Wrapper<LudexEngine::AudioModule::AudioClip>(clips[size_t(i) % clips.size()]);
                return set;
            };
            sounds->clipSet1 = clipSet(sets[0]);
            sounds->clipSet2 = clipSet(sets[1]);
            sounds->clipSet3 = clipSet(sets[2]);
            return true;
        }

    }

    // The handlers capture the writer, content and parts by reference, so all three must outlive
    // the Build call that uses them. AddStage keeps them as locals for its whole run.
    void HandleStageEntries(SceneWriter& w, SceneContent& content, StageParts& parts)
    {
        Authoring& a = w.a;
        content.Handle("palette", [&](const ContentText::Entry& entry, GameObject*, GameObject*&) {
            return AddPalette(a, content, entry, parts);
        });
        content.Handle("spark", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*& made) {
            SparkTuning tuning;
            if (parent != nullptr || entry.words.size() != 1)
                return content.Fail(entry, "a spark stands at the top of the file with its name");
            if (!ReadSpark(content, entry, tuning))
                return false;
            // Setting made tells the content which object the entry produced. The handlers for the
            // palette, impact sounds, spawner and select leave it alone.
            made = &AddSpark(w, entry.words[0].c_str(), tuning);
            return true;
        });
        content.Handle("impactsounds", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*&) {
            if (parent == nullptr)
                return content.Fail(entry, "impact sounds are indented under their object");
            return AddImpactSounds(w, content, entry, *parent);
        });
        content.Handle("figure", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*& made) {
            if (parts.figureLook == nullptr)
                return content.Fail(entry, "the figure's prefab is not read");
            const float x = content.FloatOf(entry, "x", 0);
            const bool inVehicle = content.BoolOf(entry, "inVehicle", false);
            GameObject* seat = content.Object(content.TextOf(entry, "seat").c_str());
            if (parent != nullptr || entry.words.size() != 1)
                return content.Fail(entry, "a figure stands at the top of the file with its name");
            // A missing palette usually means the entry stands below the figure, as the handlers
            // run in the order of the entries and parts.palette is filled only by the palette's
            // own handler.
            if (!content.Ok() || parts.palette == nullptr)
                return content.Fail(entry, "a figure needs its seat and the palette above it");
            Game::RagdollBody* body = AddFigure(w, *parts.figureLook, made, *seat->QueryTransform(), parts.palette,
                entry.words[0].c_str(), x);
            if (inVehicle)
                body->inVehicle = true;
            // The first figure is the one the launch is wired to; later figures are built but do
            // not replace it.
            if (parts.figureBody == nullptr)
                parts.figureBody = body;
            return true;
        });
        content.Handle("vehiclespawner", [&](const ContentText::Entry& entry, GameObject*, GameObject*&) {
            GameObject* rider = content.Object(content.TextOf(entry, "rider").c_str());
            const float startX = content.FloatOf(entry, "startX", 0);
            const float startY = content.FloatOf(entry, "startY", 0);
            // The selector already being set means an earlier spawner entry was handled, so a
            // second one is refused instead of silently replacing the first.
            if (rider == nullptr || parts.vehicleSelector != nullptr)
                return content.Fail(entry, "one vehicle spawner names its rider");
            if (!content.Ok())
                return false;
            parts.vehicleSelector = AddVehicleSpawner(w, *rider, startX, startY);
            return parts.vehicleSelector != nullptr;
        });
        content.Handle("vehicleselect", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*&) {
            UIN::Button* prompt = content.Button(content.TextOf(entry, "prompt").c_str());
            if (parent == nullptr || prompt == nullptr)
                return content.Fail(entry, "the vehicle select sits on the HUD with its prompt");
            // The list names the part kinds the panel is built from, and "ride" is passed
            // separately because ReadRides reads those. A new part used in AddVehicleSelect has to
            // be added to this list too.
            PanelParts look(content, entry,
                {"panel", "title", "items", "card", "picture", "tyre", "name", "buy", "price"}, "ride");
            std::vector<RideLook> rides;
            if (!content.Ok() || !ReadRides(w, content, entry, rides))
                return false;
            parts.vehicleSelect = AddVehicleSelect(w, content, entry, look, *parent, *prompt, rides);
            // Testing again after the build matters, as AddVehicleSelect reads the place and the
            // parts' numbers while it creates objects.
            return content.Ok();
        });
    }
}
