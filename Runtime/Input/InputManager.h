// The legacy input state: the configured virtual axes and buttons ("Horizontal", "Fire1", ...),
// the held / pressed-this-frame / released-this-frame state of every key code, the mouse, the
// joystick axis values, typed text and the quit request. A global game manager in manager-context
// slot 1.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

enum
{
    kKeyCodeCount = 670,
    kJoystickRows = 17,
    kJoystickAxes = 28
};

enum KeyCode
{
    kKeyMouse0 = 323,
    kKeyJoystickButton0 = 330,
};

enum AxisType
{
    kAxisKeyOrMouseButton = 0,
    kAxisMouseMovement = 1,
    kAxisJoystick = 2,
};

// Key code of a name; "" or an unknown name gives 0.
int32_t StringToKey(const core::string& name);
// Name of a key code; "" for unnamed codes and codes out of range.
core::string KeyToString(int32_t key);
// button + joystick * 20 + 330; 0 for a button outside 0-19 or a joystick above 16.
int32_t JoystickButtonToKey(int32_t joystick, int32_t button);
// Stable index of a joystick device name (appended, connected, when new); -1 for null.
int32_t GetJoystickIndex(const char* deviceName);
void SetJoystickConnected(const char* deviceName, bool connected);
bool IsJoystickConnected(int32_t index);

// FNV-1a, 32 bits, over the name's bytes.
uint32_t HashAxisName(const char* name, size_t length);

class InputAxis
{
public:
    LUDEX_DECLARE_SERIALIZE(InputAxis)

    InputAxis() = default;
    explicit InputAxis(const core::string& name);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name);
    uint32_t GetNameHash() const { return m_NameHash; }

    core::string m_Name;
    core::string descriptiveName;
    core::string descriptiveNegativeName;
    int32_t negativeButton = 0;
    int32_t positiveButton = 0;
    int32_t altNegativeButton = 0;
    int32_t altPositiveButton = 0;
    float gravity = 0;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;
    int32_t type = kAxisKeyOrMouseButton;
    int32_t axis = 0;
    int32_t joyNum = 0;

    uint32_t m_NameHash = HashAxisName("", 0);
    float m_Value = 0;
    float m_RawValue = 0;
};

// What the engine outside the input manager asks of the input state and tells it. GetInputState
// answers the loaded input manager, or a do-nothing state before one is loaded: no key is held,
// the mouse is at (0, 0), nothing asks to quit, and every change is dropped. Not an engine object;
// nothing is destroyed through it.
class IInputState
{
public:
    // False only for the do-nothing state.
    virtual bool IsRegistered() const = 0;

    virtual bool GetKey(int32_t key) const = 0;
    virtual bool GetKeyDown(int32_t key) const = 0;
    virtual Vector2f GetMousePosition() const = 0;
    virtual bool GetTextFieldInput() const = 0;
    virtual bool MouseFromTouchesPending() const = 0;
    virtual bool ShouldQuit() const = 0;
    virtual bool ShouldTerminate() const = 0;

    virtual void ProcessInput() = 0;
    virtual void ProcessJoystickAxes() = 0;
    virtual void ResetInputAxes() = 0;
    virtual void InputEndFrame() = 0;
    virtual void SetKeyState(int32_t key, bool down) = 0;
    virtual void SetJoystickPosition(int32_t joystick, int32_t axis, float value) = 0;
    virtual void SimulateMouseWithTouches(int32_t displayIndex, float screenHeight) = 0;
    virtual void SetCompositionCursorPos(const Vector2f& position) = 0;
    virtual void SetTextFieldInput(bool input) = 0;
    virtual void SetShouldQuit(bool quit) = 0;
    virtual void SetShouldTerminate(bool terminate) = 0;
    virtual void RequestQuit(int32_t exitCode) = 0;

protected:
    ~IInputState() = default;
};

