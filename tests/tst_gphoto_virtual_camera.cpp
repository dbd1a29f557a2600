// libgphoto2 driven through its C API against its virtual camera (a Nikon D750 on the virtual USB
// port, which scripts/gphoto2 builds with a live view and a control file for faults): what a
// camera device gets from the library, its answers and its real error paths.
#include "synthetic_photo.h"
#include "test_files.h"
#include "virtual_camera_card.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <future>
#include <gphoto2/gphoto2.h>
#include <optional>

using namespace std::chrono_literals;

namespace {

const char *const cameraModel = "Nikon DSC D750";
const char *const cameraPort = "usb:001,001";

// ptp2's USB timeouts are its settings: 20 s for an answer, 100 s for InitiateCapture's. The test
// shortens them through the settings hook, as a program can, so that a stalled answer surfaces
// in under a second.
const int answerTimeoutMs = 600;
const int captureTimeoutMs = 900;

int ptp2Setting(char *id, char *key, char *value, void *)
{
    const QByteArray name(key);
    int ms = 0;
    if (qstrcmp(id, "ptp2") == 0 && name == "normal_timeout")
        ms = answerTimeoutMs;
    else if (qstrcmp(id, "ptp2") == 0 && name == "capture_timeout")
        ms = captureTimeoutMs;
    qstrcpy(value, ms ? QByteArray::number(ms).constData() : "");
    return ms ? GP_OK : GP_ERROR;
}

// The listing, as "model @ port".
QStringList listCameras()
{
    GPContext *context = gp_context_new();
    CameraList *list = nullptr;
    gp_list_new(&list);
    QStringList cameras;
    const int count = gp_camera_autodetect(list, context);
    for (int i = 0; i < count; ++i) {
        const char *model = nullptr;
        const char *port = nullptr;
        gp_list_get_name(list, i, &model);
        gp_list_get_value(list, i, &port);
        cameras << QStringLiteral("%1 @ %2").arg(model, port);
    }
    gp_list_free(list);
    gp_context_unref(context);
    return cameras;
}

// The paths of the USB ports that the port drivers of `folder` list. The virtual port is
// usb:001,001, a root hub's address, which the real driver never lists; the real driver lists
// "usb:" alone when it finds no device.
QStringList usbPorts(const QByteArray &folder)
{
    const QByteArray before = qgetenv("IOLIBS");
    qputenv("IOLIBS", folder);
    GPPortInfoList *ports = nullptr;
    gp_port_info_list_new(&ports);
    gp_port_info_list_load(ports);
    QStringList paths;
    for (int i = 0; i < gp_port_info_list_count(ports); ++i) {
        GPPortInfo info;
        GPPortType type;
        char *path = nullptr;
        gp_port_info_list_get_info(ports, i, &info);
        gp_port_info_get_type(info, &type);
        gp_port_info_get_path(info, &path);
        if (type == GP_PORT_USB)
            paths << QString::fromLocal8Bit(path);
    }
    gp_port_info_list_free(ports);
    qputenv("IOLIBS", before);
    return paths;
}

struct Answer
{
    int code = GP_OK;
    QByteArray data;
};

// One connection to the camera, as a camera device holds it: its own context and camera, opened
// by the model and port that the listing gave; the context's error messages go to the log.
class Connection
{
public:
    Connection()
    {
        gp_context_set_error_func(
            m_context,
            [](GPContext *, const char *text, void *) { qInfo("  libgphoto2: %s", text); },
            nullptr);
        gp_camera_new(&m_camera);
    }
    ~Connection()
    {
        gp_camera_exit(m_camera, m_context);
        gp_camera_free(m_camera);
        gp_context_unref(m_context);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    int open()
    {
        CameraAbilitiesList *models = nullptr;
        GPPortInfoList *ports = nullptr;
        gp_abilities_list_new(&models);
        gp_abilities_list_load(models, m_context);
        gp_port_info_list_new(&ports);
        gp_port_info_list_load(ports);
        CameraAbilities abilities;
        GPPortInfo port;
        int result = gp_abilities_list_get_abilities(
            models, gp_abilities_list_lookup_model(models, cameraModel), &abilities);
        if (result == GP_OK)
            result = gp_port_info_list_get_info(
                ports, gp_port_info_list_lookup_path(ports, cameraPort), &port);
        if (result == GP_OK)
            result = gp_camera_set_abilities(m_camera, abilities);
        if (result == GP_OK)
            result = gp_camera_set_port_info(m_camera, port);
        if (result == GP_OK)
            result = gp_camera_init(m_camera, m_context);
        gp_port_info_list_free(ports);
        gp_abilities_list_free(models);
        return result;
    }

    // Takes a picture; its place on the card becomes the one download() fetches.
    int capture() { return gp_camera_capture(m_camera, GP_CAPTURE_IMAGE, &m_picture, m_context); }

    Answer download()
    {
        return fileAnswer([this](CameraFile *file) {
            return gp_camera_file_get(m_camera, m_picture.folder, m_picture.name,
                                      GP_FILE_TYPE_NORMAL, file, m_context);
        });
    }

    int deletePicture()
    {
        return gp_camera_file_delete(m_camera, m_picture.folder, m_picture.name, m_context);
    }

    Answer preview()
    {
        return fileAnswer([this](CameraFile *file) {
            return gp_camera_capture_preview(m_camera, file, m_context);
        });
    }

    QString picturePath() const
    {
        return QStringLiteral("%1/%2").arg(m_picture.folder, m_picture.name);
    }

    // One of the calls above by name: "open", "capture", "download" or "preview" (also
    // "first preview"); open and capture answer a code only.
    Answer call(const QString &what)
    {
        if (what == "open")
            return {open(), {}};
        if (what == "capture")
            return {capture(), {}};
        if (what == "download")
            return download();
        return preview();
    }

private:
    template <typename Call> Answer fileAnswer(Call call)
    {
        CameraFile *file = nullptr;
        gp_file_new(&file);
        Answer answer{call(file), {}};
        const char *data = nullptr;
        unsigned long size = 0;
        if (gp_file_get_data_and_size(file, &data, &size) == GP_OK && size)
            answer.data = QByteArray(data, qsizetype(size));
        gp_file_unref(file);
        return answer;
    }

    GPContext *m_context = gp_context_new();
    Camera *m_camera = nullptr;
    CameraFilePath m_picture{};
};

QByteArray codeText(int code)
{
    return QByteArray::number(code) + " (" + gp_result_as_string(code) + ")";
}

} // namespace

class TestGphotoVirtualCamera : public QObject
{
    Q_OBJECT

