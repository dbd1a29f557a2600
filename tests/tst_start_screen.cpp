/*
 * Runs the start screen's state once against a kiosk fixture whose folders and photo model still
 * hold a previous visit's leftovers. Attaching the state to the context must empty the model at
 * once and clear the folders a little later. The same state object then serves the picture checks:
 * first the fallback and the tap's navigation, then a picture added to the settings folder.
 */
#include "data_model_test_access.h"
#include "kiosk_fixture.h"
#include "screens/start_screen_state.h"
#include "test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(FennicPlugin)

class TestStartScreen : public QObject
{
    Q_OBJECT

private slots:
    void startScreenPreparesTheVisit()
    {
        KioskFixture kiosk;
        // Both folders get the same four names: a.jpg and b.jpeg must go, while c.JPG and d.png
        // stay, so the match is case-sensitive.
        for (const QString &folder : {kiosk.hotFolder, kiosk.temp})
            for (const char *name : {"a.jpg", "b.jpeg", "c.JPG", "d.png"})
                writeFile(folder + "/" + name, "x");
        // A copy into the hot folder, or a camera's download into the picture folder, that a
        // crash cut short goes; one that may still run stays.
        const QString killedCopy = kiosk.hotFolder + "/.1709287200000.jpg.0123456789abcdef.part";
        const QString liveCopy = kiosk.hotFolder + "/.1709287300000.jpg.fedcba9876543210.part";
        const QString killedDownload = kiosk.temp + "/.CAP_1709287200000.jpg.0123456789abcdef.part";
        for (const QString &file : {killedCopy, liveCopy, killedDownload})
            writeFile(file, "half a photo");
        // Age sets the killed files apart from liveCopy, which is written in the same loop with
        // the same content.
        ageFile(killedCopy, std::chrono::hours(1));
        ageFile(killedDownload, std::chrono::hours(1));
        FotoModel *fotos = kiosk.context->fotoModel();
        fotos->addImagePath("/old/photo.jpg");
        fotos->addImage("old bytes");
        const QString settings = kiosk.dir.filePath("orders/1234/Settings");
        QDir().mkpath(settings);
        DataModelTestAccess::setPath(*kiosk.context->dataModel(), Path::settings, settings);

        StartScreenState start;
        start.attach(kiosk.context.get());
        // Checked without turning the event loop, so attach() itself has to empty both lists.
        QVERIFY(fotos->imagePathList().isEmpty() && fotos->imageBytesList().isEmpty());
        // Off the UI thread, soon after.
        QTRY_COMPARE(filesIn(kiosk.hotFolder), (QStringList{"c.JPG", "d.png"}));
        QTRY_VERIFY(!QFileInfo::exists(killedCopy));
        QTRY_VERIFY(!QFileInfo::exists(killedDownload));
        // Checked only after killedCopy has gone; before the cleanup ran, this would pass without
        // proving anything.
        QVERIFY(QFileInfo::exists(liveCopy));
        QTRY_COMPARE(filesIn(kiosk.temp), (QStringList{"c.JPG", "d.png"}));

        // Without Start.jpg the default picture serves, and a tap still starts the capture.
        QTRY_COMPARE(start.status(), StartScreenState::Ready);
        QCOMPARE(start.picture(),
                 QUrl::fromLocalFile(QString(KIOSK_ASSETS) + "/default_start.jpg"));
        QSignalSpy navigation(kiosk.context->navigator(), &Navigator::navigationRequested);
        start.handleTap();
        QCOMPARE(navigation.size(), 1);
        QCOMPARE(navigation[0][1].toString(), Screen::FotoScreen);
        QCOMPARE(navigation[0][2].value<Navigator::Transition>(), Navigator::FadeRoute);

        writeFile(settings + "/Start.jpg", kiosk.startPicture);
        start.checkPicture();
        QTRY_COMPARE(start.status(), StartScreenState::Ready);
        QCOMPARE(start.picture(), QUrl::fromLocalFile(settings + "/Start.jpg"));
    }
};

QTEST_MAIN(TestStartScreen)
#include "tst_start_screen.moc"
