/*
 * Builds the table of animator curve names and answers lookups by CRC-32 or by position.
 * Initialization constructs the names in a fixed order, so a name's position is its curve index,
 * then hashes each one into a second table that carries the index along. Before that step, and
 * again after cleanup, both curve lookups report nothing found. The bone, muscle and finger name
 * functions read constant arrays instead and work at any time.
 */
#include "Modules/Animation/kinetra/MuscleCurveNames.h"

#include <algorithm>
#include <memory>
#include <new>

#include "Modules/Animation/kinetra/HumanConstant.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/CRC32.h"

namespace kinetra
{
    namespace
    {
        // Positions are bone numbers: the goal and translation loops below use them as subscripts,
        // so moving an entry renames curves. Bone 5 as a goal gives "LeftFootT.x", and bone 8 as a
        // translation bone gives "ChestTDOF.x".
        const char* const kBoneNames[25] = {"Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg",
            "LeftFoot", "RightFoot", "Spine", "Chest", "UpperChest", "Neck", "Head", "LeftShoulder", "RightShoulder",
            "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand", "RightHand", "LeftToes",
            "RightToes", "LeftEye", "RightEye", "Jaw"};

        // These strings enter the curve table unchanged and are hashed there, so altering one
        // letter or space changes the CRC-32, and a hash taken from the old spelling no longer
        // resolves.
        const char* const kMuscleNames[55] = {"Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right",
            "Chest Front-Back", "Chest Left-Right", "Chest Twist Left-Right", "UpperChest Front-Back",
            "UpperChest Left-Right", "UpperChest Twist Left-Right", "Neck Nod Down-Up", "Neck Tilt Left-Right",
            "Neck Turn Left-Right", "Head Nod Down-Up", "Head Tilt Left-Right", "Head Turn Left-Right",
            "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out", "Jaw Close",
            "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out",
            "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down", "Left Foot Twist In-Out",
            "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out",
            "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out",
            "Right Toes Up-Down", "Left Shoulder Down-Up", "Left Shoulder Front-Back", "Left Arm Down-Up",
            "Left Arm Front-Back", "Left Arm Twist In-Out", "Left Forearm Stretch", "Left Forearm Twist In-Out",
            "Left Hand Down-Up", "Left Hand In-Out", "Right Shoulder Down-Up", "Right Shoulder Front-Back",
            "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out", "Right Forearm Stretch",
            "Right Forearm Twist In-Out", "Right Hand Down-Up", "Right Hand In-Out"};