    std::optional<VirtualCameraCard> m_card;
    QByteArray m_photo;
    QList<QByteArray> m_frames;

    QString path(const QString &name) const { return m_card->path(name); }

    void setControl(const QString &rules) { QVERIFY(m_card->setControl(rules)); }

private slots:
    void initTestCase()
    {
        m_photo = cameraJpeg(syntheticPhoto(1200, 800, 5));
        for (int i = 0; i < 4; ++i)
            m_frames << cameraJpeg(syntheticPhoto(160, 120, 11 + i));
        m_card.emplace(QList<QByteArray>{m_photo}, m_frames, GPHOTO2_VUSB, GPHOTO2_CAMLIBS);
        QVERIFY(m_card->isValid());
        gp_setting_set_get_func(&ptp2Setting, nullptr);
    }

    void cleanup()
    {
        setControl({});
        QVERIFY(m_card->setLiveView(true));
    }

    void listingFindsTheNikon()
    {
        QCOMPARE(listCameras(), QStringList{"Nikon DSC D750 @ usb:001,001"});
    }

    // The kiosk's own port folder holds the real USB driver and never the virtual one. A folder
    // holding both lists the ports of one of them only: libgphoto2 takes the first driver of a
    // port type that lists any port, in the folder's order, and leaves out the others, so the
    // real driver hides the virtual camera whenever it comes first.
    void portFolders()
    {
        QVERIFY(QFile::exists(GPHOTO2_IOLIBS "/usb1" GPHOTO2_DRIVER_SUFFIX));
        QVERIFY(!usbPorts(GPHOTO2_IOLIBS).contains(cameraPort));

        QVERIFY(QDir().mkpath(path("both")));
        QVERIFY(QFile::copy(GPHOTO2_IOLIBS "/usb1" GPHOTO2_DRIVER_SUFFIX,
                            path("both/usb1" GPHOTO2_DRIVER_SUFFIX)));
        QVERIFY(QFile::copy(GPHOTO2_VUSB "/vusb" GPHOTO2_DRIVER_SUFFIX,
                            path("both/vusb" GPHOTO2_DRIVER_SUFFIX)));
        const QStringList both = usbPorts(path("both").toLocal8Bit());
        qInfo() << "USB ports of a folder with both drivers:" << both;
        QVERIFY(both == QStringList{cameraPort} || !both.contains(cameraPort));
    }

