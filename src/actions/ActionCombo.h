#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class ActionInput;
class QMenu;
class QToolButton;

// Free text with a menu of suggestions (model names): an ActionInput whose trailing view is a
// small chevron button that opens the menu. Choosing a suggestion replaces the whole text and is
// reported once; typing is reported at every change; update() reports nothing.
class ActionCombo : public QWidget
{
    Q_OBJECT

public:
    ActionCombo(const QStringList &suggestions, const QString &value, const QString &label, QWidget *parent = nullptr);

    ActionInput *input() const { return m_input; }
    QMenu *options() const { return m_options; }
    QToolButton *suggestionButton() const { return m_button; }
    QString text() const;
    // The titles of the menu's items, in order.
    QStringList suggestions() const;

    using QWidget::update;
    // Replaces the suggestions and the text, without reporting.
    void update(const QStringList &suggestions, const QString &value);
    // Puts a suggestion into the field as the user's choice and reports it.
    void choose(const QString &suggestion);

    // Called with the whole text after each edit or choice by the user; set by the owner after
    // creation.
    std::function<void(const QString &)> onChange;

private:
    void report(const QString &text);

    ActionInput *m_input;
    QMenu *m_options;
    QToolButton *m_button;
};
