#include "Platform/UIKit/View.h"

#include <algorithm>

namespace
{
    plat::Screen s_MainScreen = {{0, 0, 375, 667}, 2.0, 2.0, 60};
}

namespace plat
{
    const Screen& MainScreen()
    {
        return s_MainScreen;
    }

    void SetMainScreen(const Screen& screen)
    {
        s_MainScreen = screen;
    }

    View::~View()
    {
        RemoveFromSuperview();
        for (View* child : m_Subviews)
            child->m_Superview = nullptr;
    }

    void View::AddSubview(View* view)
    {
        if (view == nullptr || view == this)
            return;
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

    void Window::SetRootViewController(ViewController* controller)
    {
        m_RootViewController = controller;
        if (controller && controller->GetView())
            AddSubview(controller->GetView());
    }
}
