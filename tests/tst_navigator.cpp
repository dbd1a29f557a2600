/*
 * Checks how a navigator changes its stack of screen names and which navigation requests it emits,
 * without showing a user interface. The two table-driven tests push the starting stack, attach
 * their signal spies after that, take one step, and then compare the resulting stack and the
 * recorded requests with the row. A request's leading number is how many screens stay beneath the
 * new one, so in these tables it is one less than the size of the resulting stack. Another test
 * checks the route list itself, and the last one drives a single navigator through hundreds of
 * visits to show that its stack does not grow.
 */
#include "app/navigator.h"

#include <QMetaEnum>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <functional>

namespace {

using Step = std::function<void(Navigator &)>;

// How a named route is taken.
enum class Named
{
    push,
    replace
};

// A navigator whose stack holds these screens, each pushed in turn.
void stackUp(Navigator &navigator, const QStringList &screens)
{
    // The list runs from the bottom of the stack to its top. It must be a stack that plain pushes
    // can build: a second start screen in it would cut the stack back to the form and one start
    // screen instead of lying on top.
    for (const QString &screen : screens)
        navigator.push(screen);
}

// The navigation requests as Main.qml receives them: "keep screen transition" each.
QStringList requestsOf(const QSignalSpy &spy)
{
    QStringList requests;
    // A spy entry holds one emission's arguments in signal order: the count to keep, the screen
    // name, the transition. 1, StartScreen and FadeRoute become "1 StartScreen FadeRoute", so a
    // failed comparison is readable.
    for (const QList<QVariant> &request : spy)
        requests << QStringLiteral("%1 %2 %3")
                        .arg(request[0].toInt())
                        .arg(request[1].toString())
                        .arg(QMetaEnum::fromType<Navigator::Transition>().valueToKey(
                            request[2].value<Navigator::Transition>()));
    return requests;
}

} // namespace

// The tables store both types as column values, which go through Qt's meta-type system. The macro
// specializes a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Named)

class TestNavigator : public QObject
{
    Q_OBJECT

private slots:
    // What each route of the table does to the stack, pushed or in place of the top.
    void namedRoutes_data()
    {
        // Rows must stream their values in the order of these columns, and the test function
        // fetches them by the same names and types.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<Named>("how");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("requests"); // none: the route is refused

        const QString form = Screen::LaunchForm, start = Screen::StartScreen;
        QTest::newRow("/ on an empty stack: the booking form")
            << QStringList{} << Named::push << "/" << QStringList{form}
            << QStringList{"0 LaunchForm PageRoute"};
        QTest::newRow("/second over the form: the start screen")
            << QStringList{form} << Named::push << "/second" << QStringList{form, start}
            << QStringList{"1 StartScreen PageRoute"};
        QTest::newRow("/camera over the start screen: the capture screen")
            << QStringList{form, start} << Named::push << "/camera"
            << QStringList{form, start, Screen::FotoScreen}
            << QStringList{"2 FotoScreen PageRoute"};
        // Replacing takes the top away first: of three screens two stay, hence the 2. A push would
        // have kept all three.
        QTest::newRow("/printOrBack in place of the capture screen")
            << QStringList{form, start, Screen::FotoScreen} << Named::replace << "/printOrBack"
            << QStringList{form, start, Screen::PrintOrBackScreen}
            << QStringList{"2 PrintOrBackScreen PageRoute"};
        QTest::newRow("/qrscreen in place of print-or-back")
            << QStringList{form, start, Screen::PrintOrBackScreen} << Named::replace << "/qrscreen"
            << QStringList{form, start, Screen::PrintAndQrScreen}
            << QStringList{"2 PrintAndQrScreen PageRoute"};
        QTest::newRow("/noqrscreen in place of print-or-back")
            << QStringList{form, start, Screen::PrintOrBackScreen} << Named::replace
            << "/noqrscreen" << QStringList{form, start, Screen::NoQrScreen}
            << QStringList{"2 NoQrScreen PageRoute"};
        // A result screen's button back to the start: the visit's screens and the old start
        // screen go, the new one comes right above the form.
        QTest::newRow("/second in place of a result screen")
            << QStringList{form, start, Screen::PrintAndQrScreen} << Named::replace << "/second"
            << QStringList{form, start} << QStringList{"1 StartScreen PageRoute"};
        // A push normally keeps the whole stack, here three screens. The start screen is the
        // exception: the stack is cut to the form first, so the request says 1, as it does for a
        // replace.
        QTest::newRow("/second pushed over a visit")
            << QStringList{form, start, Screen::FotoScreen} << Named::push << "/second"
            << QStringList{form, start} << QStringList{"1 StartScreen PageRoute"};
        QTest::newRow("unknown route, pushed")
            << QStringList{form, start} << Named::push << "/nowhere" << QStringList{form, start}
            << QStringList{};
        // A refused replace must not remove the top before it finds the route unknown, so the
        // stack stays at two screens.
        QTest::newRow("unknown route, in place")
            << QStringList{form, start} << Named::replace << "/nowhere" << QStringList{form, start}
            << QStringList{};
    }

    void namedRoutes()
    {
        QFETCH(QStringList, before);
        QFETCH(Named, how);
        QFETCH(QString, route);
        QFETCH(QStringList, after);
        QFETCH(QStringList, requests);
        Navigator navigator;
        stackUp(navigator, before);
        // Attached after the stack is built, so the pushes of the preparation are not counted.
        QSignalSpy requested(&navigator, &Navigator::navigationRequested);
        QSignalSpy changed(&navigator, &Navigator::stackChanged);
        // The expected warning has to be announced before the call. Qt Test also fails the test if
        // the announced message never comes, so this checks that a refusal is logged.
        if (requests.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable("unknown route \"" + route + '"'));

        const bool taken =
            how == Named::push ? navigator.pushNamed(route) : navigator.replaceNamed(route);
        QCOMPARE(taken, !requests.isEmpty());
        QCOMPARE(navigator.stack(), after);
        QCOMPARE(requestsOf(requested), requests);
        // The stack signal comes once for a taken route and not at all for a refused one.
        QCOMPARE(changed.size(), requests.size());
    }

