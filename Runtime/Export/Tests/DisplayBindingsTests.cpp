// LudexEngine.Display as scripts see it: one main display until the engine hands over its list,
// sizes from the shell per native display, and the list-changed event.
#include <gtest/gtest.h>

#include "Managed/LudexEngine.CoreModule/Display.h"
#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"

using namespace BindingsTests;

namespace
{
    int s_DisplayMarker[2];

    // Display i of s_DisplayMarker renders at 100 (i + 1) by 50 (i + 1) and is twice that in pixels.
    class DisplayBindingsShell : public ShellServices
    {
    public:
        void GetDisplayRenderingSize(void* display, int* width, int* height) override
        {
            if (const int index = IndexOf(display); index >= 0)
            {
                *width = 100 * (index + 1);
                *height = 50 * (index + 1);
            }
        }
        void GetDisplaySystemSize(void* display, int* width, int* height) override
        {
            if (const int index = IndexOf(display); index >= 0)
            {
                *width = 200 * (index + 1);
                *height = 100 * (index + 1);
            }
        }

    private:
        static int IndexOf(void* display)
        {
            for (int i = 0; i < 2; ++i)
                if (display == &s_DisplayMarker[i])
                    return i;
            return -1;
        }
    };

    class DisplayBindingsTest : public BindingsTest
    {
    protected:
        void SetUp() override
        {
            BindingsTest::SetUp();
            SetShellServices(&m_Shell);
            ostrel::ClassInit<LudexEngine::Display>();
            m_SavedDisplays = LudexEngine::Display::displays.Get();
            m_SavedMain = LudexEngine::Display::_mainDisplay.Get();
        }
        void TearDown() override
        {
            LudexEngine::Display::displays = m_SavedDisplays;
            LudexEngine::Display::_mainDisplay = m_SavedMain;
            LudexEngine::Display::onDisplaysUpdated = nullptr;
            SetShellServices(nullptr);
            BindingsTest::TearDown();
        }

        DisplayBindingsShell m_Shell;
        ostrel::Array<ostrel::Ref<LudexEngine::Display>>* m_SavedDisplays = nullptr;
        LudexEngine::Display* m_SavedMain = nullptr;
    };
}

TEST_F(DisplayBindingsTest, EngineListReplacesTheMainDisplayAndSizesComeFromTheShell)
{
    using LudexEngine::Display;
    EnginePlayerCoreServices services;
    // The list before the engine's has one display without a native one: no sizes.
    services.RecreateScriptDisplayList(nullptr, 0);
    ASSERT_NE(nullptr, Display::get_main());
    EXPECT_EQ(nullptr, Display::get_main()->m_Ptr.value);
    EXPECT_EQ(0, Display::get_main()->get_renderingWidth());

    void* handles[2] = {&s_DisplayMarker[1], &s_DisplayMarker[0]};
    services.RecreateScriptDisplayList(handles, 2);
    ASSERT_EQ(2, Display::displays.Get()->Length());
    Display* main = Display::get_main();
    EXPECT_EQ(&s_DisplayMarker[1], main->m_Ptr.value);
    EXPECT_EQ(200, main->get_renderingWidth());
    EXPECT_EQ(100, main->get_renderingHeight());
    EXPECT_EQ(400, main->get_systemWidth());
    EXPECT_EQ(200, main->get_systemHeight());
    Display* second = (*Display::displays.Get())[1].Get();
    EXPECT_EQ(100, second->get_renderingWidth());
    EXPECT_EQ(200, second->get_systemWidth());

    const LudexEngine::Vector3 mouse = Display::RelativeMouseAt(LudexEngine::Vector3{12.7f, 3.2f, 9.0f});
    EXPECT_EQ(0.0f, mouse.x);
    EXPECT_EQ(0.0f, mouse.z);

    // The update event reaches no handler without one; a null list raises before any change.
    services.CallScriptDisplaysUpdated();
    EXPECT_EQ("NullReferenceException", ClassNameOf(Raised([&] { Display::RecreateDisplayList(nullptr); })));
    EXPECT_EQ(main, Display::get_main());
}
