/*
 * Drives one camera through libgphoto2, from listing and opening to capture, deletion, state and
 * preview. The calls whose result the caller sees end in answer(), which pairs the library's code
 * with the error text that the context's callback left in m_lastMessage. The battery and card
 * readings report no error: a failed one leaves its fields empty, and the text is thrown away so
 * that it can't join a later answer. Every object got from the library is released here, some by
 * hand and camera files through a small holder.
 */
#include "gphoto_session.h"

#include <algorithm>
#include <gphoto2/gphoto2.h>

namespace {

// A CameraFile's bytes, copied out before it goes.
QByteArray fileData(CameraFile *file)
{
    const char *data = nullptr;
    unsigned long size = 0;
    // A file without data gives an empty array, the same as a failed call.
    if (gp_file_get_data_and_size(file, &data, &size) != GP_OK || !data)
        return {};
    // The pointer leads into memory of the CameraFile, so the bytes are copied while the file
    // still exists.
    return QByteArray(data, qsizetype(size));
}

// "75%" is 75; words that name no percent ("Low", "Unknown value") none.
std::optional<int> batteryPercent(const QString &level)
{
    if (!level.endsWith(QLatin1Char('%')))
        return std::nullopt;
    bool ok = false;
    // "75%" loses its last character and "75" parses to 75. A lone "%" leaves an empty text that
    // fails to parse, and "120%" parses but falls outside 0 to 100; both give nothing.
    const int percent = level.chopped(1).trimmed().toInt(&ok);
    return ok && percent >= 0 && percent <= 100 ? std::optional<int>(percent) : std::nullopt;
}

// Ties the file's reference to a scope, so early returns and exceptions release it too.
struct FileHolder
{
    CameraFile *file = nullptr;
    FileHolder() { gp_file_new(&file); }
    ~FileHolder() { gp_file_unref(file); }
};

} // namespace

QString GphotoAnswer::describe() const
{
    const QString text = QString::fromUtf8(gp_result_as_string(code));
    return message.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(message, text);
}

GphotoSession::GphotoSession() : m_context(gp_context_new())
{
    // The callback keeps the address of this session, which therefore must not move; the deleted
    // copy operations see to that.
    gp_context_set_error_func(
        m_context,
        [](GPContext *, const char *text, void *session) {
            static_cast<GphotoSession *>(session)->m_lastMessage = QString::fromUtf8(text);
        },
        this);
    gp_camera_new(&m_handle);
}

GphotoSession::~GphotoSession()
{
    // Only a camera that was initialised is exited, and that needs both handle and context, so
    // they are freed afterwards.
    if (m_open)
        gp_camera_exit(m_handle, m_context);
    gp_camera_free(m_handle);
    gp_context_unref(m_context);
}

GphotoAnswer GphotoSession::answer(int code)
{
    // libgphoto2 reports errors as negative codes, while ok() tests for exactly 0. A positive
    // result such as 3 therefore becomes GP_OK, and a negative one is kept.
    GphotoAnswer result{code < GP_OK ? code : GP_OK, {}, {}};
    if (code < GP_OK)
        result.message = m_lastMessage;
    // Cleared on success as well, or a later failure without a text of its own would show this
    // one.
    m_lastMessage.clear();
    return result;
}

QList<GphotoCamera> GphotoSession::autodetect(GphotoAnswer *answer)
{
    // A static call has no session to borrow from, so it uses a context of its own. No error
    // callback is set on it, and the answer carries a code without a message.
    GPContext *context = gp_context_new();
    CameraList *list = nullptr;
    gp_list_new(&list);
    QList<GphotoCamera> cameras;
    const int count = gp_camera_autodetect(list, context);
    // A failed listing gives a negative count: the loop is skipped and the code goes into the
    // answer.
    for (int i = 0; i < count; ++i) {
        const char *model = nullptr;
        const char *port = nullptr;
        gp_list_get_name(list, i, &model);
        gp_list_get_value(list, i, &port);
        cameras.append({QString::fromUtf8(model), QString::fromUtf8(port)});
    }
    gp_list_free(list);
    gp_context_unref(context);
    if (answer)
        *answer = GphotoAnswer{count < GP_OK ? count : GP_OK, {}, {}};
    return cameras;
}

GphotoAnswer GphotoSession::open(const QString &model)
{
    GphotoAnswer found;
    const QList<GphotoCamera> cameras = autodetect(&found);
    if (!found.ok())
        return found;
    // With an empty model the first camera matches; of two cameras of the same model, the one
    // listed first is taken.
    const auto chosen = std::find_if(cameras.begin(), cameras.end(), [&](const GphotoCamera &c) {
        return model.isEmpty() || c.model == model;
    });
    if (chosen == cameras.end())
        return {GP_ERROR_MODEL_NOT_FOUND,
                model.isEmpty() ? QStringLiteral("No camera is connected.")
                                : QStringLiteral("The camera \"%1\" is not connected.").arg(model),
                {}};

    CameraAbilitiesList *models = nullptr;
    GPPortInfoList *ports = nullptr;
    gp_abilities_list_new(&models);
    gp_port_info_list_new(&ports);
    CameraAbilities abilities;
    GPPortInfo port;
    // Each step runs only if those before it succeeded, so the first error code stays in result
    // and reaches answer().
    int result = gp_abilities_list_load(models, m_context);
    if (result >= GP_OK)
        result = gp_port_info_list_load(ports);
    if (result >= GP_OK)
        result = gp_abilities_list_get_abilities(
            models, gp_abilities_list_lookup_model(models, chosen->model.toUtf8().constData()),
            &abilities);
    if (result >= GP_OK)
        result = gp_port_info_list_get_info(
            ports, gp_port_info_list_lookup_path(ports, chosen->port.toUtf8().constData()), &port);
    if (result >= GP_OK)
        result = gp_camera_set_abilities(m_handle, abilities);
    if (result >= GP_OK)
        result = gp_camera_set_port_info(m_handle, port);
    if (result >= GP_OK)
        result = gp_camera_init(m_handle, m_context);
    // Released on success and failure alike, and not before the last use of port, which was looked
    // up in this list.
    gp_port_info_list_free(ports);
    gp_abilities_list_free(models);
    m_open = result >= GP_OK;
    if (m_open)
        m_camera = *chosen;
    return answer(result);
}

