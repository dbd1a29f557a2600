#include "kiosk_fixture.h"
#include "quick_items.h"
#include "screens/launch_form_state.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(FennicPlugin)

class TestRootView : public QObject
{
    Q_OBJECT

private slots:
    // The operator's whole way through the real root view: keypad, SUBMIT, the start screen
    // with the event's picture, the form below it without its own; and a refused booking number
    // with its dialog.
    void bookingThroughTheRootView()
    {
        KioskFixture kiosk;
        QQmlApplicationEngine engine;
        kiosk.context->attachTo(&engine);
        QQuickWindow *window = showRootView(engine);
        QVERIFY(window);
        const QString screenshots = qEnvironmentVariable("FENNIC_SCREENSHOTS");

        auto item = [window](const QString &name) { return findItem(window->contentItem(), name); };
        auto click = [window](QQuickItem *target) {
            QVERIFY(target);
            const QPointF centre =
                target->mapToScene(QPointF(target->width(), target->height()) / 2);
            QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        };
        auto type = [&](const QString &digits) {
            for (QChar digit : digits)
                click(item(QStringLiteral("key") + digit));
        };

        // An unknown booking number: the dialog, over a form that is already restored.
        QTRY_VERIFY(item("keypad"));
        QTRY_COMPARE(item("formBackground")->property("status").toInt(), 1); // Image.Ready
        auto *form = window->findChild<LaunchFormState *>();
        QVERIFY(form);
        type("99");
        QCOMPARE(item("bookingNumberText")->property("text").toString(), QString("99"));
        if (!screenshots.isEmpty())
            window->grabWindow().save(screenshots + "/booking-form-typed.png");
        click(item("submitButton"));
        QTRY_VERIFY(item("errorDialogMessage") && item("errorDialogMessage")->isVisible());
        QCOMPARE(item("errorDialogMessage")->property("text").toString(),
                 QString("Failed to download settings. Check your ORDER ID, please."));
        QCOMPARE(item("bookingNumberText")->property("text").toString(), QString());
        QVERIFY(item("bookingContent")->isVisible());
        const QPointer<QObject> dialog = window->findChild<QObject *>("errorDialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool()); // its opening transition has run
        if (!screenshots.isEmpty())
            window->grabWindow().save(screenshots + "/error-dialog.png");
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, 20)); // beside it: stays open
        // Nothing to wait for: the span shows that the dialog does not start closing.
        QTest::qWait(100);
        QVERIFY(dialog && dialog->property("opened").toBool());
        QVERIFY(item("errorDialogMessage") && item("errorDialogMessage")->isVisible());
        click(item("errorDialogOk"));
        QTRY_VERIFY(!item("errorDialogMessage"));
        QVERIFY(kiosk.context->navigator()->openDialogs().isEmpty());

        // The event's number: the start screen with the event's picture.
        QTRY_VERIFY(form->isSubmitEnabled()); // SUBMIT's guard is over
        type("1234");
        click(item("submitButton"));
        QTRY_COMPARE(kiosk.context->navigator()->stack(),
                     (QStringList{Screen::LaunchForm, Screen::StartScreen}));
        QTRY_VERIFY(item("startPicture") && item("startPicture")->isVisible());
        const QString startFile = kiosk.dir.filePath("orders/1234/Settings/Start.jpg");
        QCOMPARE(item("startPicture")->property("source").toUrl(), QUrl::fromLocalFile(startFile));
        QTRY_COMPARE(item("startPicture")->property("status").toInt(), 1); // Image.Ready
        QTRY_VERIFY(!item("routeStack")->property("busy").toBool());       // the fade is over
        // The covered form has let its picture go.
        QTRY_COMPARE(item("formBackground")->property("source").toUrl(), QUrl());
        const QImage shot = window->grabWindow();
        if (!screenshots.isEmpty())
            shot.save(screenshots + "/start-screen.png");
        // The event's picture (dark yellow) covers the screen.
        const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        QVERIFY2(centre.red() > 100 && centre.green() > 100 && centre.blue() < 60,
                 qPrintable(centre.name()));

        click(item("startPicture"));
        QTRY_COMPARE(kiosk.context->navigator()->top(), Screen::FotoScreen);
    }
};

QTEST_MAIN(TestRootView)
#include "tst_root_view.moc"
