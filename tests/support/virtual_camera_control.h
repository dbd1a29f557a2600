#pragma once

#include <QSaveFile>
#include <QString>
#include <QTest>

// Replaces the virtual camera's control file (VCAMERA_CONTROL) whole, so that the camera never
// reads half of it. On Windows the last rename fails while the camera has the file open (it
// reads it at every transfer): it is tried again, for at most a second.
inline bool writeVirtualCameraControl(const QString &path, const QString &rules)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(rules.toUtf8() + '\n');
        if (file.commit())
            return true;
        QTest::qSleep(10);
    }
    return false;
}
