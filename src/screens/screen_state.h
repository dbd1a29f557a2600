#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

class AppContext;
class Navigator;

// The base of a screen's state object. The view creates its state; once the view is complete
// the state receives the shared objects of its engine through attach(), where it runs its
// creation steps. Tests create a state and call attach() themselves.
class ScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

public:
    using QObject::QObject;

    virtual void attach(AppContext *context) = 0;

    void classBegin() override {}
    void componentComplete() override;

    // True while the route that showed this screen is the top of the route stack: the screen
    // is still shown and has not been replaced yet. False before rememberRoute().
    bool isShown() const;

protected:
    // Deletes the last visit's prints from the hot folder without waiting for it (PrinterWatch).
    static void clearHotFolderSoon(AppContext *context);
    // Takes the route now on top as this screen's own. Called in attach(), which runs while
    // the route that creates the screen is being shown.
    void rememberRoute(Navigator *navigator);

private:
    QPointer<Navigator> m_navigator;
    quint64 m_routeId = 0;
};