    void captureGivesTheCardsPhoto()
    {
        Connection camera;
        QCOMPARE(camera.open(), GP_OK);
        QStringList pictures;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(camera.capture(), GP_OK);
            const Answer picture = camera.download();
            QCOMPARE(picture.code, GP_OK);
            QVERIFY(picture.data == m_photo);
            QCOMPARE(camera.deletePicture(), GP_OK);
            pictures << camera.picturePath();
        }
        qInfo() << "pictures taken:" << pictures;
        QCOMPARE(QSet<QString>(pictures.begin(), pictures.end()).size(), 3);
    }

    // Live view starts with the first preview, whose first frame ptp2 drops; each preview after
    // it is the next frame of liveview/, in name order and looping, a picture taken between
    // them included. A new connection starts live view again.
    void previewGivesTheFramesInOrder()
    {
        const auto expectFrames = [this](Connection &camera, QList<int> frames) {
            for (const int frame : frames) {
                const Answer preview = camera.preview();
                QCOMPARE(preview.code, GP_OK);
                QCOMPARE(preview.data.size(), m_frames[frame].size());
                QVERIFY2(preview.data == m_frames[frame], qPrintable(QString::number(frame)));
                QCOMPARE(QImage::fromData(preview.data, "JPG").size(), QSize(160, 120));
            }
        };
        {
            Connection camera;
            QCOMPARE(camera.open(), GP_OK);
            expectFrames(camera, {1, 2, 3, 0, 1});
            QCOMPARE(camera.capture(), GP_OK);
            QVERIFY(camera.download().data == m_photo);
            expectFrames(camera, {2, 3});
        }
        Connection camera;
        QCOMPARE(camera.open(), GP_OK);
        expectFrames(camera, {1});
    }

    // Without frames in liveview/ the camera lists no live view operations, as a camera
    // without live view: the preview is not supported, the pictures are.
    void cameraWithoutLiveView()
    {
        QVERIFY(m_card->setLiveView(false));
        Connection camera;
        QCOMPARE(camera.open(), GP_OK);
        QCOMPARE(camera.preview().code, GP_ERROR_NOT_SUPPORTED);
        QCOMPARE(camera.capture(), GP_OK);
        QVERIFY(camera.download().data == m_photo);
    }

    // Each fault and what libgphoto2 makes of it: the call's code, and how the camera comes
    // back once the fault is over. "works": the next call on the same connection works.
    // "stale": the late answers of a stalled call confuse the connection, whose next call fails
    // with GP_ERROR_IO; a new connection works. "reconnect": the connection of an unplugged
    // camera is dead for good, its calls fail with GP_ERROR_IO_USB_FIND; a new one works. An
    // unplugged camera answers GP_ERROR_IO_USB_FIND to a call it has not taken yet, and
    // GP_ERROR_IO to one whose answer it owed when it went.
    void faults_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("afterwards");