class InputManager : public GlobalGameManager, public IInputState
{
    LUDEX_DECLARE_OBJECT(InputManager, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    InputManager(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override { ResetInputAxes(); }
    bool IsRegistered() const override { return true; }

    // Per frame, while the world plays: merges the joysticks and updates every axis by the time
    // manager's delta time.
    void ProcessInput() override;
    void ProcessInput(float deltaTime);

    float GetAxis(const core::string& name) const;
    float GetAxisRaw(const core::string& name) const;
    bool GetButtonDown(const core::string& name) const;
    bool HasAxis(const core::string& name) const;

    bool GetKey(int32_t key) const override
    {
        return InRange(key) && (m_CurrentKeyState.test(key) || m_ThisFrameKeyDown.test(key));
    }
    bool GetKeyDown(int32_t key) const override { return InRange(key) && m_ThisFrameKeyDown.test(key); }
    bool GetKeyUp(int32_t key) const { return InRange(key) && m_ThisFrameKeyUp.test(key); }
    bool GetAnyKeyThisFrame() const { return m_ThisFrameKeyDown.any(); }
    void SetKeyState(int32_t key, bool down) override;
    void SetJoystickPosition(int32_t joystick, int32_t axis, float value) override;
    float GetJoystickPosition(int32_t joystick, int32_t axis) const;
    // Merges the joysticks and works the joystick axes out again at once, outside the frame's pass.
    void ProcessJoystickAxes() override;

    void ResetInputAxes() override;
    // Clears what lasts one frame: key transitions, mouse and scroll deltas, typed text.
    void InputEndFrame() override;

    // The caller may change the axes: the next pass visits every one.
    std::vector<InputAxis>& GetAxes()
    {
        m_AxesAtRest = false;
        s_FrameWork = true;
        return m_Axes;
    }

    // The "has work" word of the axes pass and the frame's end: false once a frame's end left
    // every axis at rest with its source idle and nothing to clear; set by every write that feeds
    // the axes or lasts one frame.
    static const bool* GetFrameWorkWord() { return &s_FrameWork; }
    // The word of the two text-field steps (the state at the frame's start and the axes reset when
    // text input starts): set when text input is switched on, cleared by the reset step once text
    // input is off and was off at the frame's start.
    static const bool* GetTextFieldWorkWord() { return &s_TextFieldWork; }
    static void NoteTextFieldIdle() { s_TextFieldWork = false; }

    Vector2f GetMousePosition() const override { return m_MousePosition; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }
    Vector2f GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(const Vector2f& delta)
    {
        m_MouseDelta = delta;
        s_FrameWork = true;
        s_TouchMouseMayBePending = true;
    }
    Vector2f GetMouseScrollDelta() const { return m_MouseScrollDelta; }
    void SetMouseScrollDelta(const Vector2f& delta)
    {
        m_MouseScrollDelta = delta;
        s_FrameWork = true;
        s_TouchMouseMayBePending = true;
    }
    core::string& GetInputString()
    {
        s_FrameWork = true;
        return m_InputString;
    }
    core::string& GetCompositionString() { return m_CompositionString; }
    Vector2f GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& position) override { m_CompositionCursorPos = position; }
    int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }
    bool GetTextFieldInput() const override { return m_TextFieldInput; }
    void SetTextFieldInput(bool input) override
    {
        m_TextFieldInput = input;
        s_TextFieldWork = s_TextFieldWork || input;
    }
    bool GetTouchSupported() const { return true; }
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool simulate) { m_SimulateMouseWithTouches = simulate; }
    // Once per frame after the touch snapshot is published. With the setting on, mouse button i is
    // held while more than i direct touches are down. Whatever the setting, the mouse follows the
    // mean of the published touches and the GUI queue gets the matching mouse events (positions
    // counted from the top of a screen of that height).
    void SimulateMouseWithTouches(int32_t displayIndex, float screenHeight) override;
    // Whether that pass has anything to do while no touch is published: a touch or a simulated
    // button left from the last pass, or mouse movement to report.
    // False only while MouseFromTouchesPending is false: answered without the manager. Worked out
    // again by the pass and the frame's end, set by mouse and scroll writes.
    static bool MouseFromTouchesMayBePending() { return s_TouchMouseMayBePending; }
    bool MouseFromTouchesPending() const override
    {
        const float moved = m_MouseDelta.x * m_MouseDelta.x + m_MouseDelta.y * m_MouseDelta.y +
            m_MouseScrollDelta.x * m_MouseScrollDelta.x + m_MouseScrollDelta.y * m_MouseScrollDelta.y;
        return m_TouchMouseActiveCount != 0 || m_TouchMousePressed[0] || m_TouchMousePressed[1] ||
            m_TouchMousePressed[2] || moved > 0.000001f;
    }

    bool ShouldQuit() const override { return m_ShouldQuit; }
    bool ShouldTerminate() const override { return m_ShouldTerminate; }
    int32_t GetExitCode() const { return m_ExitCode; }
    void SetShouldQuit(bool quit) override { m_ShouldQuit = quit; }
    void SetShouldTerminate(bool terminate) override { m_ShouldTerminate = terminate; }
    // A script's quit request: sets both flags.
    void RequestQuit(int32_t exitCode) override;

