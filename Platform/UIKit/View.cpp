/*
 * Models the screen, window and view tree in memory, with the interface orientation as state
 * shared by the whole process. RotateDevice records the device's orientation and asks the key
 * window's root controller; if it agrees, the screen's bounds turn, the window and root view are
 * refitted and the waiting completion runs. Touches and keys that a view does not handle climb
 * from superview to superview. Views, controllers and screens are linked by plain pointers and not
 * owned here, and the shared state has no lock.
 */
#include "Platform/UIKit/View.h"

#include <algorithm>
#include <cmath>

#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    plat::Screen s_MainScreen = {{0, 0, 375, 667}, 2.0, 2.0, 60};
    // Screens other than the main one, in connection order.
    constexpr size_t kMaxExternalScreens = 16;
    plat::Screen* s_ExternalScreens[kMaxExternalScreens];
    size_t s_ExternalScreenCount = 0;
    // The interface and device orientations differ while the root controller refuses the device's
    // one.
    int s_InterfaceOrientation = 1;
    int s_DeviceOrientation = 1;
    bool s_ForceTouchCapable = false;
    bool s_AnimationsEnabled = true;
    int s_TransactionDepth = 0;
    // Not owned; the window's destructor clears it.
    plat::Window* s_KeyWindow = nullptr;

    bool IsLandscapeOrientation(int orientation)
    {
        return orientation == 3 || orientation == 4;
    }

    // The rotation that draws portrait content in the orientation.
    plat::AffineTransform RotationForInterfaceOrientation(int orientation)
    {
        const double pi = 3.14159265358979323846;
        switch (orientation)
        {
            case 2: return plat::AffineTransformMakeRotation(pi);
            case 3: return plat::AffineTransformMakeRotation(pi / 2);
            case 4: return plat::AffineTransformMakeRotation(-pi / 2);
            default: return plat::AffineTransformIdentity();
        }
    }

    // The key window and its root view follow the screen's bounds; the view lays out again.
    void FitKeyWindowToScreen()
    {
        plat::Window* window = s_KeyWindow;
        if (window == nullptr)
            return;
        window->SetFrame(s_MainScreen.bounds);
        if (plat::ViewController* root = window->GetRootViewController())
        {
            if (plat::View* view = root->GetView())
            {
                // The window's bounds, not its frame: the view's origin is relative to the window
                // and so is (0, 0).
                view->SetFrame(window->GetBounds());
                // Marks the view even if its size is unchanged, so LayoutIfNeeded is sure to call
                // LayoutSubviews between the controller's two callbacks.
                view->SetNeedsLayout();
                root->ViewWillLayoutSubviews();
                view->LayoutIfNeeded();
                root->ViewDidLayoutSubviews();
            }
        }
    }

    // Turns the interface to the orientation, telling the key window's root controller first.
    void TurnInterfaceTo(int orientation)
    {
        const int from = s_InterfaceOrientation;
        if (orientation == from)
            return;
        // Undoes the old rotation, then applies the new one. From 1 to 3 this is a quarter turn of
        // pi / 2; from 3 to 4 it is -pi / 2 twice, a half turn.
        const plat::AffineTransform target = plat::AffineTransformConcat(
            plat::AffineTransformInvert(RotationForInterfaceOrientation(from)),
            RotationForInterfaceOrientation(orientation));
        plat::TransitionCoordinator coordinator(target);
        plat::ViewController* root = s_KeyWindow ? s_KeyWindow->GetRootViewController() : nullptr;
        // The size is worked out ahead, since the screen has not turned yet: 375 x 667 is
        // announced as 667 x 375 from 1 to 3, but stays as it is from 1 to 2 or from 3 to 4.
        double width = s_MainScreen.bounds.width, height = s_MainScreen.bounds.height;
        if (IsLandscapeOrientation(from) != IsLandscapeOrientation(orientation))
            std::swap(width, height);
        if (root)
            root->ViewWillTransitionToSize(width, height, &coordinator);
        // The order matters: the controller hears of the change while the old bounds still hold,
        // and the completion it may leave runs after the new layout. The coordinator lives on this
        // stack frame, so its pointer must not be kept.
        plat::SetInterfaceOrientation(orientation);
        FitKeyWindowToScreen();
        coordinator.Complete();
    }

    bool ControllerSupportsOrientation(const plat::ViewController* controller, int orientation)
    {
        // Bit n of the mask stands for orientation n, so the default mask 30 (2 + 4 + 8 + 16)
        // allows 1 to 4. The range test comes first to keep the shift valid.
        return orientation >= 1 && orientation <= 4 &&
            (controller->GetSupportedInterfaceOrientations() & (1u << unsigned(orientation))) != 0;
    }
}

