// Screens, windows, views and view controllers, as far as the shell uses them: a tree of views
// with frames, touches delivered to the view under the finger, keys to the key window's root
// view, and controllers that own a view and name the orientations they support.
#pragma once

#include <cstdint>
#include <functional>

#include "Runtime/Utilities/dynamic_array.h"

namespace plat
{
    struct Point
    {
        double x, y;
    };

    struct Rect
    {
        double x, y, width, height;
    };

    struct EdgeInsets
    {
        double top, left, bottom, right;
    };

    // A 2D affine transform (a b c d tx ty), as the platform's.
    struct AffineTransform
    {
        double a, b, c, d, tx, ty;
    };
    AffineTransform AffineTransformIdentity();
    AffineTransform AffineTransformMakeRotation(double radians);
    // First `first`, then `second`.
    AffineTransform AffineTransformConcat(const AffineTransform& first, const AffineTransform& second);
    AffineTransform AffineTransformInvert(const AffineTransform& transform);

    // A display mode's size in pixels.
    struct ScreenMode
    {
        double width, height;
    };

    struct Screen
    {
        Rect bounds;  // points, in the current interface orientation
        double scale;
        double nativeScale;
        int maximumFramesPerSecond;
        // The mode shown and the one the screen prefers; a preferred mode of zero size is the
        // bounds in pixels.
        ScreenMode currentMode{0, 0};
        ScreenMode preferredMode{0, 0};
        // 0 scales the picture to fit, 1 insets the bounds, 2 shows it whole (none).
        int overscanCompensation = 0;
        // The trait collection's display gamut is P3 (else sRGB).
        bool displayGamutP3 = false;
    };
    // The main screen: 375 x 667 points at scale 2 unless set.
    const Screen& MainScreen();
    void SetMainScreen(const Screen& screen);
    // The main screen's maximum frames per second alone (its orientation stays).
    void SetMainScreenMaximumFramesPerSecond(int framesPerSecond);
    ScreenMode PreferredMode(const Screen& screen);
    // The screens connected now, the main screen first, then the others in the order they connected.
    // Connecting or disconnecting posts nothing: whoever connects posts the notification.
    size_t GetScreenCount();
    Screen* GetScreen(size_t index);
    void ConnectScreen(Screen* screen);
    void DisconnectScreen(Screen* screen);

    // The interface orientation the main screen is drawn in (1 portrait, 2 upside down, 3 landscape
    // right, 4 landscape left); its bounds follow the orientation's aspect. Starts as 1.
    int GetInterfaceOrientation();
    void SetInterfaceOrientation(int orientation);
    // The origin of the screen's coordinate space in its fixed (portrait-up) coordinate space.
    Point ScreenOriginInFixedCoordinateSpace();
    // Whether the main screen reports force-touch capability; off unless set.
    bool IsForceTouchCapable();
    void SetForceTouchCapable(bool capable);
    // Whether view changes animate; on at start. The stand-in animates nothing, it only records.
    bool AreAnimationsEnabled();
    void SetAnimationsEnabled(bool enabled);

    // Groups view changes so they reach the screen together. The stand-in applies every change at
    // once; it keeps the nesting depth (a commit without a begin is ignored).
    namespace Transaction
    {
        void Begin();
        void Commit();
        int GetDepth();
    }

    // The accessibility trait of a view the user touches directly (a game's canvas).
    const uint64_t kAccessibilityTraitAllowsDirectInteraction = 1ull << 13;

    class View;
    class Window;

    // A running rotation: its target transform, and work to run once it has finished.
    class TransitionCoordinator
    {
    public:
        explicit TransitionCoordinator(const AffineTransform& target) : m_Target(target) {}
        const AffineTransform& GetTargetTransform() const { return m_Target; }
        void AnimateAlongsideTransition(std::function<void()> completion) { m_Completion = std::move(completion); }
        void Complete()
        {
            if (m_Completion)
                m_Completion();
        }

    private:
        AffineTransform m_Target;
        std::function<void()> m_Completion;
    };

