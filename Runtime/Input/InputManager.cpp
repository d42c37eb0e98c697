/*
 * Turns key, mouse, joystick and touch state into named axis values, and translates keys to and
 * from the names they are stored under. Setters record state and key edges as input arrives,
 * ProcessInput moves the axes from that state, and the lookups by name read the result. Touches
 * become mouse state in SimulateMouseWithTouches, which has to run before ProcessInput for the
 * mouse axes to see the movement in the same frame. InputEndFrame then drops what belongs to one
 * frame. Idle flags let a pass return early, so code that changes input must also raise or clear
 * them.
 */
#include "Runtime/Input/InputManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/GetInput.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS(InputManager, GlobalGameManager, 13, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(InputManager)

namespace
{
    // Holds the name of each key code and the reverse lookup; a code without a name keeps an empty
    // string. Related keys form contiguous blocks, so a code follows from the start of its block:
    // "f5" is 282 + 4 = 286.
    struct KeyNames
    {
        core::string names[kKeyCodeCount];
        std::map<std::string, int32_t> codes;

        KeyNames()
        {
            const char* const control[] = {"backspace", "tab", "clear", "return", "pause", "escape", "space"};
            const int32_t controlCodes[] = {8, 9, 12, 13, 19, 27, 32};
            for (size_t i = 0; i < 7; ++i)
                names[controlCodes[i]] = control[i];
            // Codes 65 to 90, the upper-case letters, stay unnamed; a letter key goes by its
            // lower-case code, such as 97 for "a".
            for (int32_t c = 33; c <= 126; ++c)
                if (c <= 64 || c >= 91)
                    names[c] = core::string(1, char(c));
            names[127] = "delete";
            char text[32];
            for (int32_t i = 0; i < 96; ++i)
            {
                snprintf(text, sizeof(text), "world %d", int(i));
                names[160 + i] = text;
            }
            const char* const keypad[] = {"[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]", "[9]", "[.]",
                "[/]", "[*]", "[-]", "[+]"};
            for (int32_t i = 0; i < 15; ++i)
                names[256 + i] = keypad[i];
            const char* const navigation[] = {"enter", "equals", "up", "down", "right", "left", "insert", "home", "end",
                "page up", "page down"};
            for (int32_t i = 0; i < 11; ++i)
                names[271 + i] = navigation[i];
            for (int32_t i = 0; i < 15; ++i)
            {
                snprintf(text, sizeof(text), "f%d", int(i + 1));
                names[282 + i] = text;
            }
            const char* const modifiers[] = {"numlock", "caps lock", "scroll lock", "right shift", "left shift",
                "right ctrl", "left ctrl", "right alt", "left alt", "right cmd", "left cmd", "left super",
                "right super", "alt gr", "compose", "help", "print screen", "sys req", "break", "menu", "power", "euro",
                "undo"};
            for (int32_t i = 0; i < 23; ++i)
                names[300 + i] = modifiers[i];
            for (int32_t i = 0; i < 7; ++i)
            {
                snprintf(text, sizeof(text), "mouse %d", int(i));
                names[323 + i] = text;
            }
            for (int32_t b = 0; b < 20; ++b)
            {
                snprintf(text, sizeof(text), "joystick button %d", int(b));
                names[330 + b] = text;
            }
            // These blocks of 20 follow the buttons that name no joystick: "joystick 2 button 3"
            // lands on 350 + 20 + 3 = 373.
            for (int32_t n = 1; n <= 16; ++n)
                for (int32_t b = 0; b < 20; ++b)
                {
                    snprintf(text, sizeof(text), "joystick %d button %d", int(n), int(b));
                    names[350 + (n - 1) * 20 + b] = text;
                }
            // Every entry in code order: later codes of a name win.
            for (int32_t code = 0; code < kKeyCodeCount; ++code)
                codes[std::string(names[code].c_str(), names[code].size())] = code;
        }
    };

    const KeyNames& GetKeyNames()
    {
        // Built on first use and never deleted, so the names stay usable while other statics are
        // destroyed.
        static const KeyNames* s_Names = new KeyNames();
        return *s_Names;
    }