namespace plat
{
    AffineTransform AffineTransformIdentity()
    {
        return AffineTransform{1, 0, 0, 1, 0, 0};
    }

    AffineTransform AffineTransformMakeRotation(double radians)
    {
        const double c = std::cos(radians), s = std::sin(radians);
        return AffineTransform{c, s, -s, c, 0, 0};
    }

    // Points are row vectors, so t1's translation passes through t2's matrix before t2's own is
    // added. Moving by (10, 0) and then turning by pi / 2 gives a translation of (0, 10).
    AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2)
    {
        return AffineTransform{t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d, t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
    }

    AffineTransform AffineTransformInvert(const AffineTransform& t)
    {
        const double determinant = t.a * t.d - t.b * t.c;
        // A transform with no inverse, such as a scale by zero, comes back unchanged, so callers
        // cannot tell this case from the result alone.
        if (determinant == 0)
            return t;
        const double inv = 1.0 / determinant;
        return AffineTransform{t.d * inv, -t.b * inv, -t.c * inv, t.a * inv, (t.c * t.ty - t.d * t.tx) * inv,
            (t.b * t.tx - t.a * t.ty) * inv};
    }

    const Screen& MainScreen()
    {
        return s_MainScreen;
    }

    void SetMainScreen(const Screen& screen)
    {
        s_MainScreen = screen;
        // The orientation is read from the shape alone: wider than high gives 3, anything else, a
        // square included, gives 1. An earlier 2 or 4 is lost, and the key window is not refitted
        // here.
        s_InterfaceOrientation = screen.bounds.width > screen.bounds.height ? 3 : 1;
    }

    void SetMainScreenMaximumFramesPerSecond(int framesPerSecond)
    {
        s_MainScreen.maximumFramesPerSecond = framesPerSecond;
    }

    ScreenMode PreferredMode(const Screen& screen)
    {
        // Both sides must be positive to count. Otherwise the bounds are scaled: 375 x 667 points
        // at scale 2 give 750 x 1334 pixels.
        if (screen.preferredMode.width > 0 && screen.preferredMode.height > 0)
            return screen.preferredMode;
        return ScreenMode{screen.bounds.width * screen.scale, screen.bounds.height * screen.scale};
    }

    size_t GetScreenCount()
    {
        return 1 + s_ExternalScreenCount;
    }

    Screen* GetScreen(size_t index)
    {
        if (index == 0)
            return &s_MainScreen;
        // Index 0 is the main screen, so external screens are shifted by one: index 1 reads slot
        // 0. An index past the last screen gives null.
        return index <= s_ExternalScreenCount ? s_ExternalScreens[index - 1] : nullptr;
    }

    void ConnectScreen(Screen* screen)
    {
        Screen** end = s_ExternalScreens + s_ExternalScreenCount;
        // Null, the main screen, a screen already connected and one beyond the limit are ignored
        // without a report. Only the pointer is stored, so the screen must live until it is
        // disconnected.
        if (screen == nullptr || screen == &s_MainScreen || std::find(s_ExternalScreens, end, screen) != end ||
            s_ExternalScreenCount == kMaxExternalScreens)
            return;
        s_ExternalScreens[s_ExternalScreenCount++] = screen;
    }

    void DisconnectScreen(Screen* screen)
    {
        Screen** end = s_ExternalScreens + s_ExternalScreenCount;
        Screen** it = std::find(s_ExternalScreens, end, screen);
        if (it == end)
            return;
        // Closes the gap and keeps the connection order; the screens behind the removed one move
        // down an index.
        std::copy(it + 1, end, it);
        --s_ExternalScreenCount;
    }

    int GetInterfaceOrientation()
    {
        return s_InterfaceOrientation;
    }

    // Changes only the stored state. Controllers are not told and the key window is not refitted;
    // callers do that themselves.
    void SetInterfaceOrientation(int orientation)
    {
        if (orientation < 1 || orientation > 4)
            return;
        Rect& bounds = s_MainScreen.bounds;
        // Swaps only when the shape disagrees with the orientation, so repeated calls do not flip
        // it back: 375 x 667 set to 3 becomes 667 x 375, and setting 4 next leaves it so.
        if (IsLandscapeOrientation(orientation) != (bounds.width > bounds.height))
            std::swap(bounds.width, bounds.height);
        s_InterfaceOrientation = orientation;
    }

    Point ScreenOriginInFixedCoordinateSpace()
    {
        const Rect& b = s_MainScreen.bounds;
        // The shorter side is the portrait width whichever way the bounds are turned now. For a
        // 375 x 667 screen, orientation 3 gives (375, 0) and orientation 4 gives (0, 667).
        const double portraitWidth = std::min(b.width, b.height);
        const double portraitHeight = std::max(b.width, b.height);
        switch (s_InterfaceOrientation)
        {
            case 2: return Point{portraitWidth, portraitHeight};
            case 3: return Point{portraitWidth, 0};
            case 4: return Point{0, portraitHeight};
            default: return Point{0, 0};
        }
    }

    bool IsForceTouchCapable()
    {
        return s_ForceTouchCapable;
    }

    bool AreAnimationsEnabled()
    {
        return s_AnimationsEnabled;
    }

    void SetAnimationsEnabled(bool enabled)
    {
        s_AnimationsEnabled = enabled;
    }

    void Transaction::Begin()
    {
        ++s_TransactionDepth;
    }

    void Transaction::Commit()
    {
        if (s_TransactionDepth > 0)
            --s_TransactionDepth;
    }

    int Transaction::GetDepth()
    {
        return s_TransactionDepth;
    }

    void SetForceTouchCapable(bool capable)
    {
        s_ForceTouchCapable = capable;
    }

    // Both locations start equal, so a new touch shows no movement.
    Touch::Touch(View* view, const Point& windowLocation, double time)
        : timestamp(time), m_View(view), m_Location(windowLocation), m_Previous(windowLocation), m_References(1)
    {
    }

    Touch* Touch::Create(View* view, const Point& windowLocation, double timestamp)
    {
        return LUDEX_NEW(Touch, kMemBootstrap)(view, windowLocation, timestamp);
    }

    void Touch::Release()
    {
        // The last release destroys the object, so the caller must not use the pointer afterwards.
        // The count is a plain int, so retaining and releasing belong on one thread.
        if (--m_References == 0)
            LUDEX_DELETE(this, kMemBootstrap);
    }

    Point Touch::LocationInView(const View* view) const
    {
        // A null view gives window points. Only frame origins are subtracted; a view's transform
        // plays no part.
        const Point origin = view ? view->OriginInWindow() : Point{0, 0};
        return Point{m_Location.x - origin.x, m_Location.y - origin.y};
    }

    Point Touch::PreviousLocationInView(const View* view) const
    {
        const Point origin = view ? view->OriginInWindow() : Point{0, 0};
        return Point{m_Previous.x - origin.x, m_Previous.y - origin.y};
    }

    void Touch::MoveTo(const Point& windowLocation, double time)
    {
        // Must come before the new location is stored, or the two would be equal. The phase is
        // left to the caller.
        m_Previous = m_Location;
        m_Location = windowLocation;
        timestamp = time;
    }

    bool TouchSetContains(const TouchSet& set, const Touch* touch)
    {
        return std::find(set.begin(), set.end(), touch) != set.end();
    }

    View::~View()
    {
        // Unlinks the view in both directions so that neither its superview nor its subviews keep
        // a pointer to it. The subviews are not deleted; each becomes the top of its own tree.
        RemoveFromSuperview();
        for (View* child : m_Subviews)
            child->m_Superview = nullptr;
    }

    void View::SetBoundsSize(double width, double height)
    {
        // Taken from the old frame before it is replaced: {10, 10, 100, 50} has its centre at (60,
        // 35), so a size of 50 x 30 gives {35, 20, 50, 30}.
        const double cx = m_Frame.x + m_Frame.width / 2, cy = m_Frame.y + m_Frame.height / 2;
        m_Frame = Rect{cx - width / 2, cy - height / 2, width, height};
    }

    void View::SetCenter(const Point& center)
    {
        m_Frame.x = center.x - m_Frame.width / 2;
        m_Frame.y = center.y - m_Frame.height / 2;
    }

    void View::AddSubview(View* view)
    {
        if (view == nullptr || view == this)
            return;
        // Leaving the old superview first keeps a view in one list at a time. Adding a view that
        // is already here moves it to the end, which is the front.
        view->RemoveFromSuperview();
        view->m_Superview = this;
        m_Subviews.push_back(view);
    }

    void View::RemoveFromSuperview()
    {
        if (m_Superview == nullptr)
            return;
        dynamic_array<View*>& siblings = m_Superview->m_Subviews;
        auto it = std::find(siblings.begin(), siblings.end(), this);
        if (it != siblings.end())
            siblings.erase(it);
        m_Superview = nullptr;
    }

    void View::BringSubviewToFront(View* view)
    {
        auto it = std::find(m_Subviews.begin(), m_Subviews.end(), view);
        // A view that is not a direct subview is ignored rather than added.
        if (it == m_Subviews.end())
            return;
        m_Subviews.erase(it);
        m_Subviews.push_back(view);
    }

    Window* View::GetWindow() const
    {
        const View* top = this;
        while (top->m_Superview)
            top = top->m_Superview;
        // The top of the tree need not be a window, in which case the cast gives null. A window
        // asked for its own window returns itself.
        return dynamic_cast<Window*>(const_cast<View*>(top));
    }

    Point View::OriginInWindow() const
    {
        // Sums the frame origins up to, but not including, the top view. A view at (10, 20) in a
        // parent at (5, 5) gives (15, 25), wherever the window itself lies.
        Point origin{0, 0};
        // The window's own frame places it on the screen, not in itself.
        for (const View* v = this; v && v->m_Superview; v = v->m_Superview)
        {
            origin.x += v->m_Frame.x;
            origin.y += v->m_Frame.y;
        }
        return origin;
    }

    View* View::HitTest(const Point& windowPoint)
    {
        const Point origin = OriginInWindow();
        const double x = windowPoint.x - origin.x, y = windowPoint.y - origin.y;
        // The right and bottom edges are outside, so views side by side do not both claim the
        // shared edge. A subview's part that sticks out of this view cannot be hit, because this
        // test comes before the subviews are asked.
        if (x < 0 || y < 0 || x >= m_Frame.width || y >= m_Frame.height)
            return nullptr;
        // The front-most subview first.
        for (size_t i = m_Subviews.size(); i-- > 0;)
        {
            if (View* hit = m_Subviews[i]->HitTest(windowPoint))
                return hit;
        }
        return this;
    }

    void View::SetSafeAreaInsets(const EdgeInsets& insets)
    {
        m_SafeAreaInsets = insets;
        // Runs on every call, even when the insets are the same as before.
        SafeAreaInsetsDidChange();
    }

    void View::LayoutIfNeeded()
    {
        if (m_NeedsLayout)
        {
            // Cleared before the call, so a SetNeedsLayout made inside LayoutSubviews is kept for
            // the next pass.
            m_NeedsLayout = false;
            LayoutSubviews();
        }
        // Subviews are visited even when this view needed no layout, as each has its own flag. The
        // size is read again on each turn, so views appended meanwhile are reached too.
        for (size_t i = 0; i < m_Subviews.size(); ++i)
            m_Subviews[i]->LayoutIfNeeded();
    }

    void GestureRecognizer::SetState(State state)
    {
        m_State = state;
        if (state != kRecognized)
            return;
        // Recognition is momentary: the state is back at possible before this call returns, with
        // or without an action, and the next touch can be recognized again.
        m_State = kPossible;
        if (!m_Action)
            return;
        // The action runs once the touch has been delivered: it may remove the view or this recognizer.
        RunLoop::Main().Post(
            [](void* data) {
                // The data is a heap copy of the action, so it stays usable when the recognizer is
                // gone. This callback owns the copy and deletes it after its single run.
                std::function<void()>* action = static_cast<std::function<void()>*>(data);
                (*action)();
                delete action;
            },
            new std::function<void()>(m_Action));
    }

    void View::RemoveGestureRecognizer(GestureRecognizer* recognizer)
    {
        for (size_t i = 0; i < m_GestureRecognizers.size(); ++i)
            if (m_GestureRecognizers[i] == recognizer)
            {
                m_GestureRecognizers.erase(m_GestureRecognizers.begin() + i);
                // Returns at once because the erase shifts the indices. A recognizer added twice
                // therefore loses one entry per call.
                return;
            }
    }

    void ViewController::PresentViewController(ViewController* controller, bool)
    {
        // A controller presents at most one other and is presented by at most one; a request that
        // would break this is ignored.
        if (controller == nullptr || m_Presented != nullptr || controller->m_Presenting != nullptr)
            return;
        // Both links are set before the first callback, so ViewWillAppear can already find its
        // presenter. Without a window or a view the links and both callbacks still happen, only
        // nothing joins the tree.
        m_Presented = controller;
        controller->m_Presenting = this;
        controller->ViewWillAppear(false);
        // Full screen: the presented view covers the window, in front.
        Window* window = m_View != nullptr ? m_View->GetWindow() : nullptr;
        if (window != nullptr && controller->m_View != nullptr)
            window->AddSubview(controller->m_View);
        controller->ViewDidAppear(false);
    }

    void ViewController::DismissViewController(bool)
    {
        // If A presents B, calling this on either one takes B away. If B in turn presents C,
        // calling it on B removes C and leaves B in place.
        ViewController* dismissed = m_Presented != nullptr ? m_Presented : this;
        ViewController* presenter = dismissed->m_Presenting;
        if (presenter == nullptr)
            return;
        dismissed->ViewWillDisappear(false);
        if (dismissed->m_View != nullptr)
            dismissed->m_View->RemoveFromSuperview();
        // The links are cut before ViewDidDisappear, so that callback can already start a new
        // presentation.
        presenter->m_Presented = nullptr;
        dismissed->m_Presenting = nullptr;
        dismissed->ViewDidDisappear(false);
    }

    // The base handles nothing and passes the same set and event upwards, as do the three touch
    // methods below. An override that does not call the base ends the climb; at the top of the
    // tree the touches are dropped.
    void View::TouchesBegan(const TouchSet& touches, const TouchEvent& event)
    {
        if (m_Superview)
            m_Superview->TouchesBegan(touches, event);
    }

    void View::TouchesMoved(const TouchSet& touches, const TouchEvent& event)
    {
        if (m_Superview)
            m_Superview->TouchesMoved(touches, event);
    }

    void View::TouchesEnded(const TouchSet& touches, const TouchEvent& event)
    {
        if (m_Superview)
            m_Superview->TouchesEnded(touches, event);
    }

    void View::TouchesCancelled(const TouchSet& touches, const TouchEvent& event)
    {
        if (m_Superview)
            m_Superview->TouchesCancelled(touches, event);
    }

    void View::PressKey(const char* name, bool down)
    {
        // Takes the same path as touches: a key that no view on the way up overrides is dropped at
        // the top.
        if (m_Superview)
            m_Superview->PressKey(name, down);
    }

    void ViewController::AttemptRotationToDeviceOrientation()
    {
        ViewController* root = s_KeyWindow ? s_KeyWindow->GetRootViewController() : nullptr;
        // Needs a root controller in the key window that both rotates by itself and supports the
        // orientation. If it refuses, the device's orientation stays recorded and a later call can
        // still apply it.
        if (root && root->ShouldAutorotate() && ControllerSupportsOrientation(root, s_DeviceOrientation))
            TurnInterfaceTo(s_DeviceOrientation);
    }

    Window::~Window()
    {
        // Keeps the shared slot from pointing to a destroyed window; another window that is key
        // now is left alone.
        if (s_KeyWindow == this)
            s_KeyWindow = nullptr;
    }

    void Window::SetRootViewController(ViewController* controller)
    {
        if (m_RootViewController == controller)
            return;
        // The old view is taken out only while it is still a direct child of this window; it may
        // have been moved elsewhere since.
        if (m_RootViewController && m_RootViewController->GetView() &&
            m_RootViewController->GetView()->GetSuperview() == this)
            m_RootViewController->GetView()->RemoveFromSuperview();
        m_RootViewController = controller;
        if (controller == nullptr)
            return;
        View* view = controller->GetView();
        if (view)
        {
            view->SetFrame(GetBounds());
            AddSubview(view);
            view->SetNeedsLayout();
        }
        // Outside a visible key window the view joins the tree but gets no callbacks or layout
        // here. MakeKeyAndVisible does not make up for them, so call it first when the controller
        // needs them.
        if (s_KeyWindow != this || m_Hidden)
            return;
        controller->ViewWillAppear(false);
        // The interface turns to an orientation the new root supports: the device's when it can.
        if (!ControllerSupportsOrientation(controller, s_InterfaceOrientation))
        {
            int target = 0;
            if (ControllerSupportsOrientation(controller, s_DeviceOrientation))
                target = s_DeviceOrientation;
            // With the device's orientation ruled out, the lowest supported one wins: a mask of 24
            // (bits 3 and 4) with the device at 1 gives 3. A mask with none of the four leaves 0,
            // and the interface stays as it is.
            for (int o = 1; o <= 4 && target == 0; ++o)
            {
                if (ControllerSupportsOrientation(controller, o))
                    target = o;
            }
            if (target != 0)
            {
                // Sets the orientation directly, so the controller gets no
                // ViewWillTransitionToSize for this turn.
                SetInterfaceOrientation(target);
                FitKeyWindowToScreen();
            }
        }
        // A view entering a visible window is laid out.
        if (view)
        {
            // After a turn above, FitKeyWindowToScreen has already laid the view out, so these two
            // callbacks come a second time while LayoutSubviews runs again only for views marked
            // since.
            controller->ViewWillLayoutSubviews();
            view->LayoutIfNeeded();
            controller->ViewDidLayoutSubviews();
        }
        controller->ViewDidAppear(false);
    }

    void Window::MakeKeyAndVisible()
    {
        m_Key = true;
        m_Hidden = false;
        s_KeyWindow = this;
    }

    Window* Window::GetKeyWindow()
    {
        return s_KeyWindow;
    }

    int GetDeviceOrientation()
    {
        return s_DeviceOrientation;
    }

    void RotateDevice(int orientation)
    {
        if (orientation < 1 || orientation > 4)
            return;
        // Stored before the controller is asked, so the device's orientation changes even when the
        // interface does not follow.
        s_DeviceOrientation = orientation;
        ViewController::AttemptRotationToDeviceOrientation();
    }
}
