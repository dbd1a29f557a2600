#pragma once

#include <QObject>
#include <QQmlParserStatus>

class AppContext;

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
};
