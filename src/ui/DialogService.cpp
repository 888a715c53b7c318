/*
 * Holds one process-wide pointer to the dialog service in use and turns exceptions into alert
 * text. current() reads the pointer on each call and falls back to a Qt implementation built on
 * first use, while an Installation swaps the pointer for its own lifetime.
 */
#include "ui/DialogService.h"

#include "model/ErrorText.h"
#include "ui/QtDialogService.h"

namespace {

DialogService *&installed()
{
    static DialogService *service = nullptr;
    return service;
}

} // namespace

DialogService::~DialogService() = default;

void DialogService::alertError(QWidget *view, const std::exception &error, std::function<void()> done)
{
    alertErrorText(view, ErrorText::describe(error), std::move(done));
}

void DialogService::alertError(QWidget *view, std::exception_ptr error, std::function<void()> done)
{
    alertErrorText(view, ErrorText::describe(std::move(error)), std::move(done));
}

DialogService &DialogService::current()
{
    if (DialogService *service = installed())
        return *service;
    static QtDialogService qtDialogs;
    return qtDialogs;
}

DialogService::Installation::Installation(DialogService &service) : m_previous(installed())
{
    installed() = &service;
}

DialogService::Installation::~Installation()
{
    // Nested installations must end in reverse order, or an older service would be put back.
    installed() = m_previous;
}
