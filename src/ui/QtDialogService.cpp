#include "ui/QtDialogService.h"

#include <QPushButton>
#include <QWidget>
#include <memory>

using namespace Qt::StringLiterals;

QWidget *QtDialogService::hostWindow(QWidget *view)
{
    if (!view)
        return nullptr;
    QWidget *window = view->window();
    return window && window->isVisible() ? window : nullptr;
}

QMessageBox *QtDialogService::make(QWidget *view, const QString &message, QMessageBox::Icon icon)
{
    auto *box = new QMessageBox(hostWindow(view));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(icon);
    box->setTextFormat(Qt::PlainText);
    box->setText(message);
    return box;
}

void QtDialogService::show(QMessageBox *box)
{
    if (box->parentWidget()) {
        box->open(); // window-modal on the parent's window
    } else {
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    }
}

void QtDialogService::alertWith(QWidget *view, const QString &message, QMessageBox::Icon icon,
                                std::function<void()> done)
{
    QMessageBox *box = make(view, message, icon);
    QPushButton *ok = box->addButton(u"好"_s, QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    QObject::connect(box, &QDialog::finished, box, [done = std::move(done)](int) {
        if (done)
            done();
    });
    show(box);
}

void QtDialogService::alert(QWidget *view, const QString &message, std::function<void()> done)
{
    alertWith(view, message, QMessageBox::NoIcon, std::move(done));
}

void QtDialogService::alertErrorText(QWidget *view, const QString &description, std::function<void()> done)
{
    alertWith(view, description, QMessageBox::Warning, std::move(done));
}

void QtDialogService::confirm(QWidget *view, const QString &message, const QString &actionTitle,
                              std::function<void(bool proceed)> done)
{
    QMessageBox *box = make(view, message, QMessageBox::Warning);
    // Both buttons share one role so that the box keeps them in the order they are added.
    QPushButton *cancel = box->addButton(u"取消"_s, QMessageBox::ActionRole);
    QPushButton *proceed = box->addButton(actionTitle, QMessageBox::ActionRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    auto chose = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [chose, proceed](QAbstractButton *button) { *chose = button == proceed; });
    QObject::connect(box, &QDialog::finished, box, [chose, done = std::move(done)](int) {
        if (done)
            done(*chose);
    });
    show(box);
}
