// The scripts of the test player: each run logs how many runs came before it (kept in the
// preferences) and saves one more; the input probe logs, each frame something is pressed or
// touched, what every legacy input call answers; the lifecycle probe logs the application's
// notices and votes against the quit.
#include <cstdio>
#include <string>

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/PlayerPrefs.h"
#include "Managed/LudexEngine.InputLegacyModule/Input.h"

namespace RunCounterScripts
{
    // Counts runs across processes: Start reads the stored number, logs it and stores one more.
    struct RunCounter : LudexEngine::MonoBehaviour
    {
        void Start();
    };

    struct InputProbe : LudexEngine::MonoBehaviour
    {
        // Counts Update calls, silent ones included, so a gap between two logged numbers is the
        // number of frames without input.
        int32_t frame;
        void Update();
    };

    // Notices arrive by two routes: OnApplicationQuit is a method of the behaviour itself, while
    // the other four are handlers that Awake adds to the Application events. All of them end in
    // Note, so their log lines share one prefix.
    struct LifecycleProbe : LudexEngine::MonoBehaviour
    {
        void Awake();
        void OnApplicationQuit() { Note("OnApplicationQuit"); }
        // The return value is the vote: false asks the application to stay open. The line is
        // logged first, so the log shows that the question was put.
        bool WantsToQuit()
        {
            Note("wants to quit: no");
            return false;
        }
        void Quitting() { Note("quitting"); }
        void LowMemory() { Note("low memory"); }
        void FocusChanged(bool focused) { Note(focused ? "focus: true" : "focus: false"); }
        static void Note(const char* text)
        {
            // The prefix takes 11 characters and the terminator one, which leaves 68 for the text;
            // snprintf cuts anything longer.
            char line[80];
            std::snprintf(line, sizeof(line), "lifecycle: %s", text);
            LudexEngine::Debug::Log(ostrel::NewString(line));
        }
    };

    void LifecycleProbe::Awake()
    {
        using LudexEngine::Application;
        // Each delegate is bound to this instance, so notices raised before Awake has run are not
        // logged.
        ostrel::AddHandler(Application::wantsToQuit,
            ostrel::NewDelegate<Application::WantsToQuitCallback, &LifecycleProbe::WantsToQuit>(this));
        ostrel::AddHandler(Application::quitting,
            ostrel::NewDelegate<Application::QuittingCallback, &LifecycleProbe::Quitting>(this));
        ostrel::AddHandler(Application::lowMemory,
            ostrel::NewDelegate<Application::LowMemoryCallback, &LifecycleProbe::LowMemory>(this));
        ostrel::AddHandler(Application::focusChanged,
            ostrel::NewDelegate<Application::FocusCallback, &LifecycleProbe::FocusChanged>(this));
    }

    void RunCounter::Start()
    {
        System::String* key = ostrel::NewString("earlier runs");
        // A missing key reads as 0: the first run logs "earlier runs: 0" and stores 1, the second
        // logs 1 and stores 2.
        const int32_t earlier = LudexEngine::PlayerPrefs::GetInt(key, 0);
        char text[64];
        std::snprintf(text, sizeof(text), "earlier runs: %d", earlier);
        LudexEngine::Debug::Log(ostrel::NewString(text));
        LudexEngine::PlayerPrefs::SetInt(key, earlier + 1);
        // Save comes after SetInt so that the new count is part of what the next run reads.
        LudexEngine::PlayerPrefs::Save();
    }

    namespace
    {
        // Null gives an empty string. Each UTF-16 unit becomes one char, which leaves ASCII text
        // unchanged.
        std::string Utf8(System::String* text)
        {
            std::string out;
            for (int32_t i = 0; text != nullptr && i < text->length; ++i)
                out += char(text->chars[i]);
            return out;
        }
        // The message of what the call raised, or "none".
        template<typename Call>
        std::string RaisedBy(Call call)
        {
            // The call's result is dropped; only whether it raises matters. Exceptions other than
            // ManagedException pass through to the caller.
            try
            {
                call();
            }
            catch (const ostrel::ManagedException& exception)
            {
                auto* raised = static_cast<System::Exception*>(exception.Get());
                return Utf8(raised->get_Message());
            }
            return "none";
        }
        // Every value travels as a double, so counts, flags and coordinates share one signature.
        // Formats must therefore use %f forms: %.0f prints true as 1 and a count of 2 as 2.
        // Arguments beyond those the format uses are ignored, and a piece longer than 159
        // characters is cut.
        void Append(std::string& line, const char* format, double a = 0, double b = 0, double c = 0, double d = 0)
        {
            char text[160];
            std::snprintf(text, sizeof(text), format, a, b, c, d);
            line += text;
        }
    }