    struct JoystickEntry
    {
        std::string name;
        bool connected;
    };
    // Guards the joystick list. JoystickNames does not lock by itself, so its callers take the
    // mutex first and hold it while they use the list.
    std::mutex s_JoystickMutex;
    std::vector<JoystickEntry>& JoystickNames()
    {
        static std::vector<JoystickEntry>* s_Entries = new std::vector<JoystickEntry>();
        return *s_Entries;
    }

    // Stores a key by name instead of by number. Code 32 is written as "space" and read back as
    // 32; an unnamed code is written as an empty string and comes back as 0, as does an unknown
    // name.
    template<class TransferFunction>
    void TransferKey(TransferFunction& transfer, int32_t& key, const char* name)
    {
        core::string text = KeyToString(key);
        transfer.Transfer(text, name);
        if (transfer.IsReading())
            key = StringToKey(text);
    }

    // Buttons are given by name and go through StringToKey, so an empty or misspelt name leaves
    // that button at 0 without any error.
    InputAxis MakeAxis(const char* name, int32_t type, const char* positive, const char* negative,
        const char* altPositive, const char* altNegative, float gravity, float dead, float sensitivity,
        bool snap = false, int32_t axis = 0, bool invert = false)
    {
        InputAxis a{core::string(name)};
        a.type = type;
        a.positiveButton = StringToKey(positive);
        a.negativeButton = StringToKey(negative);
        a.altPositiveButton = StringToKey(altPositive);
        a.altNegativeButton = StringToKey(altNegative);
        a.gravity = gravity;
        a.dead = dead;
        a.sensitivity = sensitivity;
        a.snap = snap;
        a.axis = axis;
        a.invert = invert;
        return a;
    }

    // The axes added to data stored before they existed.
    void AppendSubmitAndCancel(std::vector<InputAxis>& axes)
    {
        // Two axes named Submit give it four keys in all, because lookups by name consider each
        // axis that matches.
        axes.push_back(
            MakeAxis("Submit", kAxisKeyOrMouseButton, "return", "", "joystick button 0", "", 1000, 0.001f, 1000));
        axes.push_back(MakeAxis("Submit", kAxisKeyOrMouseButton, "enter", "", "space", "", 1000, 0.001f, 1000));
        axes.push_back(
            MakeAxis("Cancel", kAxisKeyOrMouseButton, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000));
    }
}

int32_t StringToKey(const core::string& name)
{
    // Unnamed codes share the empty string in the map, so without this test an empty name would
    // yield one of them instead of 0.
    if (name.empty())
        return 0;
    const auto& codes = GetKeyNames().codes;
    auto it = codes.find(std::string(name.c_str(), name.size()));
    return it != codes.end() ? it->second : 0;
}

core::string KeyToString(int32_t key)
{
    return key >= 0 && key < kKeyCodeCount ? GetKeyNames().names[key] : core::string();
}

int32_t JoystickButtonToKey(int32_t joystick, int32_t button)
{
    // Joystick 0 selects the buttons that name no joystick. Joystick 2 with button 3 gives 3 + 2 *
    // 20 = 43 past the first button code, in step with the name table, where 373 is 43 past 330.
    if (button < 0 || button >= 20 || joystick < 0 || joystick > 16)
        return 0;
    return button + joystick * 20 + kKeyJoystickButton0;
}

// Finds the device by name or adds it as connected. Entries are never removed, so a name keeps its
// index for the whole run; an entry that already exists also keeps its connected flag.
int32_t GetJoystickIndex(const char* deviceName)
{
    if (!deviceName)
        return -1;
    std::lock_guard<std::mutex> lock(s_JoystickMutex);
    std::vector<JoystickEntry>& entries = JoystickNames();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == deviceName)
            return int32_t(i);
    entries.push_back({deviceName, true});
    return int32_t(entries.size() - 1);
}

// Affects only devices that GetJoystickIndex has already listed; an unknown name is ignored.
void SetJoystickConnected(const char* deviceName, bool connected)
{
    if (!deviceName)
        return;
    std::lock_guard<std::mutex> lock(s_JoystickMutex);
    for (JoystickEntry& entry : JoystickNames())
        if (entry.name == deviceName)
            entry.connected = connected;
}

