#include "app/navigator.h"

#include <QSignalSpy>
#include <QTest>

class TestNavigator : public QObject
{
    Q_OBJECT

private slots:
    void routeTable()
    {
        QCOMPARE(Navigator::routeNames(), (QStringList{"/", "/second", "/camera", "/printOrBack",
                                                       "/qrscreen", "/noqrscreen"}));
        QCOMPARE(Navigator::screenForRoute("/"), Screen::LaunchForm);
        QCOMPARE(Navigator::screenForRoute("/second"), Screen::StartScreen);
        QCOMPARE(Navigator::screenForRoute("/camera"), Screen::FotoScreen);
        QCOMPARE(Navigator::screenForRoute("/printOrBack"), Screen::PrintOrBackScreen);
        QCOMPARE(Navigator::screenForRoute("/qrscreen"), Screen::PrintAndQrScreen);
        QCOMPARE(Navigator::screenForRoute("/noqrscreen"), Screen::NoQrScreen);
        QCOMPARE(Navigator::screenForRoute("/nowhere"), QString());
    }

    void pushReplaceAndNamed()
    {
        Navigator navigator;
        QSignalSpy requests(&navigator, &Navigator::navigationRequested);

        navigator.start();
        navigator.start(); // only once
        QCOMPARE(navigator.stack(), QStringList{Screen::LaunchForm});

        navigator.push(Screen::StartScreen);
        navigator.push(Screen::FotoScreen);
        navigator.replace(Screen::PrintOrBackScreen);
        QVERIFY(navigator.replaceNamed("/qrscreen"));
        QVERIFY(!navigator.replaceNamed("/nowhere"));
        QCOMPARE(navigator.stack(),
                 (QStringList{Screen::LaunchForm, Screen::StartScreen, Screen::PrintAndQrScreen}));

        // (keep, screen, transition) of each request, as Main.qml receives them.
        const QList<QList<QVariant>> expected{
            {0, Screen::LaunchForm, Navigator::PageRoute},
            {1, Screen::StartScreen, Navigator::FadeRoute},
            {2, Screen::FotoScreen, Navigator::FadeRoute},
            {2, Screen::PrintOrBackScreen, Navigator::FadeRoute},
            {2, Screen::PrintAndQrScreen, Navigator::PageRoute},
        };
        QCOMPARE(requests.count(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(requests[i][0].toInt(), expected[i][0].toInt());
            QCOMPARE(requests[i][1].toString(), expected[i][1].toString());
            QCOMPARE(requests[i][2].value<Navigator::Transition>(),
                     expected[i][2].value<Navigator::Transition>());
        }
    }

    // Every visit ends on a fresh start screen right above the booking form, whether a button
    // (named route) or a time-out (fade) brings it back.
    void visitsDoNotPileUp()
    {
        Navigator navigator;
        navigator.start();
        QVERIFY(navigator.pushNamed("/second"));
        QSignalSpy requests(&navigator, &Navigator::navigationRequested);

        for (int visit = 0; visit < 500; ++visit) {
            navigator.push(Screen::FotoScreen);
            navigator.replace(visit % 3 ? Screen::PrintOrBackScreen : Screen::QrOnlyScreen);
            if (visit % 3 == 1)
                navigator.replace(Screen::PrintAndQrScreen);
            if (visit % 2)
                navigator.replaceNamed("/second");
            else
                navigator.replace(Screen::StartScreen);
            QCOMPARE(navigator.stack(), (QStringList{Screen::LaunchForm, Screen::StartScreen}));
            // The old start screen is replaced along with the result screen: keep = 1.
            QCOMPARE(requests.last()[0].toInt(), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestNavigator)
#include "tst_navigator.moc"
