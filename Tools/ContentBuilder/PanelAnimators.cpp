/*
 * Builds the animator controllers that scale UI panels in and out and pulse the reward glow. Key
 * times and scales come from Clips.content, become scale clips in ScaleClip, and are bound to
 * state machines that StoreController bakes into controller objects. States refer to clips by
 * position, so the clip list given to StoreController must follow the numbers given to ClipState,
 * just as the destinations given to On must follow the order of the states. The Authoring object
 * carries the shared clips and the panel and reward controllers from one call to the next.
 */
#include "Tools/ContentBuilder/GameScenesInternal.h"

#include <cstring>
#include <initializer_list>

#include "Game/Scripts/GameLiterals.h"
#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Tools/ControllerBuilder/ControllerBuilder.h"

namespace GameScenes
{
    namespace
    {
        // A scale clip of Clips.content: its keys (time, scale) rising in time, and whether it loops.
        struct ClipKeys
        {
            std::vector<std::pair<float, float>> keys;
            bool loop = false;
        };

        // Checks the entry while filling the clip, and reports the first mistake with its file and
        // line. A false return can leave some keys already in the clip, so the caller has to drop
        // it, as FindClipKeys does.
        bool ReadClipKeys(const ContentText::Document& document, const ContentText::Entry& entry, ClipKeys& clip)
        {
            const auto fail = [&](const ContentText::Entry& at, const std::string& reason) {
                ReportContentError(ContentText::Where(document.file, at.line, reason));
                return false;
            };
            // An entry without attributes passes and keeps loop at false; an attribute with
            // another name, or a loop value that does not parse, rejects the whole clip.
            for (const ContentText::Attribute& attribute : entry.attributes)
                if (attribute.key != "loop" || !ContentText::ParseBool(attribute.value, clip.loop))
                    return fail(entry, "a clip has only 'loop=true' or 'loop=false'");
            for (const ContentText::Entry& key : entry.children)
            {
                float time = 0, scale = 0;
                const ContentText::Attribute* timeText = key.Find("time");
                const ContentText::Attribute* scaleText = key.Find("scale");
                // Exactly two attributes with both names found leaves no room for a misspelt or
                // extra one.
                if (key.kind != "key" || !key.children.empty() || !key.words.empty() || key.attributes.size() != 2 ||
                    timeText == nullptr || scaleText == nullptr || !ContentText::ParseFloat(timeText->value, time) ||
                    !ContentText::ParseFloat(scaleText->value, scale))
                    return fail(key, "a clip's key has a time and a scale");
                // Equal times are let through, which gives a jump: keys at 0.2 with scales 1 and
                // 0.5 switch at that moment. ScaleClip handles the zero span this makes.
                if (!clip.keys.empty() && time < clip.keys.back().first)
                    return fail(key, "a clip's keys rise in time");
                clip.keys.emplace_back(time, scale);
            }
            // ScaleClip reads the last key for the stop time, so an empty clip may not pass.
            if (clip.keys.empty())
                return fail(entry, "a clip has keys");
            return true;
        }

        // The keys of the clip of the name; a still clip (an error reported) when Clips.content has no good one.
        ClipKeys FindClipKeys(const char* name)
        {
            // Both statics are set up on the first call and kept for the whole run, so the text is
            // read once, however many clips are asked for. If that reading fails, each clip
            // becomes the still one.
            static ContentText::Document document;
            static const bool read = ReadContent("Clips.content", document);
            ClipKeys clip;
            if (read)
            {
                const ContentText::Entry* found = nullptr;
                // The search does not stop at a match, so of several clips with the same name the
                // last one counts.
                for (const ContentText::Entry& entry : document.entries)
                    if (entry.kind == "clip" && entry.words.size() == 1 && entry.words[0] == name)
                        found = &entry;
                if (found == nullptr)
                    ReportContentError(document.file + ": no clip is called " + name);
                else if (ReadClipKeys(document, *found, clip))
                    return clip;
            }
            // One key of scale 1 at time 0 keeps the panel at full size and gives ScaleClip the
            // key it needs, so building goes on after an error.
            return ClipKeys{{{0.0f, 1.0f}}, false};
        }