GphotoAnswer GphotoSession::captureAndDownload(QString *folder, QString *name,
                                               const std::function<void(QByteArrayView)> &received,
                                               std::chrono::milliseconds *shutter)
{
    CameraFilePath path{};
    // A steady clock, so that setting the system time during the capture can't distort the
    // duration.
    const auto start = std::chrono::steady_clock::now();
    int result = gp_camera_capture(m_handle, GP_CAPTURE_IMAGE, &path, m_context);
    if (shutter)
        *shutter = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
    // A failed capture leaves folder and name untouched, though the shutter time is already
    // written.
    if (result < GP_OK)
        return answer(result);
    *folder = QString::fromUtf8(path.folder);
    *name = QString::fromUtf8(path.name);
    // The place on the card is handed out before the download, so the caller knows it even if the
    // download fails.
    FileHolder file;
    result = gp_camera_file_get(m_handle, path.folder, path.name, GP_FILE_TYPE_NORMAL, file.file,
                                m_context);
    GphotoAnswer downloaded = answer(result);
    const char *data = nullptr;
    unsigned long size = 0;
    // The view points into the file's memory, which goes when this method returns.
    if (downloaded.ok() && gp_file_get_data_and_size(file.file, &data, &size) == GP_OK && data)
        received(QByteArrayView(data, qsizetype(size)));
    return downloaded;
}

GphotoAnswer GphotoSession::deleteFromCard(const QString &folder, const QString &name)
{
    return answer(gp_camera_file_delete(m_handle, folder.toUtf8().constData(),
                                        name.toUtf8().constData(), m_context));
}

GphotoState GphotoSession::state()
{
    // cardSpace() makes the whole state with the battery fields empty, and the next lines fill
    // them in.
    GphotoState state = cardSpace();
    state.battery = batteryLevel();
    state.batteryPercent = batteryPercent(state.battery);
    return state;
}

GphotoState GphotoSession::cardSpace()
{
    GphotoState space;
    CameraStorageInformation *cards = nullptr;
    int count = 0;
    // A failed query returns the default state, where cardFull is false: an unknown card doesn't
    // count as full.
    if (gp_camera_get_storageinfo(m_handle, &cards, &count, m_context) < GP_OK || !cards) {
        m_lastMessage.clear();
        return space;
    }
    // Starts true if there is a card, and any card with room turns it false for good. Without
    // cards it stays false.
    space.cardFull = count > 0;
    for (int i = 0; i < count; ++i) {
        const CameraStorageInformation &card = cards[i];
        const bool hasBytes = card.fields & GP_STORAGEINFO_FREESPACEKBYTES;
        const bool hasPictures = card.fields & GP_STORAGEINFO_FREESPACEIMAGES;
        // The sum stays empty until a card reports a value. Two cards with 1000 and 500 free
        // kilobytes give 1024000 + 512000 = 1536000 bytes.
        if (hasBytes)
            space.freeBytes = space.freeBytes.value_or(0) + qint64(card.freekbytes) * 1024;
        if (hasPictures)
            space.freePictures = space.freePictures.value_or(0) + qint64(card.freeimages);
        // One reported zero, in bytes or pictures, makes a card full; a card that reports neither
        // counts as having room.
        space.cardFull = space.cardFull && ((hasBytes && card.freekbytes == 0) ||
                                            (hasPictures && card.freeimages == 0));
    }
    // The library allocates this array with malloc and leaves it to the caller.
    free(cards);
    m_lastMessage.clear();
    return space;
}

QString GphotoSession::batteryLevel()
{
    // ptp2's widget of the battery property (PTP 0x5001, or Canon's and Sony's own); a camera
    // without one answers an error.
    CameraWidget *widget = nullptr;
    QString level;
    if (gp_camera_get_single_config(m_handle, "batterylevel", &widget, m_context) >= GP_OK) {
        CameraWidgetType type;
        const char *text = nullptr;
        // The type is checked first because the library writes a value of the widget's own type
        // through the pointer: a range widget would store a float where a text pointer is
        // expected.
        if (gp_widget_get_type(widget, &type) >= GP_OK && type == GP_WIDGET_TEXT &&
            gp_widget_get_value(widget, &text) >= GP_OK && text)
            level = QString::fromUtf8(text).trimmed();
    }
    // The text belongs to the widget, so level was copied from it before this point.
    if (widget)
        gp_widget_free(widget);
    m_lastMessage.clear();
    return level;
}

GphotoAnswer GphotoSession::preview()
{
    FileHolder file;
    GphotoAnswer frame = answer(gp_camera_capture_preview(m_handle, file.file, m_context));
    if (frame.ok())
        frame.data = fileData(file.file);
    return frame;
}
