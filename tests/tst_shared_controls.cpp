/*
 * Creates a SimpleButton from inline QML, with no window, and checks its size, its upper-case
 * label and that a click on its inner item reaches the handler set from outside.
 */
#include "quick_items.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(FennicPlugin)

class TestSharedControls : public QObject
{
    Q_OBJECT

private slots:
    // The label is shown in upper case, in a 200 x 70 box, and a press reaches the screen.
    void simpleButton()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Fennic\n"
                          "SimpleButton { property int presses: 0; text: \"Back to Start\";"
                          " onPressed: presses++ }",
                          QUrl());
        // create() returns null when the QML has errors, and the check below then prints them. The
        // object is declared after the engine, so it is destroyed first.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *button = qobject_cast<QQuickItem *>(object.get());
        QCOMPARE(QSizeF(button->width(), button->height()), QSizeF(200, 70));
        QVERIFY(findItem(button, [](QQuickItem *item) {
            return item->property("text").toString() == "BACK TO START";
        }));
        auto *inner = button->childItems().value(0);
        QVERIFY(inner);
        // Emits the signal by name, since without a window there is no mouse event to deliver.
        QMetaObject::invokeMethod(inner, "clicked");
        QCOMPARE(object->property("presses").toInt(), 1);
    }
};

QTEST_MAIN(TestSharedControls)
#include "tst_shared_controls.moc"
