#pragma once

#include <QObject>
#include <QStringList>
#include <QtQmlIntegration>

// The names of the screens; each is the QML type in src/screens of the same name.
namespace Screen {
inline const QString LaunchForm = QStringLiteral("LaunchForm");
inline const QString StartScreen = QStringLiteral("StartScreen");
inline const QString FotoScreen = QStringLiteral("FotoScreen");
inline const QString PrintOrBackScreen = QStringLiteral("PrintOrBackScreen");
inline const QString PrintAndQrScreen = QStringLiteral("PrintAndQrScreen");
inline const QString NoQrScreen = QStringLiteral("NoQrScreen");
inline const QString PrintOnlyScreen = QStringLiteral("PrintOnlyScreen");
inline const QString QrOnlyScreen = QStringLiteral("QrOnlyScreen");
} // namespace Screen

// The root route stack as C++ sees it. It decides what is shown and emits navigationRequested;
// Main.qml turns that into StackView operations. The stack is kept as a list of screen names.
//
// Going to the start screen while one is already on the stack (a result screen returning at
// the end of a guest visit) drops that start screen and everything above it, so a kiosk that
// runs all day keeps exactly the booking form and one start screen below the current visit.
class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Navigator is owned by the AppContext")
    Q_PROPERTY(QStringList stack READ stack NOTIFY stackChanged)

public:
    enum Transition
    {
        FadeRoute, // 300 ms opacity fade in both directions
        PageRoute, // the plain page transition of named routes
    };
    Q_ENUM(Transition)

    explicit Navigator(QObject *parent = nullptr);

    // Route name to screen name; "" when the route is not in the table.
    static QString screenForRoute(const QString &route);
    static QStringList routeNames();

    QStringList stack() const { return m_stack; }
    QString top() const { return m_stack.isEmpty() ? QString() : m_stack.last(); }

    // Every route shown gets an id of its own, never given again, so a screen can tell whether
    // the route that made it is still the one on top (and not replaced by another of its kind).
    // 0 when the stack is empty.
    quint64 topRouteId() const { return m_routeIds.isEmpty() ? 0 : m_routeIds.last(); }
    bool isTopRoute(quint64 routeId) const { return routeId != 0 && routeId == topRouteId(); }

    // Shows the first route "/" when the stack is empty.
    Q_INVOKABLE void start();
    Q_INVOKABLE void push(const QString &screen, Navigator::Transition transition = FadeRoute);
    Q_INVOKABLE void replace(const QString &screen, Navigator::Transition transition = FadeRoute);
    Q_INVOKABLE bool pushNamed(const QString &route);
    Q_INVOKABLE bool replaceNamed(const QString &route);

    // Shows the modal error dialog over whatever is on top and returns at once. Only its "OK"
    // closes it; several requests stack up, each with its own dialog.
    Q_INVOKABLE void showErrorDialog(const QString &message);
    // The messages of the dialogs still open, the newest last.
    QStringList openDialogs() const { return m_openDialogs; }
    // Called by the dialog's "OK".
    Q_INVOKABLE void dialogClosed();

signals:
    void stackChanged();
    // Keep the bottom `keep` screens of the stack and show `screen` above them.
    void navigationRequested(int keep, const QString &screen, Navigator::Transition transition);
    void errorDialogRequested(const QString &message);

private:
    static QString namedScreen(const QString &route); // logs an unknown route
    void show(qsizetype keep, const QString &screen, Transition transition);

    QStringList m_stack;
    QList<quint64> m_routeIds; // beside m_stack, one per route
    quint64 m_lastRouteId = 0;
    QStringList m_openDialogs;
};
