// Keeps the legacy animation components in two lists, one updated in the late frame and one in the
// fixed step, and updates them from their two player-loop steps.
#pragma once

class AnimationManager;

// The node a legacy animation component carries in the manager's lists.
class AnimationListNode
{
public:
    AnimationListNode() = default;
    AnimationListNode(const AnimationListNode&) = delete;
    AnimationListNode& operator=(const AnimationListNode&) = delete;
    virtual ~AnimationListNode() { RemoveFromList(); }

    // Called with the time manager's current time.
    virtual void UpdateAnimation(double time) = 0;

    bool IsInList() const { return m_Next != this; }
    // Nothing when not in a list.
    void RemoveFromList();

private:
    friend class AnimationManager;
    void InsertBefore(AnimationListNode& position);

    AnimationListNode* m_Previous = this;
    AnimationListNode* m_Next = this;
};

class AnimationManager
{
public:
    AnimationManager();
    ~AnimationManager();
    AnimationManager(const AnimationManager&) = delete;
    AnimationManager& operator=(const AnimationManager&) = delete;

    // Appends the node to the physics list or the frame list, taking it out of any list first.
    void Add(AnimationListNode& node, bool animatePhysics);
    void Remove(AnimationListNode& node)
    {
        node.RemoveFromList();
        m_MayHaveNodes = !IsEmpty();
    }

    // Updates the physics list inside a fixed step, the frame list otherwise. Nodes added during the
    // pass wait for the next one; nodes removed during it are not visited.
    void Update();

    bool IsEmpty() const { return !m_NormalList.IsInList() && !m_PhysicsList.IsInList(); }

private:
    class Head : public AnimationListNode
    {
        void UpdateAnimation(double) override {}
    };

    Head m_NormalList;
    Head m_PhysicsList;
    // The steps' "has work" word: false only while both lists are empty (a node that unlinks itself
    // leaves it set until the next pass or removal).
    bool m_MayHaveNodes = false;
};

// Null outside the animation module's lifetime.
AnimationManager* GetAnimationManagerPtr();
void InitializeAnimationManager();
void CleanupAnimationManager();
