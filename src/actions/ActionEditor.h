#pragma once

#include "model/ActionDefinition.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <utility>

class ActionCombo;
class ActionElevated;
class ActionIconView;
class ActionInput;
class ActionText;
class QScrollArea;
class VeltoLabel;

// The form in which the user creates or edits one action. It edits a private copy (the draft),
// checks and normalises it on saving and hands it to the owner through onSave; "取消" calls
// onCancel. It never touches the store and is built once; after a save or a cancel the owner
// replaces it. Main thread only.
class ActionEditor : public QWidget
{
    Q_OBJECT

public:
    // `tables`: the collection-table names offered, never empty (the store's, "默认收藏" first).
    ActionEditor(const ActionDefinition &action, bool isNew, const QStringList &tables,
                 std::function<void(const ActionDefinition &)> save, std::function<void()> cancel,
                 QWidget *parent = nullptr);
    ~ActionEditor() override;

    const ActionDefinition &draft() const { return m_draft; }
    const ActionDefinition &baseline() const { return m_baseline; }
    QString temperatureText() const { return m_temperatureText; }
    const QStringList &tables() const { return m_tables; }
    bool isNew() const { return m_isNew; }
    QScrollArea *scrollView() const { return m_scrollView; }

    // Writes the action's enabled flag into both the draft and the baseline (the form has no
    // control for it), so that it alone never makes the editor dirty.
    void setActionEnabled(bool enabled);

    // Whether the editor holds changes that are not saved: the draft differs from the baseline,
    // or the temperature text (read exactly as typed) is no number or not the draft's value.
    bool dirty() const;

    // Lays the editor out and scrolls the form to its end.
    void scrollToBottom();

    // What the primary button runs: checks the temperature, normalises name, model and icon name,
    // validates, then calls onSave with the draft, or shows an alert and stops.
    void save();

    std::function<void(const ActionDefinition &)> onSave;
    std::function<void()> onCancel;

    // The page of the icon-set catalogue the lookup button opens: VELTO_ICONIFY_URL when it is an
    // HTTPS address with a host, else the public catalogue.
    static QUrl iconCatalogue();

    // The prompt variables offered under each prompt: button text and inserted token.
    static const QList<std::pair<QString, QString>> &promptVariables();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *basicInformation();
    QWidget *prompts();
    QWidget *modelOptions();
    QWidget *output();
    QWidget *collection();
    QWidget *input(QString ActionDefinition::*field, const QString &label, const QString &placeholder, bool mono);
    QWidget *promptGroup(QString ActionDefinition::*field, const QString &title, int height);
    QWidget *bottomBar();
    void pickProvider(const QString &picked);
    void placeBar();
    void alert(const QString &message);

    ActionDefinition m_draft;
    ActionDefinition m_baseline;
    QString m_temperatureText;
    QStringList m_tables;
    bool m_isNew;
    QScrollArea *m_scrollView = nullptr;

    ActionIconView *m_iconTile = nullptr;
    VeltoLabel *m_counter = nullptr;
    ActionCombo *m_model = nullptr;
    ActionElevated *m_bar = nullptr;
};