    // One line a frame: "input N: touches ... keys ... mouse ... errors ...".
    void InputProbe::Update()
    {
        using LudexEngine::Input;
        // Counted before the early return below, so that quiet frames advance the number too.
        ++frame;
        const int32_t count = Input::get_touchCount();
        const LudexEngine::KeyCode space = LudexEngine::KeyCode::Space, a = LudexEngine::KeyCode::A;
        // The GetKeyUp checks keep the frame of a release, when the key is no longer held and no
        // new press need be reported. Holding or releasing is noticed for space and A alone.
        const bool anyKey = Input::get_anyKeyDown() || Input::GetKey(space) || Input::GetKeyUp(space) ||
            Input::GetKey(a) || Input::GetKeyUp(a);
        if (count == 0 && !anyKey)
            return;
        std::string line = "input " + std::to_string(frame) + ":";
        ostrel::Array<LudexEngine::Touch>* touches = Input::get_touches();
        Append(line, " touches=%.0f array=%.0f", count, double(touches->Length()));
        for (int32_t i = 0; i < count; ++i)
        {
            // The same touch is fetched by index and from the array; "same1" means that finger id,
            // phase and position agree between the two.
            LudexEngine::Touch touch = Input::GetTouch(i);
            const LudexEngine::Touch& listed = (*touches)[i];
            Append(line, " [%.0f %.0f", touch.get_fingerId(), double(touch.get_phase()));
            Append(line, " %.1f,%.1f", touch.get_position().x, touch.get_position().y);
            Append(line, " d%.1f,%.1f", touch.get_deltaPosition().x, touch.get_deltaPosition().y);
            Append(line, " tap%.0f type%.0f same%.0f]", touch.get_tapCount(), double(touch.get_type()),
                listed.fingerId == touch.fingerId && listed.phase == touch.phase &&
                    listed.position.x == touch.position.x && listed.position.y == touch.position.y);
        }
        // The three digits are held, went down, went up: "space=110" is a key held and pressed
        // this frame, "space=001" one just released.
        Append(line, " space=%.0f%.0f%.0f", Input::GetKey(space), Input::GetKeyDown(space), Input::GetKeyUp(space));
        Append(line, " a=%.0f%.0f%.0f any=%.0f", Input::GetKey(a), Input::GetKeyDown(a), Input::GetKeyUp(a),
            Input::get_anyKeyDown());
        Append(line, " none=%.0f", Input::GetKeyDown(LudexEngine::KeyCode(0)));
        Append(line, " mouse0=%.0f%.0f%.0f", Input::GetMouseButton(0), Input::GetMouseButtonDown(0),
            Input::GetMouseButtonUp(0));
        line += " text='" + Utf8(Input::get_inputString()) + "'";
        // The last three entries record how calls with unusual arguments answer: the message if
        // one raises, "none" if it returns.
        line += " key670=" + RaisedBy([] { Input::GetKeyDown(LudexEngine::KeyCode(670)); });
        line += " button7=" + RaisedBy([] { Input::GetMouseButton(7); });
        // Valid indices end at count - 1, so this asks for the one just past the end: with two
        // touches the entry reads "touch2=".
        line += " touch" + std::to_string(count) + "=" + RaisedBy([count] { Input::GetTouch(count); });
        LudexEngine::Debug::Log(ostrel::NewString(line.c_str()));
    }
}

// The registrations below tie the C++ types to the names under which the bundle's MonoScript
// objects refer to them.
OSTREL_NAMESPACE(RunCounterScripts, "RunCounterScripts.dll")

OSTREL_CLASS(RunCounterScripts::RunCounter, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Start)
}

OSTREL_CLASS(RunCounterScripts::InputProbe, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(frame, Private)
    OSTREL_METHODS(Update)
}

OSTREL_CLASS(RunCounterScripts::LifecycleProbe, LudexEngine::MonoBehaviour)
{
    // The four event handlers are listed along with Awake and OnApplicationQuit. Note is left out,
    // being called directly from the C++ methods.
    OSTREL_METHODS(Awake, OnApplicationQuit, WantsToQuit, Quitting, LowMemory, FocusChanged)
}