        // A clip scaling the animated object itself (x and y alike) through the keys of the clip of its name,
        // linear between them.
        AnimationClip& ScaleClip(Authoring& a, const char* name, int64_t localID)
        {
            const ClipKeys keys = FindClipKeys(name);
            AnimationCurveTpl<Vector3f> curve(kMemAnimation);
            std::vector<KeyframeTpl<Vector3f>> frames;
            for (const auto& [time, scale] : keys.keys)
                frames.emplace_back(time, Vector3f(scale, scale, 1.0f));
            // Each pair of neighbours shares one slope, leaving the first key and entering the
            // second, which makes the curve straight between them. Keys (0, 0) and (0.2, 1) give 1
            // / 0.2 = 5 for x and y and 0 for z, whose scale stays 1.
            for (size_t i = 0; i + 1 < frames.size(); ++i)
            {
                const float span = frames[i + 1].time - frames[i].time;
                // Two keys at the same time get a zero slope instead of a division by zero.
                const Vector3f slope = span > 0.0f ? (frames[i + 1].value - frames[i].value) / span : Vector3f();
                frames[i].outSlope = slope;
                frames[i + 1].inSlope = slope;
            }
            for (const auto& frame : frames)
                curve.AddKey(frame);
            auto& clip = a.b.Make<AnimationClip>(kAssets, localID);
            clip.SetName(name);
            clip.AddScaleCurve(curve, "");
            clip.GetSettings().m_LoopTime = keys.loop;
            // The clip ends at its last key; this is also the time at which SelectController and
            // ResultsController place their closing events.
            clip.GetSettings().m_StopTime = frames.back().time;
            clip.EnsureCompiled();
            return clip;
        }

        // The destination is an index into the state machine's list of states. The transition
        // holds a single condition, so alternatives such as Show or Replay are written as two
        // transitions, not as two conditions of one.
        controller_builder::Transition On(uint32_t destination, const char* parameter,
            uint32_t mode = kinetra::controller::kConditionIf)
        {
            controller_builder::Transition transition;
            transition.destination = destination;
            controller_builder::Condition condition;
            condition.mode = mode;
            condition.parameter = parameter;
            transition.conditions = {condition};
            return transition;
        }

        // The clip is a position in the list later given to StoreController, not a local ID. With
        // kNoID the state gets no motion at all. The loop flag belongs to the state and is
        // separate from the clip's own loop setting read from Clips.content.
        controller_builder::State ClipState(const char* name, uint32_t clip, bool loop = false)
        {
            controller_builder::State state;
            state.name = name;
            if (clip != kinetra::controller::kNoID)
            {
                controller_builder::BlendNode leaf;
                leaf.clipIndex = clip;
                state.motions = {{leaf}};
            }
            state.loop = loop;
            return state;
        }

        AnimatorController& StoreController(Authoring& a, const char* name, int64_t localID,
            const controller_builder::ControllerSource& source, std::initializer_list<AnimationClip*> clips)
        {
            namespace cb = controller_builder;
            auto& controller = a.b.Make<AnimatorController>(kAssets, localID);
            controller.SetName(name);
            // The controller data is built with the controller's own allocator, and its measured
            // size is handed over with it.
            controller.SetController(cb::BuildController(source, controller.GetControllerAllocator()),
                cb::MeasureController(source));
            // The order of this list is what the clip indices in the states mean: index 0 is the
            // first clip pushed.
            for (AnimationClip* clip : clips)
                controller.GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
            // The built data refers to names by id; this table leads from each id back to its
            // text.
            for (const auto& [id, name] : cb::CollectNames(source))
                controller.GetTOS()[id] = core::string(name.c_str());
            // Comes last, so that the controller wakes with its data, clips and names all in
            // place.
            controller.AwakeFromLoad(0);
            return controller;
        }

        // The panels' clips (made once): a pop in, a shrink out, the reward glow's pulse while ready and its
        // smaller rest while waiting.
        const Authoring::PanelClips& Clips(Authoring& a)
        {
            Authoring::PanelClips& clips = a.panelClips;
            // The show clip stands for all four: once it is set, the others are taken as made too.
            // Controllers therefore share the same clip objects, and a change to one of these
            // clips reaches each controller that uses it.
            if (clips.show == nullptr)
            {
                clips.show = &ScaleClip(a, "PanelShow", 3093);
                clips.hide = &ScaleClip(a, "PanelHide", 3094);
                clips.ready = &ScaleClip(a, "GlowReady", 3095);
                clips.waiting = &ScaleClip(a, "GlowWaiting", 3096);
            }
            return clips;
        }

        // Panels shown and hidden by the triggers "Show" and "Hide": popping in, shrinking away.
        controller_builder::ControllerSource ShowHideSource()
        {
            namespace cb = controller_builder;
            namespace AP = GameLiterals::AnimatorParams;
            cb::ControllerSource source;
            source.parameters = {{AP::kShow, kinetra::kTriggerType}, {AP::kHide, kinetra::kTriggerType}};
            cb::State hidden = ClipState("Hidden", kinetra::controller::kNoID);
            hidden.transitions = {On(1, AP::kShow)};
            cb::State shown = ClipState("Shown", 0);
            shown.transitions = {On(2, AP::kHide)};
            cb::State closed = ClipState("Closed", 1);
            closed.transitions = {On(1, AP::kShow)};
            cb::StateMachine machine;
            // Positions matter here: hidden is 0, shown 1 and closed 2. Show leads from 0 to 1,
            // Hide from 1 to 2, and a later Show from 2 back to 1, so the panel can reopen without
            // passing through hidden again.
            machine.states = {hidden, shown, closed};
            source.stateMachines = {machine};
            source.layers = {cb::Layer{}};
            return source;
        }
    }