bool IsJoystickConnected(int32_t index)
{
    std::lock_guard<std::mutex> lock(s_JoystickMutex);
    const std::vector<JoystickEntry>& entries = JoystickNames();
    return index >= 0 && size_t(index) < entries.size() && entries[index].connected;
}

// This is 32-bit FNV-1a over the bytes of the name. It only speeds up lookups, which still compare
// the names once the hashes match, since two names may share a hash.
uint32_t HashAxisName(const char* name, size_t length)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i)
    {
        // The cast keeps bytes above 127 from being sign-extended where char is signed, which
        // would alter the upper bits of the hash.
        hash ^= uint8_t(name[i]);
        hash *= 16777619u;
    }
    return hash;
}

InputAxis::InputAxis(const core::string& name)
{
    SetName(name);
}

// The hash must follow each change of the name: lookups compare it first and would miss the axis
// if it were stale.
void InputAxis::SetName(const core::string& name)
{
    m_Name = name;
    m_NameHash = HashAxisName(m_Name.c_str(), m_Name.size());
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferKey(transfer, negativeButton, "negativeButton");
    TransferKey(transfer, positiveButton, "positiveButton");
    TransferKey(transfer, altNegativeButton, "altNegativeButton");
    TransferKey(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
    // Loading fills m_Name directly and not through SetName, and the hash itself is not stored, so
    // it is rebuilt here.
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        m_NameHash = HashAxisName(m_Name.c_str(), m_Name.size());
}

bool InputManager::s_FrameWork = true;
bool InputManager::s_TextFieldWork = true;
bool InputManager::s_TouchMouseMayBePending = true;

InputManager::InputManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    AddDefaultAxes();
    // These flags are static and may still hold the idle result of an earlier manager, so a new
    // one raises them again.
    s_FrameWork = true;
    s_TouchMouseMayBePending = true;
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes");
    // The axes may just have been replaced, so the next pass must visit them instead of relying on
    // the result of the last one.
    m_AxesAtRest = false;
    s_FrameWork = true;
    // The additions come after the list has been read, as reading fills m_Axes with the stored
    // axes.
    if (transfer.IsReading() && transfer.IsOldVersion(1))
        AppendSubmitAndCancel(m_Axes);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(InputManager)

void InputManager::Reset()
{
    Super::Reset();
    // Cleared first because AddDefaultAxes only appends; otherwise its 18 axes would be added to
    // the old ones.
    m_Axes.clear();
    m_AxesAtRest = false;
    s_FrameWork = true;
    m_CompositionString.clear();
    AddDefaultAxes();
}

// Key and joystick axes share names here. GetAxis takes the strongest match, so "Horizontal"
// answers to the arrow keys, to "a" and "d", and to a stick.
void InputManager::AddDefaultAxes()
{
    const int32_t key = kAxisKeyOrMouseButton, mouse = kAxisMouseMovement, joystick = kAxisJoystick;
    // Sensitivity 3 fills the axis in about a third of a second: at 0.02 s per pass the value
    // gains 0.06 each time and is clamped to 1 on the 17th.
    m_Axes.push_back(MakeAxis("Horizontal", key, "right", "left", "d", "a", 3, 0.001f, 3, true));
    m_Axes.push_back(MakeAxis("Vertical", key, "up", "down", "w", "s", 3, 0.001f, 3, true));
    // At 1000 there is practically no ramp: a pass of 0.02 s adds 20, which is clamped to 1 at
    // once.
    m_Axes.push_back(MakeAxis("Fire1", key, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000));
    m_Axes.push_back(MakeAxis("Fire2", key, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000));
    m_Axes.push_back(MakeAxis("Fire3", key, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000));
    m_Axes.push_back(MakeAxis("Jump", key, "space", "", "", "", 1000, 0.001f, 1000));
    m_Axes.push_back(MakeAxis("Mouse X", mouse, "", "", "", "", 0, 0, 0.1f, false, 0));
    m_Axes.push_back(MakeAxis("Mouse Y", mouse, "", "", "", "", 0, 0, 0.1f, false, 1));
    m_Axes.push_back(MakeAxis("Mouse ScrollWheel", mouse, "", "", "", "", 0, 0, 0.1f, false, 2));
    m_Axes.push_back(MakeAxis("Horizontal", joystick, "", "", "", "", 0, 0.19f, 1, false, 0));
    m_Axes.push_back(MakeAxis("Vertical", joystick, "", "", "", "", 0, 0.19f, 1, false, 1, true));
    m_Axes.push_back(MakeAxis("Fire1", key, "joystick button 0", "", "", "", 1000, 0.001f, 1000));
    m_Axes.push_back(MakeAxis("Fire2", key, "joystick button 1", "", "", "", 1000, 0.001f, 1000));
    m_Axes.push_back(MakeAxis("Fire3", key, "joystick button 2", "", "", "", 1000, 0.001f, 1000));
    m_Axes.push_back(MakeAxis("Jump", key, "joystick button 3", "", "", "", 1000, 0.001f, 1000));
    AppendSubmitAndCancel(m_Axes);
}

void InputManager::ProcessInput()
{
    // Tested here as well, so that an idle frame does not even fetch the delta time.
    if (AxesPassIdle())
        return;
    ProcessInput(GetTimeSource().GetDeltaTime());
}

void InputManager::MergeJoystickRows()
{
    // Row 0 holds, per axis, the strongest value of all joysticks.
    m_JoystickChanged = false;
    // Row 0 is rebuilt from the rows after it, so a value stored directly in row 0 does not
    // survive the merge.
    for (float& value : m_JoystickPos[0])
        value = 0;
    // Strength is the absolute value, but the sign is kept: 0.3 on one joystick and -0.7 on
    // another give -0.7. On a tie the lower row wins.
    for (int32_t row = 1; row < kJoystickRows; ++row)
        for (int32_t a = 0; a < kJoystickAxes; ++a)
            if (std::fabs(m_JoystickPos[row][a]) > std::fabs(m_JoystickPos[0][a]))
                m_JoystickPos[0][a] = m_JoystickPos[row][a];
    // Row 0 now has the largest magnitudes, so checking it alone tells whether all the joysticks
    // are at 0.
    m_JoysticksAtRest = true;
    for (float value : m_JoystickPos[0])
        m_JoysticksAtRest = m_JoysticksAtRest && value == 0.0f;
}

// Refreshes the joystick axes alone, outside the full pass. The time step of 0 does no harm
// because the joystick case of UpdateAxis does not use it.
void InputManager::ProcessJoystickAxes()
{
    MergeJoystickRows();
    for (InputAxis& axis : m_Axes)
        if (axis.type == kAxisJoystick)
            UpdateAxis(axis, 0.0f);
    // The values just written may differ from 0, so the next full pass must not take its early
    // return.
    m_AxesAtRest = false;
    s_FrameWork = true;
}

// Moves the axes by one time step and skips those that cannot change. A key pressed and released
// between two passes leaves the held count at 0, which is why the test for idle keys also looks at
// this frame's presses.
void InputManager::ProcessInput(float deltaTime)
{
    if (AxesPassIdle())
        return;
    // Must come before m_JoysticksAtRest is read below, since the merge is what updates it.
    if (m_JoystickChanged)
        MergeJoystickRows();
    // An axis at rest stays at rest while its source is: no key held or pressed, no mouse
    // movement or scroll, every joystick axis at 0.
    const bool keysIdle = m_HeldKeyCount == 0 && (!m_FrameKeyEdges || m_ThisFrameKeyDown.none());
    const bool mouseIdle = m_MouseDelta.x == 0 && m_MouseDelta.y == 0 && m_MouseScrollDelta.x == 0 &&
        m_MouseScrollDelta.y == 0;
    // Every axis was at rest with its source idle on the last pass and still is: the pass would
    // only write the raw values of 0 it wrote then.
    if (m_AxesAtRest && keysIdle && mouseIdle && m_JoysticksAtRest)
        return;
    bool allAtRest = true;
    for (InputAxis& axis : m_Axes)
    {
        bool idle = false;
        if (axis.type == kAxisKeyOrMouseButton)
            idle = keysIdle;
        else if (axis.type == kAxisMouseMovement)
            idle = mouseIdle;
        else if (axis.type == kAxisJoystick)
            idle = m_JoysticksAtRest;
        // An idle source is not enough to skip an axis. After release, a key axis at 0.5 with
        // gravity 3 still has to fall, to 0.44 after 0.02 s, and a mouse axis needs one more
        // update to return to 0.
        if (idle && axis.m_Value == 0.0f)
            axis.m_RawValue = 0.0f;
        else
        {
            UpdateAxis(axis, deltaTime);
            // Cleared even if the update ended at 0, so rest is only confirmed on a later pass,
            // when each axis takes the branch above.
            allAtRest = false;
        }
    }
    m_AxesAtRest = allAtRest;
}

// Computes one axis from its source. m_RawValue receives the input before smoothing and scaling,
// m_Value the result that GetAxis reports.
void InputManager::UpdateAxis(InputAxis& a, float dt)
{
    // The last pass stored the value inverted. Undoing that first lets the ramp go on in the
    // direction of the keys; otherwise the sign would flip on each pass and the value could not
    // build up.
    if (a.invert)
        a.m_Value = -a.m_Value;
    switch (a.type)
    {
        case kAxisKeyOrMouseButton:
        {
            const bool positive = GetKey(a.positiveButton) || GetKey(a.altPositiveButton);
            const bool negative = GetKey(a.negativeButton) || GetKey(a.altNegativeButton);
            a.m_RawValue = 0;
            // Opposite keys cancel out: the raw value is 0, while m_Value stays where it was and
            // does not fall back.
            if (positive && negative)
                break;
            if (positive)
            {
                // With snap, a reversal spends this pass on going to 0 and ramps from the next:
                // -0.8 becomes 0, then 0.06 with sensitivity 3 and 0.02 s.
                if (a.snap && a.m_Value < 0)
                    a.m_Value = 0;
                else
                {
                    // Without snap, gravity helps sensitivity until the value crosses 0: with both
                    // at 3 and a step of 0.02 s, -0.8 becomes -0.74 and then -0.68.
                    a.m_Value += dt * a.sensitivity;
                    if (a.m_Value < 0)
                        a.m_Value += dt * a.gravity;
                }
                a.m_Value = std::min(a.m_Value, 1.0f);
                a.m_RawValue = 1;
            }
            else if (negative)
            {
                if (a.snap && a.m_Value > 0)
                    a.m_Value = 0;
                else
                {
                    a.m_Value -= dt * a.sensitivity;
                    if (a.m_Value > 0)
                        a.m_Value -= dt * a.gravity;
                }
                a.m_Value = std::max(a.m_Value, -1.0f);
                a.m_RawValue = -1;
            }
            else if (a.gravity != 0)
            {
                // The limits at 0 keep a large step from carrying the value over to the other
                // side. With gravity 0 this branch is not reached and the value stays after
                // release.
                const float step = dt * a.gravity;
                if (a.m_Value > 0)
                    a.m_Value = std::max(a.m_Value - step, 0.0f);
                else if (a.m_Value < 0)
                    a.m_Value = std::min(a.m_Value + step, 0.0f);
            }
            break;
        }
        case kAxisMouseMovement:
            // Axes 0 and 1 are movement and 3 is the x part of the scroll; any other number reads
            // its y part. The time step is not applied to these deltas.
            a.m_RawValue = a.axis == 0 ? m_MouseDelta.x
                : a.axis == 1          ? m_MouseDelta.y
                : a.axis == 3
                ? m_MouseScrollDelta.x
                : m_MouseScrollDelta.y;
            a.m_Value = a.sensitivity * a.m_RawValue;
            break;
        case kAxisJoystick:
        {
            // With joyNum 0 this reads the merged row, so the axis follows whichever joystick is
            // pushed furthest.
            const float raw = GetJoystickPosition(a.joyNum, a.axis);
            const float v = raw * a.sensitivity;
            a.m_RawValue = raw;
            // Outside the dead zone the remaining range is stretched to start at 0, so the value
            // does not jump at the edge: with dead 0.19, an input of 0.5 gives (0.5 - 0.19) /
            // 0.81, about 0.38, and 1 still gives 1.
            if (v > 1)
                a.m_Value = 1;
            else if (v < -1)
                a.m_Value = -1;
            else if (-a.dead < v && v < a.dead)
                a.m_Value = 0;
            else
                a.m_Value = (v > 0 ? 1.0f : -1.0f) * (std::fabs(v) - a.dead) / (1.0f - a.dead);
            break;
        }
        default: return;
    }
    if (a.invert)
    {
        a.m_Value = -a.m_Value;
        a.m_RawValue = -a.m_RawValue;
    }
}

// Returns the value furthest from 0 among the axes of that name, with its sign: 0.5 from keys and
// -0.8 from a stick give -0.8. An unknown name gives 0, just like an axis at rest; HasAxis tells
// the two apart.
float InputManager::GetAxis(const core::string& name) const
{
    const uint32_t hash = HashAxisName(name.c_str(), name.size());
    float best = 0;
    for (const InputAxis& a : m_Axes)
        if (a.m_NameHash == hash && a.m_Name == name && std::fabs(a.m_Value) > std::fabs(best))
            best = a.m_Value;
    return best;
}

float InputManager::GetAxisRaw(const core::string& name) const
{
    const uint32_t hash = HashAxisName(name.c_str(), name.size());
    float best = 0;
    for (const InputAxis& a : m_Axes)
    {
        if (a.m_NameHash != hash || a.m_Name != name)
            continue;
        // Only key axes are smoothed over time, so only they use the raw value; the others still
        // report theirs with sensitivity and dead zone applied.
        const float value = a.type == kAxisKeyOrMouseButton ? a.m_RawValue : a.m_Value;
        if (std::fabs(value) > std::fabs(best))
            best = value;
    }
    return best;
}

// The negative buttons count as well as the positive ones, and mouse and joystick axes of the same
// name are passed over.
bool InputManager::GetButtonDown(const core::string& name) const
{
    const uint32_t hash = HashAxisName(name.c_str(), name.size());
    for (const InputAxis& a : m_Axes)
        if (a.m_NameHash == hash && a.m_Name == name && a.type == kAxisKeyOrMouseButton &&
            (GetKeyDown(a.positiveButton) || GetKeyDown(a.negativeButton) || GetKeyDown(a.altPositiveButton) ||
                GetKeyDown(a.altNegativeButton)))
            return true;
    return false;
}

bool InputManager::HasAxis(const core::string& name) const
{
    const uint32_t hash = HashAxisName(name.c_str(), name.size());
    for (const InputAxis& a : m_Axes)
        if (a.m_NameHash == hash && a.m_Name == name)
            return true;
    return false;
}

// Edges are recorded only when the state really changes, so repeated down calls for a held key are
// not new presses. The same test keeps m_HeldKeyCount equal to the number of bits set in
// m_CurrentKeyState, on which the idle test relies.
void InputManager::SetKeyState(int32_t key, bool down)
{
    if (!InRange(key))
        return;
    if (down)
    {
        if (!m_CurrentKeyState.test(key))
        {
            m_ThisFrameKeyDown.set(key);
            m_FrameKeyEdges = true;
            s_FrameWork = true;
            ++m_HeldKeyCount;
        }
        m_CurrentKeyState.set(key);
    }
    else
    {
        if (m_CurrentKeyState.test(key))
        {
            // The down edge is left alone, so a press and release within one frame leaves both
            // edges set.
            m_ThisFrameKeyUp.set(key);
            m_FrameKeyEdges = true;
            s_FrameWork = true;
            --m_HeldKeyCount;
        }
        m_CurrentKeyState.reset(key);
    }
}

// Only stores the value; row 0 and the rest flag catch up at the next merge. A position out of
// range is dropped here and reads as 0 in GetJoystickPosition.
void InputManager::SetJoystickPosition(int32_t joystick, int32_t axis, float value)
{
    if (joystick >= 0 && joystick < kJoystickRows && axis >= 0 && axis < kJoystickAxes)
    {
        m_JoystickPos[joystick][axis] = value;
        m_JoystickChanged = true;
        s_FrameWork = true;
    }
}

float InputManager::GetJoystickPosition(int32_t joystick, int32_t axis) const
{
    if (joystick >= 0 && joystick < kJoystickRows && axis >= 0 && axis < kJoystickAxes)
        return m_JoystickPos[joystick][axis];
    return 0;
}

// Held keys are forgotten without an up edge. When such a key is released later, that sets no edge
// either, because it no longer counts as down.
void InputManager::ResetInputAxes()
{
    for (InputAxis& a : m_Axes)
        a.m_Value = a.m_RawValue = 0;
    m_CurrentKeyState.reset();
    m_HeldKeyCount = 0;
    m_ThisFrameKeyDown.reset();
    m_ThisFrameKeyUp.reset();
    for (auto& row : m_JoystickPos)
        for (float& value : row)
            value = 0;
    // Makes a later pass merge the rows again, which also refreshes m_JoysticksAtRest.
    m_JoystickChanged = true;
    s_FrameWork = true;
    m_MouseDelta = Vector2f(0, 0);
    m_MouseScrollDelta = Vector2f(0, 0);
}

// Discards what is valid for one frame only: key edges, mouse deltas and the input string. Held
// keys and positions carry over. It has to run after the frame's last reader of those values.
void InputManager::InputEndFrame()
{
    if (m_FrameKeyEdges)
    {
        m_ThisFrameKeyDown.reset();
        m_ThisFrameKeyUp.reset();
        m_FrameKeyEdges = false;
    }
    m_MouseDelta = Vector2f(0, 0);
    m_MouseScrollDelta = Vector2f(0, 0);
    m_InputString.clear();
    // The next pass would return at once and the next frame's end would clear nothing.
    s_FrameWork = !AxesPassIdle();
    s_TouchMouseMayBePending = MouseFromTouchesPending();
}

// Turns touches into mouse buttons, a pointer position and GUI events. The number of touches held
// down picks the buttons: one presses button 0, two press 0 and 1, three or more press all three.
void InputManager::SimulateMouseWithTouches(int32_t displayIndex, float screenHeight)
{
    const size_t active = GetActiveTouchCount();
    const size_t count = GetTouchCount();
    // No touch now or in the last pass and no mouse movement: no key, position or event changes.
    if (active == 0 && count == 0 && !MouseFromTouchesPending())
        return;
    bool pressed[3];
    // A button is released only if touches held it in the last pass, so a real mouse button is not
    // disturbed. Going from two touches to one keeps button 0 down, releases button 1 and leaves
    // button 2 alone.
    for (int32_t button = 0; button < 3; ++button)
    {
        pressed[button] = size_t(button) < active;
        // With simulation off the key states are left alone, but `pressed` is already filled in,
        // so the GUI events below are still made.
        if (!m_SimulateMouseWithTouches)
            continue;
        if (pressed[button])
            SetKeyState(kKeyMouse0 + button, true);
        else if (size_t(button) < m_TouchMouseActiveCount)
            SetKeyState(kKeyMouse0 + button, false);
    }
    m_TouchMouseActiveCount = active;

    int32_t clickCount = 1;
    if (count > 0)
    {
        // The pointer goes to the average position: touches at (100, 200) and (300, 400) put it at
        // (200, 300).
        Vector2f sum(0, 0);
        for (size_t i = 0; i < count; ++i)
        {
            Touch touch;
            if (!GetTouch(unsigned(i), touch))
                continue;
            if (touch.phase == kTouchCanceled)
            {
                // One cancelled touch is enough to send the pointer far off any screen, wherever
                // the other touches are.
                sum = Vector2f(FLT_MAX, FLT_MAX);
                break;
            }
            if (touch.type != 1)
            {
                sum.x += touch.position.x;
                sum.y += touch.position.y;
            }
        }
        const float n = float(count);
        const Vector2f position(sum.x / n, sum.y / n);
        // Measured from where touches last put the pointer, so a new touch somewhere else also
        // counts as movement.
        m_MouseDelta = Vector2f(position.x - m_TouchMousePosition.x, position.y - m_TouchMousePosition.y);
        m_MouseScrollDelta = Vector2f(0, 0);
        s_FrameWork = true;
        m_MousePosition = position;
        m_TouchMousePosition = position;
    }
    for (size_t i = 0; i < active; ++i)
    {
        Touch touch;
        if (GetTouch(unsigned(i), touch))
            clickCount = std::max(clickCount, touch.tapCount);
    }

    // Captures by reference and so uses the position, delta and click count settled above. The y
    // coordinate is flipped to count from the top: with a height of 1000, 300 becomes 700.
    auto mouseEvent = [&](int64_t type, int32_t button) {
        InputEvent event(displayIndex);
        event.type = type;
        event.button = button;
        event.mousePosition = Vector2f(m_MousePosition.x, screenHeight - m_MousePosition.y);
        event.delta = m_MouseDelta;
        event.pressure = 1.0f;
        event.clickCount = clickCount;
        return event;
    };
    GUIEventManager& events = GetGUIEventManager();
    const float movedNow = m_MouseDelta.x * m_MouseDelta.x + m_MouseDelta.y * m_MouseDelta.y +
        m_MouseScrollDelta.x * m_MouseScrollDelta.x + m_MouseScrollDelta.y * m_MouseScrollDelta.y;
    // This is a squared length, so the limit corresponds to a movement of 0.001.
    if (movedNow > 0.000001f)
    {
        int64_t type = InputEvent::kMouseMove;
        int32_t button = 0;
        // A drag needs the button held both now and in the last pass, so a fresh touch queues a
        // move first and its mouse-down after it. With both buttons held the loop ends on button
        // 1, which the event then carries.
        for (int32_t b = 0; b < 2; ++b)
            if (pressed[b] && m_TouchMousePressed[b])
            {
                type = InputEvent::kMouseDrag;
                button = b;
            }
        events.QueueEvent(mouseEvent(type, button));
    }
    for (int32_t b = 0; b < 2; ++b)
    {
        if (pressed[b] == m_TouchMousePressed[b])
            continue;
        events.QueueEvent(mouseEvent(pressed[b] ? InputEvent::kMouseDown : InputEvent::kMouseUp, b));
        if (!pressed[b])
        {
            // A lift queues two events: the mouse-up at the pointer position, then this one far
            // off any screen.
            InputEvent away(displayIndex);
            away.type = InputEvent::kMouseUp;
            away.mousePosition = Vector2f(FLT_MAX, FLT_MAX);
            events.QueueEvent(away);
        }
        m_TouchMousePressed[b] = pressed[b];
    }
    // The third button is tracked and changes its key state, but it produces no GUI events of its
    // own.
    m_TouchMousePressed[2] = pressed[2];
    s_TouchMouseMayBePending = MouseFromTouchesPending();
}

void InputManager::RequestQuit(int32_t exitCode)
{
    m_ShouldQuit = true;
    m_ShouldTerminate = true;
    m_ExitCode = exitCode;
}

namespace
{
    // The input state before an input manager is loaded.
    class NullInputState final : public IInputState
    {
    public:
        // Queries report that nothing is pressed and changes are dropped, so callers can use the
        // state without testing for a manager first.
        bool IsRegistered() const override { return false; }
        bool GetKey(int32_t) const override { return false; }
        bool GetKeyDown(int32_t) const override { return false; }
        Vector2f GetMousePosition() const override { return Vector2f(0, 0); }
        bool GetTextFieldInput() const override { return false; }
        bool MouseFromTouchesPending() const override { return false; }
        bool ShouldQuit() const override { return false; }
        bool ShouldTerminate() const override { return false; }
        void ProcessInput() override {}
        void ProcessJoystickAxes() override {}
        void ResetInputAxes() override {}
        void InputEndFrame() override {}
        void SetKeyState(int32_t, bool) override {}
        void SetJoystickPosition(int32_t, int32_t, float) override {}
        void SimulateMouseWithTouches(int32_t, float) override {}
        void SetCompositionCursorPos(const Vector2f&) override {}
        void SetTextFieldInput(bool) override {}
        void SetShouldQuit(bool) override {}
        void SetShouldTerminate(bool) override {}
        void RequestQuit(int32_t) override {}
    };

    NullInputState s_NullInputState;
}

InputManager& GetInputManager()
{
    // The manager is dereferenced without a test, so it must already be loaded; code that may run
    // earlier uses GetInputState.
    return *static_cast<InputManager*>(GetManagerFromContext(kInputManager));
}

IInputState& GetInputState()
{
    Object* manager = GetManagerFromContext(kInputManager);
    // The cast goes through InputManager because the interface is a separate base, whose address
    // may differ from that of the Object.
    return manager != nullptr ? static_cast<IInputState&>(*static_cast<InputManager*>(manager)) : s_NullInputState;
}