    // One finger on the screen. Reference counted: whoever keeps a touch past the event retains it.
    class Touch
    {
    public:
        enum Phase
        {
            kBegan = 0,
            kMoved = 1,
            kStationary = 2,
            kEnded = 3,
            kCancelled = 4,
        };
        enum Type
        {
            kDirect = 0,
            kIndirect = 1,
            kStylus = 2,
        };

        // One reference, held by the caller.
        static Touch* Create(View* view, const Point& windowLocation, double timestamp);
        void Retain() { ++m_References; }
        void Release();

        View* GetView() const { return m_View; }
        // The location in the view's own coordinates (points, origin top-left).
        Point LocationInView(const View* view) const;
        Point PreviousLocationInView(const View* view) const;
        Point PreciseLocationInView(const View* view) const { return LocationInView(view); }
        Point PrecisePreviousLocationInView(const View* view) const { return PreviousLocationInView(view); }
        // Moves the finger: the old location becomes the previous one.
        void MoveTo(const Point& windowLocation, double timestamp);

        int phase = kBegan;
        int type = kDirect;
        int tapCount = 1;
        double timestamp = 0;
        double force = 0;
        double maximumPossibleForce = 0;
        double majorRadius = 20;
        double majorRadiusTolerance = 5;
        double altitudeAngle = 0;
        double azimuthAngle = 0;

        // Through Create and Release only.
        Touch(View* view, const Point& windowLocation, double timestamp);
        ~Touch() {}

    private:
        View* m_View;
        Point m_Location;  // window points
        Point m_Previous;
        int m_References;
    };

    typedef dynamic_array<Touch*> TouchSet;
    bool TouchSetContains(const TouchSet& set, const Touch* touch);

    // The touches event: every touch on the screen at the moment of the event.
    struct TouchEvent
    {
        TouchEvent() : allTouches(kMemBootstrap), timestamp(0) {}
        TouchSet allTouches;
        double timestamp;
    };

    // Sees the touches of its view (and of the view's subviews) before the view does. Recognised
    // (state 3) posts the action to the main run loop; the recognizer starts over at possible (0).
    class GestureRecognizer
    {
    public:
        enum State
        {
            kPossible = 0,
            kRecognized = 3,
        };
        explicit GestureRecognizer(std::function<void()> action)
            : m_Action(static_cast<std::function<void()>&&>(action))
        {
        }
        virtual ~GestureRecognizer() {}
        virtual void TouchesBegan(const TouchSet& touches, const TouchEvent& event) = 0;
        State GetState() const { return m_State; }
        void SetState(State state);

    private:
        std::function<void()> m_Action;
        State m_State = kPossible;
    };

    class View
    {
    public:
        explicit View(const Rect& frame)
            : m_Frame(frame)
            , m_Superview(nullptr)
            , m_Subviews(kMemBootstrap)
            , m_SafeAreaInsets{0, 0, 0, 0}
            , m_Transform(AffineTransformIdentity())
            , m_ContentScaleFactor(1)
            , m_MultipleTouch(false)
            , m_ExclusiveTouch(false)
            , m_NeedsLayout(false)
            , m_AutoresizingMask(0)
            , m_AutoresizesSubviews(false)
            , m_AccessibilityElement(false)
            , m_AccessibilityTraits(0)
        {
        }
        virtual ~View();
        View(const View&) = delete;
        View& operator=(const View&) = delete;

        const Rect& GetFrame() const { return m_Frame; }
        void SetFrame(const Rect& frame) { m_Frame = frame; }
        // Origin (0, 0) and the frame's size.
        Rect GetBounds() const { return Rect{0, 0, m_Frame.width, m_Frame.height}; }
        // Keeps the centre.
        void SetBoundsSize(double width, double height);
        void SetCenter(const Point& center);
        const AffineTransform& GetTransform() const { return m_Transform; }
        void SetTransform(const AffineTransform& transform) { m_Transform = transform; }
        View* GetSuperview() const { return m_Superview; }
        const dynamic_array<View*>& GetSubviews() const { return m_Subviews; }
        // The view joins this one's subviews (leaving its old superview); not owned.
        void AddSubview(View* view);
        void RemoveFromSuperview();
        void BringSubviewToFront(View* view);
        // The window the view is in, or null.
        Window* GetWindow() const;
        // The view's origin in window points.
        Point OriginInWindow() const;
        // The deepest view at the window point, this one when no subview holds it; null outside.
        View* HitTest(const Point& windowPoint);