    // Every listed route leads to a screen, each to its own; an unlisted one to none.
    void everyRouteLeadsToItsOwnScreen()
    {
        QStringList screens;
        for (const QString &route : Navigator::routeNames())
            screens << Navigator::screenForRoute(route);
        // Without this check an empty route list would pass the two checks that follow.
        QVERIFY(!screens.isEmpty());
        QVERIFY(!screens.contains(QString()));
        // A set drops duplicates, so two routes leading to one screen would make it smaller than
        // the list.
        QCOMPARE(QSet<QString>(screens.cbegin(), screens.cend()).size(), screens.size());
        QCOMPARE(Navigator::screenForRoute("/nowhere"), QString());
    }

    // Navigation by screen name: a fade unless asked otherwise.
    void screenNavigation_data()
    {
        QTest::addColumn<QStringList>("before");
        // The step is a cell of the table, so one test body serves start, push and replace. The
        // lambdas are wrapped in Step because a cell's type must match its column's.
        QTest::addColumn<Step>("step");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("requests");

        const QString form = Screen::LaunchForm, start = Screen::StartScreen;
        QTest::newRow("start: the booking form")
            << QStringList{} << Step([](Navigator &n) { n.start(); }) << QStringList{form}
            << QStringList{"0 LaunchForm PageRoute"};
        QTest::newRow("start once only")
            << QStringList{form} << Step([](Navigator &n) { n.start(); }) << QStringList{form}
            << QStringList{};
        QTest::newRow("push") << QStringList{form, start}
                              << Step([](Navigator &n) { n.push(Screen::FotoScreen); })
                              << QStringList{form, start, Screen::FotoScreen}
                              << QStringList{"2 FotoScreen FadeRoute"};
        QTest::newRow("push with the page transition")
            << QStringList{form}
            << Step([](Navigator &n) { n.push(Screen::StartScreen, Navigator::PageRoute); })
            << QStringList{form, start} << QStringList{"1 StartScreen PageRoute"};
        QTest::newRow("replace the top")
            << QStringList{form, start, Screen::FotoScreen}
            << Step([](Navigator &n) { n.replace(Screen::PrintOrBackScreen); })
            << QStringList{form, start, Screen::PrintOrBackScreen}
            << QStringList{"2 PrintOrBackScreen FadeRoute"};
        // There is no top to remove, so the count stays at 0 and the replace acts like a first
        // push.
        QTest::newRow("replace on an empty stack")
            << QStringList{} << Step([](Navigator &n) { n.replace(Screen::LaunchForm); })
            << QStringList{form} << QStringList{"0 LaunchForm FadeRoute"};
        // A time-out back to the start: the old start screen is replaced along with the result
        // screen (keep = 1).
        QTest::newRow("start screen in place of a result screen")
            << QStringList{form, start, Screen::QrOnlyScreen}
            << Step([](Navigator &n) { n.replace(Screen::StartScreen); })
            << QStringList{form, start} << QStringList{"1 StartScreen FadeRoute"};
        QTest::newRow("start screen pushed over a visit")
            << QStringList{form, start, Screen::FotoScreen}
            << Step([](Navigator &n) { n.push(Screen::StartScreen); }) << QStringList{form, start}
            << QStringList{"1 StartScreen FadeRoute"};
    }

    void screenNavigation()
    {
        QFETCH(QStringList, before);
        QFETCH(Step, step);
        QFETCH(QStringList, after);
        QFETCH(QStringList, requests);
        Navigator navigator;
        stackUp(navigator, before);
        QSignalSpy requested(&navigator, &Navigator::navigationRequested);

        step(navigator);
        QCOMPARE(navigator.stack(), after);
        QCOMPARE(requestsOf(requested), requests);
    }

    // Every visit ends on a fresh start screen right above the booking form, whether a button
    // (named route) or a time-out (fade) brings it back.
    void visitsDoNotPileUp()
    {
        Navigator navigator;
        navigator.start();
        QVERIFY(navigator.pushNamed("/second"));
        // The spy gathers requests over the whole loop, so the newest one is read with last().
        QSignalSpy requests(&navigator, &Navigator::navigationRequested);

        // The remainders by 3 and by 2 choose the way through a visit and the way back, so six
        // visits in a row cover all combinations. Visit 0 shows QrOnlyScreen and returns by the
        // fade; visit 1 goes through PrintOrBackScreen and PrintAndQrScreen and returns by the
        // named route.
        for (int visit = 0; visit < 500; ++visit) {
            navigator.push(Screen::FotoScreen);
            navigator.replace(visit % 3 ? Screen::PrintOrBackScreen : Screen::QrOnlyScreen);
            if (visit % 3 == 1)
                navigator.replace(Screen::PrintAndQrScreen);
            if (visit % 2)
                navigator.replaceNamed("/second");
            else
                navigator.replace(Screen::StartScreen);
            // Compared after each visit, so a leftover screen is caught in the round that leaves
            // it. The extra parentheses keep the macro from splitting the list at its comma.
            QCOMPARE(navigator.stack(), (QStringList{Screen::LaunchForm, Screen::StartScreen}));
            // The old start screen is replaced along with the result screen: keep = 1.
            QCOMPARE(requests.last()[0].toInt(), 1);
        }
    }
};

// Runs on a core application without a GUI, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestNavigator)
#include "tst_navigator.moc"
