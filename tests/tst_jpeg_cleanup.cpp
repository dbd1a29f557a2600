#include "test_files.h"
#include "utility/jpeg_cleanup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestJpegCleanup : public QObject
{
    Q_OBJECT

private slots:
    // Files named .jpg or .jpeg go, in lower case only; folders and what they hold stay, and a
    // link goes when its own name says JPEG.
    void jpegCleanup()
    {
        QTemporaryDir dir;
        for (const char *name : {"a.jpg", "b.jpeg", "c.JPG", "d.png", "e.jpg.txt"})
            writeFile(dir.filePath(name), "x");
        QDir(dir.path()).mkpath("sub.jpg");
        writeFile(dir.filePath("sub.jpg/f.jpg"), "x");
        QFile::link(dir.filePath("d.png"), dir.filePath("link.jpg"));

        QStringList deleted = deleteAllFilesInFolder(dir.path());
        deleted.sort();
        QCOMPARE(deleted, (QStringList{"a.jpg", "b.jpeg", "link.jpg"}));
        QCOMPARE(filesIn(dir.path()), (QStringList{"c.JPG", "d.png", "e.jpg.txt", "sub.jpg"}));
        QCOMPARE(filesIn(dir.filePath("sub.jpg")), QStringList{"f.jpg"});
        QCOMPARE(deleteAllFilesInFolder(dir.filePath("missing")), QStringList()); // silently
    }

    // What the caller keeps stays, asked by name right before each deletion.
    void keptFilesStay()
    {
        QTemporaryDir dir;
        for (const char *name : {"a.jpg", "b.jpg", "c.jpeg"})
            writeFile(dir.filePath(name), "x");
        QStringList asked;
        QStringList deleted = deleteAllFilesInFolder(dir.path(), [&asked](const QString &name) {
            asked << name;
            return name == "b.jpg";
        });
        deleted.sort();
        asked.sort();
        QCOMPARE(deleted, (QStringList{"a.jpg", "c.jpeg"}));
        QCOMPARE(asked, (QStringList{"a.jpg", "b.jpg", "c.jpeg"}));
        QCOMPARE(filesIn(dir.path()), QStringList{"b.jpg"});
    }
};

QTEST_GUILESS_MAIN(TestJpegCleanup)
#include "tst_jpeg_cleanup.moc"
