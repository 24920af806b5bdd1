#pragma once

#include <utility>

// Runs an action on every way out of a scope, unless it was dismissed.
template <class Action>
class [[nodiscard]] CScopeExit
{
public:
    explicit CScopeExit(Action action) : m_Action(std::move(action)) {}
    CScopeExit(const CScopeExit&) = delete;
    CScopeExit& operator=(const CScopeExit&) = delete;

    ~CScopeExit()
    {
        if (m_Armed)
        {
            m_Action();
        }
    }

    void Dismiss() { m_Armed = false; }

private:
    Action m_Action;
    bool m_Armed = true;
};
