/*
 * Holds the parameters created in the constructor and gives the frame empty idle, layout and close
 * callbacks for subclasses to override.
 */
#include "frame/Application.h"

namespace frame {

Application::Application(int parameterCount)
{
    for (int i = 0; i < parameterCount; ++i)
        params_.push_back(std::make_unique<Parameter>());
}

Application::~Application() = default;

void Application::OnIdle() {}
void Application::layoutUi(Host&) {}
void Application::onUiClosed() {}

// Returns null for any index outside 0 to paramCount() - 1.
Parameter* Application::param(int index) const
{
    if (index < 0 || index >= paramCount())
        return nullptr;
    return params_[static_cast<size_t>(index)].get();
}

} // namespace frame
