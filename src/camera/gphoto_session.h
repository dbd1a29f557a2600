#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

struct _GPContext;
struct _Camera;

// One libgphoto2 call's answer: its result code, the context's own message when it gave one,
// and the bytes of a file when the call fetches one.
struct GphotoAnswer
{
    int code = 0; // GP_OK
    QString message;
    QByteArray data;

    bool ok() const { return code == 0; }
    // "message (code's text)", or the code's text alone.
    QString describe() const;
};

// A camera the listing found, by libgphoto2's model name and port path ("usb:001,004").
struct GphotoCamera
{
    QString model;
    QString port;
};

// What a camera reports of its state; each part empty where it reports none.
struct GphotoState
{
    // The battery as the camera words it ("75%", "Low"), and its percent where the words give one.
    QString battery;
    std::optional<int> batteryPercent;
    // Summed over the camera's cards.
    std::optional<qint64> freeBytes;
    std::optional<qint64> freePictures;
    bool cardFull = false; // every card reports no room left

    bool operator==(const GphotoState &) const = default;
};

// libgphoto2's context and camera of one connection. Not thread-safe and blocking: one thread
// makes every call of a session, from its creation to its destruction (which closes the camera).
class GphotoSession
{
public:
    GphotoSession();
    ~GphotoSession();
    GphotoSession(const GphotoSession &) = delete;
    GphotoSession &operator=(const GphotoSession &) = delete;

    // The cameras connected now, in libgphoto2's order.
    static QList<GphotoCamera> autodetect(GphotoAnswer *answer = nullptr);

    // Opens the first camera found, or the one whose model is `model`.
    GphotoAnswer open(const QString &model);
    bool isOpen() const { return m_open; }
    const GphotoCamera &camera() const { return m_camera; }

    // Takes a picture and downloads it; `folder` and `name` are its place on the card, and
    // `shutter` how long the capture took before the download began. The photo's bytes go to
    // `received`, valid for that call only: a photo of tens of megabytes is not copied out of
    // libgphoto2's file.
    GphotoAnswer captureAndDownload(QString *folder, QString *name,
                                    const std::function<void(QByteArrayView)> &received,
                                    std::chrono::milliseconds *shutter = nullptr);
    GphotoAnswer deleteFromCard(const QString &folder, const QString &name);
    // The battery and the cards, as the camera reports them now.
    GphotoState state();
    // Whether every card of the camera reports no free space (bytes or pictures) left.
    bool cardIsFull() { return cardSpace().cardFull; }
    // One live-view frame, a JPEG; an empty one when the camera was busy.
    GphotoAnswer preview();

private:
    GphotoAnswer answer(int code);
    GphotoState cardSpace();
    QString batteryLevel();

    _GPContext *m_context;
    _Camera *m_handle = nullptr;
    bool m_open = false;
    GphotoCamera m_camera;
    QString m_lastMessage; // the context's last error message, taken by answer()
};
