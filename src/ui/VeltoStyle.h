#pragma once

#include <QProxyStyle>

// The application style: Fusion with transient scroll bars, which overlay the content while
// scrolling instead of taking layout width.
class VeltoStyle : public QProxyStyle
{
    Q_OBJECT

public:
    VeltoStyle();

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};
