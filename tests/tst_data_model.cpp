/*
 * Checks the booking's data types without a network: the JSON text of a model, the ordered path
 * map, the folder names built for an order, and the photo lists of a series. Each test builds its
 * own objects, but the photo lists are shared between models in the process, so that test clears
 * them first. DataModelTestAccess sets the fields of a model directly, where a booking would
 * otherwise fill them.
 */
#include "data_model_test_access.h"
#include "provider/data_model.h"
#include "provider/foto_model.h"
#include "provider/order_layout.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

class TestDataModel : public QObject
{
    Q_OBJECT

private slots:
    void recordKeepsNullsAndEscapes()
    {
        DataModel model;
        // A null string must come out as JSON null, not as "".
        DataModelTestAccess::setId(model, QString()); // null
        DataModelTestAccess::setUrlImageStart(model,
                                              QStringLiteral("http://h/a \"quoted\" \\ ü.jpg"));
        // Unset is a third state beside true and false, and is written as null. The gdprEnabled
        // flag is not set here and comes out as false.
        DataModelTestAccess::setCollectEmails(model, std::nullopt);
        DataModelTestAccess::setWhiteLabeling(model, true);

        const QByteArray text = model.toJsonText();
        const QByteArray start =
            "{\"id\":null,\"urlImageStart\":\"http://h/a \\\"quoted\\\" \\\\ ü.jpg\",";
        const QByteArray end =
            "\"collectEmails\":null,\"gdprEnabled\":false,\"whiteLabeling\":true}";
        QVERIFY2(text.startsWith(start), text.constData());
        QVERIFY2(text.endsWith(end), text.constData());
        // The text is the same record as toJson.
        QCOMPARE(QJsonDocument::fromJson(text).object(), model.toJson());
        // All seven keys, in the record's order.
        const QRegularExpression key(R"re("(\w+)":)re");
        // The pattern wants a word directly between a quote and a quote with a colon, so the
        // escaped quotes inside the address do not count as a key.
        QStringList keys;
        for (const QRegularExpressionMatch &match : key.globalMatch(QString::fromUtf8(text)))
            keys << match.captured(1);
        // The order can be checked on the text alone, since a QJsonObject sorts its keys.
        QCOMPARE(keys, (QStringList{"id", "urlImageStart", "urlImageStrip", "urlImageInst",
                                    "collectEmails", "gdprEnabled", "whiteLabeling"}));
    }

    void pathMapKeepsInsertionOrder()
    {
        // Starts with five entries, in the order order, settings, strip, raw, inst.
        PathMap map = OrderLayout::bookedPaths(QStringLiteral("o"), QDate(2026, 1, 2));
        map.insert(Path::lastFileName, QStringLiteral("1.jpg"));
        map.insert(Path::order, QStringLiteral("p")); // replaced in place
        // The replaced key keeps its first place; removing and appending it would have put it
        // after lastFileName.
        QCOMPARE(map.keys(), (QList<Path>{Path::order, Path::settings, Path::strip, Path::raw,
                                          Path::inst, Path::lastFileName}));
        QCOMPARE(map.value(Path::order), QStringLiteral("p"));
        map.remove(Path::lastFileName);
        QVERIFY(!map.contains(Path::lastFileName));
    }

    void orderLayout()
    {
        // initPath is a prefix: no separator is inserted.
        QCOMPARE(OrderLayout::orderFolder(QStringLiteral("D:/orders"), QStringLiteral("1234")),
                 QStringLiteral("D:/orders1234"));
        QCOMPARE(OrderLayout::orderFolder(QStringLiteral("D:/orders/"), QStringLiteral("1234")),
                 QStringLiteral("D:/orders/1234"));

        // A day and month of one digit show the zero padding: 9 March 2027 gives 270309, year
        // first.
        const QDate day(2027, 3, 9);
        QCOMPARE(OrderLayout::dateStamp(day), QStringLiteral("270309"));
        const PathMap paths = OrderLayout::bookedPaths(QStringLiteral("D:/o/1234"), day);
        QCOMPARE(paths.entries(),
                 (QList<QPair<Path, QString>>{
                     {Path::order, QStringLiteral("D:/o/1234")},
                     {Path::settings, QStringLiteral("D:/o/1234/Settings")},
                     {Path::strip, QStringLiteral("D:/o/1234/270309/strip_photos")},
                     {Path::raw, QStringLiteral("D:/o/1234/270309/raw_photos")},
                     {Path::inst, QStringLiteral("D:/o/1234/270309/inst_photos")}}));
        // Each day has its own dated folders; the Settings folder is shared.
        const PathMap nextDay =
            OrderLayout::bookedPaths(QStringLiteral("D:/o/1234"), day.addDays(1));
        // The second booking is one day later, so its stamp is 270310 while the Settings path
        // stays equal.
        QCOMPARE(nextDay.value(Path::settings), paths.value(Path::settings));
        QCOMPARE(nextDay.value(Path::raw), QStringLiteral("D:/o/1234/270310/raw_photos"));
    }

    void fotoModelSeries()
    {
        FotoModel model;
        // No camera size is known until one has been set.
        QVERIFY(!model.cameraSize());
        // Clears what an earlier user of the shared lists may have left; the counts and the empty
        // list below depend on it.
        model.clearModel();
        QSignalSpy changed(&model, &FotoModel::changed);
        // Copied while the list is empty and checked again at the end: later additions to the
        // series must not reach a copy already handed out.
        const QStringList before = model.imagePathList();

        model.addImagePath(QStringLiteral("/t/1.jpg"));
        QCOMPARE(changed.count(), 1);
        model.addImage(QByteArray("b"));
        // Paths and picture bytes each notify on their own, so a photo added both ways counts two.
        QCOMPARE(changed.count(), 2);

        // A second model shares the series' lists.
        FotoModel other;
        QCOMPARE(other.imagePathList(), QStringList{QStringLiteral("/t/1.jpg")});

        const QStringList kept = model.imagePathList();
        model.clearModel();
        QCOMPARE(changed.count(), 2); // clearing does not notify
        QVERIFY(model.imagePathList().isEmpty() && model.imageBytesList().isEmpty());
        QCOMPARE(kept.size(), 1); // an earlier copy keeps its contents
        QVERIFY(before.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDataModel)
#include "tst_data_model.moc"
