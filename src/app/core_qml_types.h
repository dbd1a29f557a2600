#pragma once

#include "camera/camera_device.h"
#include "provider/data_model.h"
#include "provider/foto_model.h"
#include "provider/path_role.h"
#include "utility/app_config.h"

#include <QtQml/qqml.h>

// The core library knows nothing of QML; these declarations make its types known to the
// module's QML, as the AppContext hands them out.

struct DataModelForeign
{
    Q_GADGET
    QML_FOREIGN(DataModel)
    QML_NAMED_ELEMENT(DataModel)
    QML_UNCREATABLE("DataModel is owned by the AppContext")
};

struct FotoModelForeign
{
    Q_GADGET
    QML_FOREIGN(FotoModel)
    QML_NAMED_ELEMENT(FotoModel)
    QML_UNCREATABLE("FotoModel is owned by the AppContext")
};

struct CameraDeviceForeign
{
    Q_GADGET
    QML_FOREIGN(CameraDevice)
    QML_NAMED_ELEMENT(CameraDevice)
    QML_UNCREATABLE("Camera devices are made by the camera provider")
};

struct AppConfigForeign
{
    Q_GADGET
    QML_FOREIGN(AppConfig)
    QML_VALUE_TYPE(appConfig)
};