        QTest::newRow("InitiateCapture busy") << "fail 0x100E 0x2019"
                                              << "capture" << GP_ERROR_CAMERA_BUSY << "works";
        QTest::newRow("InitiateCapture: StoreFull") << "fail 0x100E 0x200C"
                                                    << "capture" << GP_ERROR << "works";
        QTest::newRow("card full") << "card-full"
                                   << "capture" << GP_ERROR << "works";
        QTest::newRow("GetObject error") << "fail 0x1009 0x2002"
                                         << "download" << GP_ERROR << "works";
        QTest::newRow("StartLiveView error") << "fail 0x9201 0x2002"
                                             << "first preview" << GP_ERROR << "works";
        QTest::newRow("OpenSession error") << "fail 0x1002 0x2002"
                                           << "open" << GP_ERROR << "works";
        QTest::newRow("InitiateCapture stalled") << "stall 0x100E forever"
                                                 << "capture" << GP_ERROR_IO << "stale";
        QTest::newRow("GetObject stalled") << "stall 0x1009 forever"
                                           << "download" << GP_ERROR_IO << "stale";
        QTest::newRow("GetLiveViewImg stalled") << "stall 0x9203 forever"
                                                << "preview" << GP_ERROR_IO << "stale";
        QTest::newRow("unplugged, open") << "gone"
                                         << "open" << GP_ERROR_IO_USB_FIND << "reconnect";
        QTest::newRow("unplugged, capture") << "gone"
                                            << "capture" << GP_ERROR_IO_USB_FIND << "reconnect";
        QTest::newRow("unplugged, download") << "gone"
                                             << "download" << GP_ERROR_IO_USB_FIND << "reconnect";
        QTest::newRow("unplugged, preview") << "gone"
                                            << "preview" << GP_ERROR_IO_USB_FIND << "reconnect";
        QTest::newRow("unplugged at InitiateCapture") << "gone-at 0x100E 2"
                                                      << "capture" << GP_ERROR_IO << "reconnect";
        QTest::newRow("unplugged at GetObject") << "gone-at 0x1009"
                                                << "download" << GP_ERROR_IO << "reconnect";
        QTest::newRow("unplugged at GetLiveViewImg") << "gone-at 0x9203 3"
                                                     << "preview" << GP_ERROR_IO << "reconnect";
    }

    // An open camera has taken a picture and, unless the call is the first preview, shown one
    // preview (live view runs) when the fault comes.
    void faults()
    {
        QFETCH(QString, control);
        QFETCH(QString, call);
        QFETCH(int, expected);
        QFETCH(QString, afterwards);

        auto camera = std::make_unique<Connection>();
        if (call != "open") {
            QCOMPARE(camera->open(), GP_OK);
            QCOMPARE(camera->capture(), GP_OK);
            if (call != "first preview")
                QCOMPARE(camera->preview().code, GP_OK);
        }
        setControl(control);
        QElapsedTimer clock;
        clock.start();
        const Answer answer = camera->call(call);
        qInfo("%s: %s after %lld ms", qPrintable(call), codeText(answer.code).constData(),
              clock.elapsed());
        QCOMPARE(answer.code, expected);
        setControl({});

        if (afterwards != "works") {
            if (call != "open")
                QCOMPARE(camera->call(call).code,
                         afterwards == "stale" ? GP_ERROR_IO : GP_ERROR_IO_USB_FIND);
            QCOMPARE(listCameras(), QStringList{"Nikon DSC D750 @ usb:001,001"});
            camera.reset(); // the camera's card counts its pictures while a connection lasts
            camera = std::make_unique<Connection>();
            QCOMPARE(camera->open(), GP_OK);
            QCOMPARE(camera->capture(), GP_OK);
            if (call != "first preview" && call.endsWith("preview"))
                QCOMPARE(camera->preview().code, GP_OK);
        }
        const Answer again = camera->call(call);
        QCOMPARE(again.code, GP_OK);
        if (call == "download")
            QVERIFY(again.data == m_photo);
        if (call.endsWith("preview"))
            QCOMPARE(QImage::fromData(again.data, "JPG").size(), QSize(160, 120));
    }

    // A busy camera's live view frame: ptp2 retries twenty times, then answers GP_OK with no
    // frame at all.
    void busyLiveViewGivesAnEmptyPreview()
    {
        Connection camera;
        QCOMPARE(camera.open(), GP_OK);
        QCOMPARE(camera.preview().code, GP_OK);
        setControl("fail 0x9203 0x2019");
        const Answer busy = camera.preview();
        QCOMPARE(busy.code, GP_OK);
        QCOMPARE(busy.data.size(), 0);
        setControl({});
        QCOMPARE(camera.preview().data, m_frames[2]);
    }

    // An answer held back for a while comes late: the call just takes that long.
    void lateAnswer_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("delayMs");

        QTest::newRow("GetLiveViewImg") << "stall 0x9203 300"
                                        << "preview" << 300;
        QTest::newRow("GetObject") << "stall 0x1009 300"
                                   << "download" << 300;
        QTest::newRow("InitiateCapture") << "stall 0x100E 300"
                                         << "capture" << 300;
    }

    void lateAnswer()
    {
        QFETCH(QString, control);
        QFETCH(QString, call);
        QFETCH(int, delayMs);

        Connection camera;
        QCOMPARE(camera.open(), GP_OK);
        QCOMPARE(camera.capture(), GP_OK);
        QCOMPARE(camera.preview().code, GP_OK);
        setControl(control);
        QElapsedTimer clock;
        clock.start();
        const Answer answer = camera.call(call);
        const qint64 elapsed = clock.elapsed();
        qInfo("%s answered %s after %lld ms", qPrintable(call), codeText(answer.code).constData(),
              elapsed);
        QCOMPARE(answer.code, GP_OK);
        QVERIFY(elapsed >= delayMs);
        if (call == "download")
            QVERIFY(answer.data == m_photo);
        if (call == "preview")
            QCOMPARE(answer.data, m_frames[2]);
    }

    // A capture whose completion the camera never reports (here: InitiateCapture answered with
    // GeneralError, which ptp2 ignores as the Nikon V1 needs) leaves gp_camera_capture waiting
    // for the camera's events with no time limit of its own: only the caller can bound it. The
    // camera going ends the wait.
    void captureWaitsForItsEventsWithoutEnd()
    {
        Connection camera;
        QCOMPARE(camera.open(), GP_OK);
        setControl("fail 0x100E 0x2002");
        auto capture = std::async(std::launch::async, [&camera] { return camera.capture(); });
        QCOMPARE(capture.wait_for(1500ms), std::future_status::timeout);
        setControl("gone");
        QCOMPARE(capture.get(), GP_ERROR_IO_USB_FIND);
    }

    // The virtual card takes 26 pictures, deleted or not; the 27th fills it during the capture
    // (the StoreFull event), after which InitiateCapture answers StoreFull. The count lasts as
    // long as the virtual port driver stays loaded: while a connection is open, a second one
    // finds the card full too; once none is, the card is empty again.
    void cardFillsAfter26Pictures()
    {
        {
            Connection camera;
            QCOMPARE(camera.open(), GP_OK);
            int taken = 0;
            int result = GP_OK;
            while (taken < 100 && (result = camera.capture()) == GP_OK && !camera.deletePicture())
                ++taken;
            QCOMPARE(taken, 26);
            QCOMPARE(result, GP_ERROR_NO_MEMORY);
            QCOMPARE(camera.capture(), GP_ERROR);
            Connection second;
            QCOMPARE(second.open(), GP_OK);
            QCOMPARE(second.capture(), GP_ERROR);
        }
        Connection next;
        QCOMPARE(next.open(), GP_OK);
        QCOMPARE(next.capture(), GP_OK);
    }

    // The camera unplugged mid-series (at the second shutter) is gone from the listing, cannot
    // be opened, and its connection stays dead once it is back; a new connection takes
    // pictures again.
    void unpluggedMidSeriesAndBack()
    {
        auto camera = std::make_unique<Connection>();
        QCOMPARE(camera->open(), GP_OK);
        setControl("gone-at 0x100E 2");
        QCOMPARE(camera->capture(), GP_OK);
        QCOMPARE(camera->capture(), GP_ERROR_IO);
        QCOMPARE(listCameras(), QStringList());
        QCOMPARE(Connection().open(), GP_ERROR_IO_USB_FIND);

        setControl({});
        QCOMPARE(listCameras(), QStringList{"Nikon DSC D750 @ usb:001,001"});
        QCOMPARE(camera->capture(), GP_ERROR_IO_USB_FIND);
        camera = std::make_unique<Connection>();
        QCOMPARE(camera->open(), GP_OK);
        QCOMPARE(camera->capture(), GP_OK);
        QVERIFY(camera->download().data == m_photo);
    }
};

QTEST_MAIN(TestGphotoVirtualCamera)
#include "tst_gphoto_virtual_camera.moc"