private:
    static bool InRange(int32_t key) { return key >= 0 && key < kKeyCodeCount; }
    void AddDefaultAxes();
    void MergeJoystickRows();
    void UpdateAxis(InputAxis& axis, float deltaTime);
    // Every axis stayed at rest with its source idle since the last pass and nothing that feeds the
    // axes changed, so a pass would write nothing. The held keys are counted and a key pressed this
    // frame is an edge: neither key set is read.
    bool AxesPassIdle() const
    {
        return m_AxesAtRest && m_HeldKeyCount == 0 && !m_FrameKeyEdges && !m_JoystickChanged && m_JoysticksAtRest &&
            m_MouseDelta.x == 0 && m_MouseDelta.y == 0 && m_MouseScrollDelta.x == 0 && m_MouseScrollDelta.y == 0;
    }

    static bool s_FrameWork;
    static bool s_TextFieldWork;
    static bool s_TouchMouseMayBePending;

    std::vector<InputAxis> m_Axes;
    std::bitset<kKeyCodeCount> m_CurrentKeyState;
    std::bitset<kKeyCodeCount> m_ThisFrameKeyDown;
    std::bitset<kKeyCodeCount> m_ThisFrameKeyUp;
    // What the axes pass reads before anything else, together.
    Vector2f m_MouseDelta{0, 0};
    Vector2f m_MouseScrollDelta{0, 0};
    // The keys set in m_CurrentKeyState.
    int32_t m_HeldKeyCount = 0;
    // A key went down or up since the frame's end last cleared the two sets above.
    bool m_FrameKeyEdges = false;
    // Set by every joystick write: row 0 is worked out again only after one.
    bool m_JoystickChanged = true;
    bool m_JoysticksAtRest = false;  // every entry of m_JoystickPos is 0 (kept with row 0)
    // The last axes pass found every axis at rest with its source idle, and no axis was handed out
    // for change since.
    bool m_AxesAtRest = false;
    Vector2f m_MousePosition{0, 0};
    float m_JoystickPos[kJoystickRows][kJoystickAxes] = {};
    core::string m_InputString;
    core::string m_CompositionString;
    Vector2f m_CompositionCursorPos{0, 0};
    bool m_TextFieldInput = false;
    int32_t m_IMECompositionMode = 0;
    bool m_ShouldQuit = false;
    bool m_ShouldTerminate = false;
    int32_t m_ExitCode = 0;
    bool m_SimulateMouseWithTouches = true;
    // The touch-driven mouse as of its previous call.
    size_t m_TouchMouseActiveCount = 0;
    Vector2f m_TouchMousePosition{0, 0};
    bool m_TouchMousePressed[3] = {};
};

// The loaded input manager itself; it must be loaded (GetInputState().IsRegistered()).
InputManager& GetInputManager();
// The input manager in the manager context, else the do-nothing state. Never null.
IInputState& GetInputState();
