#include "ui/QtDialogService.h"

#include "ui/ExactPlainText.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

using namespace Qt::StringLiterals;

QWidget *QtDialogService::hostWindow(QWidget *view)
{
    if (!view)
        return nullptr;
    QWidget *window = view->window();
    // A null result leaves the dialog without a parent, which makes show() use application
    // modality.
    return window && window->isVisible() ? window : nullptr;
}

QMessageBox *QtDialogService::make(QWidget *view, const QString &message, QMessageBox::Icon icon)
{
    auto *box = new QMessageBox(hostWindow(view));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(icon);
    // With the default format Qt guesses, and could render markup found in the message.
    box->setTextFormat(Qt::PlainText);
    box->setText(message);
    return box;
}

void QtDialogService::show(QDialog *box)
{
    if (box->parentWidget()) {
        box->open(); // window-modal on the parent's window
    } else {
        // Modality takes effect only when set before the window is shown.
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
    // Escape and the close button then count as this button, so an alert can be dismissed without
    // clicking.
    box->setEscapeButton(ok);
    // The signal covers each way of closing the box, so the completion needs no separate handling
    // for Escape. The callback may be empty, hence the test.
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
    // An empty informative text adds no line to the box.
    confirm(view, message, QString(), actionTitle, std::move(done));
}

void QtDialogService::confirm(QWidget *view, const QString &message, const QString &informative,
                              const QString &actionTitle, std::function<void(bool proceed)> done)
{
    QMessageBox *box = make(view, message, QMessageBox::Warning);
    box->setInformativeText(informative);
    // Both buttons share one role so that the box keeps them in the order they are added.
    QPushButton *cancel = box->addButton(u"取消"_s, QMessageBox::ActionRole);
    QPushButton *proceed = box->addButton(actionTitle, QMessageBox::ActionRole);
    // Cancel is both the default and the escape button, so a stray Return or Escape does not start
    // the action.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Starts as false, so closing the box without a click reports false. Clicking the action
    // button sets it to true before finished passes it on. The button is compared by pointer
    // because the result code for custom buttons is opaque.
    auto chose = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [chose, proceed](QAbstractButton *button) { *chose = button == proceed; });
    QObject::connect(box, &QDialog::finished, box, [chose, done = std::move(done)](int) {
        if (done)
            done(*chose);
    });
    show(box);
}

void QtDialogService::editText(QWidget *view, const TextEdit &request,
                               std::function<void(std::optional<QString> text)> done)
{
    auto *dialog = new QDialog(hostWindow(view));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(request.message);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(8);

    auto *title = new QLabel(request.message, dialog);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto *informative = new QLabel(request.informative, dialog);
    informative->setTextFormat(Qt::PlainText);
    informative->setWordWrap(true);

    auto *editor = new QPlainTextEdit(dialog);
    editor->setObjectName(textEditorName());
    editor->setFixedSize(360, 120);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont editorFont = editor->font();
    editorFont.setPixelSize(14);
    editor->setFont(editorFont);
    // The text comes back as given (no-break spaces and every kind of line break kept), with
    // only the user's edits applied.
    const QPointer<ExactPlainText> exact(new ExactPlainText(editor));
    exact->setText(request.text);
    editor->moveCursor(QTextCursor::End);

    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *accept = buttons->addButton(request.acceptTitle, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"取消"_s, QDialogButtonBox::RejectRole);
    accept->setDefault(true);
    accept->setAutoDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    layout->addWidget(title);
    layout->addWidget(informative);
    layout->addWidget(editor);
    layout->addWidget(buttons);

    QObject::connect(dialog, &QDialog::finished, dialog, [exact, done = std::move(done)](int result) {
        if (!done)
            return;
        if (result == QDialog::Accepted && exact)
            done(exact->text());
        else
            done(std::nullopt);
    });
    show(dialog);
    dialog->activateWindow();
    editor->setFocus(Qt::OtherFocusReason);
}

void QtDialogService::chooseImageFiles(QWidget *view, std::function<void(QStringList paths)> done)
{
    auto *dialog = new QFileDialog(hostWindow(view));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QStringList filters;
    // The types come from the image formats Qt can read at run time, so added format plugins widen
    // the choice.
    for (const QByteArray &type : QImageReader::supportedMimeTypes())
        filters.append(QString::fromLatin1(type));
    filters.sort();
    // Must come before nameFilters() is read below, because Qt derives one name filter per type
    // from this list.
    dialog->setMimeTypeFilters(filters);
    // One filter for every image type, chosen at first.
    QStringList patterns;
    const QMimeDatabase types;
    for (const QString &name : std::as_const(filters))
        patterns.append(types.mimeTypeForName(name).globPatterns());
    // Several types can list the same pattern.
    patterns.removeDuplicates();
    // Qt takes the patterns from inside the brackets, separated by spaces: GIF and PNG alone would
    // give (*.gif *.png).
    const QString all = u"图片 ("_s + patterns.join(u' ') + u')';
    QStringList named = dialog->nameFilters();
    named.prepend(all);
    dialog->setNameFilters(named);
    // Only a filter already in the list can be selected, so this follows setNameFilters().
    dialog->selectNameFilter(all);
    dialog->setLabelText(QFileDialog::Accept, u"附加"_s);

    // Shared by both handlers below. The result code decides whether the list is handed on, so a
    // cancel gives an empty one.
    auto chosen = std::make_shared<QStringList>();
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [chosen](const QStringList &paths) { *chosen = paths; });
    QObject::connect(dialog, &QDialog::finished, dialog, [chosen, done = std::move(done)](int result) {
        if (done)
            done(result == QDialog::Accepted ? *chosen : QStringList());
    });
    show(dialog);
}