        const char* const kFingerNames[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
        const char* const kFingerMuscleNames[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
        const char* const kPhalanxNames[3] = {"Proximal", "Intermediate", "Distal"};

        // N is deduced from the array, so the bound follows the table's length: index 4 of
        // kFingerNames gives "Little", index 5 gives null.
        template<size_t N>
        const char* NameAt(const char* const (&names)[N], int32_t index)
        {
            return index >= 0 && size_t(index) < N ? names[index] : nullptr;
        }

        struct CurveHash
        {
            // Sorting moves entries away from their curve positions, so each one keeps its own
            // curve index.
            int32_t index;
            uint32_t hash;
        };

        core::string* s_Names = nullptr;
        CurveHash s_Hashes[kMuscleCurveCount];
        bool s_HashesBuilt = false;
    }

    void InitializeMuscleCurveNames()
    {
        // A repeated call keeps the existing table; allocating again would overwrite the only
        // pointer to it.
        if (s_Names != nullptr)
            return;
        // This is raw storage without live strings; the add lambda below constructs each one in
        // place.
        s_Names = static_cast<core::string*>(
            LUDEX_MALLOC_ALIGNED(kMemAnimation, sizeof(core::string) * kMuscleCurveCount, alignof(core::string)));
        // Must end at exactly kMuscleCurveCount, because the hash loop and the cleanup treat that
        // many slots as live strings. Motion and Root give 14 names, the muscles 55 and the
        // fingers 40, which leaves 91 for the goals (7 each) and the translation bones (3 each).
        int index = 0;
        auto add = [&](const core::string& name) { new (&s_Names[index++]) core::string(name); };
        const char* const axes[4] = {".x", ".y", ".z", ".w"};
        // Motion, root, then the goals: name + "T" + axis, name + "Q" + axis, with no separator.
        auto addTransform = [&](const char* name) {
            for (int a = 0; a < 3; ++a)
                add(core::string(name) + "T" + axes[a]);
            for (int a = 0; a < 4; ++a)
                add(core::string(name) + "Q" + axes[a]);
        };
        addTransform("Motion");
        addTransform("Root");
        for (int32_t goal = 0; goal < human::kGoalCount; ++goal)
            addTransform(kBoneNames[human::GetGoalBones(goal).goal]);
        for (const char* muscle : kMuscleNames)
            add(core::string(muscle));
        // The muscle varies fastest, then the finger, then the hand: "LeftHand.Thumb.1 Stretched"
        // is followed by "LeftHand.Thumb.Spread".
        for (const char* hand : {"LeftHand.", "RightHand."})
            for (const char* finger : kFingerNames)
                for (const char* muscle : kFingerMuscleNames)
                    add(core::string(hand) + finger + "." + muscle);
        // The first negative bone ends the list, so the number of translation entries is set by
        // TranslationDoFBone.
        for (int32_t dof = 0; human::TranslationDoFBone(dof) >= 0; ++dof)
            for (int a = 0; a < 3; ++a)
                add(core::string(kBoneNames[human::TranslationDoFBone(dof)]) + "TDOF" + axes[a]);

        // The hash covers the characters without the terminating zero.
        for (int32_t i = 0; i < kMuscleCurveCount; ++i)
            s_Hashes[i] = CurveHash{i, ComputeCRC32(s_Names[i].c_str(), s_Names[i].size())};
        std::sort(s_Hashes, s_Hashes + kMuscleCurveCount, [](const CurveHash& a, const CurveHash& b) {
            return a.hash < b.hash;
        });
        s_HashesBuilt = true;
    }

    void CleanupMuscleCurveNames()
    {
        if (s_Names == nullptr)
            return;
        // Placement new built these strings, so their destructors must be run by hand before the
        // block is released.
        for (int32_t i = 0; i < kMuscleCurveCount; ++i)
            std::destroy_at(&s_Names[i]);
        LUDEX_FREE(kMemAnimation, s_Names);
        s_Names = nullptr;
        s_HashesBuilt = false;
    }

    int32_t GetMuscleCurveIndex(uint32_t hash)
    {
        // Without this test a table not yet built, still all zeros, would answer index 0 for a
        // hash of 0, and one left over after cleanup would go on resolving.
        if (!s_HashesBuilt)
            return -1;
        for (const CurveHash& entry : s_Hashes)
            if (entry.hash == hash)
                return entry.index;
        return -1;
    }

    const char* GetMuscleCurveName(int32_t index)
    {
        if (s_Names == nullptr || index < 0 || index >= kMuscleCurveCount)
            return nullptr;
        // The pointer refers to the table's own string and is valid only until
        // CleanupMuscleCurveNames.
        return s_Names[index].c_str();
    }

    const char* HumanBoneName(int32_t bone)
    {
        return NameAt(kBoneNames, bone);
    }

    const char* MuscleName(int32_t muscle)
    {
        return NameAt(kMuscleNames, muscle);
    }

    const char* GetFingerName(int32_t finger)
    {
        return NameAt(kFingerNames, finger);
    }

    const char* GetPhalanxName(int32_t phalanx)
    {
        return NameAt(kPhalanxNames, phalanx);
    }

    const char* GetFingerMuscleName(int32_t muscle)
    {
        return NameAt(kFingerMuscleNames, muscle);
    }
}
