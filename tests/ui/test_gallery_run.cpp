#include "actions/ActionWorkspace.h"
#include "app/MainWindow.h"
#include "gallery/GalleryError.h"
#include "gallery/NativeGallery.h"
#include "generation/ModelService.h"
#include "store/VeltoStore.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The order matters: wholeRun compares the printed names with this list one by one, so a new scene
// belongs at the place where it is rendered.
const QStringList scenes{
    u"chat-light"_s, u"chat-collapsed"_s, u"chat-dark"_s, u"chat-narrow"_s, u"chat-add-menu"_s,
    u"chat-model-menu"_s, u"action-light"_s, u"action-dark"_s, u"action-new"_s, u"action-narrow"_s,
    u"action-output"_s, u"action-import"_s, u"chat-new"_s, u"chat-attachments"_s, u"chat-image"_s,
};

const QString velto = QStringLiteral(VELTO_TEST_BIN_DIR "/velto");

QSize sceneSize(const QString &scene)
{
    return scene.endsWith(u"-narrow"_s) ? QSize(960, 640) : QSize(1320, 848);
}

// Runs a gallery task to its end on the event loop; the error text, or nothing when it succeeded.
std::optional<QString> runToEnd(QCoro::Task<void> task)
{
    // Both locals are written by the coroutine through references, so they have to outlive its
    // run.
    bool done = false;
    std::optional<QString> failure;
    // The task is taken by value so that the coroutine frame owns it while it is suspended. The
    // lambda captures nothing; what it shares with the caller goes through the reference
    // parameters.
    auto watcher = [](QCoro::Task<void> t, bool &finished, std::optional<QString> &error) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const GalleryError &e) {
            // GalleryError carries its text as a QString in message, so it has a handler of its
            // own ahead of the general one.
            error = e.message;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // Set after success and after a caught failure alike, otherwise the loop below would run
        // until its deadline.
        finished = true;
    };
    auto running = watcher(std::move(task), done, failure);
    QDeadlineTimer deadline(60000);
    // Each round handles events for at most about 50 ms, so the 60 second deadline is looked at
    // regularly.
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!done)
        return u"the gallery did not finish"_s;
    return failure;
}

// Runs the gallery in this process on a preview store whose actions of that name are renamed.
std::optional<QString> renderWithout(const QString &name, const QString &output)
{
    auto store = std::make_shared<VeltoStore>(true, std::make_unique<ModelService>(ModelServiceConfiguration{}));
    for (ActionDefinition action : store->actions()) {
        if (action.name == name) {
            // The action stays in the store under another name, "双语摘译" becoming "双语摘译 旧", so a
            // search for the exact name finds nothing.
            action.name = name + u" 旧"_s;
            store->upsertAction(action);
        }
    }
    MainWindow window(store, true);
    return runToEnd(NativeGallery::render(output, window, *store));
}

} // namespace

class TestGalleryRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeRun_data();
    void wholeRun();
    void missingSampleWritesNothing();
    void missingPolishActionIsNoError();
};

void TestGalleryRun::wholeRun_data()
{
    QTest::addColumn<int>("ratio");       // of the screen configuration given; 0: none given
    QTest::addColumn<int>("scaleFactor"); // QT_SCALE_FACTOR; 0: not set
    QTest::newRow("the app's own offscreen screen") << 0 << 0;
    QTest::newRow("one pixel per point") << 1 << 0;
    QTest::newRow("two pixels per point") << 2 << 0;
    QTest::newRow("the app's own screen at scale factor 2") << 0 << 2;
}

void TestGalleryRun::wholeRun()
{
    QFETCH(int, ratio);
    QFETCH(int, scaleFactor);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(u"gallery/out"_s);
    QVERIFY(QDir().mkpath(output));
    // An earlier file of a scene's name is replaced.
    QFile old(output + u"/chat-light.png"_s);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("not a picture");
    old.close();

    const QString screens = dir.filePath(u"screens.json"_s);
    QFile config(screens);
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(R"({"screens":[{"name":"Test","x":0,"y":0,"width":1600,"height":1000,"logicalDpi":96,"logicalBaseDpi":96,"dpr":%1}]})")
                     .arg(ratio)
                     .toUtf8());
    config.close();

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a screen configuration the app gives the offscreen platform a screen large enough itself.
    environment.insert(u"QT_QPA_PLATFORM"_s, ratio ? u"offscreen:configfile="_s + screens : u"offscreen"_s);
    environment.remove(u"QT_SCALE_FACTOR"_s);
    if (scaleFactor)
        environment.insert(u"QT_SCALE_FACTOR"_s, QString::number(scaleFactor));
    ratio = std::max(ratio, 1) * std::max(scaleFactor, 1);
    environment.insert(u"VELTO_ICON_SERVICE_URL"_s, u"http://127.0.0.1:9/"_s);
    process.setProcessEnvironment(environment);
    process.start(velto, {u"--ui-gallery"_s, output});
    QVERIFY(process.waitForStarted());

    // Each name comes right after its file is written.
    QStringList names;
    while (names.size() < scenes.size()) {
        if (!process.canReadLine() && !process.waitForReadyRead(30000))
            break;
        while (process.canReadLine()) {
            const QString name = QString::fromUtf8(process.readLine()).chopped(1);
            names.append(name);
            QVERIFY2(QFile::exists(output + u'/' + name + u".png"_s), qPrintable(name));
        }
    }
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // A run that went well says nothing on standard error.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
    names += QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(names, scenes);

    QStringList files = QDir(output).entryList({u"*.png"_s}, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), scenes.size());
    for (const QString &scene : scenes) {
        const QImage image(output + u'/' + scene + u".png"_s);
        QVERIFY2(!image.isNull(), qPrintable(scene));
        QCOMPARE(image.size(), sceneSize(scene) * ratio);
    }
    // Dark scenes are darker than their light twins.
    auto lightness = [&](const QString &scene) {
        const QImage image = QImage(output + u'/' + scene + u".png"_s).scaled(64, 64);
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qGray(image.pixel(x, y));
        return sum / (64 * 64);
    };
    QVERIFY(lightness(u"chat-dark"_s) + 60 < lightness(u"chat-light"_s));
    QVERIFY(lightness(u"action-dark"_s) + 60 < lightness(u"action-light"_s));

    // Preview mode: nothing of a store, settings or caches was written.
    QVERIFY(!QDir(QDir::homePath() + u"/.local/share/Velto"_s).exists());
    QVERIFY(!QDir(qEnvironmentVariable("XDG_DATA_HOME") + u"/Velto"_s).exists());
    QVERIFY(!QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Velto/Velto.conf"_s));
}

void TestGalleryRun::missingSampleWritesNothing()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(u"never"_s);
    const std::optional<QString> failure = renderWithout(u"双语摘译"_s, output);
    QCOMPARE(failure.value_or(QString()), u"缺少图库示例。"_s);
    // Not even the output directory may appear, so the samples have to be checked before anything
    // is created.
    QVERIFY(!QFileInfo::exists(output));
}

void TestGalleryRun::missingPolishActionIsNoError()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(u"out"_s);
    const std::optional<QString> failure = renderWithout(u"润色文案"_s, output);
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    // The action is optional: without it the run still has to deliver the full number of pictures.
    QCOMPARE(QDir(output).entryList({u"*.png"_s}, QDir::Files).size(), scenes.size());
}

QTEST_MAIN(TestGalleryRun)
#include "test_gallery_run.moc"
