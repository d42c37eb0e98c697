// Screens, windows, views and view controllers, as far as the shell uses them: a tree of views
// with bounds, and controllers that own a view and name the orientations they support.
#pragma once

#include "Runtime/Utilities/dynamic_array.h"

namespace plat
{
    struct Rect
    {
        double x, y, width, height;
    };

    struct Screen
    {
        Rect bounds;  // points
        double scale;
        double nativeScale;
        int maximumFramesPerSecond;
    };
    // The main screen: 375 x 667 points at scale 2 unless set.
    const Screen& MainScreen();
    void SetMainScreen(const Screen& screen);

    class View
    {
    public:
        explicit View(const Rect& frame) : m_Frame(frame), m_Superview(nullptr), m_Subviews(kMemBootstrap) {}
        virtual ~View();
        View(const View&) = delete;
        View& operator=(const View&) = delete;

        const Rect& GetFrame() const { return m_Frame; }
        void SetFrame(const Rect& frame) { m_Frame = frame; }
        View* GetSuperview() const { return m_Superview; }
        const dynamic_array<View*>& GetSubviews() const { return m_Subviews; }
        // The view joins this one's subviews (leaving its old superview); not owned.
        void AddSubview(View* view);
        void RemoveFromSuperview();

    private:
        Rect m_Frame;
        View* m_Superview;
        dynamic_array<View*> m_Subviews;
    };

    class ViewController
    {
    public:
        ViewController() : m_View(nullptr) {}
        virtual ~ViewController() {}
        View* GetView() const { return m_View; }
        void SetView(View* view) { m_View = view; }
        // Interface orientation mask; all four by default.
        virtual unsigned GetSupportedInterfaceOrientations() const { return 30; }

    private:
        View* m_View;
    };

    class Window : public View
    {
    public:
        explicit Window(const Rect& frame) : View(frame), m_RootViewController(nullptr), m_Key(false) {}
        ViewController* GetRootViewController() const { return m_RootViewController; }
        void SetRootViewController(ViewController* controller);
        void MakeKeyAndVisible() { m_Key = true; }
        bool IsKeyWindow() const { return m_Key; }

    private:
        ViewController* m_RootViewController;
        bool m_Key;
    };
}
