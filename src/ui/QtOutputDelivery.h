#pragma once

#include "store/OutputDelivery.h"

// Output delivery through QClipboard and the focused text view of the active window.
class QtOutputDelivery final : public OutputDelivery
{
public:
    void copyText(const QString &text) override;
    void insertIntoComposer(const QString &composerName, const QString &text) override;
};
