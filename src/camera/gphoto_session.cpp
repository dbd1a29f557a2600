#include "gphoto_session.h"

#include <algorithm>
#include <gphoto2/gphoto2.h>

namespace {

// A CameraFile's bytes, copied out before it goes.
QByteArray fileData(CameraFile *file)
{
    const char *data = nullptr;
    unsigned long size = 0;
    if (gp_file_get_data_and_size(file, &data, &size) != GP_OK || !data)
        return {};
    return QByteArray(data, qsizetype(size));
}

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
    if (m_open)
        gp_camera_exit(m_handle, m_context);
    gp_camera_free(m_handle);
    gp_context_unref(m_context);
}

GphotoAnswer GphotoSession::answer(int code)
{
    GphotoAnswer result{code < GP_OK ? code : GP_OK, {}, {}};
    if (code < GP_OK)
        result.message = m_lastMessage;
    m_lastMessage.clear();
    return result;
}

QList<GphotoCamera> GphotoSession::autodetect(GphotoAnswer *answer)
{
    GPContext *context = gp_context_new();
    CameraList *list = nullptr;
    gp_list_new(&list);
    QList<GphotoCamera> cameras;
    const int count = gp_camera_autodetect(list, context);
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
    gp_port_info_list_free(ports);
    gp_abilities_list_free(models);
    m_open = result >= GP_OK;
    if (m_open)
        m_camera = *chosen;
    return answer(result);
}

GphotoAnswer GphotoSession::captureAndDownload(QString *folder, QString *name,
                                               const std::function<void(QByteArrayView)> &received)
{
    CameraFilePath path{};
    int result = gp_camera_capture(m_handle, GP_CAPTURE_IMAGE, &path, m_context);
    if (result < GP_OK)
        return answer(result);
    *folder = QString::fromUtf8(path.folder);
    *name = QString::fromUtf8(path.name);
    FileHolder file;
    result = gp_camera_file_get(m_handle, path.folder, path.name, GP_FILE_TYPE_NORMAL, file.file,
                                m_context);
    GphotoAnswer downloaded = answer(result);
    const char *data = nullptr;
    unsigned long size = 0;
    if (downloaded.ok() && gp_file_get_data_and_size(file.file, &data, &size) == GP_OK && data)
        received(QByteArrayView(data, qsizetype(size)));
    return downloaded;
}

GphotoAnswer GphotoSession::deleteFromCard(const QString &folder, const QString &name)
{
    return answer(gp_camera_file_delete(m_handle, folder.toUtf8().constData(),
                                        name.toUtf8().constData(), m_context));
}

bool GphotoSession::cardIsFull()
{
    CameraStorageInformation *cards = nullptr;
    int count = 0;
    if (gp_camera_get_storageinfo(m_handle, &cards, &count, m_context) < GP_OK || !cards)
        return false;
    bool full = count > 0;
    for (int i = 0; i < count; ++i) {
        const CameraStorageInformation &card = cards[i];
        const bool noBytes = (card.fields & GP_STORAGEINFO_FREESPACEKBYTES) && card.freekbytes == 0;
        const bool noPictures =
            (card.fields & GP_STORAGEINFO_FREESPACEIMAGES) && card.freeimages == 0;
        full = full && (noBytes || noPictures);
    }
    free(cards);
    m_lastMessage.clear();
    return full;
}

GphotoAnswer GphotoSession::preview()
{
    FileHolder file;
    GphotoAnswer frame = answer(gp_camera_capture_preview(m_handle, file.file, m_context));
    if (frame.ok())
        frame.data = fileData(file.file);
    return frame;
}
