#pragma once

#include "actions/ActionElevated.h"

#include <functional>

class ActionDefinition;
class VeltoButton;
class VeltoLabel;

// The card of the import preview: the title with a close button, the file row with the action's
// name and version and a button to pick another file, the action's summary, and "取消" beside
// "导入指令". 414 wide; its height follows from its content.
class ActionImportCard : public ActionElevated
{
    Q_OBJECT

public:
    static constexpr int cardWidth = 414;

    struct Handlers
    {
        std::function<void()> dismiss; // close button and "取消"
        std::function<void()> repick;  // the file row's button
        std::function<void()> confirm; // "导入指令"
    };

    ActionImportCard(const ActionDefinition &action, Handlers handlers, QWidget *parent = nullptr);

    VeltoButton *closeButton() const { return m_close; }
    VeltoButton *repickButton() const { return m_repick; }
    VeltoButton *cancelButton() const { return m_cancel; }
    VeltoButton *confirmButton() const { return m_confirm; }
    VeltoLabel *nameLabel() const { return m_name; }
    VeltoLabel *versionLabel() const { return m_version; }
    VeltoLabel *summaryLabel() const { return m_summary; }

private:
    QWidget *makeTitleRow(const std::function<void()> &dismiss);
    QWidget *makeFileRow(const ActionDefinition &action, const std::function<void()> &repick);
    QWidget *makeSummary(const ActionDefinition &action);
    QWidget *makeFooter(const std::function<void()> &dismiss, const std::function<void()> &confirm);

    VeltoButton *m_close = nullptr;
    VeltoButton *m_repick = nullptr;
    VeltoButton *m_cancel = nullptr;
    VeltoButton *m_confirm = nullptr;
    VeltoLabel *m_name = nullptr;
    VeltoLabel *m_version = nullptr;
    VeltoLabel *m_summary = nullptr;
};
