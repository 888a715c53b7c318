#pragma once

#include "model/GenerationOptions.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

class ChatComposer;
class ChatFlippedView;
class ChatOptionValue;
class VeltoButton;

// The two small panels that float above the composer inside the detail pane: the options panel
// (provider, model and reasoning effort) of the settings button and the attach panel (image files,
// screenshot) of the plus button. At most one is shown; it closes when its button is pressed again,
// on Escape (the owner's key monitor), on a press outside it and its button, and when the screen
// hides or leaves its window. The owner places it again at every layout.
class ComposerPanels : public QObject
{
    Q_OBJECT

public:
    // The panels float inside `detail`, above `composer` (a child of `detail`).
    ComposerPanels(ChatFlippedView *detail, ChatComposer *composer);
    ~ComposerPanels() override;

    // The options shown and changed: the active conversation's, else the pending ones, else the
    // defaults. Read when a panel is built and again when an option is chosen.
    std::function<GenerationOptions()> currentOptions;
    // Stores changed options; returns the error text when that failed (the panel then stays as it is).
    std::function<std::optional<QString>(const GenerationOptions &options)> storeOptions;
    // The two commands of the attach panel (the panel is closed first).
    std::function<void()> attachFiles;
    std::function<void()> captureScreenshot;

    // The fixed lists of the options panel.
    static const QStringList &providers();
    static const QStringList &reasoningEfforts();
    // The values offered in a row: the row's choices, then the current value when it is not among them.
    static QStringList offered(const QStringList &choices, const QString &current);

    // Shows the options panel (true) or the attach panel (false); pressing the same kind again closes it,
    // the other kind replaces it.
    void toggle(bool settings);
    // Removes the shown panel, if any, and the press monitor.
    void close();
    // Places the shown panel: aligned with its button, 8 above the composer, inside the detail pane.
    void position();
    // Runs the option change of a row (0 provider, 1 model, 2 reasoning) with the chosen value.
    void changeOption(int row, const QString &value);

    bool isShown() const { return !m_panel.isNull(); }
    // Which panel is shown, or was last: true for the options panel.
    bool showsSettings() const { return m_settings; }
    ChatFlippedView *panel() const { return m_panel; }
    // The button that opens the options panel (true) or the attach panel (false).
    VeltoButton *trigger(bool settings) const;
    bool isMonitoring() const { return m_monitoring; }

    // The parts of the shown panel.
    QList<ChatOptionValue *> optionValues() const { return m_values; }
    VeltoButton *attachFilesButton() const;
    VeltoButton *screenshotButton() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildOptions(ChatFlippedView *panel);
    void buildAttach(ChatFlippedView *panel);
    GenerationOptions options() const;

    QPointer<ChatFlippedView> m_detail;
    QPointer<ChatComposer> m_composer;
    QPointer<ChatFlippedView> m_panel;
    QList<ChatOptionValue *> m_values;
    QPointer<VeltoButton> m_filesButton;
    QPointer<VeltoButton> m_screenshotButton;
    bool m_settings = false;
    bool m_monitoring = false;
};
