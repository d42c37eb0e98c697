// Builds compiled controllers for fixtures, tests and content: parameters, layers, state machines
// with their states, transitions, selectors and blend trees, described by name and turned into one
// kinetra tree with name IDs, plus the table of the names used.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Modules/Animation/kinetra/ControllerConstant.h"

namespace controller_builder
{
    using kinetra::controller::kNoID;

    struct Parameter
    {
        std::string name;
        // kinetra value type: float 1, int 3, bool 4, trigger 9.
        uint32_t type = kinetra::kFloatType;
        float defaultFloat = 0.0f;
        int32_t defaultInt = 0;
        bool defaultBool = false;
    };

    struct Condition
    {
        uint32_t mode = kinetra::controller::kConditionIf;
        std::string parameter;
        float threshold = 0.0f;
    };

    struct Transition
    {
        std::string name;
        // A state index, or kSelectorStateEncoding plus a selector index.
        uint32_t destination = 0;
        std::vector<Condition> conditions;
        float duration = 0.0f;
        float offset = 0.0f;
        float exitTime = 0.9f;
        bool hasExitTime = false;
        bool fixedDuration = false;
        int32_t interruptionSource = 0;
        bool orderedInterruption = true;
        bool canTransitionToSelf = false;
    };

    // One node of a blend tree; node 0 is the root and children come after their parent. A node
    // with a clip index is a leaf.
    struct BlendNode
    {
        uint32_t blendType = kinetra::controller::kBlendSimple1D;
        std::string parameter;
        std::string parameterY;
        std::vector<uint32_t> children;
        std::vector<float> thresholds;
        std::vector<kinetra::controller::float2> positions;
        std::vector<std::string> directParameters;
        bool normalizedBlendValues = false;
        uint32_t clipIndex = kNoID;
        float duration = 1.0f;
        float cycleOffset = 0.0f;
        bool mirror = false;
    };

    struct State
    {
        std::string name;
        std::string tag;
        // Per synchronized layer; an empty tree plays nothing on that layer.
        std::vector<std::vector<BlendNode>> motions;
        std::vector<Transition> transitions;
        float speed = 1.0f;
        std::string speedParameter;
        std::string timeParameter;
        bool writeDefaultValues = true;
        bool loop = false;
        // A humanoid pins its feet to the clip's foot goals.
        bool ikOnFeet = true;
    };

    struct SelectorTransition
    {
        uint32_t destination = 0;
        std::vector<Condition> conditions;
    };

    struct Selector
    {
        std::string name;
        bool isEntry = true;
        std::vector<SelectorTransition> transitions;
    };

    struct StateMachine
    {
        std::string name = "Base Layer";
        std::vector<State> states;
        std::vector<Transition> anyStateTransitions;
        std::vector<Selector> selectors;
        uint32_t defaultState = 0;
    };

    struct Layer
    {
        uint32_t stateMachine = 0;
        uint32_t synchronizedLayerIndex = 0;
        float defaultWeight = 1.0f;
        int32_t blendingMode = 0;
        bool syncedLayerAffectsTiming = false;
    };

    struct ControllerSource
    {
        std::vector<Parameter> parameters;
        std::vector<StateMachine> stateMachines;
        std::vector<Layer> layers;
    };

    // The ID of a name: CRC-32 of its bytes, 0 for the empty name.
    uint32_t NameID(const std::string& name);

    // Every record allocated from the allocator (none freed on its own). States are identified by
    // "<machine>.<state>" as full path and path, and by their name.
    kinetra::controller::ControllerConstant* BuildController(const ControllerSource& source,
        RuntimeBaseAllocator& allocator);

    // The bytes a reader allocates for the built tree: every record and array rounded up to 16.
    uint32_t MeasureController(const ControllerSource& source);

    // ID to name for every parameter, state, path, tag and transition name of the source.
    std::map<uint32_t, std::string> CollectNames(const ControllerSource& source);
}