        double GetContentScaleFactor() const { return m_ContentScaleFactor; }
        void SetContentScaleFactor(double scale) { m_ContentScaleFactor = scale; }
        bool IsMultipleTouchEnabled() const { return m_MultipleTouch; }
        void SetMultipleTouchEnabled(bool enabled) { m_MultipleTouch = enabled; }
        bool IsExclusiveTouch() const { return m_ExclusiveTouch; }
        void SetExclusiveTouch(bool exclusive) { m_ExclusiveTouch = exclusive; }
        const EdgeInsets& GetSafeAreaInsets() const { return m_SafeAreaInsets; }
        void SetSafeAreaInsets(const EdgeInsets& insets);
        // Recorded only: the stand-in lays nothing out by them.
        unsigned GetAutoresizingMask() const { return m_AutoresizingMask; }
        void SetAutoresizingMask(unsigned mask) { m_AutoresizingMask = mask; }
        bool GetAutoresizesSubviews() const { return m_AutoresizesSubviews; }
        void SetAutoresizesSubviews(bool autoresizes) { m_AutoresizesSubviews = autoresizes; }
        bool IsAccessibilityElement() const { return m_AccessibilityElement; }
        void SetIsAccessibilityElement(bool element) { m_AccessibilityElement = element; }
        uint64_t GetAccessibilityTraits() const { return m_AccessibilityTraits; }
        void SetAccessibilityTraits(uint64_t traits) { m_AccessibilityTraits = traits; }

        // Layout runs at the next LayoutIfNeeded after SetNeedsLayout.
        void SetNeedsLayout() { m_NeedsLayout = true; }
        void LayoutIfNeeded();
        virtual void LayoutSubviews() {}
        virtual void SafeAreaInsetsDidChange() {}

        // Touches of this view; the base hands them to the superview, as the responder chain does.
        virtual void TouchesBegan(const TouchSet& touches, const TouchEvent& event);
        virtual void TouchesMoved(const TouchSet& touches, const TouchEvent& event);
        virtual void TouchesEnded(const TouchSet& touches, const TouchEvent& event);
        virtual void TouchesCancelled(const TouchSet& touches, const TouchEvent& event);
        // A hardware key by its engine name; the base hands it to the superview.
        virtual void PressKey(const char* name, bool down);
        // Not owned; the recognizer must outlive its place here.
        void AddGestureRecognizer(GestureRecognizer* recognizer) { m_GestureRecognizers.push_back(recognizer); }
        void RemoveGestureRecognizer(GestureRecognizer* recognizer);
        const dynamic_array<GestureRecognizer*>& GetGestureRecognizers() const { return m_GestureRecognizers; }

    private:
        dynamic_array<GestureRecognizer*> m_GestureRecognizers{kMemBootstrap};
        Rect m_Frame;
        View* m_Superview;
        dynamic_array<View*> m_Subviews;
        EdgeInsets m_SafeAreaInsets;
        AffineTransform m_Transform;
        double m_ContentScaleFactor;
        bool m_MultipleTouch;
        bool m_ExclusiveTouch;
        bool m_NeedsLayout;
        unsigned m_AutoresizingMask;
        bool m_AutoresizesSubviews;
        bool m_AccessibilityElement;
        uint64_t m_AccessibilityTraits;
    };