    // The challenge panel's.
    AnimatorController* PanelController(Authoring& a)
    {
        if (a.panelController != nullptr)
            return a.panelController;
        const Authoring::PanelClips& clips = Clips(a);
        // Show comes first and hide second, matching clips 0 and 1 in ShowHideSource.
        a.panelController = &StoreController(a, "Panel", 3090, ShowHideSource(), {clips.show, clips.hide});
        return a.panelController;
    }

    // The vehicle select's: its shrink ends in "FinishClose" for the relay next to the animator, which puts the
    // panel away (a panel of scale 0 would still catch taps).
    AnimatorController* SelectController(Authoring& a)
    {
        // A separate hide clip is needed because the event is stored in the clip: added to the
        // shared PanelHide, it would also go out from the challenge panel. Unlike PanelController,
        // nothing is remembered here, so each call makes the clip and controller under the same
        // IDs.
        AnimationClip& hide = ScaleClip(a, "SelectHide", 3098);
        AnimationEvent finish;
        finish.functionName = "FinishClose";
        finish.time = hide.GetSettings().m_StopTime;
        hide.GetEvents().push_back(finish);
        return &StoreController(a, "Select", 3097, ShowHideSource(), {Clips(a).show, &hide});
    }

    // The results: "Show" pops the panel in, and so does "Replay", which the animated panel next to the
    // animator fires as it starts; "Close" shrinks it away and ends in "Deactivate" for that animated panel,
    // which puts it away (over the launch prompt after a retry); "Open" and "Closed" are the bools the panel
    // clears.
    AnimatorController* ResultsController(Authoring& a)
    {
        namespace cb = controller_builder;
        namespace R = GameLiterals::Results;
        const Authoring::PanelClips& clips = Clips(a);
        AnimationClip& hide = ScaleClip(a, "ResultsHide", 3099);
        AnimationEvent finish;
        finish.functionName = "Deactivate";
        finish.time = hide.GetSettings().m_StopTime;
        hide.GetEvents().push_back(finish);
        cb::ControllerSource source;
        namespace AP = GameLiterals::AnimatorParams;
        // The transitions below use the three triggers; the two bools are declared so that the
        // controller has them, but no transition tests them.
        source.parameters = {{AP::kShow, kinetra::kTriggerType}, {AP::kReplay, kinetra::kTriggerType},
            {R::kCloseTrigger, kinetra::kTriggerType}, {R::kOpenBool, kinetra::kBoolType},
            {R::kCloseBool, kinetra::kBoolType}};
        cb::State hidden = ClipState("Hidden", kinetra::controller::kNoID);
        // Either trigger is enough, since each has its own transition to state 1. The closed state
        // has the same pair, which lets a replay open the results again.
        hidden.transitions = {On(1, AP::kShow), On(1, AP::kReplay)};
        cb::State shown = ClipState("Shown", 0);
        shown.transitions = {On(2, R::kCloseTrigger)};
        cb::State closed = ClipState("Closed", 1);
        closed.transitions = {On(1, AP::kShow), On(1, AP::kReplay)};
        cb::StateMachine machine;
        machine.states = {hidden, shown, closed};
        source.stateMachines = {machine};
        source.layers = {cb::Layer{}};
        return &StoreController(a, "Results", 3091, source, {clips.show, &hide});
    }

    // The reward panels' glow: it pulses while "Ready" and rests smaller while "Waiting".
    AnimatorController* RewardController(Authoring& a)
    {
        namespace cb = controller_builder;
        namespace RW = GameLiterals::Rewards;
        if (a.rewardController != nullptr)
            return a.rewardController;
        const Authoring::PanelClips& clips = Clips(a);
        cb::ControllerSource source;
        source.parameters = {{RW::kReadyBool, kinetra::kBoolType}, {RW::kWaitingBool, kinetra::kBoolType}};
        // Waiting is state 0 with clip 0, ready state 1 with clip 1, and the states carry the
        // names of their bools. Each state is left when the other's bool is set, not when its own
        // is cleared: clearing Ready alone keeps the glow pulsing until Waiting is set.
        cb::State waiting = ClipState(RW::kWaitingBool, 0, true);
        waiting.transitions = {On(1, RW::kReadyBool)};
        cb::State ready = ClipState(RW::kReadyBool, 1, true);
        ready.transitions = {On(0, RW::kWaitingBool)};
        cb::StateMachine machine;
        machine.states = {waiting, ready};
        source.stateMachines = {machine};
        source.layers = {cb::Layer{}};
        a.rewardController = &StoreController(a, "Reward", 3092, source, {clips.waiting, clips.ready});
        return a.rewardController;
    }
}
