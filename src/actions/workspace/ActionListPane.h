#pragma once

#include "model/ActionDefinition.h"

#include <QList>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class ActionListRow;
class QLineEdit;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;
class VeltoButton;
class VeltoLabel;

// The list pane of the actions screen: the header with its collapse button, "新建指令" and
// "导入指令", the name search and the enabled-only filter over the scrolling rows. It reads the
// actions through `Source` and reports every command upward; it never changes anything itself.
class ActionListPane : public QWidget
{
    Q_OBJECT

public:
    struct Source
    {
        std::function<QList<ActionDefinition>()> actions; // newest first
        std::function<std::optional<QUuid>()> selected;
    };

    struct Commands
    {
        std::function<void(const QUuid &)> open;
        std::function<void(const QUuid &, bool)> toggle;
        std::function<void(const ActionDefinition &)> exportAction;
        std::function<void(const ActionDefinition &)> duplicate;
        std::function<void(const ActionDefinition &)> remove;
        std::function<void()> newAction;
        std::function<void()> importAction;
        std::function<void()> collapse;
    };

    static constexpr int paneWidth = 320;
    static constexpr int rowSpacing = 2;
    static constexpr qsizetype initialRows = 24;

    ActionListPane(Source source, Commands commands, QWidget *parent = nullptr);

    bool onlyEnabled() const { return m_onlyEnabled; }
    // Restyles the filter button and rebuilds the rows.
    void setOnlyEnabled(bool onlyEnabled);

    // Rebuilds the rows from the source with the current search and filter.
    void refreshRows();
    // Styles the filter button after onlyEnabled().
    void updateFilter();

    QLineEdit *search() const { return m_search; }
    VeltoButton *filterButton() const { return m_filterButton; }
    VeltoButton *collapseButton() const { return m_collapseButton; }
    VeltoButton *newButton() const { return m_newButton; }
    VeltoButton *importButton() const { return m_importButton; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The rows made so far, in order (none while the empty text shows): every row that is or was
    // within reach of the visible area, at least the first `initialRows`.
    QList<ActionListRow *> rows() const;
    ActionListRow *row(const QUuid &id) const;
    // "没有符合条件的指令" while no action passes, else null.
    VeltoLabel *emptyText() const { return m_emptyText; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void materializeVisible();
    void materialize(qsizetype count);
    void setupHeader(QVBoxLayout *pane);
    void setupCommands(QVBoxLayout *pane);
    void setupRows(QVBoxLayout *pane);
    VeltoButton *contentButton(const QString &glyph, const QString &title, std::function<void()> action);

    Source m_source;
    Commands m_commands;
    bool m_onlyEnabled = false;
    QLineEdit *m_search = nullptr;
    VeltoButton *m_filterButton = nullptr;
    VeltoButton *m_collapseButton = nullptr;
    VeltoButton *m_newButton = nullptr;
    VeltoButton *m_importButton = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<ActionDefinition> m_kept;        // the actions the list shows, in order
    std::optional<QUuid> m_selectedAtBuild;
    QList<ActionListRow *> m_rowViews;     // rows made for the first of m_kept
    QSpacerItem *m_tail = nullptr;         // stands for the rows not made yet
    VeltoLabel *m_emptyText = nullptr;
    QWidget *m_emptyBox = nullptr;
};