    class ViewController
    {
    public:
        ViewController() : m_View(nullptr), m_Presented(nullptr), m_HomeIndicatorUpdates(0), m_DeferringEdgesUpdates(0)
        {
        }
        virtual ~ViewController() {}
        View* GetView() const { return m_View; }
        void SetView(View* view) { m_View = view; }
        ViewController* GetPresentedViewController() const { return m_Presented; }
        void SetPresentedViewController(ViewController* controller) { m_Presented = controller; }
        ViewController* GetPresentingViewController() const { return m_Presenting; }
        // Presentation and dismissal are immediate in the stand-in: nothing is ever being
        // presented or dismissed. The presented view covers the presenter's window, in front.
        // Presenting over a controller that already presents one does nothing.
        void PresentViewController(ViewController* controller, bool animated);
        // Dismisses what this controller presents, or this controller when it presents nothing.
        void DismissViewController(bool animated);
        bool IsBeingPresented() const { return false; }
        bool IsBeingDismissed() const { return false; }
        virtual bool PrefersStatusBarHidden() const { return false; }
        // Interface orientation mask; all four by default.
        virtual unsigned GetSupportedInterfaceOrientations() const { return 30; }
        virtual bool ShouldAutorotate() const { return true; }
        virtual void ViewWillAppear(bool /*animated*/) {}
        virtual void ViewDidAppear(bool /*animated*/) {}
        virtual void ViewWillDisappear(bool /*animated*/) {}
        virtual void ViewDidDisappear(bool /*animated*/) {}
        virtual void ViewWillLayoutSubviews() {}
        virtual void ViewDidLayoutSubviews() {}
        // The screen turns to the size (points); the coordinator (null when there is none) holds
        // the rotation from the old interface orientation to the new one. The base does nothing.
        virtual void ViewWillTransitionToSize(double /*width*/, double /*height*/,
            TransitionCoordinator* /*coordinator*/)
        {
        }
        // Asks the platform to turn the interface to the device's orientation when the root
        // controller allows it.
        static void AttemptRotationToDeviceOrientation();
        // The platform is to ask again whether the home indicator hides and which screen edges
        // defer system gestures; the stand-in counts the requests.
        void SetNeedsUpdateOfHomeIndicatorAutoHidden() { ++m_HomeIndicatorUpdates; }
        void SetNeedsUpdateOfScreenEdgesDeferringSystemGestures() { ++m_DeferringEdgesUpdates; }
        int GetHomeIndicatorUpdateCount() const { return m_HomeIndicatorUpdates; }
        int GetDeferringEdgesUpdateCount() const { return m_DeferringEdgesUpdates; }

    private:
        View* m_View;
        ViewController* m_Presented;
        ViewController* m_Presenting = nullptr;
        int m_HomeIndicatorUpdates;
        int m_DeferringEdgesUpdates;
    };

    class Window : public View
    {
    public:
        explicit Window(const Rect& frame) : View(frame), m_RootViewController(nullptr), m_Key(false), m_Hidden(false)
        {
        }
        ~Window() override;
        ViewController* GetRootViewController() const { return m_RootViewController; }
        // The controller's view joins the window; when the window is visible and the controller does
        // not support the interface orientation, the interface turns to one it does.
        void SetRootViewController(ViewController* controller);
        void MakeKeyAndVisible();
        bool IsKeyWindow() const { return m_Key; }
        void SetHidden(bool hidden) { m_Hidden = hidden; }
        bool IsHidden() const { return m_Hidden; }
        // The screen the window shows on; null for none.
        void SetScreen(Screen* screen) { m_Screen = screen; }
        Screen* GetScreen() const { return m_Screen; }
        // The key window, or null.
        static Window* GetKeyWindow();

    private:
        ViewController* m_RootViewController;
        bool m_Key;
        bool m_Hidden;
        Screen* m_Screen = nullptr;
    };

    // The device's physical orientation (1-4, as interface orientations); the platform turns the
    // interface to it when the root controller allows it. Starts as 1.
    int GetDeviceOrientation();
    // Turns the device: the root controller of the key window is told the new size and rotation,
    // and the interface turns when the controller supports the orientation.
    void RotateDevice(int orientation);
}
